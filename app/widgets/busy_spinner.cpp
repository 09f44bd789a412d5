/*
 * Paints a three-quarter arc and moves its start by 12 degrees per timer tick; show and hide
 * events start and stop the timer.
 */
#include "busy_spinner.h"

#include <QPainter>

namespace kiv {

BusySpinner::BusySpinner(QColor color, int strokeWidth, QWidget* parent)
    : QWidget(parent), m_color(std::move(color)), m_strokeWidth(strokeWidth)
{
    setFixedSize(sizeHint());
    m_timer.setInterval(40);
    connect(&m_timer, &QTimer::timeout, this, &BusySpinner::turn);
}

void BusySpinner::turn()
{
    // 30 steps of 40 ms make a full turn in 1.2 s.
    m_angle = (m_angle + 12) % 360;
    update();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Keeps the round stroke inside the widget: a width of 4 insets the arc by 3.
    const qreal inset = m_strokeWidth / 2.0 + 1;
    // QPainter counts sixteenths of a degree, counterclockwise; the minus sign turns the arc
    // clockwise.
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -m_angle * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent*) { m_timer.start(); }
void BusySpinner::hideEvent(QHideEvent*) { m_timer.stop(); }

}  // namespace kiv
