#include "wakeable_delay.h"

namespace kiv {

WakeableDelay::WakeableDelay(std::chrono::milliseconds duration)
{
    m_timer = clock().callAfter(duration.count(), [this] { complete(false); });
}

void WakeableDelay::complete(bool early)
{
    if (m_done)
        return;
    m_done = true;
    m_early = early;
    // Dropping the timer from inside its own call is left to the destructor.
    if (early)
        m_timer.reset();
    m_latch.wake();
}

QCoro::Task<bool> WakeableDelay::wait()
{
    // Once complete it stays complete, for any number of later waits.
    if (!m_done)
        co_await m_latch.wait();
    co_return m_early;
}

QCoro::Task<void> WakeableDelay::sleep(std::chrono::milliseconds duration)
{
    auto delay = start(duration);
    co_await delay->wait();
}

QCoro::Task<bool> runWithin(QCoro::Task<void> task, std::chrono::milliseconds limit)
{
    auto done = co_await runWithin(
        [](QCoro::Task<void> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        }(std::move(task)),
        limit);
    co_return done.has_value();
}

}  // namespace kiv
