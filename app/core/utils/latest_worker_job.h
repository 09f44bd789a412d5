#pragma once
// A computation run on the program's worker pool whose result is handed to the context object's thread,
// where only the newest request counts: at most one job runs at a time, a request made while one
// runs waits in its place (replacing an older waiting one), and the running job's result is then
// dropped as late. The job works on its own copies of immutable inputs and touches no QObject.
// The context owns this object (a member of it): once the context is gone no result arrives.

#include "core/observability/debug_log.h"
#include "core/utils/state_error.h"
#include "core/utils/worker_pool.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrent>

#include <functional>
#include <optional>
#include <utility>

namespace kiv {

template <typename R>
class LatestWorkerJob {
public:
    using Job = std::function<R()>;
    using Apply = std::function<void(R)>;

    explicit LatestWorkerJob(QObject* context) : m_context(context) {}
    LatestWorkerJob(const LatestWorkerJob&) = delete;
    LatestWorkerJob& operator=(const LatestWorkerJob&) = delete;

    // Computes `job` on a worker and calls `apply` with its result on the context's thread,
    // unless another request is made before the result arrives.
    void run(Job job, Apply apply)
    {
        m_waiting.emplace(std::move(job), std::move(apply));
        if (!m_running)
            startWaiting();
    }
    // Whether a job runs or waits: a result is still to come.
    bool isBusy() const { return m_running || m_waiting.has_value(); }

private:
    void startWaiting()
    {
        auto [job, apply] = std::move(*m_waiting);
        m_waiting.reset();
        m_running = true;
        // The watcher is the context's child: gone with it, it delivers nothing.
        auto* watcher = new QFutureWatcher<R>(m_context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [this, watcher, apply = std::move(apply)] {
            watcher->deleteLater();
            m_running = false;
            if (m_waiting) {
                startWaiting();
                return;
            }
            std::optional<R> result;
            try {
                result.emplace(watcher->future().takeResult());
            } catch (...) {
                logLine(QStringLiteral("LatestWorkerJob"), QStringLiteral("job failed: ") + exceptionText(std::current_exception()));
            }
            if (result)
                apply(std::move(*result));
        });
        watcher->setFuture(QtConcurrent::run(&workerPool(), std::move(job)));
    }

    QObject* m_context;
    bool m_running = false;
    std::optional<std::pair<Job, Apply>> m_waiting;
};

}  // namespace kiv
