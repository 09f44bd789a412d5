#pragma once
// Wall time and monotonic time behind one interface, so that cooldowns, back-offs and stale
// limits can be tested without sleeping.

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kiv {

// A pending call of Clock::callAfter; destroying it cancels the call.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch.
    virtual std::int64_t nowMs() const = 0;
    // Microseconds since the Unix epoch (for texts that print microseconds).
    virtual std::int64_t nowUs() const { return nowMs() * 1000; }
    // A clock that only moves forward, in milliseconds from an arbitrary start.
    virtual std::int64_t monotonicMs() const = 0;

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    std::int64_t nowSeconds() const { return nowMs() / 1000; }

    // Calls `fn` once, `ms` from now by this clock, on the calling thread's event loop (a QTimer);
    // the call is dropped when the returned handle goes first. Waits go through WakeableDelay.
    virtual std::unique_ptr<ClockTimer> callAfter(std::int64_t ms, std::function<void()> fn);
};

class SystemClock : public Clock {
public:
    std::int64_t nowMs() const override;
    std::int64_t nowUs() const override;
    std::int64_t monotonicMs() const override;
};

// A clock that moves only when told to. Calls of callAfter run when the clock is moved to or
// past their time, inside advanceMs/setMs, earliest first (so they should only wake a waiter,
// as WakeableDelay does, and leave the real work to the event loop).
class FakeClock : public Clock {
public:
    explicit FakeClock(std::int64_t startMs = 1'700'000'000'000) : m_nowUs(startMs * 1000) {}
    ~FakeClock() override;
    std::int64_t nowMs() const override { return m_nowUs / 1000; }
    std::int64_t nowUs() const override { return m_nowUs; }
    std::int64_t monotonicMs() const override { return m_nowUs / 1000; }
    void advanceMs(std::int64_t ms) { setUs(m_nowUs + ms * 1000); }
    void setMs(std::int64_t ms) { setUs(ms * 1000); }
    void setUs(std::int64_t us);

    std::unique_ptr<ClockTimer> callAfter(std::int64_t ms, std::function<void()> fn) override;
    // Calls not yet due.
    int pendingTimers() const { return static_cast<int>(m_timers.size()); }
    // Milliseconds from now to the earliest pending call; -1 when none.
    std::int64_t msToNextTimer() const;

private:
    struct Pending {
        std::int64_t dueUs;
        std::uint64_t sequence;
        std::function<void()> fn;
    };
    class Handle;
    void cancel(std::uint64_t sequence);

    std::int64_t m_nowUs;
    std::uint64_t m_nextSequence = 1;
    std::vector<Pending> m_timers;
    std::shared_ptr<FakeClock*> m_self = std::make_shared<FakeClock*>(this);
};

// The process-wide clock; tests swap it and must restore it (the test main does).
Clock& clock();
void setClock(Clock* clock);  // nullptr restores the system clock

}  // namespace kiv
