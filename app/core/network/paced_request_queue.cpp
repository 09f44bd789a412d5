#include "paced_request_queue.h"

#include "core/network/gateway_errors.h"
#include "core/network/gateway_exception.h"
#include "core/utils/wake_latch.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace kiv {

struct PacedRequestQueue::Slot {
    WakeLatch turn;        // woken when this request's turn comes, or when it is dropped
    bool dropped = false;
};

PacedRequestQueue::PacedRequestQueue() = default;
PacedRequestQueue::~PacedRequestQueue() = default;

QCoro::Task<std::shared_ptr<PacedRequestQueue::Slot>> PacedRequestQueue::enter()
{
    if (m_pending >= kMaxPending)
        throw GatewayException(GatewayErrors::kQueueFull, GatewayErrors::kQueueFullMessage);
    ++m_pending;
    auto slot = std::make_shared<Slot>();
    if (m_current || !m_waiting.empty()) {
        m_waiting.push_back(slot);
        co_await slot->turn.wait();
        if (slot->dropped)
            co_return std::shared_ptr<Slot>();
    } else {
        m_current = slot;
    }

    if (m_lastRequestAt) {
        const auto since = std::chrono::steady_clock::now() - *m_lastRequestAt;
        if (since < kMinGap) {
            // Rounded up to whole milliseconds: the gap is never shorter than 20 ms.
            const auto rest = std::chrono::ceil<std::chrono::milliseconds>(kMinGap - since);
            QTimer gap;
            gap.setSingleShot(true);
            gap.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire early
            gap.start(rest);
            co_await gap;
        }
    }
    co_return slot;
}

void PacedRequestQueue::leave(const std::shared_ptr<Slot>& slot)
{
    --m_pending;
    m_lastRequestAt = std::chrono::steady_clock::now();
    if (m_current == slot) {
        m_current.reset();
        handOver();
    }
}

void PacedRequestQueue::handOver()
{
    if (m_waiting.empty())
        return;
    // The turn is taken now, so that a request entering meanwhile queues behind this one.
    m_current = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_current->turn.wake();
}

void PacedRequestQueue::dropWaiting()
{
    std::deque<std::shared_ptr<Slot>> dropped;
    dropped.swap(m_waiting);
    for (const std::shared_ptr<Slot>& slot : dropped) {
        slot->dropped = true;
        --m_pending;
        slot->turn.wake();
    }
}

void PacedRequestQueue::throwDropped()
{
    throw GatewayException(GatewayErrors::kNotConnected, GatewayErrors::kNoActiveConnection);
}

}  // namespace kiv
