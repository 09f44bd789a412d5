#pragma once
// Replays the router jobs that waited for a connection ("batch_add_vouchers", "add_user",
// "remove_user") after each successful connect, one run at a time and paced so that the router
// is not flooded: slices of 50 jobs, 200 ms after each claimed job, 500 ms between slices and
// 50 ms between the cards of a batch. A run also takes on jobs whose claim a run that died left
// behind (older than 30 minutes). Replay is idempotent: a card the router already has counts as
// pushed, a user of another's under a card's name is a clash that keeps the job from being done.
// Reports each run as an audit row, a SyncCompletionEvent and a warning alert.

#include "core/contracts/sync_completion_source.h"
#include "core/data/local/tables/provisioning_jobs_table.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace kiv {

class IMikroTikApiService;
class LocalDataRepository;
class RouterGateway;

class ProvisioningQueueService : public SyncCompletionSource {
    Q_OBJECT
public:
    static constexpr int kSliceSize = 50;
    static constexpr std::chrono::milliseconds kJobPause{200};
    static constexpr std::chrono::milliseconds kSlicePause{500};
    static constexpr std::chrono::milliseconds kCardPause{50};
    static inline const QString kTag = QStringLiteral("[ProvisioningQueue]");

    explicit ProvisioningQueueService(std::shared_ptr<LocalDataRepository> repository);
    ~ProvisioningQueueService() override;

    // The session's automatic reconnect, tried once when a run finds the router offline.
    using ReconnectCallback = std::function<QCoro::Task<bool>()>;
    void setReconnectCallback(ReconnectCallback callback) { m_reconnect = std::move(callback); }

    // Where the run's warning goes: the alert dispatcher, unless a test listens instead.
    using AlertSink = std::function<void(const QString& category, const QString& message, const QString& title)>;
    void setAlertSink(AlertSink sink) { m_alertSink = std::move(sink); }

    bool isRunning() const { return m_running; }

    // Runs the queue once; a call during a run does nothing. Started by the session after each
    // successful connect, which does not wait for it.
    QCoro::Task<void> processFallbackQueue();

signals:
    // A replayed batch job has `done` of its `total` cards on the router; `running` is false
    // once the job has gone through them all (or stopped).
    void replayProgress(const QString& batchId, const QString& profileName, int done, int total, bool running);

private:
    struct JobOutcome {
        bool ok = false;
        QString syncedBatch;  // a batch whose every card is on the router
    };
    QCoro::Task<JobOutcome> runJob(std::shared_ptr<IMikroTikApiService> session, ProvisioningJobRecord job);
    QCoro::Task<JobOutcome> runBatchJob(std::shared_ptr<IMikroTikApiService> session, ProvisioningJobRecord job);
    QCoro::Task<JobOutcome> runAddUser(std::shared_ptr<IMikroTikApiService> session,
                                       std::shared_ptr<RouterGateway> gateway, ProvisioningJobRecord job);
    QCoro::Task<JobOutcome> runRemoveUser(std::shared_ptr<RouterGateway> gateway, ProvisioningJobRecord job);
    void raiseWarning(const QString& message);


    std::shared_ptr<LocalDataRepository> m_repository;
    bool m_running = false;
    ReconnectCallback m_reconnect;
    AlertSink m_alertSink;
};

}  // namespace kiv
