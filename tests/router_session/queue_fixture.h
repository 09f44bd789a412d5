/*
 * Builds a provisioning queue, its repository and its database for one test, and gives helpers to
 * fill the queue, run it and read its tables back. A router session has to be in the locator
 * before a run, through registeredSession or registerSession. Work then goes in with queueBatch or
 * addJob, and runQueue drives the run while the fake clock steps over its waits. What the queue
 * reports during a run collects in the alerts and events vectors, and jobs, runAudits and
 * pendingCards show what it left in the database.
 */
#pragma once
// The provisioning queue over a real database in the test's folder, with the router session
// registered in the locator over the wire-level peers.

#include "core/data/local/batch_sync_payload.h"
#include "core/repositories/local_data_repository.h"
#include "core/services/provisioning_queue_service.h"
#include "local_data/card_store_helpers.h"
#include "router_session/card_peers_fixture.h"

namespace kiv::test {

// Filled by position from the sink's three arguments. All are QString, so a changed field order
// would still compile and swap the texts.
struct QueueAlert {
    QString category;
    QString message;
    QString title;
};

class QueueFixture : public CardPeersFixture {
protected:
    void SetUp() override
    {
        CardPeersFixture::SetUp();
        setClock(&fake);
        // Not in the locator: the session would start its history backfill on it.
        db = std::make_shared<AppDatabase>(dbFolder());
        repository = std::make_shared<LocalDataRepository>(db);
        getIt().registerSingleton<LocalDataRepository>(repository);
        queue = std::make_shared<ProvisioningQueueService>(repository);
        getIt().registerSingleton<ProvisioningQueueService>(queue);
        queue->setAlertSink([this](const QString& category, const QString& message, const QString& title) {
            alerts.push_back({category, message, title});
        });
        // The connection has no context object, so it lasts until the queue is destroyed. The
        // handler writes into this fixture and must not fire after it is gone.
        QObject::connect(queue.get(), &SyncCompletionSource::syncCompleted,
                         [this](const SyncCompletionEvent& e) { events.push_back(e); });
    }

    void TearDown() override
    {
        // The base tears down while these members still hold their objects. They are then released
        // from user to used: queue, repository, database.
        CardPeersFixture::TearDown();
        queue.reset();
        repository.reset();
        db.reset();
    }

    // The session over a peer, registered where the queue looks for it.
    MikroTikApiService& registeredSession(PeerKind kind)
    {
        MikroTikApiService& session = sessionOver(kind);
        registerSession();
        return session;
    }
    void registerSession()
    {
        // The deleter does nothing because the unique_ptr `service` stays the owner; a normal
        // shared_ptr would delete the session twice. A test that replaces `service` must register
        // again, or the locator keeps a dangling pointer.
        getIt().registerSingleton<IMikroTikApiService>(
            std::shared_ptr<IMikroTikApiService>(service.get(), [](IMikroTikApiService*) {}));
    }

    std::int64_t addJob(const QString& type, const QString& payload)
    {
        return runJob(*db, [=](DbSession& s) {
            ProvisioningJobsCompanion job = ProvisioningJobsCompanion::insert(
                QStringLiteral("job_%1_%2").arg(type).arg(++m_jobs), type, payload);
            job.targetRouterId = std::nullopt;
            return s.insert(job);
        });
    }

    // A batch of `n` cards "<prefix>1"… stored and queued as card production queues it.
    QString queueBatch(const QString& batch, const QString& prefix, int n, const QString& engine = QStringLiteral("hotspot"))
    {
        CardSpec base;
        base.batchId = batch;
        base.profileName = QStringLiteral("Gold");
        addCards(*db, cardRun(prefix, n, base));
        // Sets the sync_pending flag that pendingCards counts.
        sync(repository->markBatchSyncPending(batch));
        std::vector<BatchSyncVoucher> cards;
        // These names must match the ones cardRun stored: prefix "8" with n = 20 gives "81" to
        // "820", each used as both username and password.
        for (int i = 1; i <= n; ++i)
            cards.push_back({prefix + QString::number(i), prefix + QString::number(i), engine});
        BatchProfileParams params{.dataLimit = 5,
                                  .dataUnit = QStringLiteral("GB"),
                                  .timeLimit = 30,
                                  .timeUnit = QStringLiteral("days"),
                                  .totalValidity = 45,
                                  .validityUnit = QStringLiteral("days"),
                                  .uploadSpeed = QStringLiteral("2M"),
                                  .downloadSpeed = QStringLiteral("4M"),
                                  .targetEngine = engine};
        sync(repository->queueOfflineBatchSync(QStringLiteral("system"), batch, cards, QStringLiteral("Gold"), params));
        return batch;
    }

    QStringList jobs()
    {
        // The third column is a comparison and reads 1 once the payload has been emptied. "2|0|1"
        // is thus status 2, no retries, payload gone, and "0|0|0" a job not yet run.
        return rowTexts(*db, QStringLiteral("SELECT status, retry_count, payload = '{}' FROM provisioning_jobs ORDER BY id"));
    }
    QStringList runAudits()
    {
        return rowTexts(*db, QStringLiteral("SELECT details FROM audit_logs WHERE action = 'PROVISIONING_QUEUE_RUN_FALLBACK' "
                                            "ORDER BY id"));
    }
    int pendingCards(const QString& batch)
    {
        // An aggregate without GROUP BY answers one row even for an unknown batch, so first() has
        // a row to read.
        return rowTexts(*db, QStringLiteral("SELECT count(*) FROM vouchers WHERE batch_id = ? AND sync_pending = 1"), {batch})
            .first()
            .toInt();
    }

    // One run under the fake clock; answers the waits it made, in order.
    std::vector<std::int64_t> runQueue(const std::function<void(std::size_t pause)>& onPause = {})
    {
        std::vector<std::int64_t> pauses;
        const std::exception_ptr error = runPaced(queue->processFallbackQueue(), [&](std::int64_t ms) {
            // Called before the wait is recorded, so the size is the zero-based index of the wait
            // now starting: 0 for the first.
            if (onPause)
                onPause(pauses.size());
            pauses.push_back(ms);
        });
        EXPECT_FALSE(error) << exceptionText(error).toStdString();
        return pauses;
    }

    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<LocalDataRepository> repository;
    std::shared_ptr<ProvisioningQueueService> queue;
    std::vector<QueueAlert> alerts;
    std::vector<SyncCompletionEvent> events;

private:
    int m_jobs = 0;
};

}  // namespace kiv::test
