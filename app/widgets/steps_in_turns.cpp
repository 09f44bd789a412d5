/*
 * Works off a queue of callbacks: the first runs inside run(), the later ones from a timer that
 * stops once the queue is empty.
 */
#include "steps_in_turns.h"

#include <QTimer>

namespace kiv {

StepsInTurns::StepsInTurns(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &StepsInTurns::step);
}

void StepsInTurns::run(std::vector<std::function<void()>> steps)
{
    m_steps.assign(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
    m_timer->stop();
    // Left true by the old list, it would make step() return at once with the timer stopped, and
    // nothing would run.
    m_waitATurn = false;
    step();
}

void StepsInTurns::step()
{
    if (m_steps.empty()) {
        m_timer->stop();
        return;
    }
    if (m_waitATurn) {
        m_waitATurn = false;
        return;
    }
    m_waitATurn = true;
    // Taken before it runs: a step may start a new list.
    const std::function<void()> next = std::move(m_steps.front());
    m_steps.pop_front();
    if (m_steps.empty())
        m_timer->stop();
    else if (!m_timer->isActive())
        m_timer->start();
    next();
}

}  // namespace kiv
