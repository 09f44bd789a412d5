/*
 * Runs the card holder's SQL on the vouchers and provisioning_jobs tables, within a session handed
 * in by the caller. The class keeps no state, so the order of calls matters only through the rows:
 * activatableNames() finds what activate() then changes, and activatedOnRouter() supplies the
 * cards from which the names for markExpired() are chosen. Those two updates repeat the status
 * condition of their read, which keeps a list that has gone stale from overwriting a newer status.
 * Updates by name list share one helper that works slice by slice and adds up the changed rows.
 */
#include "voucher_stock_queries.h"

#include "core/data/local/db_session.h"
#include "core/data/local/sql_in_list.h"
#include "core/data/local/table_info.h"
#include "core/data/local/voucher_inventory.h"
#include "core/data/local/vouchers_database.h"

namespace kiv {

namespace {

const QString kVouchers = QStringLiteral("vouchers");
const QString kJobs = QStringLiteral("provisioning_jobs");

// Rows of a slice-wise update, added up.
int updateInSlices(DbSession& s, const QStringList& names, int slice, const QString& head, const QString& tail,
                   const SqlArgs& leading)
{
    int changed = 0;
    forEachSqlChunk(
        names,
        [&](std::span<const QString> chunk) {
            // The leading values are bound before the names, so every placeholder in `head` must
            // stand ahead of the IN list, in the order of `leading`. 1200 names in slices of 500
            // run as three statements with 500, 500 and 200 names.
            changed += s.customUpdate(head + sqlPlaceholders(chunk.size()) + tail, sqlInArgs(chunk, leading), {kVouchers});
        },
        std::size_t(slice));
    return changed;
}

}  // namespace

// Both subqueries are needed: NOT EXISTS alone would also hold for a batch without a single card
// and close its job. A payload without a batchId extracts as NULL, which equals nothing, so that
// job stays waiting. With `nowSeconds` 10000 the bound is 9400: a job created at 9399 can be
// closed, one created at 9400 cannot.
int VoucherStockQueries::closeFinishedBatchJobs(DbSession& s, std::int64_t nowSeconds)
{
    // The batch id is read only from a payload that is valid JSON: a damaged payload is left to
    // the queue, which reports it.
    return s.customUpdate(
        QStringLiteral("UPDATE provisioning_jobs SET status = 2, payload = '{}' "
                       "WHERE tenant_id = ?1 AND status = 0 AND job_type = ?2 AND created_at < ?3 "
                       "AND json_valid(payload) "
                       "AND EXISTS (SELECT 1 FROM vouchers v WHERE v.tenant_id = ?1 "
                       "            AND v.batch_id = json_extract(provisioning_jobs.payload, '$.batchId')) "
                       "AND NOT EXISTS (SELECT 1 FROM vouchers v WHERE v.tenant_id = ?1 AND v.sync_pending = 1 "
                       "            AND v.batch_id = json_extract(provisioning_jobs.payload, '$.batchId'))"),
        {defaultTenantId(), QString::fromLatin1(VouchersDatabase::batchJobType), nowSeconds - kStartupJobAgeSeconds},
        {kJobs});
}

// A profile whose cards have sync_pending 0, 0 and 1 gets hasSynced true, synced 2 and unsynced 1.
// A profile without matching cards has no entry at all, so readers must cope with a missing key.
std::map<QString, ProfileSyncFigures> VoucherStockQueries::syncFigures(DbSession& s)
{
    std::map<QString, ProfileSyncFigures> figures;
    // IFNULL keeps the cards without a shop: comparing NULL with != gives NULL, and WHERE would
    // drop those rows.
    const auto rows = s.customSelect(
        QStringLiteral("SELECT profile_name, "
                       "MAX(CASE WHEN sync_pending = 0 THEN 1 ELSE 0 END) AS has_synced, "
                       "SUM(CASE WHEN sync_pending = 0 THEN 1 ELSE 0 END) AS synced, "
                       "SUM(CASE WHEN sync_pending = 1 THEN 1 ELSE 0 END) AS unsynced "
                       "FROM vouchers WHERE tenant_id = ? AND IFNULL(assigned_shop_id, '') != ? "
                       "GROUP BY profile_name"),
        {defaultTenantId(), QString::fromLatin1(kOnlineHubShopId)});
    for (const SqlRow& row : rows)
        figures[row.get<QString>(QStringLiteral("profile_name"))] = {
            row.get<std::int64_t>(QStringLiteral("has_synced")) == 1, row.get<std::int64_t>(QStringLiteral("synced")),
            row.get<std::int64_t>(QStringLiteral("unsynced"))};
    return figures;
}

// Has no condition on the old status, unlike the activation and expiry updates, so it can also
// move a card backwards. An unknown user name changes nothing and answers 0.
int VoucherStockQueries::setStatus(DbSession& s, const QString& username, std::int64_t code)
{
    return s.customUpdate(QStringLiteral("UPDATE vouchers SET status = ? WHERE tenant_id = ? AND username = ?"),
                          {code, defaultTenantId(), username}, {kVouchers});
}

QStringList VoucherStockQueries::activatableNames(DbSession& s, const QStringList& names)
{
    QStringList found;
    forEachSqlChunk(
        names,
        [&](std::span<const QString> chunk) {
            // "+tenant_id" and "+status" keep the planner on the user-name index: the tenant and
            // status indexes match nearly every card and would read the whole table per slice.
            const auto rows = s.customSelect(QStringLiteral("SELECT username FROM vouchers WHERE +tenant_id = ? "
                                                            "AND +status IN (0, 1) AND username IN (") +
                                                 sqlPlaceholders(chunk.size()) + QLatin1Char(')'),
                                             sqlInArgs(chunk, {defaultTenantId()}));
            for (const SqlRow& row : rows)
                found << row.get<QString>(QStringLiteral("username"));
        },
        std::size_t(kActivationSlice));
    return found;
}

// The status condition protects sold-out states: a card in status 3 or 4 is left alone even when
// its name is in the list.
int VoucherStockQueries::activate(DbSession& s, const QStringList& names)
{
    return updateInSlices(s, names, kActivationSlice,
                          QStringLiteral("UPDATE vouchers SET status = 2 WHERE +tenant_id = ? AND +status IN (0, 1) "
                                         "AND username IN ("),
                          QStringLiteral(")"), {defaultTenantId()});
}

// Leaving out cards already in status 2 makes the answer count real changes only. A second run
// with the same names answers 0, and the caller uses that to skip its stock read.
int VoucherStockQueries::activateSeen(DbSession& s, const QStringList& names)
{
    return updateInSlices(s, names, kActivationSlice,
                          QStringLiteral("UPDATE vouchers SET status = 2 WHERE +tenant_id = ? AND status != 2 "
                                         "AND username IN ("),
                          QStringLiteral(")"), {defaultTenantId()});
}

// The purged_from_router condition leaves out cards already recorded as gone from the router, so
// their absence from its lists is not judged again.
std::vector<VoucherStockQueries::ActivatedCard> VoucherStockQueries::activatedOnRouter(DbSession& s)
{
    std::vector<ActivatedCard> cards;
    const auto rows = s.customSelect(QStringLiteral("SELECT username, provisioning_engine FROM vouchers "
                                                    "WHERE tenant_id = ? AND status = 2 AND purged_from_router = 0"),
                                     {defaultTenantId()});
    cards.reserve(rows.size());
    for (const SqlRow& row : rows)
        cards.push_back({row.get<QString>(QStringLiteral("username")),
                         row.get<QString>(QStringLiteral("provisioning_engine"))});
    return cards;
}

// The time is bound before the tenant because the SET clause comes before WHERE. A full slice
// binds 902 values: 900 names and these two. Setting status and purged_from_router together takes
// the card out of activatedOnRouter() for the next run.
int VoucherStockQueries::markExpired(DbSession& s, const QStringList& names, const QDateTime& at)
{
    return updateInSlices(s, names, kExpirySlice,
                          QStringLiteral("UPDATE vouchers SET status = 3, purged_from_router = 1, last_synced_at = ? "
                                         "WHERE tenant_id = ? AND status = 2 AND username IN ("),
                          QStringLiteral(")"), {at, defaultTenantId()});
}

}  // namespace kiv
