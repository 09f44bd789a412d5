#include "async_mutex.h"

#include <QCoreApplication>
#include <QTimer>

namespace kiv {

AsyncMutex::Lock& AsyncMutex::Lock::operator=(Lock&& other) noexcept
{
    if (this != &other) {
        release();
        m_mutex = other.m_mutex;
        other.m_mutex = nullptr;
    }
    return *this;
}

void AsyncMutex::Lock::release()
{
    if (m_mutex) {
        AsyncMutex* mutex = m_mutex;
        m_mutex = nullptr;
        mutex->unlock();
    }
}

QCoro::Task<AsyncMutex::Lock> AsyncMutex::lock()
{
    if (!m_locked) {
        m_locked = true;
        co_return Lock(this);
    }
    // unlock() hands the section over without clearing m_locked.
    co_await Waiter{*this};
    co_return Lock(this);
}

void AsyncMutex::unlock()
{
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    // Resumed from the event loop, not inside the releasing coroutine's frame.
    QTimer::singleShot(0, QCoreApplication::instance(), [next] { next.resume(); });
}

}  // namespace kiv
