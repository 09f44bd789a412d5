#pragma once
// Wall time and monotonic time behind one interface, so that cooldowns, back-offs and stale
// limits can be tested without sleeping.

#include <QDateTime>

#include <cstdint>

namespace kiv {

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
};

class SystemClock : public Clock {
public:
    std::int64_t nowMs() const override;
    std::int64_t nowUs() const override;
    std::int64_t monotonicMs() const override;
};

// A clock that moves only when told to.
class FakeClock : public Clock {
public:
    explicit FakeClock(std::int64_t startMs = 1'700'000'000'000) : m_nowUs(startMs * 1000) {}
    std::int64_t nowMs() const override { return m_nowUs / 1000; }
    std::int64_t nowUs() const override { return m_nowUs; }
    std::int64_t monotonicMs() const override { return m_nowUs / 1000; }
    void advanceMs(std::int64_t ms) { m_nowUs += ms * 1000; }
    void setMs(std::int64_t ms) { m_nowUs = ms * 1000; }
    void setUs(std::int64_t us) { m_nowUs = us; }

private:
    std::int64_t m_nowUs;
};

// The process-wide clock; tests swap it and must restore it (the test main does).
Clock& clock();
void setClock(Clock* clock);  // nullptr restores the system clock

}  // namespace kiv
