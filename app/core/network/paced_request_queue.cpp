#include "paced_request_queue.h"

#include "core/network/gateway_errors.h"
#include "core/network/gateway_exception.h"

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

    if (predecessor && !predecessor->finished.isFinished()) {
        QFuture<void> turn = predecessor->finished;
        co_await turn;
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
