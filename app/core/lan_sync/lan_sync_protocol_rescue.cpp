// The rescue delta: a phone without a baseline compares its database with the PC's snapshot it
// has just pulled and sends what only the phone has, before the snapshot replaces its state.

#include "lan_sync_internal.h"
#include "sync_sql.h"

#include "core/data/local/app_database.h"
#include "core/utils/clock.h"

#include <set>
#include <unordered_map>
#include <unordered_set>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;
using Index = std::unordered_map<std::string, const Json*>;  // key text → PC row

// Returns a reference in both cases, so the fallback must be static. Otherwise the result is valid
// as long as the value passed in.
const Json& objectOrEmpty(const Json& value)
{
    static const Json empty = Json::object();
    return value.is_object() ? value : empty;
}

std::string textOf(const Json& row, const char* column)
{
    return LanSyncProtocol::textForm(lansync::member(row, column));
}

// The index points into the snapshot's rows, so it must not outlive them. If two rows share a key,
// emplace keeps the first. Callers look up with textOf of a single column, which requires
// pkKeyForRow to give the same text for a one-column key.
Index indexBy(const Json& tables, const std::string& table, const std::vector<std::string>& keyColumns)
{
    Index index;
    const Json& rows = lansync::member(tables, table.c_str());
    if (!rows.is_array())
        return index;
    const SyncTableSpec spec{table, keyColumns};
    for (const Json& row : rows)
        if (row.is_object())
            index.emplace(LanSyncProtocol::pkKeyForRow(spec, row), &row);
    return index;
}

// The rescue never carries deletions.
using Rescue = lansync::TableDelta;

// Builds the form validatePhoneDelta demands: for shop 7,
// {"pk":{"id":7},"set":{"last_transaction_date":200}}.
Json patch(const char* keyColumn, const Json& key, const char* column, const Json& value)
{
    Json set = Json::object();
    set[column] = value;
    Json pk = Json::object();
    pk[keyColumn] = key;
    return Json{{"pk", std::move(pk)}, {"set", std::move(set)}};
}

// Loads the whole table into memory; cards and audit entries are read row by row with forEachRow
// instead.
std::vector<Json> phoneRows(DbSession& s, const std::string& table)
{
    return SyncSql::selectRows(s, "SELECT * FROM " + SyncSql::quoted(table));
}

// Has to run before the other shop-related steps, because it fills knownShops with the shops of
// both sides. Those steps use the set to leave out rows whose shop would exist neither on the PC
// nor in the delta.
void rescueShops(DbSession& s, const Json& tables, std::unordered_set<std::string>& knownShops, Rescue& out)
{
    const Index pcShops = indexBy(tables, "shops", {"id"});
    for (const auto& [id, row] : pcShops)
        knownShops.insert(id);
    for (Json& row : phoneRows(s, "shops")) {
        // The id is copied out first because the row may be moved into the delta below.
        const std::string id = textOf(row, "id");
        knownShops.insert(id);
        auto pc = pcShops.find(id);
        if (pc == pcShops.end()) {
            out.tableUpserts["shops"].push_back(std::move(row));
            continue;
        }
        const Json& phoneDate = lansync::member(row, "last_transaction_date");
        // The date can only move forward: 200 on the phone against 150 on the PC gives a patch,
        // 150 against 200 gives none. Other differences in a shop the PC already has are not sent.
        if (lansync::integerOf(phoneDate) > lansync::integerOf(lansync::member(*pc->second, "last_transaction_date")))
            out.tablePatches["shops"].push_back(patch("id", row["id"], "last_transaction_date", phoneDate));
    }

    const Index pcLimits = indexBy(tables, "shop_credit_limits", {"shop_id"});
    for (Json& row : phoneRows(s, "shop_credit_limits")) {
        const std::string shop = textOf(row, "shop_id");
        // A limit the PC already holds for the shop stays as it is, even if the phone's differs.
        if (!pcLimits.count(shop) && knownShops.count(shop))
            out.tableUpserts["shop_credit_limits"].push_back(std::move(row));
    }
}

// Cards are paired by username, not by id, so the same card is recognised even if the two
// databases number it differently.
void rescueCards(DbSession& s, const Json& tables, Rescue& out)
{
    std::unordered_map<std::string, const Json*> pcByUsername;
    const Json& pcCards = lansync::member(tables, "vouchers");
    if (pcCards.is_array())
        for (const Json& row : pcCards)
            if (lansync::member(row, "username").is_string())
                pcByUsername.emplace(row["username"].get<std::string>(), &row);

    SyncSql::forEachRow(s, "SELECT * FROM vouchers", {}, [&](Json&& row) {
        const Json& username = lansync::member(row, "username");
        // Without a username the card cannot be paired, so it is not sent at all.
        if (!username.is_string() || username.get_ref<const std::string&>().empty())
            return;
        auto pc = pcByUsername.find(username.get<std::string>());
        if (pc == pcByUsername.end()) {
            out.newVouchers.push_back(lansync::withoutId(row));
            return;
        }
        const Json& pcCard = *pc->second;
        const std::int64_t phoneStatus = lansync::integerOf(lansync::member(row, "status"));
        // A change is sent when the PC's card is still at 0 and the phone's is at 1 or 4. Phone 1
        // against PC 0 gives an update; phone 1 against PC 4 leaves the PC's card alone.
        if (lansync::member(pcCard, "id").is_null() || lansync::integerOf(lansync::member(pcCard, "status")) != 0 ||
            (phoneStatus != 1 && phoneStatus != 4))
            return;
        Json update = Json::object();
        // The id has to be the PC's, because the update is applied there by id.
        update["id"] = pcCard["id"];
        update["status"] = phoneStatus;
        update["assigned_shop_id"] = lansync::member(row, "assigned_shop_id");
        update["prev_status"] = 0;
        // The starting point is the PC's own state from the snapshot. The compare-and-set in
        // applyVoucherChange therefore succeeds if the card has not changed there since.
        update["prev_assigned_shop_id"] = lansync::member(pcCard, "assigned_shop_id");
        out.voucherUpdates.push_back(std::move(update));
    });
}

std::string metadataText(const Json& row)
{
    const Json& value = lansync::member(row, "metadata");
    return value.is_null() ? std::string() : LanSyncProtocol::textForm(value);
}

void rescueShopEntries(DbSession& s, const Json& tables, const std::unordered_set<std::string>& knownShops,
                       Rescue& out)
{
    // Searched as plain text, so it matches metadata written without spaces around the colon.
    static const std::string pending = "\"adjustmentStatus\":\"pending\"";
    const Index pcEntries = indexBy(tables, "shop_transactions_table", {"id"});
    for (Json& row : phoneRows(s, "shop_transactions_table")) {
        auto pc = pcEntries.find(textOf(row, "id"));
        if (pc == pcEntries.end()) {
            // An entry whose shop neither side knows is dropped.
            if (knownShops.count(textOf(row, "shop_id")))
                out.tableUpserts["shop_transactions_table"].push_back(std::move(row));
            continue;
        }
        const std::string phoneMeta = metadataText(row);
        const std::string pcMeta = metadataText(*pc->second);
        // For an entry both sides have, the phone's metadata wins in one case: it contains the
        // pending marker and the PC's does not. The patch then replaces the PC's whole metadata
        // text, not just the marker.
        if (phoneMeta != pcMeta && phoneMeta.find(pending) != std::string::npos &&
            pcMeta.find(pending) == std::string::npos)
            out.tablePatches["shop_transactions_table"].push_back(patch("id", row["id"], "metadata", phoneMeta));
    }
}

void rescueLedgers(DbSession& s, const Json& tables, const std::unordered_set<std::string>& knownShops, Rescue& out)
{
    for (const char* table : {"ledger_entries", "shop_credit_ledger", "accounts_receivable",
                              "pending_shop_adjustments_table", "online_vending_sales"}) {
        const std::string name = table;
        const Index pcRows = indexBy(tables, name, {"id"});
        // References the PC already holds under any id.
        const char* referenceColumn = name == "accounts_receivable"    ? "reference_id"
                                      : name == "online_vending_sales" ? "wallet_reference"
                                                                       : nullptr;
        std::unordered_set<std::string> pcReferences;
        // Null references are not collected; otherwise a single PC row without one would make the
        // phone's rows without one look like duplicates.
        if (referenceColumn)
            for (const auto& [id, row] : pcRows)
                if (!lansync::member(*row, referenceColumn).is_null())
                    pcReferences.insert(textOf(*row, referenceColumn));
        for (Json& row : phoneRows(s, name)) {
            // A row whose id the PC already has is not compared any further; the PC's version
            // stays.
            if (pcRows.count(textOf(row, "id")))
                continue;
            if (name == "shop_credit_ledger" && !knownShops.count(textOf(row, "shop_id")))
                continue;
            // The shop is held in merchant_id in this table, not in shop_id.
            if (name == "accounts_receivable" && !knownShops.count(textOf(row, "merchant_id")))
                continue;
            // Catches a record that exists on both sides under different ids, which would
            // otherwise be entered twice.
            if (referenceColumn && pcReferences.count(textOf(row, referenceColumn)))
                continue;
            out.tableUpserts[name].push_back(std::move(row));
        }
    }
}

void rescueAudit(DbSession& s, const Json& tables, Rescue& out)
{
    // Entries are compared by content, since they are sent without their ids. Two identical
    // entries on the phone both count as present if the PC has one.
    auto fingerprint = [](const Json& row) {
        return textOf(row, "timestamp") + "|" + textOf(row, "action") + "|" + textOf(row, "performed_by") + "|" +
               textOf(row, "details");
    };
    std::unordered_set<std::string> pcAudit;
    const Json& rows = lansync::member(tables, "audit_logs");
    if (rows.is_array())
        for (const Json& row : rows)
            if (row.is_object())
                pcAudit.insert(fingerprint(row));
    SyncSql::forEachRow(s, "SELECT * FROM audit_logs", {}, [&](Json&& row) {
        if (!pcAudit.count(fingerprint(row)))
            out.newAuditLogs.push_back(lansync::withoutId(row));
    });
}

Rescue rescueTables(DbSession& s, const Json& tables)
{
    // All five steps read within one consistent view, so a row written meanwhile cannot show up in
    // one table and be missing from another.
    return SyncSql::readConsistently(s, [&] {
        Rescue out;
        std::unordered_set<std::string> knownShops;
        rescueShops(s, tables, knownShops, out);
        rescueCards(s, tables, out);
        rescueShopEntries(s, tables, knownShops, out);
        rescueLedgers(s, tables, knownShops, out);
        rescueAudit(s, tables, out);
        return out;
    });
}

// Merges the phone's value of a JSON-text preference into the PC's (from the snapshot; an absent
// or empty text counts as `empty`) with `merge`, which answers whether it added anything; the
// merged text goes into the delta then. A value that does not decode, or is not of the kind of
// `empty`, leaves the preference out.
template <typename Merge>
void rescuePref(const Preferences& phone, const Json& pcPrefs, const char* key, const Json& empty, Merge merge,
                Json& prefsChanges)
{
    try {
        const Json mine = LanSyncProtocol::readPrefValue(phone, {QString::fromLatin1(key), SyncPrefType::string});
        if (!mine.is_string() || mine.get_ref<const std::string&>().empty())
            return;
        const Json decoded = Json::parse(mine.get<std::string>());
        const Json& pcText = lansync::member(pcPrefs, key);
        // If the PC has no text, merging starts from the empty value, and whatever the phone holds
        // counts as added.
        Json merged = pcText.is_string() && !pcText.get_ref<const std::string&>().empty()
                          ? Json::parse(pcText.get<std::string>())
                          : empty;
        if (decoded.type() != empty.type() || merged.type() != empty.type())
            return;
        // The delta gets the complete merged text, not just the additions, because a preference is
        // stored as one string.
        if (merge(decoded, merged))
            prefsChanges[key] = CompactJsonWriter::text(merged);
    } catch (const Json::exception&) {
    }
}

// Shop-information proposals of shops the PC has none for.
bool mergePendingShopAdjustments(const Json& mine, Json& merged)
{
    bool added = false;
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        // The PC's entry wins when both sides have one under the same key.
        if (merged.contains(it.key()))
            continue;
        merged[it.key()] = it.value();
        added = true;
    }
    return added;
}

// Approval requests the PC does not have, after the PC's own.
bool mergeApprovalRequests(const Json& mine, Json& merged)
{
    // A request without an id cannot be compared with the PC's, so the merge below leaves it out.
    auto idOf = [](const Json& request) -> std::optional<std::string> {
        if (!request.is_object() || lansync::member(request, "id").is_null())
            return std::nullopt;
        return textOf(request, "id");
    };
    std::set<std::string> pcIds;
    for (const Json& request : merged)
        if (auto id = idOf(request))
            pcIds.insert(*id);
    bool added = false;
    for (const Json& request : mine) {
        const auto id = idOf(request);
        if (!id || pcIds.count(*id))
            continue;
        merged.push_back(request);
        added = true;
    }
    return added;
}

}  // namespace

QCoro::Task<std::optional<Json>> LanSyncProtocol::computeUnbaselinedRescueDelta(std::shared_ptr<const Json> snapshot,
                                                                                LanSyncContext context)
{
    // Comes before the reads, since a SELECT from a table that does not exist would fail.
    co_await ensureLazyAnalyticsTables(*context.database);
    // The lambda holds a share of the snapshot because the indexes built inside point into it.
    Rescue tables = co_await context.database->run(
        [snapshot](DbSession& s) { return rescueTables(s, objectOrEmpty(lansync::member(*snapshot, "tables"))); });

    const Json& pcPrefs = objectOrEmpty(lansync::member(*snapshot, "prefs"));
    Json prefsChanges = Json::object();
    rescuePref(*context.preferences, pcPrefs, "kiv_pending_shop_adj", Json::object(), mergePendingShopAdjustments,
               prefsChanges);
    rescuePref(*context.preferences, pcPrefs, "kiv_approval_requests", Json::array(), mergeApprovalRequests,
               prefsChanges);

    // The member names are those applyPhoneDeltaToPc reads; tableDeletes is not among them.
    co_return lansync::assembleDelta({
        {"voucherUpdates", &tables.voucherUpdates},
        {"newVouchers", &tables.newVouchers},
        {"tableUpserts", &tables.tableUpserts},
        {"tablePatches", &tables.tablePatches},
        {"newAuditLogs", &tables.newAuditLogs},
        {"prefsChanges", &prefsChanges}
    });
}

}  // namespace kiv
