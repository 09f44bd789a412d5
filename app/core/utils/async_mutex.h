#pragma once
// Keeps coroutines of the UI thread from overlapping in a section: the second caller of lock()
// waits until the first one's Lock is gone, then goes on in the order they came. Use it on one
// thread only.

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>

namespace kiv {

class AsyncMutex {
public:
    class Lock {
    public:
        Lock() = default;
        explicit Lock(AsyncMutex* mutex) : m_mutex(mutex) {}
        Lock(Lock&& other) noexcept : m_mutex(other.m_mutex) { other.m_mutex = nullptr; }
        Lock& operator=(Lock&& other) noexcept;
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        ~Lock() { release(); }
        void release();

    private:
        AsyncMutex* m_mutex = nullptr;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    QCoro::Task<Lock> lock();
    bool isLocked() const { return m_locked; }

private:
    struct Waiter {
        AsyncMutex& mutex;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { mutex.m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    void unlock();

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

}  // namespace kiv
