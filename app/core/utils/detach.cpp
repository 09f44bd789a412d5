/*
 * Runs background coroutines inside guarded(), which passes whatever escapes them to
 * reportAsyncError(); that calls the one process-wide hook, or logs if none is set.
 */
#include "detach.h"

#include "core/observability/debug_log.h"
#include "core/utils/state_error.h"

namespace kiv {

namespace {
AsyncErrorHook& hook()
{
    static AsyncErrorHook h;
    return h;
}

QCoro::Task<void> guarded(QCoro::Task<void> task)
{
    // The await must stay inside the try, so that errors thrown after a suspension are caught too.
    try {
        co_await std::move(task);
    } catch (...) {
        reportAsyncError(std::current_exception());
    }
}
}  // namespace

void setAsyncErrorHook(AsyncErrorHook h) { hook() = std::move(h); }

void reportAsyncError(std::exception_ptr error)
{
    if (const AsyncErrorHook& h = hook()) {
        // A hook that throws does not lose the original error: it falls through to the log.
        try {
            h(error);
            return;
        } catch (...) {
        }
    }
    logLine(QStringLiteral("detach"), QStringLiteral("Unhandled background error: ") + exceptionText(error));
}

void detach(QCoro::Task<void>&& task)
{
    // The coroutine keeps running after its Task object is gone.
    [[maybe_unused]] auto running = guarded(std::move(task));
}

}  // namespace kiv
