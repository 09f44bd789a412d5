// What is synced, and how each piece of local state is read, written, keyed and checked.

#include "lan_sync_internal.h"
#include "lan_sync_format_error.h"
#include "sync_sql.h"

#include "core/data/local/analytics_database.h"
#include "core/data/local/app_database.h"
#include "core/observability/debug_log.h"
#include "core/security/credential_vault.h"
#include "core/security/secure_store.h"
#include "core/utils/state_error.h"

#include <cmath>
#include <limits>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

void log(const QString& message)
{
    logLine(QStringLiteral("LanSyncProtocol"), message);
}

// The value to store for a preference of this kind; none when the value is of another kind.
std::optional<PrefValue> storableValue(SyncPrefType type, const Json& value)
{
    // None means the value does not fit, and writePrefValues then leaves the stored preference
    // alone. The text "5" is refused for an integer preference, and the number 1 for a boolean
    // one.
    switch (type) {
    case SyncPrefType::string:
        if (value.is_string())
            return QString::fromStdString(value.get<std::string>());
        break;
    case SyncPrefType::stringList:
        if (value.is_array()) {
            QStringList items;
            // Items that are not text are kept by their JSON text, so ["a", 5, null] is stored as
            // "a", "5", "null".
            for (const Json& item : value)
                items << QString::fromStdString(LanSyncProtocol::textForm(item));
            return items;
        }
        break;
    case SyncPrefType::intVal:
        if (auto integer = lansync::integerValue(value))
            return *integer;
        break;
    case SyncPrefType::doubleVal:
        // The store holds no real that is not finite.
        if (value.is_number() && std::isfinite(value.get<double>()))
            return value.get<double>();
        break;
    case SyncPrefType::boolVal:
        if (value.is_boolean())
            return value.get<bool>();
        break;
    }
    return std::nullopt;
}

}  // namespace

// ---- lists ----

const std::vector<SyncTableSpec>& LanSyncProtocol::syncedTables()
{
    static const std::vector<SyncTableSpec> tables = {
        {"tenants", {"id"}},
        {"shops", {"id"}},
        {"shop_credit_limits", {"shop_id"}},
        {"clients", {"id"}},
        {"vouchers", {"id"}},
        {"transactions", {"id"}},
        {"shop_transactions_table", {"id"}},
        {"ledger_entries", {"id"}},
        {"shop_credit_ledger", {"id"}},
        {"accounts_receivable", {"id"}},
        {"pending_shop_adjustments_table", {"id"}},
        {"system_settings", {"key"}},
        {"online_package_configs", {"template_id"}},
        {"online_vending_sales", {"id"}},
        {"audit_logs", {"id"}},
        {"ap_mac_registry", {"interface_name"}, 0, {}, true},
        {"session_completions", {"id"}, 0, {}, true},
        {"daily_unique_users", {"date", "username"}, 0, {}, true},
        {"modem_snapshots", {"id"}, 300, "id DESC", true},
    };
    return tables;
}

// The pointer leads into the static list and stays valid while the process runs. A name that is
// not synced gives null, which the caller must test for.
const SyncTableSpec* LanSyncProtocol::tableSpec(const std::string& tableName)
{
    for (const SyncTableSpec& spec : syncedTables())
        if (spec.tableName == tableName)
            return &spec;
    return nullptr;
}

const std::vector<SyncedPref>& LanSyncProtocol::syncedPrefs()
{
    using T = SyncPrefType;
    static const std::vector<SyncedPref> prefs = {
        {QStringLiteral("kiv_sys_users"), T::string},
        {QStringLiteral("kiv_delegated_accs"), T::string},
        {QStringLiteral("kiv_legacy_settings"), T::string},
        {QStringLiteral("kiv_approval_requests"), T::string},
        {QStringLiteral("kiv_card_templates"), T::string},
        {QStringLiteral("kiv_service_pkgs"), T::string},
        {QStringLiteral("kiv_pending_shop_adj"), T::string},
        {QStringLiteral("hotspot_dns"), T::string},
        {QStringLiteral("cfg_provisioning_engine"), T::string},
        {QStringLiteral("cfg_username_prefix"), T::string},
        {QStringLiteral("cfg_telegram_bot_token"), T::string},
        {QStringLiteral("cfg_telegram_chat_id"), T::string},
        {QStringLiteral("kiv_custom_locations"), T::stringList},
        {QStringLiteral("financial_opening_balance_v1"), T::doubleVal},
        {QStringLiteral("financial_opening_balance_date_v1"), T::intVal},
        {QStringLiteral("cfg_purge_used_days"), T::intVal},
        {QStringLiteral("cfg_purge_expired_days"), T::intVal},
        {QStringLiteral("cfg_low_stock_percent"), T::intVal},
        {QStringLiteral("cfg_backup_frequency"), T::intVal},
        {QStringLiteral("retention_used_days"), T::intVal},
        {QStringLiteral("retention_expired_days"), T::intVal},
        {QStringLiteral("retention_auto_enabled"), T::boolVal},
    };
    return prefs;
}

const std::vector<QString>& LanSyncProtocol::vaultKeys()
{
    // Built once, on the first call: current keys first, then pending ones. The vault functions
    // below walk this list, so a key missing from it is neither read, checked nor written.
    static const std::vector<QString> keys = [] {
        std::vector<QString> all;
        for (const QStringList* set : {&CredentialVault::currentKeys(), &CredentialVault::pendingKeys()})
            all.insert(all.end(), set->begin(), set->end());
        return all;
    }();
    return keys;
}

// ---- rows ----

std::string LanSyncProtocol::textForm(const Json& value)
{
    return value.is_string() ? value.get<std::string>() : CompactJsonWriter::text(value);
}

// The baseline and the delta both find rows by this text; if its format differed between them,
// unchanged rows would look deleted and new at once. A daily_unique_users row with date "d1" and
// username "u7" gives "d1|u7"; a missing or null key column contributes "null".
std::string LanSyncProtocol::pkKeyForRow(const SyncTableSpec& spec, const Json& row)
{
    std::string key;
    for (std::size_t i = 0; i < spec.pkColumns.size(); ++i) {
        if (i)
            key += '|';
        key += LanSyncProtocol::textForm(lansync::member(row, spec.pkColumns[i].c_str()));
    }
    return key;
}

// Text counts as 0 whatever it holds, as do null, lists and objects: "1" gives 0, while 1, -3 and
// 0.5 give 1.
int LanSyncProtocol::asSqliteBoolInt(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_float())
        return value.get<double>() != 0 ? 1 : 0;
    if (value.is_number())
        return value != 0 ? 1 : 0;
    return 0;
}

std::optional<std::int64_t> lansync::integerValue(const Json& value)
{
    if (value.is_number_integer() && SyncSql::isStorable(value))
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double cut = std::trunc(value.get<double>());
        // The range is checked first because converting an out-of-range real to an integer is
        // undefined in C++. The lower bound is -2^63, which fits; the upper is 2^63, one beyond
        // the largest value, hence the strict comparison. NaN fails the test as well. So -2.7 is
        // cut to -2, and 1e19 gives none.
        if (cut >= -9.2233720368547758e18 && cut < 9.2233720368547758e18)
            return std::int64_t(cut);
    }
    return std::nullopt;
}

// Baseline rows and current rows both pass through here, so diffVouchers compares like with like:
// a flag stored as 0 or null reads the same, and a status with no integer value reads as 0.
LanSyncVoucherState lansync::voucherStateOf(const Json& row)
{
    LanSyncVoucherState state;
    state.status = integerOf(member(row, "status"));
    const Json& shop = member(row, "assigned_shop_id");
    // No shop stays none rather than becoming the text "null", which textForm would give.
    if (!shop.is_null())
        state.assignedShopId = LanSyncProtocol::textForm(shop);
    state.syncPending = LanSyncProtocol::asSqliteBoolInt(member(row, "sync_pending"));
    state.purgedFromRouter = LanSyncProtocol::asSqliteBoolInt(member(row, "purged_from_router"));
    return state;
}

Json lansync::withoutId(const Json& row)
{
    Json copy = row;
    copy.erase("id");
    return copy;
}

// ---- preferences ----

Json LanSyncProtocol::readPrefValue(const Preferences& prefs, const SyncedPref& pref)
{
    const std::optional<PrefValue> stored = prefs.get(pref.key);
    if (!stored)
        return Json();
    // Throws and never returns; the Json return type only lets the cases below write it as their
    // result. Failing keeps a value of the wrong kind from being taken for an absent one, which
    // the delta would send as a removal.
    auto wrongKind = [&]() -> Json {
        throw StateError(QStringLiteral("The preference %1 holds a value of another kind").arg(pref.key));
    };
    switch (pref.type) {
    case SyncPrefType::string:
        if (auto* v = std::get_if<QString>(&*stored))
            return v->toStdString();
        return wrongKind();
    case SyncPrefType::stringList:
        if (auto* v = std::get_if<QStringList>(&*stored)) {
            Json list = Json::array();
            for (const QString& item : *v)
                list.push_back(item.toStdString());
            return list;
        }
        return wrongKind();
    case SyncPrefType::intVal:
        if (auto* v = std::get_if<std::int64_t>(&*stored))
            return *v;
        return wrongKind();
    case SyncPrefType::doubleVal:
        // The store reads a whole number as a real too.
        if (auto* v = std::get_if<double>(&*stored))
            return *v;
        // Widened so that a stored 100 and a stored 100.0 come out as the same real and
        // computePhoneDelta sees no change between them.
        if (auto* v = std::get_if<std::int64_t>(&*stored))
            return double(*v);
        return wrongKind();
    case SyncPrefType::boolVal:
        if (auto* v = std::get_if<bool>(&*stored))
            return *v;
        return wrongKind();
    }
    return wrongKind();
}

Json LanSyncProtocol::readSyncedPrefs(const Preferences& prefs)
{
    // Every synced key gets a member, null when the store has no value, so a preference removed
    // since the baseline shows up as a change to null. One value of the wrong kind fails the whole
    // read.
    Json values = Json::object();
    for (const SyncedPref& pref : syncedPrefs())
        values[pref.key.toStdString()] = readPrefValue(prefs, pref);
    return values;
}

void LanSyncProtocol::writePrefValues(Preferences& prefs, const Json& values)
{
    if (!values.is_object())
        return;
    std::vector<std::pair<QString, std::optional<PrefValue>>> changes;
    for (const SyncedPref& pref : syncedPrefs()) {
        auto it = values.find(pref.key.toStdString());
        if (it == values.end())
            continue;
        // Three cases stay apart: an absent member leaves the preference, null removes it, and a
        // value that does not convert is skipped without failing the others.
        if (it->is_null())
            changes.emplace_back(pref.key, std::nullopt);
        else if (auto value = storableValue(pref.type, *it))
            changes.emplace_back(pref.key, std::move(value));
    }
    if (!changes.empty())
        prefs.update(changes);
}

// ---- vault ----

QCoro::Task<Json> LanSyncProtocol::readVaultMap(LanSyncContext context)
{
    Json values = Json::object();
    // Without a vault the map is empty, which computePhoneDelta reads as nothing to compare, not
    // as a set of deletions.
    if (!context.vault)
        co_return values;
    for (const QString& key : vaultKeys()) {
        const SecureRead read = co_await context.vault->store().read(key);
        if (read.isFound())
            values[key.toStdString()] = read.value.toStdString();
        else if (read.isFailed())
            log(QStringLiteral("vault read failed for %1 (left out): %2").arg(key, read.error));
        else
            values[key.toStdString()] = nullptr;
    }
    co_return values;
}

void LanSyncProtocol::checkVaultValues(const Json& values)
{
    for (const QString& key : vaultKeys()) {
        const Json& value = lansync::member(values, key.toUtf8().constData());
        if (!value.is_null() && !value.is_string())
            throw LanSyncFormatError("bad vault value for " + key.toStdString());
    }
}

QCoro::Task<void> LanSyncProtocol::writeVaultMap(LanSyncContext context, Json values)
{
    if (!context.vault)
        co_return;
    // Checked outside the try block, so a refusal reaches the caller instead of being logged like
    // a failed write.
    checkVaultValues(values);
    SecureEntries entries;
    QStringList names;
    for (const QString& key : vaultKeys()) {
        auto it = values.find(key.toStdString());
        if (it == values.end())
            continue;
        // Null and the empty text both become an entry without a value, which asks for deletion. A
        // key the map does not name gets no entry and is left alone.
        const QString text = it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
        entries.push_back({key, text.isEmpty() ? std::nullopt : std::optional<QString>(text)});
        names << key;
    }
    // One unit through the vault, which keeps the pending set's check: a failed write leaves the
    // entries as they were, and the apply goes on.
    try {
        if (!entries.empty())
            co_await context.vault->writeVaultEntries(std::move(entries));
    } catch (const std::exception& e) {
        log(QStringLiteral("vault write failed for %1: %2").arg(names.join(QStringLiteral(", ")),
                                                                QString::fromUtf8(e.what())));
    }
    // Also reached when the write failed. Clearing the start time is what drops the cached digest;
    // its text stays in place.
    if (context.vaultDigestCache)
        context.vaultDigestCache->startedUs.reset();
}

// ---- analytics tables ----

QCoro::Task<void> LanSyncProtocol::ensureLazyAnalyticsTables(AppDatabase& db)
{
    // Callers await this before their table reads, since SQLite fails a SELECT on a table that
    // does not exist.
    co_await AnalyticsDatabase(db).createAllTables();
}

// ---- baseline ----

namespace {

// Each table is kept in the form its diff needs: cards as a small state per id, audit logs as one
// highest id, the others as whole-row text by key. diffTables has the same three branches, and the
// two must change together.
LanSyncBaseline readBaselineTables(DbSession& s)
{
    return SyncSql::readConsistently(s, [&] {
        LanSyncBaseline baseline;
        for (const SyncTableSpec& spec : LanSyncProtocol::syncedTables()) {
            if (spec.snapshotOnly)
                continue;
            if (spec.tableName == lansync::kVouchers) {
                // Only these columns are remembered, so a change to another column of a known card
                // does not enter the delta.
                SyncSql::forEachRow(
                    s, "SELECT id, status, assigned_shop_id, sync_pending, purged_from_router FROM vouchers", {},
                    [&](Json&& row) {
                        if (!row["id"].is_null())
                            baseline.voucherStateById[lansync::integerOf(row["id"])] = lansync::voucherStateOf(row);
                    });
            } else if (spec.tableName == lansync::kAuditLogs) {
                // The delta takes the ids above this one. An empty table gives 0, so a first row
                // with id 1 counts as new.
                baseline.maxAuditLogId =
                    lansync::integerOf(SyncSql::selectValue(s, "SELECT IFNULL(MAX(id), 0) FROM audit_logs"));
            } else {
                LanSyncBaseline::RowJsonByKey& rows = baseline.tableRowJsonByPk[spec.tableName];
                SyncSql::forEachRow(s, "SELECT * FROM " + SyncSql::quoted(spec.tableName), {}, [&](Json&& row) {
                    // diffRows first compares this text as a whole, so both sides must come from
                    // the same writer and the same column order.
                    rows[LanSyncProtocol::pkKeyForRow(spec, row)] = CompactJsonWriter::text(row);
                });
            }
        }
        return baseline;
    });
}

}  // namespace

QCoro::Task<LanSyncBaseline> LanSyncProtocol::captureCurrentBaseline(LanSyncContext context)
{
    // The tables are read in one database job, the preferences and the vault after it, so the
    // three parts do not show one instant. A preference of the wrong kind fails the capture, while
    // an unreadable vault key is merely absent from it.
    co_await ensureLazyAnalyticsTables(*context.database);
    LanSyncBaseline baseline = co_await context.database->run([](DbSession& s) { return readBaselineTables(s); });
    baseline.prefsByKey = readSyncedPrefs(*context.preferences);
    baseline.vaultByKey = co_await readVaultMap(context);
    co_return baseline;
}

}  // namespace kiv
