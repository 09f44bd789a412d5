/*
 * Holds the state by which a monitor loop learns whether to go on, and the waits it rests in.
 * Stopping, pausing and resuming change that state first and then wake the current wait, so the
 * loop sees the new state when it re-checks.
 */
#include "router_monitor.h"

#include "core/utils/wakeable_delay.h"

namespace kiv {

RouterMonitor::RouterMonitor(QObject* parent) : QObject(parent) {}

RouterMonitor::~RouterMonitor() = default;

// A loop started as generation 3 fails alive(3) once this returns 4, even though the monitor is
// active again.
int RouterMonitor::beginGeneration()
{
    ++m_generation;
    m_active = true;
    m_paused = false;
    return m_generation;
}

void RouterMonitor::stop()
{
    m_active = false;
    ++m_generation;
    wake();
}

void RouterMonitor::pause()
{
    m_paused = true;
    wake();
}

void RouterMonitor::resume()
{
    m_paused = false;
    wake();
}

void RouterMonitor::wake()
{
    if (m_wake)
        m_wake->wake();
}

QCoro::Task<void> RouterMonitor::waitOn(std::chrono::milliseconds duration)
{
    std::shared_ptr<WakeableDelay> delay = WakeableDelay::start(duration);
    // Only the latest wait can be woken; pauseFor leaves m_wake alone and so runs its full time.
    m_wake = delay;
    QPointer<RouterMonitor> self = this;
    ++m_waitingLoops;
    // The monitor may be destroyed during the wait, so the counter is touched only through the
    // QPointer.
    co_await delay->wait();
    if (self)
        --m_waitingLoops;
}

QCoro::Task<void> RouterMonitor::pauseFor(std::chrono::milliseconds duration)
{
    QPointer<RouterMonitor> self = this;
    ++m_waitingLoops;
    co_await WakeableDelay::sleep(duration);
    if (self)
        --m_waitingLoops;
}

QCoro::Task<void> RouterMonitor::restWithin(QCoro::Task<void> task, std::chrono::milliseconds limit)
{
    QPointer<RouterMonitor> self = this;
    ++m_waitingLoops;
    co_await runWithin(std::move(task), limit);
    if (self)
        --m_waitingLoops;
}

void RouterMonitor::raiseAlert(RouterAlertLevel level, const QString& category, const QString& message,
                               const QString& title) const
{
    raiseRouterAlert(m_alertSink, level, category, message, title);
}

RouterMonitor::RunningLoop::RunningLoop(RouterMonitor* monitor) : m_monitor(monitor) { ++monitor->m_runningLoops; }

RouterMonitor::RunningLoop::~RunningLoop()
{
    if (m_monitor)
        --m_monitor->m_runningLoops;
}

}  // namespace kiv
