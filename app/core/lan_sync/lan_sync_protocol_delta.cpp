// The phone's delta: its synced state now against the baseline of its last sync.

#include "lan_sync_internal.h"
#include "sync_sql.h"

#include "core/data/local/app_database.h"
#include "core/utils/clock.h"

#include <set>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

Json shopOrNull(const std::optional<std::string>& shop)
{
    return shop ? Json(*shop) : Json();
}

// Walks the cards once, sorting them into new, changed and unchanged, and then takes the baseline
// ids it did not meet as deleted. A card changed only in columns outside LanSyncVoucherState
// counts as unchanged.
void diffVouchers(DbSession& s, const LanSyncBaseline& baseline, lansync::TableDelta& delta)
{
    std::set<std::int64_t> seen;
    SyncSql::forEachRow(s, "SELECT * FROM vouchers", {}, [&](Json&& row) {
        if (row["id"].is_null())
            return;
        const std::int64_t id = lansync::integerOf(row["id"]);
        auto known = baseline.voucherStateById.find(id);
        if (known == baseline.voucherStateById.end()) {
            delta.newVouchers.push_back(lansync::withoutId(row));
            return;
        }
        seen.insert(id);
        const LanSyncVoucherState now = lansync::voucherStateOf(row);
        const LanSyncVoucherState& then = known->second;
        const bool statusOrShop = now.status != then.status || now.assignedShopId != then.assignedShopId;
        const bool flags = now.syncPending != then.syncPending || now.purgedFromRouter != then.purgedFromRouter;
        if (!statusOrShop && !flags)
            return;
        Json update = Json::object();
        update["id"] = id;
        // Status and shop travel as a pair even when one of them changed, with the old pair beside
        // them for the compare-and-set. A card going from status 0 and no shop to status 1 and
        // shop "7" sends 1 and "7" with prev_status 0 and a null prev_assigned_shop_id.
        if (statusOrShop) {
            update["status"] = now.status;
            update["assigned_shop_id"] = shopOrNull(now.assignedShopId);
            update["prev_status"] = then.status;
            update["prev_assigned_shop_id"] = shopOrNull(then.assignedShopId);
        }
        // The flags carry no earlier value and go singly, so an update may hold nothing but the id
        // and one flag.
        if (now.syncPending != then.syncPending)
            update["sync_pending"] = now.syncPending;
        if (now.purgedFromRouter != then.purgedFromRouter)
            update["purged_from_router"] = now.purgedFromRouter;
        delta.voucherUpdates.push_back(std::move(update));
    });
    // Must follow the row loop, when seen is complete; earlier, cards still present would be sent
    // as deleted.
    for (const auto& [id, state] : baseline.voucherStateById)
        if (!seen.count(id))
            delta.tableDeletes[lansync::kVouchers].push_back(Json{{"id", id}});
}

void diffRows(DbSession& s, const SyncTableSpec& spec, const LanSyncBaseline& baseline, lansync::TableDelta& delta)
{
    // Stands in when the baseline has no entry for the table, and all its rows then count as new.
    // It is static because the reference below must not outlive it.
    static const LanSyncBaseline::RowJsonByKey none;
    auto found = baseline.tableRowJsonByPk.find(spec.tableName);
    const LanSyncBaseline::RowJsonByKey& before = found == baseline.tableRowJsonByPk.end() ? none : found->second;
    const std::set<std::string> keyColumns(spec.pkColumns.begin(), spec.pkColumns.end());

    std::set<std::string> seen;
    SyncSql::forEachRow(s, "SELECT * FROM " + SyncSql::quoted(spec.tableName), {}, [&](Json&& row) {
        const std::string key = LanSyncProtocol::pkKeyForRow(spec, row);
        seen.insert(key);
        auto old = before.find(key);
        if (old == before.end()) {
            // The first use of a table name creates a null member that push_back turns into a
            // list. An unchanged table thus leaves no member, and assembleDelta can drop the part
            // when it is empty.
            delta.tableUpserts[spec.tableName].push_back(std::move(row));
            return;
        }
        // Spares unchanged rows the parse and the comparison by column.
        if (old->second == CompactJsonWriter::text(row))
            return;
        const Json oldRow = Json::parse(old->second);
        Json set = Json::object();
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (keyColumns.count(it.key()))
                continue;
            // Only columns that differ are sent: {"id":4,"name":"A","note":"x"} with its name now
            // "B" gives pk {"id":4} and set {"name":"B"}. A column the old row lacks counts as
            // null there.
            if (CompactJsonWriter::text(it.value()) != CompactJsonWriter::text(lansync::member(oldRow, it.key().c_str())))
                set[it.key()] = it.value();
        }
        // Possible although the texts differ, for instance when a column added since the baseline
        // is null in this row.
        if (set.empty())
            return;
        Json pk = Json::object();
        for (const std::string& column : spec.pkColumns)
            pk[column] = lansync::member(row, column.c_str());
        delta.tablePatches[spec.tableName].push_back(Json{{"pk", std::move(pk)}, {"set", std::move(set)}});
    });
    for (const auto& [key, text] : before) {
        if (seen.count(key))
            continue;
        // The row is gone, so its key columns come from the baseline text, which keeps their JSON
        // kinds; the joined key would give the number 5 only as text.
        const Json oldRow = Json::parse(text);
        Json pk = Json::object();
        for (const std::string& column : spec.pkColumns)
            pk[column] = lansync::member(oldRow, column.c_str());
        delta.tableDeletes[spec.tableName].push_back(std::move(pk));
    }
}

lansync::TableDelta diffTables(DbSession& s, const LanSyncBaseline& baseline)
{
    return SyncSql::readConsistently(s, [&] {
        lansync::TableDelta delta;
        for (const SyncTableSpec& spec : LanSyncProtocol::syncedTables()) {
            if (spec.snapshotOnly)
                continue;
            if (spec.tableName == lansync::kVouchers) {
                diffVouchers(s, baseline, delta);
            } else if (spec.tableName == lansync::kAuditLogs) {
                // Goes by id alone: with a highest id of 40, the rows from 41 on are sent, and
                // edits or removals of older rows are not.
                SyncSql::forEachRow(s, "SELECT * FROM audit_logs WHERE id > ?", {baseline.maxAuditLogId},
                                    [&](Json&& row) { delta.newAuditLogs.push_back(lansync::withoutId(row)); });
            } else {
                diffRows(s, spec, baseline, delta);
            }
        }
        return delta;
    });
}

}  // namespace

std::optional<Json> lansync::assembleDelta(std::initializer_list<std::pair<const char*, Json*>> parts)
{
    Json delta = reservedObject(parts.size() + 1);
    delta["timestamp"] = clock().nowMs();
    // Moves the parts out, so the caller must not count on their contents afterwards.
    for (const auto& [name, part] : parts)
        if (!part->empty())
            delta[name] = std::move(*part);
    if (delta.size() == 1)
        return std::nullopt;
    return delta;
}

QCoro::Task<std::optional<Json>> LanSyncProtocol::computePhoneDelta(std::shared_ptr<const LanSyncBaseline> baseline,
                                                                    LanSyncContext context)
{
    co_await ensureLazyAnalyticsTables(*context.database);
    // The job holds its own reference to the baseline, which keeps it alive while the job runs on
    // the database thread.
    lansync::TableDelta tables =
        co_await context.database->run([baseline](DbSession& s) { return diffTables(s, *baseline); });

    Json prefsChanges = Json::object();
    const Json prefs = readSyncedPrefs(*context.preferences);
    for (auto it = prefs.begin(); it != prefs.end(); ++it)
        if (CompactJsonWriter::text(it.value()) != CompactJsonWriter::text(lansync::member(baseline->prefsByKey, it.key().c_str())))
            prefsChanges[it.key()] = it.value();

    // A key that could not be read, now or at the baseline, is not compared.
    Json vaultChanges = Json::object();
    const Json vault = co_await readVaultMap(context);
    for (auto it = vault.begin(); it != vault.end(); ++it) {
        auto then = baseline->vaultByKey.find(it.key());
        // An entry deleted since the baseline reads as null against its old text, so it is sent as
        // null.
        if (then != baseline->vaultByKey.end() && *then != it.value())
            vaultChanges[it.key()] = it.value();
    }

    co_return lansync::assembleDelta({
        {"voucherUpdates", &tables.voucherUpdates},
        {"newVouchers", &tables.newVouchers},
        {"tableUpserts", &tables.tableUpserts},
        {"tablePatches", &tables.tablePatches},
        {"tableDeletes", &tables.tableDeletes},
        {"newAuditLogs", &tables.newAuditLogs},
        {"prefsChanges", &prefsChanges},
        {"vaultChanges", &vaultChanges}
    });
}

}  // namespace kiv
