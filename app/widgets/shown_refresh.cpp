/*
 * Folds repeated changes into one zero timer, whose callback checks again because the owner may be
 * hidden, held or fresh by then.
 */
#include "shown_refresh.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kiv {

ShownRefresh::ShownRefresh(QWidget* owner, std::function<void()> refresh)
    : QObject(owner), m_owner(owner), m_refresh(std::move(refresh))
{
    owner->installEventFilter(this);
}

void ShownRefresh::markStale()
{
    m_stale = true;
    if (m_scheduled || m_held || !m_owner->isVisible())
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        if (!m_stale || m_held || !m_owner->isVisible())
            return;
        // Cleared before the refresh, so a change made while it runs marks the view stale again
        // and schedules another turn.
        m_stale = false;
        ++m_count;
        m_refresh();
    });
}

void ShownRefresh::setHeld(bool held)
{
    m_held = held;
    if (!m_held && m_stale)
        markStale();
}

bool ShownRefresh::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_owner && event->type() == QEvent::Show && m_stale)
        markStale();
    return QObject::eventFilter(watched, event);
}

}  // namespace kiv
