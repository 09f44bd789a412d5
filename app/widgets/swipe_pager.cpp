#include "swipe_pager.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QWheelEvent>

namespace kiv {

SwipePager::SwipePager(QStackedWidget* pages) : QObject(pages), m_pages(pages) {}

SwipePager::~SwipePager()
{
    setEnabled(false);
}

void SwipePager::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_pressed = false;
    // The pages' children take the events, so the application's stream is watched.
    if (enabled)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool SwipePager::over(QObject* watched) const
{
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && m_pages && m_pages->isVisible() && (widget == m_pages || m_pages->isAncestorOf(widget));
}

bool SwipePager::swipe(int dx, int dy)
{
    if (std::abs(dx) < kMinTravel || std::abs(dx) <= 2 * std::abs(dy) || !m_pages)
        return false;
    // A finger moving to the left brings the page on the right: the next one, left to right.
    const bool next = (dx < 0) != (m_pages->layoutDirection() == Qt::RightToLeft);
    const int index = std::clamp(m_pages->currentIndex() + (next ? 1 : -1), 0, m_pages->count() - 1);
    if (index == m_pages->currentIndex())
        return false;
    m_pages->setCurrentIndex(index);
    return true;
}

bool SwipePager::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        // Only the mouse events a touch was turned into: a real mouse drag stays a drag.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->source() == Qt::MouseEventNotSynthesized || !over(watched))
            break;
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressed = true;
            m_start = mouse->globalPosition().toPoint();
        } else if (m_pressed) {
            m_pressed = false;
            const QPoint travel = mouse->globalPosition().toPoint() - m_start;
            swipe(travel.x(), travel.y());
        }
        break;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // A trackpad's scroll comes in phases with pixel steps; a mouse wheel has neither.
        if (wheel->phase() == Qt::NoScrollPhase || wheel->pixelDelta().isNull() || !over(watched))
            break;
        // An event no child takes passes on to each parent in turn: count it at the first.
        auto* receiver = static_cast<QWidget*>(watched);
        const bool passedOn =
            m_lastWheelReceiver && m_lastWheelReceiver != receiver && receiver->isAncestorOf(m_lastWheelReceiver);
        m_lastWheelReceiver = receiver;
        if (passedOn)
            break;
        if (wheel->phase() == Qt::ScrollBegin) {
            m_scrolled = {};
            m_scrollTurned = false;
        }
        m_scrolled += wheel->pixelDelta();
        if (!m_scrollTurned && swipe(m_scrolled.x(), m_scrolled.y())) {
            m_scrollTurned = true;  // one page per gesture
            return true;
        }
        if (wheel->phase() == Qt::ScrollEnd)
            m_scrolled = {};
        break;
    }
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kiv
