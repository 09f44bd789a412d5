#pragma once
// "Started without waiting": the one way to run a coroutine whose result nobody awaits. An
// exception that escapes it goes to the asynchronous error hook (the error handler installs it
// at start-up; until then the error is logged) and never stops the caller.

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>

namespace kiv {

using AsyncErrorHook = std::function<void(std::exception_ptr error)>;
void setAsyncErrorHook(AsyncErrorHook hook);

// Hands an error of background work to the hook (or the log).
void reportAsyncError(std::exception_ptr error);

void detach(QCoro::Task<void>&& task);

template <typename T>
void detach(QCoro::Task<T>&& task)
{
    detach([](QCoro::Task<T> t) -> QCoro::Task<void> { co_await std::move(t); }(std::move(task)));
}

}  // namespace kiv
