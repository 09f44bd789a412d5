// A phone's delta on the PC: checked as a whole before anything is written, then applied in one
// transaction, cards by compare-and-set.

#include "lan_sync_format_error.h"
#include "lan_sync_internal.h"
#include "sync_sql.h"

#include "core/data/local/app_database.h"
#include "core/data/local/sql_like.h"
#include "core/data/local/vouchers_database.h"
#include "core/utils/clock.h"

#include <algorithm>
#include <set>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

// A card whose assigned_shop_id holds this value is passed over when applyVoucherChange looks for
// a replacement card.
const char* const kOnlineHub = "SYS_ONLINE_HUB";
const char* const kPerformer = "lan-sync";
// The delta members that are objects keyed by table name, as opposed to the plain arrays
// voucherUpdates, newVouchers and newAuditLogs.
const char* const kTableMembers[] = {"tableUpserts", "tablePatches", "tableDeletes"};

// Equal size plus presence of each key column rules out both missing and extra members: for the
// key column "id", {"id":5} passes, {"id":5,"x":1} fails on size and {"x":1} fails on the name.
// applyDeletes relies on this, because it builds its WHERE from the members of the key; half of a
// two-column key would match more rows than the one meant.
bool hasExactKey(const SyncTableSpec& spec, const Json& object)
{
    if (object.size() != spec.pkColumns.size())
        return false;
    for (const std::string& column : spec.pkColumns)
        if (!object.contains(column))
            return false;
    return true;
}

// Keeps null apart from 0, which is a real card status: applyVoucherUpdates leaves status and shop
// alone for null but performs a change for 0.
std::optional<std::int64_t> integerOrNull(const Json& value)
{
    if (value.is_null())
        return std::nullopt;
    return lansync::integerOf(value);
}

// A value that is not a string becomes nullopt and is later bound as SQL NULL. An empty string
// stays an empty string, which SQL does not treat as equal to NULL.
std::optional<std::string> textOrNull(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    return std::nullopt;
}

// Cards change only by compare-and-set, new cards and deletes by id; the audit trail only grows.
void checkAllowedTables(const Json& delta)
{
    for (const char* name : kTableMembers) {
        const Json& tables = lansync::member(delta, name);
        if (!tables.is_object())
            continue;
        const bool cardsRefused = std::string(name) != "tableDeletes";
        // An upsert runs as INSERT OR REPLACE and a patch as an UPDATE by key. Neither looks at
        // the card's present status, so a card let through here would escape the comparison made
        // in applyVoucherChange.
        if (tables.contains(lansync::kAuditLogs) || (cardsRefused && tables.contains(lansync::kVouchers)))
            throw LanSyncFormatError(std::string(name) + " may not name " +
                                     (tables.contains(lansync::kAuditLogs) ? lansync::kAuditLogs : lansync::kVouchers));
    }
}

// Checks the types up front so that applyVoucherUpdates can convert the values without testing
// them again inside the writing step.
void checkVoucherUpdates(const Json& updates)
{
    if (!updates.is_array())
        return;
    for (const Json& update : updates) {
        // Must stay the same condition as the skip in applyVoucherUpdates: an entry passed over
        // here but applied there would reach the database unchecked.
        if (!update.is_object() || lansync::member(update, "id").is_null())
            continue;
        // Null is accepted for these members. A prev_status that is present but null therefore
        // also passes the test at the end of the loop, and applyVoucherChange then compares the
        // card's status with 0.
        for (const char* name : {"id", "status", "prev_status"}) {
            const Json& value = lansync::member(update, name);
            if (!value.is_null() && !lansync::integerValue(value))
                throw LanSyncFormatError(std::string("bad value for \"") + name + "\" in voucherUpdates");
        }
        for (const char* name : {"assigned_shop_id", "prev_assigned_shop_id"}) {
            const Json& value = lansync::member(update, name);
            if (!value.is_null() && !value.is_string())
                throw LanSyncFormatError(std::string("bad value for \"") + name + "\" in voucherUpdates");
        }
        // Without its starting point a change would overwrite the PC's card unchecked.
        if (!lansync::member(update, "status").is_null() && !update.contains("prev_status"))
            throw LanSyncFormatError("voucher update of card " + LanSyncProtocol::textForm(update["id"]) +
                                     " has no prev_status");
    }
}

// Both callers have already matched the member names with hasExactKey, so what is left to check is
// whether each value fits its column.
void checkKeyValues(SyncColumnCache& columns, const std::string& table, const Json& key)
{
    for (auto it = key.begin(); it != key.end(); ++it)
        columns.requireStorable(table, it.key(), it.value());
}

// ---- apply ----

void applyVoucherUpdates(DbSession& s, const Json& updates, std::int64_t nowSeconds)
{
    for (const Json& update : updates) {
        if (!update.is_object() || lansync::member(update, "id").is_null())
            continue;
        const std::int64_t id = lansync::integerOf(update["id"]);
        const std::optional<std::int64_t> status = integerOrNull(lansync::member(update, "status"));
        // Without a wanted status the shop is not touched either, and the entry can still carry
        // the flags handled below.
        if (status)
            LanSyncProtocol::applyVoucherChange(s, id, textOrNull(lansync::member(update, "prev_assigned_shop_id")),
                                                integerOrNull(lansync::member(update, "prev_status")),
                                                textOrNull(lansync::member(update, "assigned_shop_id")), *status,
                                                nowSeconds);
        // The flags are set by id alone, with no comparison, even when applyVoucherChange has just
        // turned the status change down. With both flags present the text becomes "sync_pending =
        // ?, purged_from_router = ?" and the values are the two flags followed by the id.
        std::string assignments;
        std::vector<Json> values;
        for (const char* flag : {"sync_pending", "purged_from_router"}) {
            if (!update.contains(flag))
                continue;
            assignments += (assignments.empty() ? "" : ", ") + std::string(flag) + " = ?";
            values.emplace_back(LanSyncProtocol::asSqliteBoolInt(update[flag]));
        }
        if (!values.empty()) {
            // The id goes last because its placeholder stands in the WHERE clause, behind the
            // assignments.
            values.emplace_back(id);
            SyncSql::execute(s, "UPDATE vouchers SET " + assignments + " WHERE id = ?", values);
        }
    }
}

void applyPatches(DbSession& s, const SyncTableSpec& spec, const Json& patches)
{
    for (const Json& patch : patches) {
        const Json& set = lansync::member(patch, "set");
        // With nothing to set, the statement would read "SET WHERE" and not parse.
        if (!lansync::isNonEmptyObject(set))
            continue;
        // Indexing a const JSON object needs the member to exist. validatePhoneDelta has made sure
        // that pk is an object with exactly the key columns, so it has to run before this.
        const Json& pk = patch["pk"];
        std::string sql = "UPDATE " + SyncSql::quoted(spec.tableName) + " SET ";
        // Pointers into the delta avoid copying the values; the delta must outlive the statement,
        // which the shared pointer held by applyPhoneDeltaToPc ensures.
        std::vector<const Json*> values;
        for (auto it = set.begin(); it != set.end(); ++it) {
            sql += (values.empty() ? "" : ", ") + SyncSql::quoted(it.key()) + " = ?";
            values.push_back(&it.value());
        }
        // Values are bound by position, so the key values are appended after the set values. A
        // patch {"pk":{"id":7},"set":{"name":"A"}} binds "A" and then 7. If no row has that key,
        // the UPDATE changes nothing.
        sql += " WHERE ";
        for (std::size_t i = 0; i < spec.pkColumns.size(); ++i) {
            sql += (i ? " AND " : "") + SyncSql::quoted(spec.pkColumns[i]) + " = ?";
            values.push_back(&pk[spec.pkColumns[i]]);
        }
        SyncSql::execute(s, sql, values);
    }
}

void applyDeletes(DbSession& s, const SyncTableSpec& spec, const Json& keys)
{
    for (const Json& key : keys) {
        // An empty key would leave the WHERE clause without a condition. validatePhoneDelta passes
        // over the same entries.
        if (!lansync::isNonEmptyObject(key))
            continue;
        std::string sql = "DELETE FROM " + SyncSql::quoted(spec.tableName) + " WHERE ";
        std::vector<const Json*> values;
        for (auto it = key.begin(); it != key.end(); ++it) {
            sql += (values.empty() ? "" : " AND ") + SyncSql::quoted(it.key()) + " = ?";
            values.push_back(&it.value());
        }
        SyncSql::execute(s, sql, values);
    }
}

// Spares a delta that holds just preferences or vault values the database step. The list has to
// name each member applyTables reads: one missing here would be dropped whenever it arrives alone.
bool hasTableWork(const Json& delta)
{
    return lansync::isNonEmptyArray(lansync::member(delta, "voucherUpdates")) ||
           lansync::isNonEmptyArray(lansync::member(delta, "newVouchers")) ||
           lansync::isNonEmptyObject(lansync::member(delta, "tableUpserts")) ||
           lansync::isNonEmptyObject(lansync::member(delta, "tablePatches")) ||
           lansync::isNonEmptyObject(lansync::member(delta, "tableDeletes")) ||
           lansync::isNonEmptyArray(lansync::member(delta, "newAuditLogs"));
}

void applyTables(DbSession& s, const Json& delta, std::int64_t nowSeconds)
{
    const auto& specs = LanSyncProtocol::syncedTables();
    // INSERT OR REPLACE deletes the clashing row before inserting the new one. With foreign keys
    // enforced, that could set off delete actions on dependent rows or fail, depending on the
    // schema.
    lansync::withForeignKeysOff(s, [&](DbSession& t) {
        const Json& updates = lansync::member(delta, "voucherUpdates");
        if (updates.is_array())
            applyVoucherUpdates(t, updates, nowSeconds);
        // OR IGNORE keeps the PC's row when a new card clashes with it on a unique column; the
        // phone's card is then dropped without an error.
        const Json& newVouchers = lansync::member(delta, "newVouchers");
        if (newVouchers.is_array())
            lansync::insertRows(t, "INSERT OR IGNORE", lansync::kVouchers, newVouchers, true);

        const Json& upserts = lansync::member(delta, "tableUpserts");
        const Json& patches = lansync::member(delta, "tablePatches");
        // Upserts for all tables come before the patches, and those before the deletes. A patch
        // can therefore reach a row inserted by the same delta, and a row that is both upserted
        // and deleted ends up deleted.
        for (const SyncTableSpec& spec : specs) {
            if (spec.snapshotOnly)
                continue;
            const Json& rows = lansync::member(upserts, spec.tableName.c_str());
            if (lansync::isNonEmptyArray(rows))
                lansync::insertRows(t, "INSERT OR REPLACE", spec.tableName, rows);
        }
        for (const SyncTableSpec& spec : specs) {
            const Json& rows = lansync::member(patches, spec.tableName.c_str());
            if (!spec.snapshotOnly && lansync::isNonEmptyArray(rows))
                applyPatches(t, spec, rows);
        }
        const Json& deletes = lansync::member(delta, "tableDeletes");
        // Walks the tables in the reverse of the upsert order, so the tables filled last are
        // emptied first.
        for (auto spec = specs.rbegin(); spec != specs.rend(); ++spec) {
            const Json& keys = lansync::member(deletes, spec->tableName.c_str());
            if (!spec->snapshotOnly && lansync::isNonEmptyArray(keys))
                applyDeletes(t, *spec, keys);
        }
        // A plain INSERT, unlike the one for cards: a clash is an error here and is not passed
        // over.
        const Json& audits = lansync::member(delta, "newAuditLogs");
        if (audits.is_array())
            lansync::insertRows(t, "INSERT", lansync::kAuditLogs, audits, true);
    });
}

// The details are stored as compact JSON text, and recentlyReassigned searches that very text, so
// a change of format here would also have to be made there.
void writeSyncAudit(DbSession& s, const char* action, const Json& details, std::int64_t nowSeconds)
{
    VouchersDatabase::insertAuditLog(s, QString::fromLatin1(action), QString::fromStdString(CompactJsonWriter::text(details)),
                                     QString::fromLatin1(kPerformer), QDateTime::fromSecsSinceEpoch(nowSeconds));
}

// An absent shop becomes JSON null, so it can be bound as NULL and compared with a column value
// read back as null.
Json shopJson(const std::optional<std::string>& shop)
{
    return shop ? Json(*shop) : Json();
}

// The same sale reassigned within the last 600 s: the push arrived again.
bool recentlyReassigned(DbSession& s, std::int64_t id, const std::string& wantedShop, std::int64_t nowSeconds)
{
    // The trailing comma ends the number, so card 12 does not match an entry for card 123. It
    // requires that requestedCardId is never the last member of the details.
    const std::string cardPart = "\"requestedCardId\":" + std::to_string(id) + ",";
    // Writing the shop through the same JSON writer yields the same quotes and escapes as in the
    // stored details. The closing quote keeps shop "A" from matching "AB".
    const std::string shopPart = "\"shopId\":" + CompactJsonWriter::text(Json(wantedShop));
    // The pattern expects the card before the shop, which is the order in which applyVoucherChange
    // fills the details.
    const QString pattern = QStringLiteral("%") + sqlLikeEscaped(QString::fromStdString(cardPart)) +
                            QStringLiteral("%") + sqlLikeEscaped(QString::fromStdString(shopPart)) +
                            QStringLiteral("%");
    // LIKE ignores the case of ASCII letters: instr makes both parts match exactly.
    return !SyncSql::selectValue(s,
                                 "SELECT 1 FROM audit_logs WHERE action = 'SYNC_VOUCHER_REASSIGNED' AND details LIKE ? "
                                 "ESCAPE '\\' AND instr(details, ?) > 0 AND instr(details, ?) > 0 AND timestamp >= ? "
                                 "LIMIT 1",
                                 {pattern.toStdString(), cardPart, shopPart, nowSeconds - 600})
                .is_null();
}

}  // namespace

// Throws at the first violation and does not write to the synced tables. Several kinds of entry
// that the apply functions skip, such as empty rows or members of the wrong type, are skipped here
// too instead of being refused.
void LanSyncProtocol::validatePhoneDelta(DbSession& s, const Json& delta)
{
    if (!delta.is_object())
        throw LanSyncFormatError("the delta is not an object");
    checkAllowedTables(delta);
    SyncColumnCache columns(s, SyncColumnCache::ValueRule::exactInColumn);
    const Json& upserts = lansync::member(delta, "tableUpserts");
    const Json& patches = lansync::member(delta, "tablePatches");
    const Json& deletes = lansync::member(delta, "tableDeletes");
    for (const SyncTableSpec& spec : syncedTables()) {
        // applyTables ignores these tables as well, so whatever a delta says about them is neither
        // checked nor written.
        if (spec.snapshotOnly)
            continue;
        const std::string& table = spec.tableName;
        const Json& rows = lansync::member(upserts, table.c_str());
        if (rows.is_array())
            for (const Json& row : rows)
                if (lansync::isNonEmptyObject(row))
                    columns.requireRow(table, row);

        const Json& tablePatches = lansync::member(patches, table.c_str());
        if (tablePatches.is_array()) {
            for (const Json& patch : tablePatches) {
                const Json& pk = lansync::member(patch, "pk");
                const Json& set = lansync::member(patch, "set");
                // Patches are stricter than upserts: a missing or non-object part is an error. An
                // empty set object gets past this test, and applyPatches later does nothing for
                // it.
                if (!patch.is_object() || !pk.is_object() || !set.is_object())
                    throw LanSyncFormatError("malformed patch for " + table);
                if (!hasExactKey(spec, pk))
                    throw LanSyncFormatError("bad key in patch for " + table);
                checkKeyValues(columns, table, pk);
                columns.requireRow(table, set);
                // Setting a key column would turn the row into a different one instead of changing
                // its contents.
                for (auto it = set.begin(); it != set.end(); ++it)
                    if (std::find(spec.pkColumns.begin(), spec.pkColumns.end(), it.key()) != spec.pkColumns.end())
                        throw LanSyncFormatError("patch may not change the key of " + table);
            }
        }

        const Json& keys = lansync::member(deletes, table.c_str());
        if (keys.is_array()) {
            for (const Json& key : keys) {
                if (!lansync::isNonEmptyObject(key))
                    continue;
                if (!hasExactKey(spec, key))
                    throw LanSyncFormatError("bad key in delete for " + table);
                checkKeyValues(columns, table, key);
            }
        }
    }
    // These two arrive as plain arrays under their own member names, so the loop over the synced
    // tables does not cover them.
    for (const auto& [member, table] : {std::pair{"newAuditLogs", lansync::kAuditLogs},
                                        std::pair{"newVouchers", lansync::kVouchers}}) {
        const Json& rows = lansync::member(delta, member);
        if (rows.is_array())
            for (const Json& row : rows)
                if (lansync::isNonEmptyObject(row))
                    columns.requireRow(table, row, true);
    }
    checkVoucherUpdates(lansync::member(delta, "voucherUpdates"));
    checkVaultValues(lansync::member(delta, "vaultChanges"));
}

// Validation finishes in its own database step before the first write, so a refused delta changes
// nothing. Preferences and vault values follow, outside the database step that applies all table
// changes.
QCoro::Task<void> LanSyncProtocol::applyPhoneDeltaToPc(Json delta, LanSyncContext context)
{
    AppDatabase& db = *context.database;
    // The database lambdas hold their own share of the delta, and the references taken below stay
    // valid across the co_awaits because this coroutine keeps one too.
    const auto shared = std::make_shared<const Json>(std::move(delta));
    co_await db.run([shared](DbSession& s) { validatePhoneDelta(s, *shared); });

    // Created after validation and alive until the coroutine ends, so it covers all the writes and
    // finishApply.
    ApplyingSyncGuard applying;
    const Json& prefsChanges = lansync::member(*shared, "prefsChanges");
    if (lansync::isNonEmptyObject(prefsChanges))
        writePrefValues(*context.preferences, prefsChanges);
    const Json& vaultChanges = lansync::member(*shared, "vaultChanges");
    if (lansync::isNonEmptyObject(vaultChanges))
        co_await writeVaultMap(context, vaultChanges);
    if (hasTableWork(*shared)) {
        // One time serves the whole delta: its audit entries carry the same timestamp, and the
        // 600-second window is measured from the same moment.
        const std::int64_t nowSeconds = clock().nowSeconds();
        co_await db.run([shared, nowSeconds](DbSession& s) { applyTables(s, *shared, nowSeconds); });
    }
    co_await lansync::finishApply(db);
}

// Ends in one of four ways: the change is applied, nothing needs doing, another free card takes
// its place, or a conflict is logged. A conflict does not throw, so the rest of the delta still
// goes through.
void LanSyncProtocol::applyVoucherChange(DbSession& s, std::int64_t id, const std::optional<std::string>& baselineShop,
                                         std::optional<std::int64_t> baselineStatus,
                                         const std::optional<std::string>& wantedShop, std::int64_t wantedStatus,
                                         std::int64_t nowSeconds)
{
    const Json wantedShopJson = shopJson(wantedShop);
    // The WHERE clause makes this the compare-and-set: no row changes unless status and shop are
    // still what the phone started from. IS matches NULL with NULL, whereas = would never match a
    // card without a shop.
    if (SyncSql::execute(s,
                         "UPDATE vouchers SET status = ?, assigned_shop_id = ? WHERE id = ? AND status = ? AND "
                         "assigned_shop_id IS ?",
                         {Json(wantedStatus), wantedShopJson, Json(id), Json(baselineStatus.value_or(0)),
                          shopJson(baselineShop)}) > 0)
        return;

    // No row was changed, so the card is read again to find out why.
    const std::vector<Json> current =
        SyncSql::selectRows(s, "SELECT status, assigned_shop_id FROM vouchers WHERE id = ?", {Json(id)});
    // The card no longer exists; there is nothing to change and nothing is logged.
    if (current.empty())
        return;
    // The card already is as the phone wants it, for example because the same push was applied
    // before.
    if (current[0]["status"] == Json(wantedStatus) && current[0]["assigned_shop_id"] == wantedShopJson)
        return;

    // Covers a sale: from free (0) to 1, with a shop. An empty baselineStatus does not equal 0
    // here, although the UPDATE above treated it as 0, so a change with an unknown start is logged
    // as a conflict and not moved to another card.
    const bool reassignable = baselineStatus == 0 && wantedStatus == 1 && wantedShop.has_value();
    if (reassignable) {
        // Without this check a repeated push would use up a second free card for the same sale.
        if (recentlyReassigned(s, id, *wantedShop, nowSeconds))
            return;
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Picks the free card with the lowest sequence number in the same tenant and profile
            // as the requested one. IFNULL keeps cards without a shop in the running, since NULL
            // != ? would not be true and would exclude them.
            const Json candidate = SyncSql::selectValue(
                s,
                "SELECT id FROM vouchers WHERE status = 0 AND tenant_id = (SELECT tenant_id FROM vouchers WHERE id = "
                "?) AND profile_name = (SELECT profile_name FROM vouchers WHERE id = ?) AND IFNULL(assigned_shop_id, "
                "'') != ? ORDER BY sequence_number ASC LIMIT 1",
                {Json(id), Json(id), Json(kOnlineHub)});
            if (candidate.is_null())
                break;
            // Asks for status 0 once more, so a card taken since the SELECT is not overwritten;
            // the next round then looks for another one, up to three in all.
            if (SyncSql::execute(s, "UPDATE vouchers SET status = 1, assigned_shop_id = ? WHERE id = ? AND status = 0",
                                 {wantedShopJson, candidate}) == 0)
                continue;
            // The order of the members matters: recentlyReassigned needs a comma after
            // requestedCardId and shopId somewhere behind it.
            Json details = Json::object();
            details["requestedCardId"] = id;
            details["assignedCardId"] = candidate;
            details["shopId"] = wantedShopJson;
            details["reason"] = "card already sold by another device";
            writeSyncAudit(s, "SYNC_VOUCHER_REASSIGNED", details, nowSeconds);
            return;
        }
    }

    Json details = Json::object();
    details["cardId"] = id;
    details["phoneWanted"] = Json{{"status", wantedStatus}, {"shopId", wantedShopJson}};
    // An unknown starting status is logged as null, not as the 0 it was compared with.
    details["phoneStartedFrom"] = Json{{"status", baselineStatus ? Json(*baselineStatus) : Json()},
                                       {"shopId", shopJson(baselineShop)}};
    // A sale gets here when no candidate was found or all three attempts failed to claim one.
    details["result"] = reassignable ? "no free card of this type was left; change not applied"
                                     : "card changed on the PC meanwhile; change not applied";
    writeSyncAudit(s, "SYNC_VOUCHER_CONFLICT", details, nowSeconds);
}

}  // namespace kiv
