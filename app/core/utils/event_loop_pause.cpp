#include "event_loop_pause.h"

#include "core/utils/wake_latch.h"

namespace kiv {

QCoro::Task<void> pauseFor(std::chrono::milliseconds duration)
{
    WakeLatch latch;  // never woken: the wait ends at its limit
    co_await latch.wait(duration);
}

}  // namespace kiv
