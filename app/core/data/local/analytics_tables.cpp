/*
 * Maps each raw analytics table to its SQL and to its flag in AppDatabase, and creates the table
 * on demand. ensureAnalyticsTable reads the flag on the UI thread, runs the statements as one job
 * on the database thread, then sets the flag back on the UI thread. The flags live in the
 * AppDatabase object, so a file that already has the tables gets the statements again from each
 * new object.
 */
#include "analytics_tables.h"

#include "core/data/local/analytics_hour_summary.h"
#include "core/data/local/app_database.h"

namespace kiv {

namespace {

bool isCreated(const AppDatabase& db, AnalyticsTable table)
{
    // There is no default, so a compiler can warn about an enumerator without a case. The registry
    // breaks to the return below, which gives every path a value.
    switch (table) {
    case AnalyticsTable::modemSnapshots:
        return db.modemSnapshotsCreated();
    case AnalyticsTable::dailyUniqueUsers:
        return db.dailyUsersCreated();
    case AnalyticsTable::sessionCompletions:
        return db.sessionCompletionsCreated();
    case AnalyticsTable::apMacRegistry:
        break;
    }
    return db.apRegistryCreated();
}

void markCreated(AppDatabase& db, AnalyticsTable table)
{
    switch (table) {
    case AnalyticsTable::modemSnapshots:
        db.setModemSnapshotsCreated(true);
        return;
    case AnalyticsTable::dailyUniqueUsers:
        db.setDailyUsersCreated(true);
        return;
    case AnalyticsTable::sessionCompletions:
        db.setSessionCompletionsCreated(true);
        return;
    case AnalyticsTable::apMacRegistry:
        db.setApRegistryCreated(true);
        return;
    }
}

}  // namespace

const QStringList& analyticsCreateStatements(AnalyticsTable table)
{
    // The hour summary follows the table it summarises (it needs it for its triggers).
    static const QStringList snapshots = QStringList{
        QStringLiteral("CREATE TABLE IF NOT EXISTS modem_snapshots ( id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "interface_name TEXT NOT NULL, friendly_name TEXT NOT NULL, zone TEXT NOT NULL, snapshot_at "
                       "INTEGER NOT NULL, live_users INTEGER NOT NULL, total_gb REAL NOT NULL );"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_modem_snapshots_time ON modem_snapshots(snapshot_at)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_modem_snapshots_iface_time ON modem_snapshots(interface_name, "
                       "snapshot_at)")} + AnalyticsHourSummary::createStatements();
    // The primary key admits one row per date and username: a name seen five times on a day is
    // still one row, so counting a date's rows counts its different users.
    static const QStringList dailyUsers{
        QStringLiteral("CREATE TABLE IF NOT EXISTS daily_unique_users ( date TEXT NOT NULL, username TEXT NOT NULL, "
                       "PRIMARY KEY (date, username))"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_daily_users_date ON daily_unique_users(date)")};
    // UNIQUE(server, hour_epoch) keeps one row per server and hour; a plain second INSERT for the
    // same pair fails.
    static const QStringList sessions{
        QStringLiteral("CREATE TABLE IF NOT EXISTS session_completions ( id INTEGER PRIMARY KEY AUTOINCREMENT, server "
                       "TEXT NOT NULL, friendly_name TEXT NOT NULL, hour_epoch INTEGER NOT NULL, session_gb REAL NOT "
                       "NULL DEFAULT 0.0, UNIQUE(server, hour_epoch) )"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_session_completions_hour ON session_completions(hour_epoch)")};
    static const QStringList registry{
        QStringLiteral("CREATE TABLE IF NOT EXISTS ap_mac_registry ( interface_name TEXT PRIMARY KEY, mac_address TEXT "
                       "NOT NULL, updated_at INTEGER NOT NULL );")};
    switch (table) {
    case AnalyticsTable::modemSnapshots:
        return snapshots;
    case AnalyticsTable::dailyUniqueUsers:
        return dailyUsers;
    case AnalyticsTable::sessionCompletions:
        return sessions;
    case AnalyticsTable::apMacRegistry:
        break;
    }
    return registry;
}

QCoro::Task<void> ensureAnalyticsTable(AppDatabase* db, AnalyticsTable table)
{
    if (isCreated(*db, table))
        co_return;
    // This is run, not transaction, so statements that succeeded before a failing one stay in the
    // file; IF NOT EXISTS lets the next attempt pass over the tables and indexes already there.
    // Two callers that both found the flag false may queue this job twice, for the same reason
    // without conflict.
    co_await db->run([table](DbSession& s) {
        for (const QString& sql : analyticsCreateStatements(table))
            s.customStatement(sql);
    });
    markCreated(*db, table);
}

}  // namespace kiv
