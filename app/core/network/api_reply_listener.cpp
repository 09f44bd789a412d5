/*
 * Queues sentences for one waiting request and wakes it on arrival or failure.
 */
#include "api_reply_listener.h"

namespace kiv {

void ApiReplyListener::fail(std::exception_ptr failure)
{
    // The first failure is kept.
    if (!m_failure)
        m_failure = std::move(failure);
    wake();
}

QStringList ApiReplyListener::takeFirst()
{
    // Needs a queued sentence; check hasSentences() first.
    QStringList first = std::move(m_sentences.front());
    m_sentences.pop_front();
    return first;
}

QCoro::Task<bool> ApiReplyListener::waitForArrival(std::chrono::milliseconds timeout)
{
    if (hasSentences() || m_failure)
        co_return true;
    co_return co_await m_latch.wait(timeout);
}

}  // namespace kiv
