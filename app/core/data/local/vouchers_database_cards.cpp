// Card batches and card lives.

#include "vouchers_database.h"

#include "core/data/local/app_database.h"
#include "core/data/local/sql_in_list.h"
#include "core/data/local/sql_statement.h"
#include "core/utils/clock.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace kiv {

namespace {

// Stores cards and carries them through to deletion: batches go in, sync marks are set and
// cleared, ended cards get their last status, and old ones are removed. The SQL sits in the
// session forms, which the task forms run through m_db. Retention is a chain over shared columns:
// markVoucherLifecycleEnded sets purged_from_router and last_synced_at, getPurgeableVouchers
// selects by both, and deleteRetentionPurgedVouchers checks flag and status once more before it
// deletes.
const QString kVouchers = QStringLiteral("vouchers");

// 64 bits wide so that days * kSecondsPerDay is not computed as int: 30,000 days give
// 2,592,000,000 seconds, more than a 32-bit int holds.
constexpr std::int64_t kSecondsPerDay = 86'400;

}  // namespace

// ---- insertVoucherBatch ----

void VouchersDatabase::insertVoucherBatch(DbSession& s,
                                          const std::vector<VouchersCompanion>& rows,
                                          const QString& actor,
                                          const QString& batchId)
{
    // One transaction keeps the cards and their log entry together: if an insert throws, neither
    // remains.
    s.transaction([&](DbSession& t) {
        for (const VouchersCompanion& row : rows)
            t.insert(row);
        // Written for an empty list too, which then reads "0 vouchers generated".
        insertAuditLog(t, QStringLiteral("BATCH_GENERATE"),
                       QStringLiteral("Batch: ") + batchId + QStringLiteral(" \u2014 ") +
                           QString::number(rows.size()) + QStringLiteral(" vouchers generated"),
                       actor);
    });
}

QCoro::Task<void> VouchersDatabase::insertVoucherBatch(std::vector<VouchersCompanion> rows,
                                                       QString actor,
                                                       QString batchId)
{
    return m_db.run([rows = std::move(rows), actor = std::move(actor), batchId = std::move(batchId)](DbSession& s) {
        VouchersDatabase::insertVoucherBatch(s, rows, actor, batchId);
    });
}

// ---- sync state ----

void VouchersDatabase::markBatchSynced(DbSession& s, const QString& batchId)
{
    VouchersCompanion changes;
    changes.syncPending = false;
    // getPurgeableVouchers counts from this same column, so syncing a batch again also restarts
    // the waiting time of its ended cards.
    changes.lastSyncedAt = clock().now();
    s.update(changes, QStringLiteral("batch_id = ?"), {batchId});
}

QCoro::Task<void> VouchersDatabase::markBatchSynced(QString batchId)
{
    return m_db.run([batchId = std::move(batchId)](DbSession& s) { VouchersDatabase::markBatchSynced(s, batchId); });
}

void VouchersDatabase::markVouchersSynced(DbSession& s, const QString& batchId, const QStringList& usernames)
{
    // Read once, so that the cards of all chunks carry the same sync time.
    const std::int64_t now = clock().nowSeconds();
    s.transaction([&](DbSession& t) {
        forEachSqlChunk(usernames, [&](auto chunk) {
            // The time and the batch id are bound before the names, in the order of the question
            // marks.
            t.customUpdate(QStringLiteral("UPDATE vouchers SET sync_pending = 0, last_synced_at = ? WHERE batch_id = ? AND "
                                          "username IN (") +
                               sqlPlaceholders(chunk.size()) + QLatin1Char(')'),
                           sqlInArgs(chunk, {now, batchId}), {QStringLiteral("vouchers")});
        });
    });
}

QCoro::Task<void> VouchersDatabase::markVouchersSynced(QString batchId, QStringList usernames)
{
    return m_db.run([batchId = std::move(batchId), usernames = std::move(usernames)](DbSession& s) {
        VouchersDatabase::markVouchersSynced(s, batchId, usernames);
    });
}

void VouchersDatabase::markBatchSyncPending(DbSession& s, const QString& batchId)
{
    // last_synced_at stays as it was, so this mark does not move the retention period.
    VouchersCompanion changes;
    changes.syncPending = true;
    s.update(changes, QStringLiteral("batch_id = ?"), {batchId});
}

QCoro::Task<void> VouchersDatabase::markBatchSyncPending(QString batchId)
{
    return m_db.run(
        [batchId = std::move(batchId)](DbSession& s) { VouchersDatabase::markBatchSyncPending(s, batchId); });
}

// ---- end of a card's life ----

void VouchersDatabase::markVoucherLifecycleEnded(DbSession& s, const QString& username, bool endedByTime)
{
    const auto status = endedByTime ? VoucherStatusCode::expired : VoucherStatusCode::activated;
    // A card already at status 3 is not matched, so a repeated call neither changes its status nor
    // renews last_synced_at. A card at status 2 still is, and can move on to expired.
    s.customUpdate(QStringLiteral("UPDATE vouchers SET status = ?, purged_from_router = 1, last_synced_at = ? "
                                  "WHERE tenant_id = ? AND username = ? AND status IN (0, 1, 2)"),
                   {std::int64_t(status), clock().now(), defaultTenantId(), username}, {kVouchers});
}

QCoro::Task<void> VouchersDatabase::markVoucherLifecycleEnded(QString username, bool endedByTime)
{
    return m_db.run([username = std::move(username), endedByTime](DbSession& s) {
        VouchersDatabase::markVoucherLifecycleEnded(s, username, endedByTime);
    });
}

// ---- retention ----

std::vector<VoucherRecord> VouchersDatabase::getPurgeableVouchers(DbSession& s, int usedDays, int expiredDays)
{
    // A period below 1 switches its half off; with both off there is nothing to look for.
    if (usedDays < 1 && expiredDays < 1)
        return {};
    const std::int64_t now = clock().nowSeconds();
    // With now = 1,700,000,000, 30 days give 1,697,408,000. A period that is switched off gives 0,
    // which no card with a present-day time can be at or below.
    const auto cutOff = [now](int days) -> std::int64_t { return days >= 1 ? now - days * kSecondsPerDay : 0; };
    // A card that was never synced has no last_synced_at and is aged from its generation time
    // instead. A card exactly at the cut-off is included.
    return s.select<VoucherRecord>(
        QStringLiteral("SELECT * FROM vouchers WHERE tenant_id = ?   AND purged_from_router = 1   AND (     "
                       "(status = 2 AND COALESCE(last_synced_at, generated_at) <= ?)     OR     "
                       "(status = 3 AND COALESCE(last_synced_at, generated_at) <= ?)   )"),
        {defaultTenantId(), cutOff(usedDays), cutOff(expiredDays)});
}

QCoro::Task<std::vector<VoucherRecord>> VouchersDatabase::getPurgeableVouchers(int usedDays, int expiredDays)
{
    return m_db.run([usedDays, expiredDays](DbSession& s) {
        return VouchersDatabase::getPurgeableVouchers(s, usedDays, expiredDays);
    });
}

int VouchersDatabase::deleteRetentionPurgedVouchers(DbSession& s, const QStringList& usernames)
{
    // Returns before the transaction, so a run with nothing to delete leaves no log entry.
    if (usernames.isEmpty())
        return 0;
    return s.transaction([&](DbSession& t) {
        int total = 0;
        forEachSqlChunk(usernames, [&](std::span<const QString> chunk) {
            // The flag and status are tested again because a card may have changed since the
            // caller collected the names. Such a card stays and is not counted.
            total += t.customUpdate(QStringLiteral("DELETE FROM vouchers WHERE tenant_id = ? AND purged_from_router = 1"
                                                   "   AND status IN (2, 3) AND username IN (") +
                                        sqlPlaceholders(chunk.size()) + QLatin1Char(')'),
                                    sqlInArgs(chunk, {defaultTenantId()}), {kVouchers});
        });
        // Only the first ten requested names are logged, to keep the entry short, while "deleted"
        // counts the rows really removed. For 25 names with 23 matching rows the entry says 23 and
        // lists ten names, which may include one that stayed.
        nlohmann::ordered_json named = nlohmann::ordered_json::array();
        for (qsizetype i = 0; i < std::min<qsizetype>(10, usernames.size()); ++i)
            named.push_back(usernames.at(i).toStdString());
        nlohmann::ordered_json details = nlohmann::ordered_json::object();
        details["deleted"] = total;
        details["vouchers"] = std::move(named);
        insertAuditLog(t, QStringLiteral("ROUTER_GC"), QString::fromStdString(details.dump()),
                       QStringLiteral("retention_gc"));
        return total;
    });
}

QCoro::Task<int> VouchersDatabase::deleteRetentionPurgedVouchers(QStringList usernames)
{
    return m_db.run([usernames = std::move(usernames)](DbSession& s) {
        return VouchersDatabase::deleteRetentionPurgedVouchers(s, usernames);
    });
}

// ---- manual cleaner ----

void VouchersDatabase::deleteVouchersByUsernames(DbSession& s, const QStringList& usernames)
{
    // Matches on the name alone, whatever the card's status. No transaction is opened and nothing
    // is logged here; a caller that needs the chunks to succeed or fail together wraps the call.
    forEachSqlChunk(usernames, [&](std::span<const QString> chunk) {
        s.customUpdate(QStringLiteral("DELETE FROM vouchers WHERE username IN (") + sqlPlaceholders(chunk.size()) +
                           QLatin1Char(')'),
                       sqlInArgs(chunk), {kVouchers});
    });
}

QCoro::Task<void> VouchersDatabase::deleteVouchersByUsernames(QStringList usernames)
{
    return m_db.run([usernames = std::move(usernames)](DbSession& s) {
        VouchersDatabase::deleteVouchersByUsernames(s, usernames);
    });
}

// ---- user names ----

QSet<QString> VouchersDatabase::getAllVoucherUsernames(DbSession& s)
{
    // The set folds equal names into one, so its size can be below the number of cards.
    QSet<QString> names;
    for (const SqlRow& row : s.customSelect(QStringLiteral("SELECT username FROM vouchers WHERE tenant_id = ?"), {defaultTenantId()}))
        names.insert(row.get<QString>(QStringLiteral("username")));
    return names;
}

QStringList VouchersDatabase::voucherUsernameList(DbSession& s)
{
    // Steps through the result directly, without building an SqlRow for each card. Unlike the set
    // above, the list keeps repeated names.
    SqlStatement statement(s.handle(), QStringLiteral("SELECT username FROM vouchers WHERE tenant_id = ?"));
    statement.bindAll({defaultTenantId()});
    QStringList names;
    while (statement.step()) {
        sqlite3_stmt* row = statement.handle();
        // SQLite's text buffer is valid only until the next step, so fromUtf8 has to copy it here.
        // Passing the byte count spares a search for the terminator.
        names.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)),
                                       sqlite3_column_bytes(row, 0)));
    }
    return names;
}

QCoro::Task<QSet<QString>> VouchersDatabase::getAllVoucherUsernames()
{
    return m_db.run([](DbSession& s) { return VouchersDatabase::getAllVoucherUsernames(s); });
}

VoucherRecord VouchersDatabase::voucherFromRow(const SqlRow& row)
{
    return VoucherRecord::fromRow(row);
}

}  // namespace kiv
