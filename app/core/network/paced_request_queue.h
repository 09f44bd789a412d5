#pragma once
// One router client's request queue: requests run one at a time in call order, each starting
// at least 20 ms after the previous one ended, with at most 200 queued or running; one more is
// refused at once with GatewayException "QUEUE_FULL", before anything is sent.

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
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

    struct Slot;

    // Waits for this request's turn: after every earlier request has left and at least 20 ms
    // after the last one left. Throws GatewayException "QUEUE_FULL" at once when full. Answers
    // none when dropWaiting() let the request go before its turn (nothing may be sent then).
    // Every slot entered must be given back with leave(), whatever the request did.
    QCoro::Task<std::shared_ptr<Slot>> enter();
    void leave(const std::shared_ptr<Slot>& slot);

    // Runs a task in its turn (enter, the task, leave); a request dropped before its turn
    // throws GatewayException "NOT_CONNECTED". The task should own what it uses: build it
    // outside coroutines or capture plain locals.
    template <typename R>
    QCoro::Task<R> run(std::function<QCoro::Task<R>()> task)
    {
        const std::shared_ptr<Slot> slot = co_await enter();
        if (!slot)
            throwDropped();
        std::exception_ptr failure;
        std::optional<R> result;
        try {
            result.emplace(co_await task());
        } catch (...) {
            failure = std::current_exception();
        }
        leave(slot);
        if (failure)
            std::rethrow_exception(failure);
        co_return std::move(*result);
    }

    // Lets every request still waiting for its turn go at once, without a turn (disconnect).
    // The request running now keeps its turn until it leaves: the next session's requests
    // queue behind it, so one client never has two requests in flight.
    void dropWaiting();
    // Requests queued or running.
    int pending() const { return m_pending; }

private:
    [[noreturn]] static void throwDropped();
    void handOver();

    std::deque<std::shared_ptr<Slot>> m_waiting;
    std::shared_ptr<Slot> m_current;  // the request whose turn it is
    int m_pending = 0;
    // When the last request left; none before the first. Real time on purpose: the gap protects
    // the router's web service, so it is measured on the steady clock, in microseconds.
    std::optional<std::chrono::steady_clock::time_point> m_lastRequestAt;
};

}  // namespace kiv
