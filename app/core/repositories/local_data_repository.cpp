/*
 * Passes card, job, audit and vending calls on to helper objects that are built for one call
 * around the same AppDatabase reference. Card, job and audit work goes through vouchers(), online
 * vending through system(), and one query runs directly on the database. Since the functions are
 * not coroutines, the caller awaits the very task the database layer made, and a failure in it
 * reaches the caller unaltered. Nothing is cached or ordered here, so two calls that must succeed
 * together are not joined by this class.
 */
#include "local_data_repository.h"

#include "core/data/local/app_database.h"

namespace kiv {

// The forwarders return the database's task as it is: no coroutine frame of their own, so the
// repository need not outlive the call.

QCoro::Task<void> LocalDataRepository::saveGeneratedBatch(std::vector<VouchersCompanion> rows,
                                                          QString actor,
                                                          QString batchId)
{
    // Arguments arrive by value and are moved on, so large batches need no further copy at this
    // step; the parameters must not be read after the call.
    return vouchers().insertVoucherBatch(std::move(rows), std::move(actor), std::move(batchId));
}

QCoro::Task<QStringList> LocalDataRepository::getAllVoucherUsernames()
{
    // Runs the static query on the session directly instead of through a VouchersDatabase object.
    // The lambda captures nothing, so it refers to no part of the repository when it runs later.
    return m_db.run([](DbSession& s) { return VouchersDatabase::voucherUsernameList(s); });
}

QCoro::Task<void> LocalDataRepository::markBatchSynced(QString batchId)
{
    return vouchers().markBatchSynced(std::move(batchId));
}

QCoro::Task<void> LocalDataRepository::markVouchersSynced(QString batchId, QStringList usernames)
{
    // Takes the user names along with the batch id, for marking named cards where markBatchSynced
    // is given the batch alone.
    return vouchers().markVouchersSynced(std::move(batchId), std::move(usernames));
}

QCoro::Task<void> LocalDataRepository::markBatchSyncPending(QString batchId)
{
    return vouchers().markBatchSyncPending(std::move(batchId));
}

QCoro::Task<void> LocalDataRepository::markVoucherLifecycleEnded(QString username, bool endedByTime)
{
    return vouchers().markVoucherLifecycleEnded(std::move(username), endedByTime);
}

QCoro::Task<std::vector<VoucherRecord>> LocalDataRepository::getPurgeableVouchers(int usedDays, int expiredDays)
{
    // Both day counts go on unchecked; zero or negative values get whatever meaning the query
    // gives them.
    return vouchers().getPurgeableVouchers(usedDays, expiredDays);
}

QCoro::Task<int> LocalDataRepository::deleteRetentionPurgedVouchers(QStringList usernames)
{
    // The int comes straight from the database layer, unlike deleteVouchersByUsernames, which
    // reports no result.
    return vouchers().deleteRetentionPurgedVouchers(std::move(usernames));
}

QCoro::Task<void> LocalDataRepository::deleteVouchersByUsernames(QStringList usernames)
{
    return vouchers().deleteVouchersByUsernames(std::move(usernames));
}

QCoro::Task<void> LocalDataRepository::queueOfflineBatchSync(QString actor,
                                                             QString batchId,
                                                             std::vector<BatchSyncVoucher> vouchersToQueue,
                                                             QString profileName,
                                                             BatchProfileParams profileParams)
{
    // The whole request goes over in one call, so the cards, the profile name and its parameters
    // reach the database layer together and not as separate steps a caller could interrupt.
    return vouchers().queueOfflineBatchSync(std::move(actor), std::move(batchId), std::move(vouchersToQueue),
                                            std::move(profileName), std::move(profileParams));
}

QCoro::Task<std::vector<ProvisioningJobRecord>> LocalDataRepository::getPendingJobsUnrouted()
{
    return vouchers().getPendingJobsUnrouted();
}

QCoro::Task<std::vector<ProvisioningJobRecord>> LocalDataRepository::getReplayableJobsUnrouted()
{
    return vouchers().getReplayableJobsUnrouted();
}

QCoro::Task<bool> LocalDataRepository::claimJob(std::int64_t jobId)
{
    // The bool is the database's answer to the claim and is not acted on here, so the caller must
    // look at it before working on the job.
    return vouchers().claimProvisioningJob(jobId);
}

QCoro::Task<int> LocalDataRepository::releaseJob(std::int64_t jobId)
{
    // The int is passed back as it comes; a release that changed nothing is not turned into an
    // error here.
    return vouchers().releaseProvisioningJob(jobId);
}

QCoro::Task<void> LocalDataRepository::markJobComplete(std::int64_t jobId)
{
    return vouchers().completeProvisioningJob(jobId);
}

QCoro::Task<void> LocalDataRepository::cancelProvisioningJobsForUsernames(QStringList usernames)
{
    return vouchers().cancelProvisioningJobsForUsernames(std::move(usernames));
}

QCoro::Task<void> LocalDataRepository::cancelProvisioningJobsForBatches(QStringList batchIds)
{
    return vouchers().cancelProvisioningJobsForBatches(std::move(batchIds));
}

QCoro::Task<void> LocalDataRepository::logEvent(QString details)
{
    // Action and actor are fixed, so callers choose the details only; an entry that needs another
    // action or name goes through insertAuditLog.
    return vouchers().insertAuditLog(QStringLiteral("PROVISIONING_QUEUE_RUN_FALLBACK"), std::move(details),
                                     QStringLiteral("system"));
}

QCoro::Task<void> LocalDataRepository::insertAuditLog(QString action, std::optional<QString> details, QString performedBy)
{
    return vouchers().insertAuditLog(std::move(action), std::move(details), std::move(performedBy));
}

QCoro::Task<StockAggregate> LocalDataRepository::getInventoryAggregates()
{
    return vouchers().getInventoryAggregates();
}

QCoro::Task<std::vector<VoucherRecord>> LocalDataRepository::getVouchersByUsernames(QStringList usernames)
{
    return vouchers().getVouchersByUsernames(std::move(usernames));
}

QCoro::Task<std::int64_t> LocalDataRepository::countVouchersByFilter(VoucherFilter filter)
{
    return vouchers().countVouchersByFilter(std::move(filter));
}

QCoro::Task<std::vector<VoucherRecord>> LocalDataRepository::getVouchersByFilter(VoucherFilter filter)
{
    return vouchers().getVouchersByFilter(std::move(filter));
}

QCoro::Task<QStringList> LocalDataRepository::getDistinctBatchNames(std::optional<QString> profileName)
{
    // An absent profile name is handed on as an empty optional, which stays distinct from a name
    // that is an empty string.
    return vouchers().getDistinctBatchNames(std::move(profileName));
}

QCoro::Task<QStringList> LocalDataRepository::getDistinctProfileNames(bool excludeOnlineHub)
{
    return vouchers().getDistinctProfileNames(excludeOnlineHub);
}

QCoro::Task<bool> LocalDataRepository::hasCardsOfProfile(QString profileName)
{
    return vouchers().hasCardsOfProfile(std::move(profileName));
}

QCoro::Task<std::map<QString, std::int64_t>> LocalDataRepository::getOnlineStockCounts()
{
    // Goes through system() although it counts stock; getInventoryAggregates takes the other
    // route, through vouchers().
    return system().getOnlineStockCounts();
}

QCoro::Task<std::vector<OnlinePackageConfigRecord>> LocalDataRepository::getOnlinePackageConfigs()
{
    return system().getOnlinePackageConfigs();
}

WatchedQuery<std::vector<OnlinePackageConfigRecord>>* LocalDataRepository::watchOnlinePackageConfigs(QObject* parent)
{
    // The parent is handed on as given, null included. The repository keeps no copy of the
    // returned pointer and so never deletes the query itself.
    return system().watchOnlinePackageConfigs(parent);
}

QCoro::Task<void> LocalDataRepository::upsertOnlinePackageConfig(OnlinePackageConfigsCompanion row)
{
    return system().upsertOnlinePackageConfig(std::move(row));
}

WatchedQuery<std::vector<OnlineVendingSaleRecord>>* LocalDataRepository::watchAllOnlineVendingSales(QObject* parent)
{
    // Follows the same ownership rule as watchOnlinePackageConfigs: the pointer goes to the caller
    // and is not kept here.
    return system().watchAllOnlineVendingSales(parent);
}

}  // namespace kiv
