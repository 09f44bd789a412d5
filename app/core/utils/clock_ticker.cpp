#include "clock_ticker.h"

#include <QMetaObject>

namespace kiv {

ClockTicker::ClockTicker(std::function<void()> tick) : m_tick(std::move(tick)) {}

ClockTicker::~ClockTicker()
{
    m_active = false;
    ++m_generation;
}

void ClockTicker::start(std::chrono::milliseconds first, std::chrono::milliseconds every)
{
    m_every = every;
    m_active = true;
    ++m_generation;
    arm(first);
}

void ClockTicker::stop()
{
    m_active = false;
    ++m_generation;
    // Replaced rather than reset from inside a clock call: dropped only from here or start().
    m_timer.reset();
}

void ClockTicker::arm(std::chrono::milliseconds after)
{
    const unsigned generation = m_generation;
    m_timer = clock().callAfter(after.count(), [this, generation] {
        // The clock's call only queues: the timer that called is replaced on the event loop,
        // and the work never runs inside a FakeClock's advance.
        QMetaObject::invokeMethod(
            &m_context,
            [this, generation] {
                if (!m_active || generation != m_generation)
                    return;
                arm(m_every);
                m_tick();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace kiv
