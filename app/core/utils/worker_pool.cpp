#include "worker_pool.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace kiv {

QThreadPool& workerPool()
{
    static QThreadPool pool;
    static const bool waitedForAtExit = [] {
        pool.setObjectName(QStringLiteral("kiv_worker_pool"));
        // No job may outlive the application object whose event loop takes its result.
        qAddPostRoutine([] { pool.waitForDone(); });
        return true;
    }();
    (void)waitedForAtExit;
    return pool;
}

}  // namespace kiv
