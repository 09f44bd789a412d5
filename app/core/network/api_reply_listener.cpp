#include "api_reply_listener.h"

#include <QCoro/QCoroSignal>

namespace kiv {

void ApiReplyListener::fail(std::exception_ptr failure)
{
    if (!m_failure)
        m_failure = std::move(failure);
    wake();
}

void ApiReplyListener::wake()
{
    // Through the event loop: the waiting request never resumes inside the socket's handler
    // that delivered the sentence (or broke), so neither sees the other half-done.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT arrived(); }, Qt::QueuedConnection);
}

QStringList ApiReplyListener::takeFirst()
{
    QStringList first = std::move(m_sentences.front());
    m_sentences.pop_front();
    return first;
}

QCoro::Task<bool> ApiReplyListener::waitForArrival(std::chrono::milliseconds timeout)
{
    if (hasSentences() || m_failure)
        co_return true;
    const auto woke = co_await qCoro(this, &ApiReplyListener::arrived, timeout);
    co_return woke.has_value();
}

}  // namespace kiv
