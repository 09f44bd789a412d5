// The state signature the server and the phone compare to notice changes, and the phone's
// baseline file.

#include "lan_sync_internal.h"
#include "sync_sql.h"

#include "core/data/local/app_database.h"
#include "core/observability/debug_log.h"
#include "core/utils/clock.h"
#include "core/utils/state_error.h"
#include "core/utils/worker_job.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSaveFile>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

// One row of figures that move with every synced table; an empty table gives 0.
const char* const kAggregateSql =
    "SELECT total_changes() AS tc, "
    "(SELECT COUNT(*) FROM shops) AS s_cnt, "
    "(SELECT IFNULL(SUM(opening_balance + is_archived), 0) FROM shops) AS s_ob, "
    "(SELECT IFNULL(SUM(LENGTH(IFNULL(name, '')) + LENGTH(IFNULL(location, '')) + LENGTH(IFNULL(address, '')) + "
    "LENGTH(IFNULL(owner_name, '')) + LENGTH(IFNULL(owner_phone, '')) + IFNULL(last_transaction_date, 0)), 0) "
    "FROM shops) AS s_meta, "
    "(SELECT COUNT(*) FROM vouchers) AS v_cnt, "
    "(SELECT IFNULL(SUM(status), 0) FROM vouchers) AS v_st, "
    "(SELECT COUNT(assigned_shop_id) FROM vouchers) AS v_sh, "
    "(SELECT IFNULL(SUM(sync_pending + purged_from_router), 0) FROM vouchers) AS v_fl, "
    "(SELECT COUNT(*) FROM shop_transactions_table) AS st_cnt, "
    "(SELECT IFNULL(SUM(total_amount + amount_received + cost_of_goods_sold), 0) FROM shop_transactions_table) "
    "AS st_sum, "
    "(SELECT IFNULL(SUM(LENGTH(metadata)), 0) FROM shop_transactions_table) AS st_meta, "
    "(SELECT COUNT(*) FROM ledger_entries) AS le_cnt, "
    "(SELECT IFNULL(SUM(amount), 0) FROM ledger_entries) AS le_sum, "
    "(SELECT IFNULL(SUM(LENGTH(IFNULL(category, '')) + LENGTH(IFNULL(note, ''))), 0) FROM ledger_entries) AS le_meta, "
    "(SELECT COUNT(*) FROM accounts_receivable) AS ar_cnt, "
    "(SELECT IFNULL(SUM(amount_due + amount_paid), 0) FROM accounts_receivable) AS ar_paid, "
    "(SELECT COUNT(*) FROM shop_credit_limits) AS scl_cnt, "
    "(SELECT IFNULL(SUM(credit_limit + warning_threshold + is_enabled), 0) FROM shop_credit_limits) AS scl_sum, "
    "(SELECT COUNT(*) FROM shop_credit_ledger) AS sc_cnt, "
    "(SELECT IFNULL(SUM(amount + balance_after), 0) FROM shop_credit_ledger) AS sc_sum, "
    "(SELECT COUNT(*) FROM pending_shop_adjustments_table) AS psa_cnt, "
    "(SELECT IFNULL(SUM(LENGTH(changes_json)), 0) FROM pending_shop_adjustments_table) AS psa_len, "
    "(SELECT COUNT(*) FROM clients) AS cl_cnt, "
    "(SELECT IFNULL(SUM(opening_balance), 0) FROM clients) AS cl_ob, "
    "(SELECT COUNT(*) FROM transactions) AS tx_cnt, "
    "(SELECT IFNULL(SUM(amount), 0) FROM transactions) AS tx_sum, "
    "(SELECT COUNT(*) FROM online_package_configs) AS opc_cnt, "
    "(SELECT IFNULL(SUM(pos_price + online_price + low_stock_threshold + is_online_enabled), 0) "
    "FROM online_package_configs) AS opc_sum, "
    "(SELECT COUNT(*) FROM online_vending_sales) AS ovs_cnt, "
    "(SELECT IFNULL(SUM(amount_paid), 0) FROM online_vending_sales) AS ovs_sum, "
    "(SELECT IFNULL(MAX(id), 0) FROM audit_logs) AS al_max, "
    "(SELECT COUNT(*) FROM system_settings) AS ss_cnt, "
    "(SELECT IFNULL(SUM(LENGTH(value)), 0) FROM system_settings) AS ss_len, "
    "(SELECT COUNT(*) FROM ap_mac_registry) AS ap_cnt";

// Builds the database part of the signature as the data version, a bar and the figures as compact
// JSON, for example 5|{"tc":12,"s_cnt":3,...}. The two halves complement each other: SQLite's
// data_version moves when another connection commits, while total_changes() counts the rows
// changed through this connection.
std::string databaseSignature(DbSession& s)
{
    // A null version is written as 0, so the part before the bar is filled in either way.
    const Json version = SyncSql::selectValue(s, "PRAGMA data_version");
    std::string out = LanSyncProtocol::textForm(version.is_null() ? Json(0) : version);
    out += '|';
    // The statement has no outer FROM, so it yields one row whose columns are the scalar
    // subqueries. Adding, removing or reordering a column changes the text, and a signature
    // computed earlier then no longer matches.
    const std::vector<Json> rows = SyncSql::selectRows(s, kAggregateSql);
    if (!rows.empty())
        out += CompactJsonWriter::text(rows.front());
    return out;
}

// The baseline file: one compact object; the vault and the bot token never go into it.
std::string encodeBaseline(const LanSyncBaseline& baseline, std::int64_t syncedRevision)
{
    // Written by hand in a fixed member order, with the rows going straight into the text instead
    // of through a second JSON tree of the whole baseline.
    std::string out = "{\"version\":1,\"syncedRevision\":" + std::to_string(syncedRevision) +
                      ",\"maxAuditLogId\":" + std::to_string(baseline.maxAuditLogId) + ",\"tableRowJsonByPk\":{";
    bool firstTable = true;
    // Tables come out in the order of syncedTables(). One without an entry in the baseline is
    // skipped, and an entry whose name is not in that list is not written.
    for (const SyncTableSpec& spec : LanSyncProtocol::syncedTables()) {
        auto rows = baseline.tableRowJsonByPk.find(spec.tableName);
        if (rows == baseline.tableRowJsonByPk.end())
            continue;
        out += firstTable ? "" : ",";
        firstTable = false;
        CompactJsonWriter::appendString(out, spec.tableName);
        out += ":{";
        bool firstRow = true;
        for (const auto& [key, text] : rows->second) {
            out += firstRow ? "" : ",";
            firstRow = false;
            CompactJsonWriter::appendString(out, key);
            out += ':';
            // The row is itself JSON text and is stored as a JSON string, so a reader has to parse
            // it a second time: {"a":1} goes in as "{\"a\":1}".
            CompactJsonWriter::appendString(out, text);
        }
        out += '}';
    }
    out += "},\"voucherStateById\":{";
    bool firstCard = true;
    for (const auto& [id, state] : baseline.voucherStateById) {
        out += firstCard ? "\"" : ",\"";
        firstCard = false;
        // Each card is an array read by position: status, shop, pending flag, purged flag. Card 7
        // with status 1, no shop and both flags 0 gives "7":[1,null,0,0], so the order here is
        // part of the file format.
        out += std::to_string(id) + "\":[" + std::to_string(state.status) + ",";
        if (state.assignedShopId)
            CompactJsonWriter::appendString(out, *state.assignedShopId);
        else
            out += "null";
        out += "," + std::to_string(state.syncPending) + "," + std::to_string(state.purgedFromRouter) + "]";
    }
    out += "},\"prefsByKey\":";
    // Works on a copy, because the baseline is const and the token is to be missing from the file
    // only.
    Json prefs = baseline.prefsByKey;
    prefs.erase("cfg_telegram_bot_token");
    CompactJsonWriter::append(out, prefs);
    out += '}';
    return out;
}

void writeBaselineFile(const QString& folder, const std::string& bytes)
{
    // mkpath() also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        throw StateError(QStringLiteral("cannot create ") + folder);
    // The bytes go to a temporary file in the folder, flushed to disk, then take the place of the
    // previous file in one rename; a failure removes the temporary file.
    QSaveFile file(QDir(folder).filePath(QString::fromLatin1(LanSyncProtocol::baselineFileName)));
    // The order matters: commit() is reached only when the file opened and the byte count written
    // equals the full size, so a short write cannot replace the previous baseline.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) ||
        !file.commit())
        throw StateError(file.errorString());
}

}  // namespace

// Gives the SHA-256 of the vault map as hex text and reuses it for three seconds, since signatures
// are computed often. A vault change can therefore show up in the signature up to three seconds
// late.
QCoro::Task<QString> LanSyncProtocol::computeVaultDigest(LanSyncContext context)
{
    LanSyncVaultDigestCache& cache = *context.vaultDigestCache;
    // Monotonic time, so setting the system clock neither stretches nor cuts the three seconds.
    // With a start at 10,000 ms, a call at 12,999 ms reuses the digest and one at 13,000 ms reads
    // the vault again.
    const std::int64_t nowUs = clock().monotonicMs() * 1000;
    // Copies: co_return moves from what it names.
    if (cache.startedUs && nowUs - *cache.startedUs < 3'000'000)
        co_return QString(cache.digest);
    // Cached before the read: a call that comes while the vault is being read takes the last digest.
    cache.startedUs = nowUs;
    // Only the digest of this text is kept, so the vault values themselves do not appear in the
    // signature.
    const std::string text = CompactJsonWriter::text(co_await readVaultMap(context));
    cache.digest = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex());
    co_return QString(cache.digest);
}

// Joins data version, table figures, synced preferences and vault digest with bars. The result is
// only meant to be compared for equality: a different text means something moved, not what or by
// how much.
QCoro::Task<QString> LanSyncProtocol::computeLocalStateSignature(LanSyncContext context)
{
    // Comes before the database read here, as in both exports and the phone's apply.
    co_await ensureLazyAnalyticsTables(*context.database);
    std::string signature = co_await context.database->run([](DbSession& s) { return databaseSignature(s); });
    signature += '|';
    signature += CompactJsonWriter::text(readSyncedPrefs(*context.preferences));
    signature += '|';
    co_return QString::fromStdString(signature) + co_await computeVaultDigest(context);
}

// Encodes and writes the baseline on a worker. Errors end in the log and are not passed on, so a
// caller cannot tell from the return whether the file was replaced.
QCoro::Task<void> LanSyncProtocol::saveBaselineToDisk(std::shared_ptr<const LanSyncBaseline> baseline,
                                                      std::int64_t syncedRevision, LanSyncContext context)
{
    try {
        const QString folder = context.appSupportFolder;
        // The job holds its own reference to the baseline and its own copy of the folder, so it
        // depends on nothing in the caller's context while it runs.
        co_await runWorkerJob([baseline, syncedRevision, folder] {
            writeBaselineFile(folder, encodeBaseline(*baseline, syncedRevision));
        });
    } catch (...) {
        logLine(QStringLiteral("LanSyncProtocol"),
                QStringLiteral("saveBaselineToDisk failed: ") + exceptionText(std::current_exception()));
    }
}

}  // namespace kiv
