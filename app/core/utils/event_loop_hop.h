#pragma once
// `co_await resumeFromEventLoop();` suspends until the event loop runs again. After awaiting a
// signal, it keeps the rest of the coroutine out of that signal's emission: what follows may
// destroy the object that is still emitting.

#include <QTimer>

#include <coroutine>

namespace kiv {

struct EventLoopHop {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QTimer::singleShot(0, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

inline EventLoopHop resumeFromEventLoop()
{
    return {};
}

}  // namespace kiv
