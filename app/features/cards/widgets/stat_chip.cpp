/*
 * Paints a figure and its label as one block, centred in the chip. The text setters return early
 * when nothing changed, so refreshing with equal figures costs no repaint. Switching the box on or
 * off also changes the height, so that setter informs the layout as well.
 */
#include "stat_chip.h"

#include "core/theme/app_colors.h"
#include "widgets/ui_font.h"

#include <QPainter>

namespace kiv {

namespace {

constexpr double kValuePx = 18;
constexpr double kLabelPx = 10;

}  // namespace

StatChip::StatChip(QString label, QString value, QColor colour, bool boxed, QWidget* parent)
    : QWidget(parent), m_label(std::move(label)), m_value(std::move(value)), m_colour(std::move(colour)), m_boxed(boxed)
{
    setObjectName(QStringLiteral("stat_chip"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StatChip::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    update();
}

void StatChip::setValue(const QString& value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void StatChip::setBoxed(bool boxed)
{
    if (boxed == m_boxed)
        return;
    m_boxed = boxed;
    // The vertical policy is fixed, so the height comes from sizeHint: 62 boxed, 48 otherwise.
    // Without this call the layout would keep the old one.
    updateGeometry();
    update();
}

// The width does not depend on the text; a long value is shrunk and a long label elided when
// painting.
QSize StatChip::sizeHint() const { return {80, m_boxed ? 62 : 48}; }
QSize StatChip::minimumSizeHint() const { return {40, m_boxed ? 62 : 48}; }

void StatChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF area = rect();
    if (m_boxed) {
        QColor fill = m_colour, border = m_colour;
        fill.setAlphaF(0.07);
        border.setAlphaF(0.18);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        // The text stays inside the box: a chip 80 px wide leaves 68 for it, and a height of 62
        // leaves 46.
        area.adjust(6, 8, -6, -8);
    }
    QFont valueFont = uiFont(kValuePx, QFont::ExtraBold).resolve(font());
    const double wide = QFontMetricsF(valueFont).horizontalAdvance(m_value);
    // The factor 0.75 turns pixels into points at 96 dpi, so 18 px is 13.5 pt. A value 100 px wide
    // in 50 px of room gets 13.5 * 50 / 100 = 6.75 pt. The lower limit of 1 matters in a very
    // narrow chip, as a point size must be above 0.
    if (wide > area.width() && wide > 0)
        valueFont.setPointSizeF(std::max(1.0, kValuePx * 0.75 * area.width() / wide));
    const QFont labelFont = uiFont(kLabelPx, QFont::Normal).resolve(font());
    const QFontMetricsF vm(valueFont), lm(labelFont);
    // Value, a 2 px gap and label are centred together: with heights of 24 and 13 in 48 px, the
    // block starts at (48 - 24 - 13 - 2) / 2 = 4.5.
    const double top = area.top() + (area.height() - vm.height() - lm.height() - 2) / 2;
    p.setFont(valueFont);
    p.setPen(m_colour);
    p.drawText(QRectF(area.left(), top, area.width(), vm.height()), Qt::AlignCenter, m_value);
    p.setFont(labelFont);
    p.setPen(AppColors::onSurfaceMuted);
    p.drawText(QRectF(area.left(), top + vm.height() + 2, area.width(), lm.height()), Qt::AlignCenter,
               lm.elidedText(m_label, Qt::ElideRight, area.width()));
}

}  // namespace kiv
