// The full snapshot: the PC's export, and its apply on a phone.

#include "lan_sync_format_error.h"
#include "lan_sync_internal.h"
#include "sync_sql.h"

#include "core/data/local/analytics_hour_summary.h"
#include "core/data/local/app_database.h"
#include "core/utils/clock.h"
#include "core/utils/compact_json_writer.h"

#include <algorithm>
#include <atomic>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;
// Upper bound on the rows in one INSERT, next to SQLite's limit on bound variables; whichever is
// reached first ends the statement.
constexpr std::size_t kBatchRows = 1000;

// The length of the last snapshot text. The next one starts with room for about as much: grown
// step by step, tens of megabytes were copied again at every step.
std::atomic<std::size_t> g_lastTextSize{0};

// Builds the one SELECT that both export forms use, so the object and the text hold the same rows
// in the same order. With order "id DESC" and limit 50 it ends in ORDER BY id DESC LIMIT 50.
std::string snapshotSelect(const SyncTableSpec& spec)
{
    std::string sql = "SELECT * FROM " + SyncSql::quoted(spec.tableName);
    if (!spec.rowOrder.empty())
        sql += " ORDER BY " + spec.rowOrder;
    // The limit follows the order, so the order decides which rows are kept. A limit of 0 means
    // the whole table.
    if (spec.rowLimit > 0)
        sql += " LIMIT " + std::to_string(spec.rowLimit);
    return sql;
}

Json readSnapshotTables(DbSession& s)
{
    // One readConsistently() call spans the whole loop rather than one per table, because rows in
    // one table can refer to rows in another.
    return SyncSql::readConsistently(s, [&] {
        Json tables = lansync::reservedObject(LanSyncProtocol::syncedTables().size());
        for (const SyncTableSpec& spec : LanSyncProtocol::syncedTables()) {
            Json rows = Json::array();
            // Rows are moved into the array, and the array into the result, so large tables are
            // not copied on the way.
            SyncSql::forEachRow(s, snapshotSelect(spec), {}, [&](Json&& row) { rows.push_back(std::move(row)); });
            tables[spec.tableName] = std::move(rows);
        }
        return tables;
    });
}

// The "tables" object of a snapshot as its text, appended to `out`.
void appendSnapshotTablesText(DbSession& s, std::string& out)
{
    // The text twin of readSnapshotTables(): same tables, same selects, same single consistent
    // read, but without building a JSON tree first.
    SyncSql::readConsistently(s, [&] {
        out += '{';
        bool first = true;
        for (const SyncTableSpec& spec : LanSyncProtocol::syncedTables()) {
            if (!first)
                out += ',';
            first = false;
            CompactJsonWriter::appendString(out, spec.tableName);
            out += ':';
            SyncSql::appendRowsText(s, snapshotSelect(spec), out);
        }
        out += '}';
    });
}

// A member that must be an object when present; absent or null counts as an empty object.
const Json& objectMember(const Json& snapshot, const char* name)
{
    // Static because the function returns a reference, which must outlive the call.
    static const Json empty = Json::object();
    const Json& value = lansync::member(snapshot, name);
    if (value.is_null())
        return empty;
    if (!value.is_object())
        throw LanSyncFormatError(std::string("the snapshot's \"") + name + "\" is not an object");
    return value;
}

// Checks the rows that insertRows() would later write and changes nothing itself. Tables that are
// not arrays and rows that are empty or not objects are passed over, just as the write passes over
// them.
void validateSnapshotTables(DbSession& s, const Json& tables)
{
    // One cache serves all tables and rows, so the column lookups can be shared across the loop.
    SyncColumnCache columns(s);
    for (const SyncTableSpec& spec : LanSyncProtocol::syncedTables()) {
        const Json& rows = lansync::member(tables, spec.tableName.c_str());
        if (!rows.is_array())
            continue;
        for (const Json& row : rows)
            if (lansync::isNonEmptyObject(row))
                columns.requireRow(spec.tableName, row);
    }
}

// Replaces table contents with those of the snapshot. A table missing from the snapshot keeps its
// rows, while one present as an empty array ends up empty.
void writeSnapshotTables(DbSession& s, const Json& tables)
{
    lansync::withForeignKeysOff(s, [&](DbSession& t) {
        const auto& specs = LanSyncProtocol::syncedTables();
        // Emptied from last to first and filled from first to last, so the two passes mirror each
        // other around the list's order.
        for (auto spec = specs.rbegin(); spec != specs.rend(); ++spec)
            if (tables.contains(spec->tableName))
                SyncSql::execute(t, "DELETE FROM " + SyncSql::quoted(spec->tableName), std::vector<Json>{});
        for (const SyncTableSpec& spec : specs) {
            const Json& rows = lansync::member(tables, spec.tableName.c_str());
            if (lansync::isNonEmptyArray(rows))
                lansync::insertRows(t, "INSERT OR REPLACE", spec.tableName, rows);
        }
        // The snapshots keep the PC's ids, which the hour summary may count as folded already:
        // every row is a copy, the table having been emptied above.
        if (lansync::isNonEmptyArray(lansync::member(tables, "modem_snapshots"))) {
            // Read back after the insert, so the range covers what was really stored. Ids 40 to 95
            // give markCopiedRows(t, 40, 95); both bounds are NULL when the array held no usable
            // row.
            const std::vector<SqlRow> range =
                t.customSelect(QStringLiteral("SELECT min(id), max(id) FROM modem_snapshots"));
            if (!range.empty() && !range[0].at(0).isNull())
                AnalyticsHourSummary::markCopiedRows(t, range[0].at(0).toInt(), range[0].at(1).toInt());
        }
    });
}

}  // namespace

// Inserts rows with as few statements as their shape allows. With a variable limit of 999 and ten
// columns, 99 rows bind 990 values; a hundredth would need 1000, so it starts the next statement.
void lansync::insertRows(DbSession& s, const std::string& verb, const std::string& table, const Json& rows,
                         bool dropId)
{
    const std::size_t variableLimit = std::size_t(std::max(1, SyncSql::variableLimit(s)));
    std::vector<std::string> columns;
    // Pointers into `rows`, not copies: `rows` must stay unchanged until the flush that binds
    // them.
    std::vector<const Json*> values;
    std::size_t rowsInStatement = 0;
    auto flush = [&] {
        // The first row and the closing flush both rely on this: with nothing collected, no
        // statement is run.
        if (rowsInStatement == 0)
            return;
        std::string sql = verb + " INTO " + SyncSql::quoted(table) + " (" + SyncSql::columnList(columns) + ") VALUES ";
        const std::string tuple = "(" + SyncSql::placeholders(columns.size()) + ")";
        // The 2 is the ", " between tuples, so the text grows without being moved.
        sql.reserve(sql.size() + rowsInStatement * (tuple.size() + 2));
        for (std::size_t i = 0; i < rowsInStatement; ++i) {
            if (i)
                sql += ", ";
            sql += tuple;
        }
        SyncSql::execute(s, sql, values);
        values.clear();
        rowsInStatement = 0;
    };

    std::size_t inBatch = 0;
    std::vector<std::string> rowColumns;
    for (const Json& row : rows) {
        if (inBatch == kBatchRows) {
            flush();
            inBatch = 0;
        }
        // Skipped before counting, so empty or non-object entries take no place in the batch.
        if (!isNonEmptyObject(row))
            continue;
        // Column names are collected in the row's own key order. With dropId the "id" is left out,
        // and a row that had nothing else is skipped.
        rowColumns.clear();
        for (auto it = row.begin(); it != row.end(); ++it)
            if (!(dropId && it.key() == "id"))
                rowColumns.push_back(it.key());
        if (rowColumns.empty())
            continue;
        ++inBatch;
        // A run of rows with the same columns shares one statement, within SQLite's limit of "?".
        if (rowColumns != columns || (rowsInStatement + 1) * columns.size() > variableLimit) {
            // Must come before the columns change, because flush() names the columns of the rows
            // already collected. The same names in another key order also count as a change.
            flush();
            columns = rowColumns;
        }
        // Values follow the order of `columns`, which at this point equals this row's own columns,
        // so each lookup finds its key.
        for (const std::string& column : columns)
            values.push_back(&row[column]);
        ++rowsInStatement;
    }
    flush();
}

// Reloads the state holders first and then reports the tables as changed. A reload step that
// throws is only logged, so the table notice still goes out.
QCoro::Task<void> lansync::finishApply(AppDatabase& db)
{
    co_await LanSyncProtocol::reloadAllProviders();
    db.markTablesUpdated(AppDatabase::allTableNames());
}

QCoro::Task<Json> LanSyncProtocol::exportFullSnapshot(std::int64_t revision, LanSyncContext context)
{
    co_await ensureLazyAnalyticsTables(*context.database);
    Json tables = co_await context.database->run([](DbSession& s) { return readSnapshotTables(s); });
    Json snapshot = lansync::reservedObject(5);
    snapshot["revision"] = revision;
    snapshot["timestamp"] = clock().nowMs();
    snapshot["tables"] = std::move(tables);
    snapshot["prefs"] = readSyncedPrefs(*context.preferences);
    snapshot["vault"] = co_await readVaultMap(context);
    co_return snapshot;
}

// Writes the same members as exportFullSnapshot(), directly as text. `before` and `after` wrap it:
// a push passes an unfinished object that ends in "snapshot": and the closing brace, while a pull
// passes neither.
QCoro::Task<std::string> LanSyncProtocol::exportFullSnapshotText(std::int64_t revision, LanSyncContext context,
                                                                  std::string before, std::string after)
{
    co_await ensureLazyAnalyticsTables(*context.database);
    // The members around the rows are small and made first: the long text is only ever written
    // on the database thread, and only moved on this one.
    std::string head = std::move(before);
    head += "{\"revision\":";
    CompactJsonWriter::appendInteger(head, revision);
    head += ",\"timestamp\":";
    CompactJsonWriter::appendInteger(head, clock().nowMs());
    head += ",\"tables\":";
    std::string tail = ",\"prefs\":";
    CompactJsonWriter::append(tail, readSyncedPrefs(*context.preferences));
    tail += ",\"vault\":";
    CompactJsonWriter::append(tail, co_await readVaultMap(context));
    tail += '}';
    tail += after;
    // The lambda is mutable so that the head, moved in here, can be moved out again as the start
    // of the long text.
    co_return co_await context.database->run(
        [head = std::move(head), tail = std::move(tail)](DbSession& s) mutable {
            std::string text = std::move(head);
            const std::size_t last = g_lastTextSize.load();
            // A sixteenth extra allows for growth since the last export: 32,000,000 bytes last
            // time reserves 34,000,000 now.
            text.reserve(last + last / 16);
            appendSnapshotTablesText(s, text);
            text += tail;
            g_lastTextSize.store(text.size());
            return text;
        });
}

// Replaces the phone's preferences, vault and tables with the snapshot's and returns the baseline
// captured afterwards. Preferences, vault and tables are written in separate steps, not in one
// transaction, which is why the checks come first.
QCoro::Task<LanSyncBaseline> LanSyncProtocol::applyFullSnapshotToPhone(std::shared_ptr<const Json> snapshot,
                                                                       LanSyncContext context)
{
    AppDatabase& db = *context.database;
    co_await ensureLazyAnalyticsTables(db);
    if (!snapshot->is_object())
        throw LanSyncFormatError("the snapshot is not an object");
    // These references point into the snapshot, which the shared pointer held by this coroutine
    // keeps alive across the awaits.
    const Json& tables = objectMember(*snapshot, "tables");
    const Json& prefs = objectMember(*snapshot, "prefs");
    const Json& vault = objectMember(*snapshot, "vault");
    // Every check before the first write.
    checkVaultValues(vault);
    // The job captures the shared pointer and looks the member up again, so it holds the snapshot
    // itself instead of a reference into this frame.
    co_await db.run([snapshot](DbSession& s) { validateSnapshotTables(s, objectMember(*snapshot, "tables")); });

    {
        // Spans the writes and the reload, so change notices raised by the apply itself can be
        // told apart from edits by the user.
        ApplyingSyncGuard applying;
        writePrefValues(*context.preferences, prefs);
        co_await writeVaultMap(context, vault);
        if (!tables.empty())
            co_await db.run([snapshot](DbSession& s) { writeSnapshotTables(s, objectMember(*snapshot, "tables")); });
        co_await lansync::finishApply(db);
    }
    // Read from what is now stored rather than taken from the snapshot, so later comparisons start
    // from the phone's real state.
    co_return co_await captureCurrentBaseline(context);
}

}  // namespace kiv
