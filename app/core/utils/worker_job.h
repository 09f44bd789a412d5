#pragma once
// A worker job awaited from a coroutine. QtConcurrent wraps an exception that is not a
// QException in QUnhandledException; this rethrows the job's own exception, so that its type and
// message reach the caller.

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrent>

#include <exception>
#include <type_traits>
#include <utility>

namespace kiv {

template <typename T>
QCoro::Task<T> awaitWorkerJob(QFuture<T> future)
{
    try {
        co_return co_await future;
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}

// Runs f on the global thread pool and awaits its value.
template <typename F>
auto runWorkerJob(F&& f) -> QCoro::Task<std::invoke_result_t<std::decay_t<F>>>
{
    return awaitWorkerJob(QtConcurrent::run(std::forward<F>(f)));
}

}  // namespace kiv
