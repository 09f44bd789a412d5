/*
 * Paints a title on a pill with a horizontal gradient and sizes itself to that title. setTitle and
 * setScale ignore an unchanged value; otherwise they announce a new size hint and ask for a
 * repaint. The font and the paddings grow with the scale.
 */
#include "financial_tier_header.h"

#include "core/theme/app_colors.h"
#include "widgets/ui_font.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace kiv {

FinancialTierHeader::FinancialTierHeader(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont FinancialTierHeader::font() const { return uiFont(14 * m_scale, QFont::Bold); }

void FinancialTierHeader::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

void FinancialTierHeader::setScale(double scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    updateGeometry();
    update();
}

QSize FinancialTierHeader::sizeHint() const
{
    const QFontMetricsF fm(font());
    // 36 is the padding of 18 on both sides that paintEvent uses, so at its hinted width the title
    // fits without being cut.
    return {int(std::ceil(fm.horizontalAdvance(m_title) + 36 * m_scale)), int(std::ceil(fm.height() + 14 * m_scale))};
}

// A layout may squeeze the header to 60 wide; a title that no longer fits is elided, while the
// height stays whole.
QSize FinancialTierHeader::minimumSizeHint() const { return {60, sizeHint().height()}; }

void FinancialTierHeader::paintEvent(QPaintEvent*)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QFontMetricsF fm(font());
    const double pad = 18 * m_scale;
    // The pill is as wide as its title needs, but never wider than the widget.
    const double width = std::min<double>(this->width(), fm.horizontalAdvance(m_title) + 2 * pad);
    const QRectF pill(rtl ? this->width() - width : 0, 0, width, height());
    QLinearGradient gradient(rtl ? pill.topRight() : pill.topLeft(), rtl ? pill.topLeft() : pill.topRight());
    gradient.setColorAt(0, AppColors::financeTierStart);
    gradient.setColorAt(1, AppColors::financeTierEnd);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setFont(font());
    p.setPen(AppColors::onAccent);
    const QRectF text = pill.adjusted(pad, 0, -pad, 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(m_title, Qt::ElideRight, text.width()));
}

}  // namespace kiv
