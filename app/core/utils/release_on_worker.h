#pragma once
// Drops a large buffer on the thread pool: freeing tens of megabytes hands their pages back to
// the kernel, milliseconds the UI thread need not spend.

#include <QByteArray>
#include <QThreadPool>

#include <utility>

namespace kiv {

inline void releaseOnWorker(QByteArray bytes)
{
    if (bytes.size() < (1 << 20))
        return;
    QThreadPool::globalInstance()->start([held = std::move(bytes)]() mutable { held = QByteArray(); });
}

}  // namespace kiv
