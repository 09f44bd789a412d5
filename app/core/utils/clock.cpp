/*
 * Supplies real time from the standard clocks and timed calls from QTimer, plus a manual clock
 * that keeps its pending calls in a list and runs them when it is moved. In both cases the
 * returned handle owns the call, so dropping it cancels. Code reaches the current clock through
 * clock(), which setClock() can redirect.
 */
#include "clock.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <tuple>

namespace kiv {

std::int64_t SystemClock::nowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::nowUs() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::monotonicMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

class QtClockTimer : public ClockTimer {
public:
    QtClockTimer(std::int64_t ms, std::function<void()> fn)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [fn = std::move(fn)] { fn(); });
        // A negative delay counts as zero and fires on the next pass of the event loop.
        m_timer.start(std::chrono::milliseconds(std::max<std::int64_t>(0, ms)));
    }

private:
    QTimer m_timer;
};

}  // namespace

std::unique_ptr<ClockTimer> Clock::callAfter(std::int64_t ms, std::function<void()> fn)
{
    return std::make_unique<QtClockTimer>(ms, std::move(fn));
}

class FakeClock::Handle : public ClockTimer {
public:
    Handle(std::weak_ptr<FakeClock*> clock, std::uint64_t sequence) : m_clock(std::move(clock)), m_sequence(sequence) {}
    ~Handle() override
    {
        // The weak pointer expires with the clock, so a handle that outlives its clock cancels
        // nothing instead of reaching a dead object.
        if (const auto clock = m_clock.lock())
            (*clock)->cancel(m_sequence);
    }

private:
    std::weak_ptr<FakeClock*> m_clock;
    std::uint64_t m_sequence;
};

FakeClock::~FakeClock() = default;

std::unique_ptr<ClockTimer> FakeClock::callAfter(std::int64_t ms, std::function<void()> fn)
{
    const std::uint64_t sequence = m_nextSequence++;
    m_timers.push_back({m_nowUs + std::max<std::int64_t>(0, ms) * 1000, sequence, std::move(fn)});
    return std::make_unique<Handle>(m_self, sequence);
}

void FakeClock::cancel(std::uint64_t sequence)
{
    std::erase_if(m_timers, [sequence](const Pending& p) { return p.sequence == sequence; });
}

std::int64_t FakeClock::msToNextTimer() const
{
    if (m_timers.empty())
        return -1;
    const auto earliest = std::min_element(m_timers.begin(), m_timers.end(),
                                           [](const Pending& a, const Pending& b) { return a.dueUs < b.dueUs; });
    // Rounds up, so that advancing by the result reaches the call: 1,500 µs left gives 2 ms, not
    // 1. An overdue call gives 0.
    return std::max<std::int64_t>(0, (earliest->dueUs - m_nowUs + 999) / 1000);
}

void FakeClock::setUs(std::int64_t us)
{
    m_nowUs = us;
    // The list is searched afresh each round because a call may add or cancel others. Equal times
    // run in the order they were added.
    for (;;) {
        auto due = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->dueUs <= m_nowUs && (due == m_timers.end() || std::tie(it->dueUs, it->sequence) < std::tie(due->dueUs, due->sequence)))
                due = it;
        if (due == m_timers.end())
            return;
        // Taken out and erased before it runs, so changes the call makes to the list can't
        // invalidate what is being used here.
        std::function<void()> fn = std::move(due->fn);
        m_timers.erase(due);
        fn();
    }
}

namespace {
SystemClock g_systemClock;
std::atomic<Clock*> g_clock{&g_systemClock};
}  // namespace

Clock& clock() { return *g_clock.load(); }

// The pointer is not owned: the caller keeps the clock alive while it is installed.
void setClock(Clock* c) { g_clock.store(c ? c : &g_systemClock); }

}  // namespace kiv
