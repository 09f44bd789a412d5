#include "reveal_in_turns.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kiv {

RevealInTurns::RevealInTurns(QWidget* owner, std::vector<QWidget*> parts, std::function<void()> whenDone)
    : QObject(owner), m_owner(owner), m_whenDone(std::move(whenDone)), m_timer(new QTimer(this))
{
    for (QWidget* part : parts) {
        part->hide();
        m_parts.emplace_back(part);
    }
    // A timer, not a posted call: the part shown last is laid out and painted by the posted
    // events before the next one shows.
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &RevealInTurns::step);
    owner->installEventFilter(this);
    if (owner->isVisible())
        m_timer->start();
}

void RevealInTurns::step()
{
    if (!m_owner->isVisible()) {
        m_timer->stop();
        return;
    }
    if (m_next < m_parts.size()) {
        if (QWidget* part = m_parts[m_next])
            part->show();
        ++m_next;
        return;
    }
    ++m_next;
    m_timer->stop();
    m_owner->removeEventFilter(this);
    if (m_whenDone)
        m_whenDone();
}

bool RevealInTurns::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_owner && event->type() == QEvent::Show && !isDone())
        m_timer->start();
    return QObject::eventFilter(watched, event);
}

}  // namespace kiv
