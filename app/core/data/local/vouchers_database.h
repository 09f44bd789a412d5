#pragma once
// The card query group: card batches and card lives, router jobs waiting for a connection, the
// audit log and the card stock reads, over `vouchers`, `provisioning_jobs` and `audit_logs`.
//
// Every operation exists twice: as a static function that runs on the database thread with the
// session, so that several compose inside one transaction,
//
//     co_await db.transaction([=](DbSession& s) {
//         VouchersDatabase::insertVoucherBatch(s, rows, actor, batchId);
//         VouchersDatabase::markBatchSyncPending(s, batchId);
//     });
//
// and as a member that hands that function to the database and completes when it has run.
// The members capture their arguments by value and not the object, so a temporary
// VouchersDatabase(db) is enough. "Now" is kiv::clock(), read once per operation.

#include "core/data/local/batch_sync_payload.h"
#include "core/data/local/tables/audit_logs_table.h"
#include "core/data/local/tables/provisioning_jobs_table.h"
#include "core/data/local/tables/vouchers_table.h"
#include "core/data/local/voucher_inventory.h"
#include "core/data/local/watched_query.h"
#include "core/domain/finance/expense.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

class AppDatabase;

// The named arguments of a free-card distribution.
struct PromoDistributionOptions {
    // Booked as an expense "PROMO_EXP_<ms>" when above 0.
    double productionCost = 0.0;
    // The receiving shop; absent for a giveaway to nobody in particular.
    std::optional<QString> shopId;
    // With shopId: the shop ledger row to write (promoShopTransactionId()).
    std::optional<QString> shopTransactionId;
    QString shopTransactionMetadata = QStringLiteral("{}");
    // Without a shop: the promotion expense, written in the same transaction so that a
    // giveaway is never stored without it.
    std::optional<Expense> shoplessExpense;
};

// provisioning_jobs.status
enum class ProvisioningJobStatus : std::int64_t {
    pending = 0,
    claimed = 1,
    done = 2,
    failed = 3,  // also: cancelled
};

class VouchersDatabase {
public:
    // The only job type this program writes.
    static constexpr const char* batchJobType = "batch_add_vouchers";
    // A claim older than this no longer protects its job.
    static constexpr std::int64_t staleClaimSeconds = 1800;
    // Failed attempts after which a job fails for good (it is attempted once more than this).
    static constexpr std::int64_t maxRetries = 3;

    explicit VouchersDatabase(AppDatabase& db) : m_db(db) {}
    AppDatabase& database() const { return m_db; }

    // ---- Card batches and card lives ----

    // One transaction: every row in order, then the audit row "BATCH_GENERATE". A failing row
    // (a user name already in use, a missing required column) leaves nothing behind.
    QCoro::Task<void> insertVoucherBatch(std::vector<VouchersCompanion> rows, QString actor, QString batchId);
    static void insertVoucherBatch(DbSession& s,
                                   const std::vector<VouchersCompanion>& rows,
                                   const QString& actor,
                                   const QString& batchId);

    // Every card of the batch: sync_pending 0 and last_synced_at now.
    QCoro::Task<void> markBatchSynced(QString batchId);
    static void markBatchSynced(DbSession& s, const QString& batchId);

    // These cards of the batch (by user name): sync_pending 0 and last_synced_at now.
    QCoro::Task<void> markVouchersSynced(QString batchId, QStringList usernames);
    static void markVouchersSynced(DbSession& s, const QString& batchId, const QStringList& usernames);

    // Every card of the batch: sync_pending 1.
    QCoro::Task<void> markBatchSyncPending(QString batchId);
    static void markBatchSyncPending(DbSession& s, const QString& batchId);

    // From status 0, 1 or 2 to 3 (ended by time) or 2, removed from the router, stamped now.
    QCoro::Task<void> markVoucherLifecycleEnded(QString username, bool endedByTime);
    static void markVoucherLifecycleEnded(DbSession& s, const QString& username, bool endedByTime);

    // Cards removed from the router whose last router time (else their creation) is older than
    // the cut-off of their status; days below 1 leave that status alone.
    QCoro::Task<std::vector<VoucherRecord>> getPurgeableVouchers(int usedDays, int expiredDays);
    static std::vector<VoucherRecord> getPurgeableVouchers(DbSession& s, int usedDays, int expiredDays);

    // One transaction: deletes the named cards that are removed from the router and in status 2
    // or 3, 900 names per statement, then the audit row "ROUTER_GC". Answers the rows deleted.
    QCoro::Task<int> deleteRetentionPurgedVouchers(QStringList usernames);
    static int deleteRetentionPurgedVouchers(DbSession& s, const QStringList& usernames);

    // Deletes the named cards whatever their state, 900 names per statement, each statement
    // committing on its own (inside a caller's transaction, with it).
    QCoro::Task<void> deleteVouchersByUsernames(QStringList usernames);
    static void deleteVouchersByUsernames(DbSession& s, const QStringList& usernames);

    // Every user name of the tenant.
    QCoro::Task<QSet<QString>> getAllVoucherUsernames();
    static QSet<QString> getAllVoucherUsernames(DbSession& s);
    // The same as a list in table order, read straight from the statement: a production run
    // reads some 200,000 of them, and each copy or set built on the way costs it.
    static QStringList voucherUsernameList(DbSession& s);

    // A "SELECT *" row of vouchers as a record.
    static VoucherRecord voucherFromRow(const SqlRow& row);

    // ---- Free cards ----

    // One transaction: the cards (status 0 → 4, to the shop when there is one), the legacy
    // transaction "PROMO_<ms>", with a shop its ledger row of type "promotion" and its stamp, the
    // expense when there is a production cost (or the shop-less expense given), and the audit
    // row "PROMO_DISTRIBUTION". Only available cards outside the online vending pool are
    // claimed: fewer of them than distinct ids rolls all of it back with a StateError. An empty
    // id list writes nothing. The milliseconds come from ClockIdSource.
    QCoro::Task<void> processPromoDistribution(QString recipient,
                                               double retailValue,
                                               std::vector<std::int64_t> voucherIds,
                                               PromoDistributionOptions options = {});
    static void processPromoDistribution(DbSession& s,
                                         const QString& recipient,
                                         double retailValue,
                                         const std::vector<std::int64_t>& voucherIds,
                                         const PromoDistributionOptions& options);
    // "PROMO_TX_<shop id>_<ms>".
    static QString promoShopTransactionId(const QString& shopId);

    // ---- Router jobs ----

    // One transaction: the job "batch_sync_<batch>_<ms>" with the batch payload, then the
    // audit row "BATCH_QUEUED_OFFLINE". The milliseconds come from ClockIdSource.
    QCoro::Task<void> queueOfflineBatchSync(QString actor,
                                            QString batchId,
                                            std::vector<BatchSyncVoucher> vouchers,
                                            QString profileName,
                                            BatchProfileParams profileParams);
    static void queueOfflineBatchSync(DbSession& s,
                                      const QString& actor,
                                      const QString& batchId,
                                      const std::vector<BatchSyncVoucher>& vouchers,
                                      const QString& profileName,
                                      const BatchProfileParams& profileParams);

    // Pending jobs of the tenant with no target router.
    QCoro::Task<std::vector<ProvisioningJobRecord>> getPendingJobsUnrouted();
    static std::vector<ProvisioningJobRecord> getPendingJobsUnrouted(DbSession& s);

    // What a run of the queue takes on: the pending jobs, and the claimed ones whose claim is
    // older than staleClaimSeconds or has no time (left by a run that died).
    QCoro::Task<std::vector<ProvisioningJobRecord>> getReplayableJobsUnrouted();
    static std::vector<ProvisioningJobRecord> getReplayableJobsUnrouted(DbSession& s);

    // Compare-and-set: true when this call took the job (pending, or claimed too long ago).
    QCoro::Task<bool> claimProvisioningJob(std::int64_t jobId);
    static bool claimProvisioningJob(DbSession& s, std::int64_t jobId);

    // After a failed attempt: back to pending, or failed with payload "{}" past the retry limit.
    // Answers the rows changed (0 when the job was not claimed).
    QCoro::Task<int> releaseProvisioningJob(std::int64_t jobId);
    static int releaseProvisioningJob(DbSession& s, std::int64_t jobId);

    // One transaction: the job done with payload "{}", then the audit row "PROVISIONING_COMPLETE".
    QCoro::Task<void> completeProvisioningJob(std::int64_t jobId);
    static void completeProvisioningJob(DbSession& s, std::int64_t jobId);

    // Takes deleted cards out of the pending jobs that carry them: a batch job loses those cards
    // from its payload and is cancelled (status 3, payload "{}") only when none is left; a job of
    // another type carrying one of the names is cancelled.
    QCoro::Task<void> cancelProvisioningJobsForUsernames(QStringList usernames);
    static void cancelProvisioningJobsForUsernames(DbSession& s, const QStringList& usernames);

    // Cancels the pending jobs of these batches.
    QCoro::Task<void> cancelProvisioningJobsForBatches(QStringList batchIds);
    static void cancelProvisioningJobsForBatches(DbSession& s, const QStringList& batchIds);

    // The LIKE pattern (with ESCAPE '\') that finds `"key":<value as JSON>` in a payload.
    static QString payloadLikePattern(const QString& key, const QString& value);

    // ---- Audit log ----

    // One row of the tenant; inside a transaction it joins it. No details are stored as null.
    QCoro::Task<void> insertAuditLog(QString action, std::optional<QString> details, QString performedBy);
    // `at` stamps the row with a time of the caller's clock instead of the database's.
    static void insertAuditLog(DbSession& s, const QString& action, const std::optional<QString>& details,
                               const QString& performedBy, const std::optional<QDateTime>& at = std::nullopt);

    // The 500 rows of the tenant with the latest timestamps, newest first.
    QCoro::Task<std::vector<AuditLogRecord>> getRecentAuditLogs();
    static std::vector<AuditLogRecord> getRecentAuditLogs(DbSession& s);

    // ---- Card stock, picks and ranges ----

    // Cards in status 0 or 1, the online vending pool included.
    QCoro::Task<std::int64_t> countActiveVouchers();
    static std::int64_t countActiveVouchers(DbSession& s);

    // profile → status → cards, without the online vending pool.
    QCoro::Task<StockAggregate> getInventoryAggregates();
    static StockAggregate getInventoryAggregates(DbSession& s);

    // Watched reads: a first result, then a new one after every committed change of `vouchers`.
    // The object belongs to `parent` (or to the caller when there is none).
    WatchedQuery<std::vector<GlobalStockRow>>* watchGlobalInventory(QObject* parent = nullptr);
    static std::vector<GlobalStockRow> getGlobalInventory(DbSession& s);

    // Cards in status 1 per shop and profile; cards sold online appear under "SYS_ONLINE_HUB".
    WatchedQuery<ShopHoldingsByShop>* watchAllShopInventories(QObject* parent = nullptr);
    static ShopHoldingsByShop getAllShopInventories(DbSession& s);

    WatchedQuery<ShopHoldings>* watchShopInventory(QString shopId, QObject* parent = nullptr);
    static ShopHoldings getShopInventory(DbSession& s, const QString& shopId);

    // Ids of up to `count` available cards of the profile, lowest sequence number first, never
    // from the online vending pool.
    QCoro::Task<std::vector<std::int64_t>> pickVouchersForShop(QString profileName, int count);
    static std::vector<std::int64_t> pickVouchersForShop(DbSession& s, const QString& profileName, int count);

    // Ids of up to `count` cards of the profile that the shop holds (status 1).
    QCoro::Task<std::vector<std::int64_t>> pickShopCardsForReturn(QString profileName, int count, QString shopId);
    static std::vector<std::int64_t> pickShopCardsForReturn(DbSession& s,
                                                            const QString& profileName,
                                                            int count,
                                                            const QString& shopId);

    // Sequence numbers `from` to `to` (both included) of one batch.
    QCoro::Task<std::vector<VoucherRecord>> getAvailableCardsInRange(QString batchId, std::int64_t from, std::int64_t to);
    static std::vector<VoucherRecord> getAvailableCardsInRange(DbSession& s,
                                                               const QString& batchId,
                                                               std::int64_t from,
                                                               std::int64_t to);
    QCoro::Task<std::vector<VoucherRecord>> getShopCardsInRange(QString batchId,
                                                                std::int64_t from,
                                                                std::int64_t to,
                                                                QString shopId);
    static std::vector<VoucherRecord> getShopCardsInRange(DbSession& s,
                                                          const QString& batchId,
                                                          std::int64_t from,
                                                          std::int64_t to,
                                                          const QString& shopId);
    QCoro::Task<CardRangeStats> getCardRangeStats(QString batchId, std::int64_t from, std::int64_t to);
    static CardRangeStats getCardRangeStats(DbSession& s, const QString& batchId, std::int64_t from, std::int64_t to);

    // The stored batch id whose letters and digits (the last 20 of them) equal the scanned text,
    // case ignored; nothing when none does or the read fails.
    QCoro::Task<std::optional<QString>> resolveRawBatchId(QString rawBatchId);
    static std::optional<QString> resolveRawBatchId(DbSession& s, const QString& rawBatchId);
    // The compact form a card sheet prints for a batch id.
    static QString compactBatchId(const QString& batchId);
    // Every distinct batch id of the tenant, the online vending pool's included (what
    // resolveRawBatchId compares against; a scanner keeps them between scans).
    QCoro::Task<QStringList> getStoredBatchIds();
    static QStringList getStoredBatchIds(DbSession& s);
    // The first of `stored` whose compact form equals the scanned text, case ignored.
    static std::optional<QString> matchRawBatchId(const QString& rawBatchId, const QStringList& stored);

    // The cards of these user names, 900 names per statement.
    QCoro::Task<std::vector<VoucherRecord>> getVouchersByUsernames(QStringList usernames);
    static std::vector<VoucherRecord> getVouchersByUsernames(DbSession& s, const QStringList& usernames);

    // The cleaner's counts and lists, without the online vending pool; the list newest first.
    QCoro::Task<std::int64_t> countVouchersByFilter(VoucherFilter filter);
    static std::int64_t countVouchersByFilter(DbSession& s, const VoucherFilter& filter);
    QCoro::Task<std::vector<VoucherRecord>> getVouchersByFilter(VoucherFilter filter);
    static std::vector<VoucherRecord> getVouchersByFilter(DbSession& s, const VoucherFilter& filter);

    // Batch ids outside the online vending pool, of one profile when given, ascending.
    QCoro::Task<QStringList> getDistinctBatchNames(std::optional<QString> profileName = std::nullopt);
    static QStringList getDistinctBatchNames(DbSession& s, const std::optional<QString>& profileName);

    // Profile names, ascending; without those found only in the online vending pool when asked.
    QCoro::Task<QStringList> getDistinctProfileNames(bool excludeOnlineHub = false);
    // Whether any card carries this profile name, the online vending pool's included.
    QCoro::Task<bool> hasCardsOfProfile(QString profileName);
    static bool hasCardsOfProfile(DbSession& s, const QString& profileName);
    static QStringList getDistinctProfileNames(DbSession& s, bool excludeOnlineHub);

private:
    AppDatabase& m_db;
};

}  // namespace kiv
