#pragma once
// A wake-up that one coroutine at a time waits for, with or without a time limit.
//
// wake() may be called any number of times, from any handler on the latch's thread: the waiter
// is resumed once, from the event loop (never inside wake()), and a wake that finds nobody
// waiting is kept for the next wait. Waiting on a Qt signal instead (QCoro's signal awaiter)
// is unsafe wherever the signal can be queued twice or race its time-out: the second queued
// delivery reaches an awaiter whose frame has already moved on or been freed.
//
// The latch must outlive its waiter: keep it where the waiting coroutine holds it (a member of
// an object the waiter keeps alive through a shared_ptr, or a local of the waiter).

#include <QObject>

#include <chrono>
#include <coroutine>
#include <memory>

class QTimer;

namespace kiv {

class WakeLatch : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kNoLimit{-1};

    explicit WakeLatch(QObject* parent = nullptr);
    ~WakeLatch() override;

    // Sets the latch and, when a coroutine waits, resumes it from the event loop.
    void wake();
    // A wake not yet taken by a wait.
    bool isSet() const { return m_set; }

    class Wait {
    public:
        Wait(WakeLatch& latch, std::chrono::milliseconds timeout) : m_latch(&latch), m_timeout(timeout) {}
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;
        ~Wait();

        bool await_ready();
        void await_suspend(std::coroutine_handle<> waiter);
        // True when woken, false when the time ran out.
        bool await_resume() const { return m_woke; }

    private:
        friend class WakeLatch;
        WakeLatch* m_latch;
        std::chrono::milliseconds m_timeout;
        bool m_woke = false;
    };

    // co_await latch.wait(limit): true when woken (at once when a wake is kept), false when
    // `timeout` passed first. Only one coroutine may wait at a time.
    Wait wait(std::chrono::milliseconds timeout = kNoLimit) { return Wait(*this, timeout); }

private:
    void deliver();
    void timedOut();
    // Ends the current wait; the coroutine is resumed last, so this latch may be gone after it.
    void resumeWaiter(bool woke);

    bool m_set = false;
    bool m_deliveryQueued = false;
    Wait* m_wait = nullptr;
    std::coroutine_handle<> m_waiter;
    std::unique_ptr<QTimer> m_timer;
};

}  // namespace kiv
