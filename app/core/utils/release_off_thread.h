#pragma once
// Lets go of a replaced value on a worker thread when nobody else holds it: freeing a list of
// 100,000 entries would stall the UI thread for tens of milliseconds. A value still held elsewhere
// is freed by its last holder.

#include <functional>
#include <memory>
#include <utility>

namespace kiv {

// One thread that frees, one value after another, at a lower scheduling weight: letting go is
// never urgent, and on two cores a free beside the database thread and a worker's pass would
// otherwise keep the UI thread waiting for a core.
void runOnReleaseThread(std::function<void()> free);

template <typename T>
void releaseOffThread(std::shared_ptr<T>&& value)
{
    if (value && value.use_count() == 1)
        runOnReleaseThread([value = std::move(value)]() mutable { value.reset(); });
    else
        value.reset();
}

}  // namespace kiv
