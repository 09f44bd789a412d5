#include "wake_latch.h"

#include <QTimer>

#include <utility>

namespace kiv {

WakeLatch::WakeLatch(QObject* parent) : QObject(parent) {}

WakeLatch::~WakeLatch()
{
    // A waiter here would never be resumed: the latch must outlive it.
    Q_ASSERT(!m_waiter);
    if (m_wait)
        m_wait->m_latch = nullptr;
}

void WakeLatch::wake()
{
    m_set = true;
    if (m_deliveryQueued)
        return;  // one delivery carries every wake given before it runs
    m_deliveryQueued = true;
    QMetaObject::invokeMethod(this, &WakeLatch::deliver, Qt::QueuedConnection);
}

void WakeLatch::deliver()
{
    m_deliveryQueued = false;
    // A wake that a wait already took (it found the latch set) wakes nobody else.
    if (!m_waiter || !m_set)
        return;
    m_set = false;
    resumeWaiter(true);
}

void WakeLatch::timedOut()
{
    if (m_waiter)
        resumeWaiter(false);
}

void WakeLatch::resumeWaiter(bool woke)
{
    if (m_timer)
        m_timer->stop();
    Wait* wait = std::exchange(m_wait, nullptr);
    const std::coroutine_handle<> waiter = std::exchange(m_waiter, {});
    wait->m_woke = woke;
    waiter.resume();  // last: the waiter may destroy this latch
}

WakeLatch::Wait::~Wait()
{
    // A frame destroyed while it waits leaves nothing behind that could resume it.
    if (m_latch && m_latch->m_wait == this) {
        m_latch->m_wait = nullptr;
        m_latch->m_waiter = {};
        if (m_latch->m_timer)
            m_latch->m_timer->stop();
    }
}

bool WakeLatch::Wait::await_ready()
{
    if (!m_latch)
        return true;
    if (m_latch->m_set) {
        m_latch->m_set = false;
        m_woke = true;
        return true;
    }
    return false;
}

void WakeLatch::Wait::await_suspend(std::coroutine_handle<> waiter)
{
    WakeLatch& latch = *m_latch;
    Q_ASSERT(!latch.m_waiter);
    latch.m_wait = this;
    latch.m_waiter = waiter;
    if (m_timeout < std::chrono::milliseconds::zero())
        return;
    if (!latch.m_timer) {
        latch.m_timer = std::make_unique<QTimer>();
        latch.m_timer->setSingleShot(true);
        QObject::connect(latch.m_timer.get(), &QTimer::timeout, &latch, &WakeLatch::timedOut);
    }
    latch.m_timer->start(m_timeout);
}

}  // namespace kiv
