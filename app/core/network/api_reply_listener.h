#pragma once
// One request's hold on an API socket's sentence feed: the sentences that arrived while it
// listened, and a wake-up for the request waiting on them. A broken socket fails it at once,
// so the waiting request ends without sitting out its deadline.
//
// Over TLS one pass of the event loop can hand over several reads, each waking the listener:
// a wait is resumed at most once whatever the number of wakes, and a wake that finds no wait
// is kept for the next one (see WakeLatch).

#include "core/utils/wake_latch.h"

#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <deque>
#include <exception>

namespace kiv {

class ApiReplyListener {
public:
    // Queue a sentence; wake() tells the waiter (from the event loop, never inside this call).
    void deliver(QStringList sentence) { m_sentences.push_back(std::move(sentence)); }
    // Ends the wait with this failure; later deliveries are ignored by the waiter.
    void fail(std::exception_ptr failure);
    void wake() { m_latch.wake(); }

    bool hasSentences() const { return !m_sentences.empty(); }
    QStringList takeFirst();
    std::exception_ptr failure() const { return m_failure; }

    // Waits until a sentence or a failure is there, at most `timeout`; false when the time ran
    // out. Keep the listener alive (shared_ptr) while waiting.
    QCoro::Task<bool> waitForArrival(std::chrono::milliseconds timeout);

private:
    std::deque<QStringList> m_sentences;
    std::exception_ptr m_failure;
    WakeLatch m_latch;
};

}  // namespace kiv
