#include "paced_request_queue.h"

#include "core/network/gateway_errors.h"
#include "core/network/gateway_exception.h"
#include "core/utils/clock.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QFuture>
#include <QPromise>
#include <QTimer>

namespace kiv {

struct PacedRequestQueue::Slot {
    QPromise<void> done;
    QFuture<void> finished;
    Slot()
    {
        done.start();
        finished = done.future();
    }
    ~Slot()
    {
        if (!finished.isFinished())
            done.finish();
    }
};

PacedRequestQueue::PacedRequestQueue() = default;
PacedRequestQueue::~PacedRequestQueue() = default;

QCoro::Task<std::shared_ptr<PacedRequestQueue::Slot>> PacedRequestQueue::enter()
{
    if (m_pending >= kMaxPending)
        throw GatewayException(GatewayErrors::kQueueFull, GatewayErrors::kQueueFullMessage);
    ++m_pending;
    std::shared_ptr<Slot> predecessor = std::move(m_tail);
    auto slot = std::make_shared<Slot>();
    m_tail = slot;

    if (predecessor && !predecessor->finished.isFinished())
        co_await QFuture<void>(predecessor->finished);
    if (m_lastRequestAtMs) {
        const std::int64_t since = clock().monotonicMs() - *m_lastRequestAtMs;
        if (since < kMinGap.count()) {
            QTimer gap;
            gap.setSingleShot(true);
            gap.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire early
            gap.start(std::chrono::milliseconds(kMinGap.count() - since));
            co_await gap;
        }
    }
    co_return slot;
}

void PacedRequestQueue::leave(const std::shared_ptr<Slot>& slot)
{
    --m_pending;
    m_lastRequestAtMs = clock().monotonicMs();
    slot->done.finish();
    if (m_tail == slot)
        m_tail.reset();
}

void PacedRequestQueue::reset()
{
    m_tail.reset();
    m_pending = 0;
}

}  // namespace kiv
