#pragma once
// The one way the router session waits: a one-shot delay timed by the process clock (a QTimer
// in the program; moving a FakeClock completes the delays that fall due) that can be completed
// early. Completing it twice, or after its time ran out, does nothing; a wait on a completed
// delay returns at once. Own it through a shared_ptr held by the waiter, so it outlives the wait.

#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "core/utils/wake_latch.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace kiv {

class WakeableDelay {
public:
    explicit WakeableDelay(std::chrono::milliseconds duration);
    WakeableDelay(const WakeableDelay&) = delete;
    WakeableDelay& operator=(const WakeableDelay&) = delete;

    static std::shared_ptr<WakeableDelay> start(std::chrono::milliseconds duration)
    {
        return std::make_shared<WakeableDelay>(duration);
    }

    // Completes the delay now when it is still pending.
    void wake() { complete(true); }
    bool isPending() const { return !m_done; }
    // Until the time is up or wake(); true when woken early. One waiter.
    QCoro::Task<bool> wait();

    // Sleeps `duration` (not wakeable from outside).
    static QCoro::Task<void> sleep(std::chrono::milliseconds duration);

private:
    void complete(bool early);

    WakeLatch m_latch;
    std::unique_ptr<ClockTimer> m_timer;
    bool m_done = false;
    bool m_early = false;
};

// Runs `task` and yields its value, or none when `limit` passed first (the task then runs on and
// its result is dropped). An error of the task reaches the caller when it came in time.
template <typename T>
QCoro::Task<std::optional<T>> runWithin(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto delay = WakeableDelay::start(limit);
    detach([](QCoro::Task<T> t, std::shared_ptr<Outcome> out, std::shared_ptr<WakeableDelay> d) -> QCoro::Task<void> {
        try {
            out->value.emplace(co_await std::move(t));
        } catch (...) {
            out->error = std::current_exception();
        }
        d->wake();
    }(std::move(task), outcome, delay));
    const bool finished = co_await delay->wait();
    if (!finished)
        co_return std::nullopt;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(outcome->value);
}

// The same for a task without a value: true when it finished in time.
QCoro::Task<bool> runWithin(QCoro::Task<void> task, std::chrono::milliseconds limit);

}  // namespace kiv
