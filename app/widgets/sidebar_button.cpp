/*
 * Draws a rail button from its enabled and hover state. Enter, leave and enabled changes go
 * through setHovered and applyEnabledState, and paintEvent only reads what they left. sizeHint and
 * paintEvent repeat the same icon, gap and padding numbers, so a change in one needs the same
 * change in the other.
 */
#include "sidebar_button.h"

#include <cmath>

#include "core/theme/app_colors.h"
#include "core/theme/color_mix.h"
#include "core/theme/material_icons.h"
#include "widgets/design_font.h"

#include <QEasingCurve>
#include <QPainter>

namespace kiv {

namespace {
constexpr QColor kDisabledInk = AppColors::outlineStrong;
}

SidebarButton::SidebarButton(QString icon, QColor color, bool accented, bool compact, QWidget* parent)
    : QAbstractButton(parent), m_icon(std::move(icon)), m_color(std::move(color)), m_accented(accented), m_compact(compact)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    m_hover.setDuration(150);
    m_hover.setEasingCurve(QEasingCurve::OutCubic);
    m_hover.setStartValue(0.0);
    m_hover.setEndValue(1.0);
    connect(&m_hover, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    applyEnabledState();
}

void SidebarButton::setLabel(const QString& label)
{
    setText(label);
    setAccessibleName(label);
    // The tooltip is a copy of the text and has to follow it.
    applyEnabledState();
    updateGeometry();
}

QColor SidebarButton::inkColor() const
{
    // On an accented rail the button's own colour plays no part in the ink.
    if (m_accented)
        return isEnabled() ? AppColors::onAccent : withAlpha(AppColors::onAccent, 0.38);
    return isEnabled() ? m_color : kDisabledInk;
}

namespace {
// The label's line measured by the Latin font, with room for the Arabic fallback's dots below it.
int railLabelHeight(double latinLine) { return int(std::ceil(latinLine * 1.35)); }
}  // namespace

QSize SidebarButton::sizeHint() const
{
    const int icon = m_compact ? 19 : 22;
    const int gap = m_compact ? 2 : 3;
    const int pad = m_compact ? 6 : 10;
    // Measured in bold, the weight of a label under the pointer.
    const QFontMetrics fm(designFont(this, m_compact ? 8.5 : 9, QFont::Bold));
    // Compact, the fixed parts add up to 37; a font line of 14 gives a label of 19 (18.9 rounded
    // up) and a hint of 40 by 56.
    return {m_compact ? 40 : 64, 2 + pad + icon + gap + railLabelHeight(fm.height()) + pad + 2};
}

void SidebarButton::applyEnabledState()
{
    setToolTip(isEnabled() ? text() : QString());
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    // A button disabled under the pointer would otherwise stay highlighted until the pointer left
    // it.
    if (!isEnabled())
        setHovered(false);
}

void SidebarButton::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_hover.stop();
    // One animation serves both ways: forward it runs from 0 to 1, backward from 1 to 0.
    m_hover.setDirection(hovered ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    m_hover.start();
    update();
}

void SidebarButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    if (isEnabled())
        setHovered(true);
}

void SidebarButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void SidebarButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        applyEnabledState();
}

void SidebarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = m_compact ? 3 : 8;
    const QRectF box = QRectF(rect()).adjusted(side, 2, -side, -2);
    // Once the animation rests, m_hovered alone decides between full highlight and none. Halfway,
    // at 0.5, an accented button passes an opacity of 0.08.
    const double h = m_hover.state() == QAbstractAnimation::Running ? m_hover.currentValue().toDouble() : (m_hovered ? 1.0 : 0.0);
    if (h > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_accented ? withAlpha(AppColors::onAccent, 0.16 * h) : withAlpha(m_color, 0.10 * h));
        p.drawRoundedRect(box, 10, 10);
    }
    const QColor ink = inkColor();
    const int icon = m_compact ? 19 : 22;
    const int gap = m_compact ? 2 : 3;
    const int pad = m_compact ? 6 : 10;
    QPixmap glyph = MaterialIcons::icon(m_icon, ink).pixmap(icon, icon);
    // Scaling x by -1 flips the finished pixmap, so the icon needs no second drawing for right to
    // left.
    if (m_mirrorRtl && layoutDirection() == Qt::RightToLeft)
        glyph = glyph.transformed(QTransform().scale(-1, 1));
    p.drawPixmap(QPointF(box.center().x() - icon / 2.0, box.top() + pad), glyph);
    const QFont f = designFont(this, m_compact ? 8.5 : 9, m_hovered ? QFont::Bold : QFont::Medium);
    p.setFont(f);
    p.setPen(ink);
    const QRectF textRect(box.left() + 2, box.top() + pad + icon + gap, box.width() - 4, railLabelHeight(QFontMetricsF(f).height()));
    // The text is elided with the font in use, since the bold hovered label is wider and may be
    // cut where the medium one fits. TextDontClip lets strokes reach outside the rect.
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
               QFontMetricsF(f).elidedText(text(), Qt::ElideRight, textRect.width()));
}

}  // namespace kiv
