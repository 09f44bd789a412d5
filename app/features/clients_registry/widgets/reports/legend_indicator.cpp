/*
 * Paints a coloured dot with a label beside it, mirrored for right-to-left layouts, and sizes the
 * widget to fit the two.
 */
#include "legend_indicator.h"

#include "core/theme/app_colors.h"
#include "widgets/ui_font.h"

#include <QPainter>

namespace kiv {

LegendIndicator::LegendIndicator(QString label, QColor color, QWidget* parent)
    : QWidget(parent), m_label(std::move(label)), m_color(color)
{
    setObjectName(QStringLiteral("legend_indicator"));
    setFont(uiFont(11, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_label);
}

void LegendIndicator::setLabel(QString label)
{
    m_label = std::move(label);
    setAccessibleName(m_label);
    // The width depends on the label and the size policy is fixed, so the layout must ask for the
    // size hint again or a longer label would be cut.
    updateGeometry();
    update();
}

QSize LegendIndicator::sizeHint() const
{
    const QFontMetrics fm(font());
    // Dot, gap, text and one spare pixel: a label 40 wide gives 55.
    return {10 + 4 + fm.horizontalAdvance(m_label) + 1, std::max(14, fm.height())};
}

void LegendIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Centred vertically: at a height of 14 the dot starts at 2.
    const QRectF dot(rtl ? width() - 10 : 0, (height() - 10) / 2.0, 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(dot);
    p.setPen(AppColors::reportsLegendText);
    const QRect text = rtl ? QRect(0, 0, width() - 14, height()) : QRect(14, 0, width() - 14, height());
    p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), m_label);
}

}  // namespace kiv
