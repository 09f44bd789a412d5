/*
 * Keeps a table of aggregates per clock hour and stored name over modem_snapshots, and builds the
 * SQL that reads such figures for a period. catchUp() folds in the rows whose id lies above a
 * watermark and then moves it; changes to rows already folded are listed as dirty hours, by
 * triggers or by markCopiedRows(), and recalculated in the next catch-up. Readers take a state()
 * and pass it to hours() or hoursInParts(), which fill in from the raw rows whatever the summary
 * lacks. A lagging summary therefore costs time, not correctness, as long as the state still
 * describes the database when the statement runs.
 */
#include "analytics_hour_summary.h"

#include "core/data/local/app_database.h"
#include "core/data/local/db_session.h"
#include "core/observability/debug_log.h"
#include "core/utils/state_error.h"

#include <sqlite3.h>

#include <QPointer>
#include <QVariant>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace kiv {

namespace {

// The aggregates of one hour over raw rows, in the column order of the summary.
#define KIV_ROW_AGGREGATES                                                                                          \
    "SUM(CASE WHEN zone = 'ActiveSeed' THEN 1 ELSE 0 END) AS seed_count, SUM(CASE WHEN zone = 'ActiveSeed' THEN "  \
    "total_gb ELSE 0 END) AS seed_gb, MAX(CASE WHEN zone != 'ActiveSeed' THEN total_gb ELSE NULL END) AS max_gb, " \
    "MIN(CASE WHEN zone != 'ActiveSeed' THEN total_gb ELSE NULL END) AS min_gb, MAX(CASE WHEN zone != "            \
    "'ActiveSeed' THEN live_users ELSE NULL END) AS peak_users, MAX(live_users) AS max_users"

// The branches are joined by UNION ALL, which matches columns by position, so each SELECT over raw
// rows must deliver its columns in this order. The table itself is declared with hour_epoch first.
#define KIV_SUMMARY_COLUMNS "interface_name, hour_epoch, seed_count, seed_gb, max_gb, min_gb, peak_users, max_users"

// Evaluated whenever the surrounding statement or trigger runs. It needs the row k = 0: without it
// the value is NULL, no comparison with it holds and the triggers would list nothing.
#define KIV_WATERMARK "(SELECT summarised_id FROM modem_hour_state WHERE k = 0)"

constexpr const char* kPropertyCatchingUp = "kivHourSummaryCatchingUp";

// Owns one prepared statement and turns SQLite errors into StateError. If preparing fails, the
// constructor throws and the destructor does not run, but SQLite has then left no statement to
// finalize.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    // SQLite refuses new values on a statement that has been stepped and not reset. Clearing the
    // bindings also drops the pointer to a text bound without a copy.
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    // The message belongs to the connection's latest call, so this must run before anything else
    // uses the connection.
    [[noreturn]] void fail() const { throw StateError(QString::fromUtf8(sqlite3_errmsg(m_db))); }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// A numeric column as it is stored: an integer stays an integer, anything else is read as a real.
struct Number {
    bool integer = true;
    std::int64_t i = 0;
    double d = 0;
    double value() const { return integer ? double(i) : d; }
    static Number of(sqlite3_stmt* stmt, int column)
    {
        Number n;
        if (sqlite3_column_type(stmt, column) == SQLITE_INTEGER) {
            n.i = sqlite3_column_int64(stmt, column);
        } else {
            n.integer = false;
            n.d = sqlite3_column_double(stmt, column);
        }
        return n;
    }
    bool greaterThan(const Number& other) const
    {
        // Two integers are compared exactly; as doubles, values above 2^53 could come out equal
        // when they differ.
        if (integer && other.integer)
            return i > other.i;
        return value() > other.value();
    }
    void bind(sqlite3_stmt* stmt, int index) const
    {
        if (integer)
            sqlite3_bind_int64(stmt, index, i);
        else
            sqlite3_bind_double(stmt, index, d);
    }
};

// The figures of one hour and name while rows are being folded. An optional stays empty until a
// row of its kind arrives and is then stored as NULL, as MAX and MIN give in SQL when there is no
// value. An hour with seeded rows only thus has maxUsers but no peakUsers.
struct HourFigures {
    std::int64_t seedCount = 0;
    double seedGb = 0;
    std::optional<double> maxGb;
    std::optional<double> minGb;
    std::optional<Number> peakUsers;
    std::optional<Number> maxUsers;
};

void raise(std::optional<Number>& held, const Number& value)
{
    if (!held || value.greaterThan(*held))
        held = value;
}

// NULL is what the merge statement treats as giving way, so an hour without such rows leaves the
// stored extreme alone. A 0 would pull min_gb down instead.
void bindOptional(sqlite3_stmt* stmt, int index, const std::optional<double>& value)
{
    if (value)
        sqlite3_bind_double(stmt, index, *value);
    else
        sqlite3_bind_null(stmt, index);
}

void bindOptional(sqlite3_stmt* stmt, int index, const std::optional<Number>& value)
{
    if (value)
        value->bind(stmt, index);
    else
        sqlite3_bind_null(stmt, index);
}

// Merges figures into the summary row of an hour: counts and sums add up, extremes keep the
// larger or smaller of the two (a NULL side gives way).
constexpr const char* kMergeSql =
    "INSERT INTO modem_hour_summary (" KIV_SUMMARY_COLUMNS ") VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT "
    "(hour_epoch, interface_name) DO UPDATE SET seed_count = seed_count + excluded.seed_count, seed_gb = seed_gb + "
    "excluded.seed_gb, max_gb = CASE WHEN max_gb IS NULL OR excluded.max_gb > max_gb THEN excluded.max_gb ELSE "
    "max_gb END, min_gb = CASE WHEN min_gb IS NULL OR excluded.min_gb < min_gb THEN excluded.min_gb ELSE min_gb END, "
    "peak_users = CASE WHEN peak_users IS NULL OR excluded.peak_users > peak_users THEN excluded.peak_users ELSE "
    "peak_users END, max_users = CASE WHEN max_users IS NULL OR excluded.max_users > max_users THEN "
    "excluded.max_users ELSE max_users END";

// Folds the rows above the watermark, at most `limit` of them, in id order; answers the new
// watermark and how many rows were read.
std::pair<std::int64_t, int> foldPending(DbSession& s, std::int64_t watermark, int limit)
{
    sqlite3* db = s.handle();
    // Id order matters together with the limit: the rows read are the lowest pending ids, so the
    // new watermark leaves no unread row below it.
    Statement read(db,
                   "SELECT id, interface_name, snapshot_at, zone, total_gb, live_users FROM modem_snapshots WHERE id > "
                   "? ORDER BY id LIMIT ?");
    sqlite3_bind_int64(read.get(), 1, watermark);
    sqlite3_bind_int(read.get(), 2, limit);
    // Names are few: each hour is keyed by the name's index.
    std::map<std::string, int, std::less<>> names;
    // Pointers to the map's keys stay valid while the map grows, since its nodes do not move.
    std::vector<const std::string*> nameOf;
    std::map<std::pair<std::int64_t, int>, HourFigures> hours;
    int rows = 0;
    std::int64_t last = watermark;
    static constexpr char kSeed[] = "ActiveSeed";
    while (read.step()) {
        sqlite3_stmt* r = read.get();
        ++rows;
        // Ids ascend, so this ends as the highest id read; with no pending rows it remains the old
        // watermark.
        last = sqlite3_column_int64(r, 0);
        // The views on name and zone last only until the next step; the name is copied when it is
        // first seen.
        const std::string_view name(reinterpret_cast<const char*>(sqlite3_column_text(r, 1)),
                                    std::size_t(sqlite3_column_bytes(r, 1)));
        auto found = names.find(name);
        if (found == names.end()) {
            found = names.emplace(std::string(name), int(nameOf.size())).first;
            nameOf.push_back(&found->first);
        }
        const std::int64_t at = sqlite3_column_int64(r, 2);
        // 7325 becomes 7200. Before the epoch the division rounds toward zero, so -100 becomes 0,
        // and the hour must come out here as it does in the triggers and the statements.
        const std::int64_t hour = (at / 3600) * 3600;  // truncated as SQLite does
        const std::string_view zone(reinterpret_cast<const char*>(sqlite3_column_text(r, 3)),
                                    std::size_t(sqlite3_column_bytes(r, 3)));
        const double gb = sqlite3_column_double(r, 4);
        const Number users = Number::of(r, 5);
        HourFigures& f = hours[{hour, found->second}];
        // The size is reduced by one to leave out the terminating zero. The test must agree with
        // the zone test in KIV_ROW_AGGREGATES, or folded and recalculated hours would differ.
        if (zone == std::string_view(kSeed, sizeof(kSeed) - 1)) {
            ++f.seedCount;
            f.seedGb += gb;
        } else {
            if (!f.maxGb || gb > *f.maxGb)
                f.maxGb = gb;
            if (!f.minGb || gb < *f.minGb)
                f.minGb = gb;
            raise(f.peakUsers, users);
        }
        // Seeded rows count here as well, but not in peakUsers.
        raise(f.maxUsers, users);
    }
    // Writing once per hour and name, not once per row, keeps the upserts few. If an hour holds
    // max 8 and min 2 and the new rows give 11 and 9, the row becomes 11 and 2.
    Statement merge(db, kMergeSql);
    for (const auto& [key, f] : hours) {
        sqlite3_stmt* m = merge.get();
        const std::string& name = *nameOf[std::size_t(key.second)];
        // Bound without a copy: the string lives in `names` until the function ends, and reset()
        // clears the binding before the next one.
        sqlite3_bind_text(m, 1, name.data(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_int64(m, 2, key.first);
        sqlite3_bind_int64(m, 3, f.seedCount);
        sqlite3_bind_double(m, 4, f.seedGb);
        bindOptional(m, 5, f.maxGb);
        bindOptional(m, 6, f.minGb);
        bindOptional(m, 7, f.peakUsers);
        bindOptional(m, 8, f.maxUsers);
        merge.step();
        merge.reset();
    }
    return {last, rows};
}

// The first and the end of the whole clock hours within [s0, s1).
std::pair<std::int64_t, std::int64_t> wholeHours(std::int64_t s0, std::int64_t s1)
{
    // Rounds down for negative times too: -100 gives -3600, where plain division would give 0.
    const auto floorHour = [](std::int64_t t) { return (t >= 0 ? t / 3600 : (t - 3599) / 3600) * 3600; };
    // The start is rounded up and the end down. From 5000 to 12000 the whole hours are 7200 to
    // 10800; from 5000 to 6000 the result is 7200 and 3600, and an end at or before the start
    // means there is no whole hour.
    return {floorHour(s0) == s0 ? s0 : floorHour(s0) + 3600, floorHour(s1)};
}

// The raw rows that `where` selects, grouped by stored name and clock hour.
QString rawHours(const QString& where)
{
    // `where` becomes part of the SQL text, so it should hold only fixed text, with values passed
    // as placeholders.
    return QStringLiteral("SELECT interface_name, (snapshot_at / 3600) * 3600 AS hour_epoch, " KIV_ROW_AGGREGATES
                          " FROM modem_snapshots WHERE ") +
           where + QStringLiteral(" GROUP BY interface_name, snapshot_at / 3600");
}

}  // namespace

const QStringList& AnalyticsHourSummary::createStatements()
{
    // These can run again on an existing database: the state row is inserted only if missing, so
    // the watermark survives. For the same reason a changed table or trigger body does not reach a
    // database that already has one by that name unless it is dropped first. The triggers ignore
    // rows above the watermark, which have not been folded yet; an update lists both the old and
    // the new hour and name, as a row may move between them.
    static const QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS modem_hour_summary ( hour_epoch INTEGER NOT NULL, interface_name "
                       "TEXT NOT NULL, seed_count INTEGER NOT NULL, seed_gb REAL NOT NULL, max_gb REAL, min_gb REAL, "
                       "peak_users INTEGER, max_users INTEGER, PRIMARY KEY (hour_epoch, interface_name) ) WITHOUT "
                       "ROWID"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS modem_hour_state ( k INTEGER PRIMARY KEY, summarised_id INTEGER "
                       "NOT NULL )"),
        QStringLiteral("INSERT OR IGNORE INTO modem_hour_state (k, summarised_id) VALUES (0, 0)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS modem_hour_dirty ( hour_epoch INTEGER NOT NULL, interface_name "
                       "TEXT NOT NULL, PRIMARY KEY (hour_epoch, interface_name) ) WITHOUT ROWID"),
        // Copies under old ids are listed by their writer (markCopiedRows): a test on every
        // insert slowed bulk appends by a third.
        QStringLiteral("DROP TRIGGER IF EXISTS modem_hour_on_insert"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS modem_hour_on_delete AFTER DELETE ON modem_snapshots WHEN OLD.id "
                       "<= " KIV_WATERMARK " BEGIN INSERT OR IGNORE INTO modem_hour_dirty (hour_epoch, "
                       "interface_name) VALUES ((OLD.snapshot_at / 3600) * 3600, OLD.interface_name); END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS modem_hour_on_update AFTER UPDATE OF id, interface_name, zone, "
                       "snapshot_at, live_users, total_gb ON modem_snapshots WHEN OLD.id <= " KIV_WATERMARK
                       " OR NEW.id <= " KIV_WATERMARK " BEGIN INSERT OR IGNORE INTO modem_hour_dirty (hour_epoch, "
                       "interface_name) VALUES ((OLD.snapshot_at / 3600) * 3600, OLD.interface_name); INSERT OR "
                       "IGNORE INTO modem_hour_dirty (hour_epoch, interface_name) VALUES ((NEW.snapshot_at / 3600) "
                       "* 3600, NEW.interface_name); END")};
    return statements;
}

bool AnalyticsHourSummary::catchUp(DbSession& s, int rowLimit)
{
    // Repair, fold and the new watermark are committed together. If the fold were kept without the
    // watermark, the next call would add the same rows to the counts and sums again.
    return s.transaction([rowLimit](DbSession& t) {
        std::int64_t watermark =
            t.selectValue(QStringLiteral("SELECT summarised_id FROM modem_hour_state WHERE k = 0")).toInt();
        const std::int64_t dirty = t.selectValue(QStringLiteral("SELECT count(*) FROM modem_hour_dirty")).toInt();
        // With this many dirty hours the summary is emptied and folded again from id 0. That may
        // take several calls; until then the rows above the new watermark count as pending for
        // readers.
        if (dirty > rebuildAboveDirtyHours) {
            t.customStatement(QStringLiteral("DELETE FROM modem_hour_summary"));
            t.customStatement(QStringLiteral("DELETE FROM modem_hour_dirty"));
            watermark = 0;
        } else if (dirty > 0) {
            // Deleted first and then rebuilt from the rows, because a minimum or maximum cannot be
            // corrected by subtracting a removed row. An hour with no rows left simply disappears.
            t.customStatement(QStringLiteral("DELETE FROM modem_hour_summary WHERE (hour_epoch, interface_name) IN "
                                             "(SELECT hour_epoch, interface_name FROM modem_hour_dirty)"));
            // Only ids up to the watermark are taken: the fold below adds the later ones, which
            // would otherwise be counted twice.
            t.customStatement(
                QStringLiteral("INSERT INTO modem_hour_summary (" KIV_SUMMARY_COLUMNS ") SELECT m.interface_name, "
                               "(m.snapshot_at / 3600) * 3600, " KIV_ROW_AGGREGATES " FROM modem_hour_dirty d JOIN "
                               "modem_snapshots m ON m.interface_name = d.interface_name AND m.snapshot_at >= "
                               "d.hour_epoch AND m.snapshot_at < d.hour_epoch + 3600 WHERE m.id <= ? GROUP BY "
                               "m.interface_name, m.snapshot_at / 3600"),
                {watermark});
            // Only now, since the two statements above read this list.
            t.customStatement(QStringLiteral("DELETE FROM modem_hour_dirty"));
        }
        const auto [last, rows] = foldPending(t, watermark, rowLimit);
        t.customStatement(QStringLiteral("UPDATE modem_hour_state SET summarised_id = ? WHERE k = 0"), {last});
        // False means the limit was reached and more may be waiting. With a limit of 1000 and
        // exactly 2000 pending rows, two calls answer false and a third, which reads nothing,
        // answers true.
        return rows < rowLimit;
    });
}

// To be called once the copied rows are in modem_snapshots, as their hours are read from there.
// Rows inserted at or below the watermark would never be folded by id, so their hours are listed
// as dirty; those above it are pending anyway. With the watermark at 500 and copies 450 to 600,
// only 450 to 500 are looked at.
void AnalyticsHourSummary::markCopiedRows(DbSession& s, std::int64_t firstId, std::int64_t lastId)
{
    if (lastId < firstId)
        return;
    s.customStatement(QStringLiteral("INSERT OR IGNORE INTO modem_hour_dirty (hour_epoch, interface_name) SELECT "
                                     "DISTINCT (snapshot_at / 3600) * 3600, interface_name FROM modem_snapshots WHERE "
                                     "id BETWEEN ? AND min(?, " KIV_WATERMARK ")"),
                      {firstId, lastId});
}

// A failure here only leaves the summary behind, which readers make up for, so it is logged and
// the caller goes on. An aborted transaction is the exception: it concerns the caller's work too
// and is thrown on. Whether rows remain to be folded is not reported.
void AnalyticsHourSummary::catchUpQuietly(DbSession& s)
{
    try {
        catchUp(s);
    } catch (...) {
        if (s.transactionAborted())
            throw;
        logLine(QStringLiteral("AnalyticsDatabase"),
                QStringLiteral("Hour summary not updated: ") + exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> AnalyticsHourSummary::bringUpToDate(AppDatabase* db)
{
    // The property marks a catch-up in progress on this database, so a second call returns at once
    // and does not run a second loop.
    if (db->property(kPropertyCatchingUp).toBool())
        co_return;
    // The database object may be destroyed while the coroutine is suspended, so the guard is
    // tested after waiting and before the object is touched again.
    const QPointer<AppDatabase> guard(db);
    db->setProperty(kPropertyCatchingUp, true);
    std::exception_ptr failure;
    try {
        // Each round commits its own chunk, so what has been folded remains if a later round
        // fails.
        while (!co_await db->run([](DbSession& s) { return catchUp(s, chunkRows); })) {
            if (!guard || guard->isClosed())
                co_return;
        }
    } catch (...) {
        // Held back so that the mark can be removed before it is thrown on; otherwise a failed
        // catch-up would block later ones.
        failure = std::current_exception();
    }
    if (!guard || guard->isClosed())
        co_return;  // a database closed meanwhile is no failure of the catch-up
    guard->setProperty(kPropertyCatchingUp, false);
    if (failure)
        std::rethrow_exception(failure);
}

AnalyticsHourSummary::State AnalyticsHourSummary::state(DbSession& s)
{
    // One statement reads the three values, so they belong to the same moment. Read separately, a
    // write in between could make them disagree.
    const std::vector<SqlRow> rows = s.customSelect(QStringLiteral(
        "SELECT (SELECT summarised_id FROM modem_hour_state WHERE k = 0), (SELECT max(id) FROM modem_snapshots), "
        "EXISTS (SELECT 1 FROM modem_hour_dirty)"));
    State state;
    if (!rows.empty()) {
        state.summarisedId = rows[0].at(0).toInt();
        state.maxId = rows[0].at(1).toInt();
        state.dirty = rows[0].at(2).toInt() != 0;
    }
    return state;
}

// Splits the period so that a row is counted by one branch only: folded rows through the summary
// or, in dirty hours, through the dirty branch; rows above the watermark through the pending
// branch; rows outside the whole hours through the time ranges at the ends. From 5000 to 12000 the
// summary serves 7200 to 10800 and the rows serve 5000 to 7200 and 10800 to 12000.
std::vector<AnalyticsHourSummary::Cte> AnalyticsHourSummary::branches(const State& state, std::int64_t s0, std::int64_t s1)
{
    // Whole clock hours [h0, h1) come from the summary; the parts of hours at either end of the
    // period from the rows.
    const auto [h0, h1] = wholeHours(s0, s1);
    std::vector<Cte> out;
    const auto rowsBetween = [&](std::int64_t from, std::int64_t to) {
        out.push_back({rawHours(QStringLiteral("snapshot_at >= ? AND snapshot_at < ?")), {SqlValue(from), SqlValue(to)}});
    };
    // An empty period still needs a valid statement with the right columns. Because of the GROUP
    // BY, a condition that is false yields no row at all.
    if (s1 <= s0) {
        out.push_back({rawHours(QStringLiteral("0")), {}});
        return out;
    }
    // Without a whole hour the summary cannot help. Before the epoch the stored hours are rounded
    // toward zero, so hour 0 also holds times from -3599 on, and the boundaries computed here
    // would not fit them.
    if (h1 <= h0 || s0 < 0) {
        rowsBetween(s0, s1);
        return out;
    }
    // The dirty hours are left out here because their stored figures are out of date; the test is
    // added only when there are some.
    out.push_back({QStringLiteral("SELECT " KIV_SUMMARY_COLUMNS " FROM modem_hour_summary WHERE hour_epoch >= ? AND "
                                  "hour_epoch < ?") +
                       (state.dirty ? QStringLiteral(" AND NOT EXISTS ( SELECT 1 FROM modem_hour_dirty d WHERE "
                                                     "d.hour_epoch = modem_hour_summary.hour_epoch AND "
                                                     "d.interface_name = modem_hour_summary.interface_name )")
                                    : QString()),
                   {SqlValue(h0), SqlValue(h1)}});
    if (state.maxId > state.summarisedId) {
        // By id, not by time: the time index would walk the whole period.
        out.push_back({rawHours(QStringLiteral("id > ? AND +snapshot_at >= ? AND +snapshot_at < ?")),
                       {SqlValue(state.summarisedId), SqlValue(h0), SqlValue(h1)}});
    }
    // Recalculates the dirty hours from the rows up to the watermark, leaving the later ones to
    // the pending branch.
    if (state.dirty) {
        out.push_back({QStringLiteral("SELECT m.interface_name, (m.snapshot_at / 3600) * 3600, " KIV_ROW_AGGREGATES
                                      " FROM modem_hour_dirty d JOIN modem_snapshots m ON m.interface_name = "
                                      "d.interface_name AND m.snapshot_at >= d.hour_epoch AND m.snapshot_at < "
                                      "d.hour_epoch + 3600 WHERE d.hour_epoch >= ? AND d.hour_epoch < ? AND m.id <= "
                                      "? GROUP BY m.interface_name, m.snapshot_at / 3600"),
                       {SqlValue(h0), SqlValue(h1), SqlValue(state.summarisedId)}});
    }
    // The partial hours at the ends are read by time alone, whatever the watermark or the dirty
    // list says. No other branch touches them.
    if (s0 < h0)
        rowsBetween(s0, h0);
    if (h1 < s1)
        rowsBetween(h1, s1);
    return out;
}

bool AnalyticsHourSummary::branchesNeedMerging(const State& state, std::int64_t s0, std::int64_t s1)
{
    const auto [h0, h1] = wholeHours(s0, s1);
    // The last three conditions are the early exits of branches() reversed, so the two must be
    // changed together. When the summary is up to date, its whole hours and the partial hours at
    // the ends never coincide, and nothing needs merging.
    return state.lagging() && s1 > s0 && h1 > h0 && s0 >= 0;
}

// Joins the branches into one table expression named hours. The volume of an hour may be worked
// out only from the merged row: a summary with 2 to 8 and pending rows with 9 to 11 rise by 9
// together, but by 6 and 2 when taken apart.
AnalyticsHourSummary::Cte AnalyticsHourSummary::hours(const State& state, std::int64_t s0, std::int64_t s1)
{
    QStringList parts;
    SqlArgs args;
    for (const Cte& branch : branches(state, s0, s1)) {
        parts << branch.sql;
        // The placeholders are positional, so the values must be appended in the order in which
        // the branches are joined.
        args.insert(args.end(), branch.args.begin(), branch.args.end());
    }
    const QString all = parts.join(QStringLiteral(" UNION ALL "));
    if (!branchesNeedMerging(state, s0, s1))
        return {QStringLiteral("hours(" KIV_SUMMARY_COLUMNS ") AS ( ") + all + QStringLiteral(" )"), args};
    // Pending and dirty rows may share an hour with the summary: merge them.
    return {QStringLiteral("hours(" KIV_SUMMARY_COLUMNS ") AS ( SELECT interface_name, hour_epoch, SUM(seed_count), "
                           "SUM(seed_gb), MAX(max_gb), MIN(min_gb), MAX(peak_users), MAX(max_users) FROM ( ") +
                all + QStringLiteral(" ) GROUP BY interface_name, hour_epoch )"),
            args};
}

std::vector<AnalyticsHourSummary::Cte> AnalyticsHourSummary::hoursInParts(const State& state, std::int64_t s0,
                                                                          std::int64_t s1)
{
    // While rows of one hour may be spread over several branches, they have to be merged within a
    // single statement; a caller reading part after part would otherwise meet the same hour and
    // name twice.
    if (branchesNeedMerging(state, s0, s1))
        return {hours(state, s0, s1)};
    std::vector<Cte> parts;
    // Each branch becomes a complete hours expression with its own values, to be run separately.
    // The branches are a temporary of this loop, so their values can be moved out.
    for (Cte& branch : branches(state, s0, s1))
        parts.push_back({QStringLiteral("hours(" KIV_SUMMARY_COLUMNS ") AS ( ") + branch.sql + QStringLiteral(" )"),
                         std::move(branch.args)});
    return parts;
}

}  // namespace kiv
