/*
 * Paints a whole hub card by hand and behaves as one button. setContent stores the texts and asks
 * for a repaint; paintEvent then draws the frame, the icon box, the badge and the texts from them.
 * Positions are worked out for a left-to-right card and mirrored through one helper. The title is
 * broken into lines first, because the number of lines decides how far above the bottom edge the
 * texts begin.
 */
#include "hub_module_card.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace kiv {

namespace {
// The text in at most `lines` lines of the width, the last one cut with an ellipsis.
QStringList hubCardLines(const QString& text, const QFont& font, int width, int lines)
{
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int start = 0;
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Kept after the loop as the start of the last line taken, from which the cut is measured.
        start = line.textStart();
        out << text.mid(start, line.textLength()).trimmed();
    }
    layout.endLayout();
    // Text is left over when the last line ends before the text does. With "Network settings
    // overview" broken as "Network" and "settings", the last line starts at 8 and ends at 16 of 25
    // characters, so it is replaced by "settings overview" cut to the width.
    if (!out.isEmpty() && start + out.back().size() < text.trimmed().size())
        out.back() = QFontMetrics(font).elidedText(text.mid(start).trimmed(), Qt::ElideRight, width);
    return out;
}
}  // namespace

HubModuleCard::HubModuleCard(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HubModuleCard::setContent(const QString& icon, const QString& title, const QString& subtitle, const QString& badge)
{
    m_icon = icon;
    m_title = title;
    m_subtitle = subtitle;
    m_badge = badge;
    setText(title);
    setToolTip(title + QStringLiteral("\n") + subtitle);
    setAccessibleName(title);
    update();
}

void HubModuleCard::keyPressEvent(QKeyEvent* event)
{
    // click() runs the same signals as a mouse click, and returning here keeps the key from the
    // base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void HubModuleCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto visual = [&](const QRect& r) { return QStyle::visualRect(layoutDirection(), rect(), r); };
    // Half a pixel inwards, so that a one-pixel outline covers whole pixels and is not clipped at
    // the edge.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(hasFocus() ? AppColors::systemPillar : (underMouse() ? AppColors::outlineStrong : AppColors::outline), hasFocus() ? 2 : 1));
    p.setBrush(isDown() ? AppColors::surfaceVariant : AppColors::surface);
    p.drawRoundedRect(card, 14, 14);

    const int pad = 14;
    const int inner = width() - 2 * pad;
    const QRect iconBox = visual(QRect(pad, pad, 36, 36));
    QColor tint = AppColors::systemPillar;
    tint.setAlphaF(0.10);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(iconBox, 9, 9);
    // QRect's centre rounds down for an even size, hence the extra pixel: the box from 14 to 49
    // has its centre at 31, the 20-pixel icon starts at 22 and leaves 8 pixels on both sides.
    p.drawPixmap(iconBox.center() - QPoint(10, 10) + QPoint(1, 1), MaterialIcons::icon(m_icon, AppColors::systemPillar).pixmap(20, 20));

    if (!m_badge.isEmpty()) {
        QFont f = font();
        f.setPixelSize(10);
        f.setWeight(QFont::Bold);
        const QFontMetrics fm(f);
        // The limit keeps the badge off the icon box: on a card 240 wide, inner is 212 and the
        // badge at most 168, so it starts at 58, 8 pixels after the box ends.
        const int w = qMin(fm.horizontalAdvance(m_badge) + 14, inner - 44);
        const QRect badge = visual(QRect(width() - pad - w, pad, w, fm.height() + 4));
        QColor fill = AppColors::warning;
        fill.setAlphaF(0.18);
        p.setBrush(fill);
        p.drawRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
        p.setFont(f);
        p.setPen(AppColors::warningStrong);
        p.drawText(badge, Qt::AlignCenter, fm.elidedText(m_badge, Qt::ElideRight, badge.width() - 6));
    }

    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::Bold);
    QFont subFont = font();
    subFont.setPixelSize(12);
    const QFontMetrics tm(titleFont);
    const QFontMetrics sm(subFont);
    const QStringList titleLines = hubCardLines(m_title, titleFont, inner, 2);
    const int subH = sm.height();
    // The texts are stacked up from the bottom edge. With a title line of 18 and a subtitle of 15
    // pixels, two title lines on a card 128 high start at 128 - 14 - 15 - 4 - 36 = 59.
    int y = height() - pad - subH - 4 - int(titleLines.size()) * tm.height();
    // On a lower card the title would climb into the icon box, so it starts no higher than 56, 6
    // pixels below the box.
    y = qMax(y, pad + 36 + 6);
    p.setFont(titleFont);
    p.setPen(AppColors::onSurface);
    for (const QString& line : titleLines) {
        p.drawText(visual(QRect(pad, y, inner, tm.height())), Qt::AlignLeading | Qt::AlignVCenter, line);
        y += tm.height();
    }
    p.setFont(subFont);
    p.setPen(AppColors::onSurfaceMuted);
    p.drawText(visual(QRect(pad, y + 4, inner, subH)), Qt::AlignLeading | Qt::AlignVCenter,
               sm.elidedText(m_subtitle, Qt::ElideRight, inner));
}

}  // namespace kiv
