/*
 * Draws a coloured dot with a wrapped title beside it and tells the layout how high that needs to
 * be. The title is broken in one place, lines(), for the text width it is given. heightForWidth()
 * counts the lines it returns and paintEvent() draws them, so both must take the same dot and gap
 * off the widget's width; otherwise the reserved height and the drawn text drift apart.
 */
#include "risk_section_header.h"

#include "widgets/ui_font.h"

#include <QPainter>
#include <QTextLayout>

namespace kiv {

namespace {

constexpr int kDot = 8;
constexpr int kGap = 8;
constexpr int kMaxLines = 2;

}  // namespace

RiskSectionHeader::RiskSectionHeader(QColor color, QWidget* parent) : QWidget(parent), m_color(color)
{
    setFont(uiFont(16, QFont::Bold));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void RiskSectionHeader::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    setAccessibleName(title);
    // The height depends on how the title wraps, so the layout has to ask for the sizes again;
    // update() alone would only repaint within the old height.
    updateGeometry();
    update();
}

QStringList RiskSectionHeader::lines(int textWidth) const
{
    QStringList out;
    if (m_title.isEmpty() || textWidth <= 0)
        return out;
    QTextLayout layout(m_title, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    for (int n = 0;; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(textWidth);
        if (n == kMaxLines - 1) {
            // The rest of the title on the last line, cut to fit.
            out << fontMetrics().elidedText(m_title.mid(line.textStart()), Qt::ElideRight, textWidth);
            // Stopping here leaves any third line unmade, which is what keeps the result at
            // kMaxLines.
            break;
        }
        out << m_title.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

int RiskSectionHeader::heightForWidth(int width) const
{
    // An empty title or a width of 16 or less gives no lines, yet one line's height is still kept.
    // At a width of 200 the text is wrapped to 184.
    const int count = std::max<qsizetype>(1, lines(width - kDot - kGap).size());
    return count * fontMetrics().height();
}

QSize RiskSectionHeader::sizeHint() const
{
    return {kDot + kGap + fontMetrics().horizontalAdvance(m_title), fontMetrics().height()};
}

QSize RiskSectionHeader::minimumSizeHint() const { return {kDot + kGap + fontMetrics().averageCharWidth() * 6, fontMetrics().height()}; }

void RiskSectionHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int lineHeight = fontMetrics().height();
    const int dotX = rtl ? width() - kDot : 0;
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QRectF(dotX, (lineHeight - kDot) / 2.0, kDot, kDot));
    p.setPen(m_color);
    const int textWidth = width() - kDot - kGap;
    // Right to left, the dot sits at the right edge and the text box starts at 0, ending kGap
    // before the dot.
    const int textX = rtl ? 0 : kDot + kGap;
    int y = 0;
    for (const QString& line : lines(textWidth)) {
        p.drawText(QRect(textX, y, textWidth, lineHeight), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), line);
        y += lineHeight;
    }
}

}  // namespace kiv
