#pragma once
// Lets go of a replaced value on a worker thread when nobody else holds it: freeing a list of
// 100,000 entries would stall the UI thread for tens of milliseconds. A value still held elsewhere
// is freed by its last holder.

#include <QThreadPool>

#include <memory>
#include <utility>

namespace kiv {

template <typename T>
void releaseOffThread(std::shared_ptr<T>&& value)
{
    if (value && value.use_count() == 1)
        QThreadPool::globalInstance()->start([value = std::move(value)]() mutable { value.reset(); });
    else
        value.reset();
}

}  // namespace kiv
