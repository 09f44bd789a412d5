#pragma once
// The one object through which card production, the provisioning queue, card retention, the
// quota watchdog, the router cleaner and the online vending tab reach the card, job, audit and
// online vending operations of the database. It forwards each call to VouchersDatabase or
// SystemDatabase unchanged; its one addition is logEvent.
// It keeps no state besides the database, catches nothing and opens no transaction of its own.

#include "core/data/local/system_database.h"
#include "core/data/local/vouchers_database.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class AppDatabase;

class LocalDataRepository {
public:
    explicit LocalDataRepository(AppDatabase& db) : m_db(db) {}
    // Keeps the database alive for as long as the repository lives.
    explicit LocalDataRepository(std::shared_ptr<AppDatabase> db) : m_owner(std::move(db)), m_db(*m_owner) {}
    AppDatabase& database() const { return m_db; }

    // ---- cards ----
    QCoro::Task<void> saveGeneratedBatch(std::vector<VouchersCompanion> rows, QString actor, QString batchId);
    // The user names in use, as a list.
    QCoro::Task<QStringList> getAllVoucherUsernames();
    QCoro::Task<void> markBatchSynced(QString batchId);
    QCoro::Task<void> markVouchersSynced(QString batchId, QStringList usernames);
    QCoro::Task<void> markBatchSyncPending(QString batchId);
    QCoro::Task<void> markVoucherLifecycleEnded(QString username, bool endedByTime);
    QCoro::Task<std::vector<VoucherRecord>> getPurgeableVouchers(int usedDays, int expiredDays);
    QCoro::Task<int> deleteRetentionPurgedVouchers(QStringList usernames);
    QCoro::Task<void> deleteVouchersByUsernames(QStringList usernames);

    // ---- router jobs ----
    QCoro::Task<void> queueOfflineBatchSync(QString actor,
                                            QString batchId,
                                            std::vector<BatchSyncVoucher> vouchers,
                                            QString profileName,
                                            BatchProfileParams profileParams);
    QCoro::Task<std::vector<ProvisioningJobRecord>> getPendingJobsUnrouted();
    QCoro::Task<std::vector<ProvisioningJobRecord>> getReplayableJobsUnrouted();
    QCoro::Task<bool> claimJob(std::int64_t jobId);
    QCoro::Task<int> releaseJob(std::int64_t jobId);
    QCoro::Task<void> markJobComplete(std::int64_t jobId);
    QCoro::Task<void> cancelProvisioningJobsForUsernames(QStringList usernames);
    QCoro::Task<void> cancelProvisioningJobsForBatches(QStringList batchIds);

    // ---- audit ----
    // An audit row "PROVISIONING_QUEUE_RUN_FALLBACK" by "system" with these details.
    QCoro::Task<void> logEvent(QString details);
    QCoro::Task<void> insertAuditLog(QString action, std::optional<QString> details, QString performedBy);

    // ---- stock and look-ups ----
    QCoro::Task<StockAggregate> getInventoryAggregates();
    QCoro::Task<std::vector<VoucherRecord>> getVouchersByUsernames(QStringList usernames);
    QCoro::Task<std::int64_t> countVouchersByFilter(VoucherFilter filter);
    QCoro::Task<std::vector<VoucherRecord>> getVouchersByFilter(VoucherFilter filter);
    QCoro::Task<QStringList> getDistinctBatchNames(std::optional<QString> profileName = std::nullopt);
    QCoro::Task<QStringList> getDistinctProfileNames(bool excludeOnlineHub = false);
    QCoro::Task<bool> hasCardsOfProfile(QString profileName);

    // ---- online vending ----
    QCoro::Task<std::map<QString, std::int64_t>> getOnlineStockCounts();
    QCoro::Task<std::vector<OnlinePackageConfigRecord>> getOnlinePackageConfigs();
    WatchedQuery<std::vector<OnlinePackageConfigRecord>>* watchOnlinePackageConfigs(QObject* parent = nullptr);
    QCoro::Task<void> upsertOnlinePackageConfig(OnlinePackageConfigsCompanion row);
    WatchedQuery<std::vector<OnlineVendingSaleRecord>>* watchAllOnlineVendingSales(QObject* parent = nullptr);

private:
    SystemDatabase system() const { return SystemDatabase(m_db); }
    VouchersDatabase vouchers() const { return VouchersDatabase(m_db); }

    std::shared_ptr<AppDatabase> m_owner;
    AppDatabase& m_db;
};

}  // namespace kiv
