#pragma once
// One router client's request queue: requests run one at a time in call order, each starting
// at least 20 ms after the previous one ended, with at most 200 queued or running; one more is
// refused at once with GatewayException "QUEUE_FULL", before anything is sent.

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kiv {

class PacedRequestQueue {
public:
    static constexpr int kMaxPending = 200;
    static constexpr std::chrono::milliseconds kMinGap{20};

    PacedRequestQueue();
    ~PacedRequestQueue();

    template <typename R>
    QCoro::Task<R> run(std::function<QCoro::Task<R>()> task)
    {
        const std::shared_ptr<Slot> slot = co_await enter();
        try {
            R result = co_await task();
            leave(slot);
            co_return result;
        } catch (...) {
            leave(slot);
            throw;
        }
    }

    // Forgets the waiting chain and the count without waiting (disconnect). Requests still in
    // the chain finish by themselves.
    void reset();
    // Requests queued or running (may go below zero for a while after a reset).
    int pending() const { return m_pending; }

private:
    struct Slot;
    QCoro::Task<std::shared_ptr<Slot>> enter();
    void leave(const std::shared_ptr<Slot>& slot);

    std::shared_ptr<Slot> m_tail;
    int m_pending = 0;
    std::optional<std::int64_t> m_lastRequestAtMs;  // monotonic; none before the first request
};

}  // namespace kiv
