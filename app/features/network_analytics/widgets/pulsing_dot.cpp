/*
 * Paints a solid dot over a soft halo and fades both with one opacity value driven by an
 * animation. Showing the widget starts the animation; its ticks store the opacity and ask for a
 * repaint, and a pass that reaches its end turns round and starts again. Hiding stops it and
 * restores full opacity. The file-wide switch is read when a dot is shown, so it must be set
 * before that.
 */
#include "pulsing_dot.h"

#include <QPainter>
#include <QRadialGradient>

namespace kiv {

namespace {
bool pulsingDotGAnimations = true;
}

void PulsingDot::setAnimationsEnabled(bool on)
{
    pulsingDotGAnimations = on;
}

PulsingDot::PulsingDot(QColor color, QWidget* parent) : QWidget(parent), m_color(std::move(color))
{
    // The 6 px dot and its glow (blur 4, spread 1).
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pulse.setStartValue(0.3);
    m_pulse.setEndValue(1.0);
    m_pulse.setDuration(900);
    m_pulse.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_opacity = v.toDouble();
        update();
    });
    // Repeats in reverse: forward, then back.
    connect(&m_pulse, &QVariantAnimation::finished, this, [this] {
        m_pulse.setDirection(m_pulse.direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                 : QAbstractAnimation::Forward);
        m_pulse.start();
    });
}

void PulsingDot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (pulsingDotGAnimations && m_pulse.state() != QAbstractAnimation::Running)
        m_pulse.start();
}

void PulsingDot::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_pulse.stop();
    m_opacity = 1.0;
}

void PulsingDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const QPointF c = rect().center() + QPointF(0.5, 0.5);
    QColor glow = m_color;
    glow.setAlphaF(0.5);
    // The radius adds spread 1 and blur 4 to the dot's 3 px, so the halo fades out at 8 px, half
    // of a 16 px widget.
    QRadialGradient halo(c, 3 + 1 + 4);
    halo.setColorAt(0.3, glow);
    glow.setAlpha(0);
    halo.setColorAt(1, glow);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(c, 8, 8);
    p.setBrush(m_color);
    p.drawEllipse(c, 3, 3);
}

}  // namespace kiv
