// The analytics tables: their lazy creation and every write.

#include "analytics_database.h"

#include "core/data/local/analytics_hour_summary.h"
#include "core/data/local/analytics_tables.h"
#include "core/data/local/app_database.h"
#include "core/data/local/tables/system_settings_table.h"
#include "core/utils/clock.h"

namespace kiv {

namespace {

// Each write runs in a free coroutine that holds the AppDatabase pointer and its own copies of the
// arguments, so a task in progress does not depend on the AnalyticsDatabase object that started
// it. A job on an analytics table first awaits ensureAnalyticsTable, then works on a DbSession on
// the database. Jobs that change modem_snapshots call AnalyticsHourSummary::catchUpQuietly in the
// same transaction, after the change. The overloads that take a DbSession do the row work alone:
// their caller must see to the table and to the summary. The alias methods work on system_settings
// instead and go straight to run.
const QString kSnapshotInsertColumns =
    QStringLiteral("INSERT INTO modem_snapshots (interface_name, friendly_name, zone, snapshot_at, live_users, total_gb) ");

// ---- work that holds the database, not the AnalyticsDatabase object ----

QCoro::Task<void> insertModemSnapshotJob(AppDatabase* db, QString apKey, QString displayName, QString zone,
                                         std::int64_t liveUsers, double gb, std::int64_t at)
{
    co_await ensureAnalyticsTable(db, AnalyticsTable::modemSnapshots);
    co_await db->transaction([=](DbSession& s) {
        // The values follow the column list, where the time stands before the user count, the
        // reverse of the parameter order.
        s.customStatement(kSnapshotInsertColumns + QStringLiteral("VALUES (?, ?, ?, ?, ?, ?)"),
                          {apKey, displayName, zone, at, liveUsers, gb});
        // Runs after the insert, within its transaction, so that the catch-up can see the new row.
        AnalyticsHourSummary::catchUpQuietly(s);
    });
}

// Replaces the seeded row of an hour. The reports add up all ActiveSeed rows of an hour, so the
// old row has to go first: reseeding 2 GB as 3 GB on top of it would count 5 GB.
QCoro::Task<void> upsertActiveSeederJob(AppDatabase* db, QString apKey, QString displayName, std::int64_t sessions,
                                        double gb, std::int64_t hour)
{
    co_await ensureAnalyticsTable(db, AnalyticsTable::modemSnapshots);
    // Two transactions on purpose: a failed insert leaves the hour without its seeded row until
    // the next seeding.
    co_await db->transaction([=](DbSession& s) {
        // Matches the exact second, so a reseeding must pass the same hour value as the seeding
        // before it. The zone condition spares a sample that happens to be stamped with that
        // second.
        s.customStatement(QStringLiteral("DELETE FROM modem_snapshots WHERE interface_name = ? AND snapshot_at = ? "
                                         "AND zone = 'ActiveSeed'"),
                          {apKey, hour});
        // This transaction commits on its own, so the summary must take in the deletion here and
        // not wait for the insert below.
        AnalyticsHourSummary::catchUpQuietly(s);
    });
    co_await db->transaction([=](DbSession& s) {
        s.customStatement(kSnapshotInsertColumns + QStringLiteral("VALUES (?, ?, 'ActiveSeed', ?, ?, ?)"),
                          {apKey, displayName, hour, sessions, gb});
        AnalyticsHourSummary::catchUpQuietly(s);
    });
}

QCoro::Task<bool> insertBackfillJob(AppDatabase* db, QString apKey, QString displayName, std::int64_t hour,
                                    std::int64_t at, std::int64_t liveUsers, double gb)
{
    co_await ensureAnalyticsTable(db, AnalyticsTable::modemSnapshots);
    co_return co_await db->transaction([=](DbSession& s) {
        // The result is kept from the insert; the catch-up runs whether or not a row went in.
        const bool inserted =
            AnalyticsDatabase::insertBackfillSnapshotIfMissing(s, apKey, displayName, hour, at, liveUsers, gb);
        AnalyticsHourSummary::catchUpQuietly(s);
        return inserted;
    });
}

// Sets the user count of an hour's backfilled rows, which are looked for at two seconds only: the
// hour itself and backfillSecondRowOffset after it. A Backfill row stamped with another second
// keeps its count, and an hour without such rows is left as it is, since nothing is inserted.
void setBackfillUsers(DbSession& s, const QString& apKey, std::int64_t hour, std::int64_t liveUsers, bool raiseOnly)
{
    QString sql = QStringLiteral("UPDATE modem_snapshots SET live_users = ? WHERE interface_name = ? AND zone = "
                                 "'Backfill' AND snapshot_at IN (?, ?)");
    SqlArgs args{liveUsers, apKey, hour, hour + AnalyticsDatabase::backfillSecondRowOffset};
    // The extra condition comes last in the text, so its argument must come last in the list. With
    // 5 stored, a raise to 3 changes nothing and a raise to 8 stores 8; without raiseOnly the 3
    // would replace the 5.
    if (raiseOnly) {
        sql += QStringLiteral(" AND live_users < ?");
        args.emplace_back(liveUsers);
    }
    s.customStatement(sql, args);
}

QCoro::Task<void> setBackfillUsersJob(AppDatabase* db, QString apKey, std::int64_t hour, std::int64_t liveUsers,
                                      bool raiseOnly)
{
    co_await ensureAnalyticsTable(db, AnalyticsTable::modemSnapshots);
    co_await db->transaction([=](DbSession& s) {
        setBackfillUsers(s, apKey, hour, liveUsers, raiseOnly);
        // The reports take user counts from the hour summary as well as volumes, so a change of
        // live_users alone also needs the catch-up.
        AnalyticsHourSummary::catchUpQuietly(s);
    });
}

// Deletes rows of every zone strictly older than the cut-off; a row at that very second stays. The
// hourly volumes in session_completions are not pruned with them. Gives the number of rows
// deleted.
QCoro::Task<int> pruneJob(AppDatabase* db, std::int64_t cutOff)
{
    co_await ensureAnalyticsTable(db, AnalyticsTable::modemSnapshots);
    co_return co_await db->transaction([cutOff](DbSession& s) {
        const int deleted =
            s.customUpdate(QStringLiteral("DELETE FROM modem_snapshots WHERE snapshot_at < ?"), {cutOff}, {});
        AnalyticsHourSummary::catchUpQuietly(s);
        return deleted;
    });
}

QCoro::Task<void> trackDailyUserJob(AppDatabase* db, QString date, QString username)
{
    co_await ensureAnalyticsTable(db, AnalyticsTable::dailyUniqueUsers);
    // A single statement is atomic by itself in SQLite, so run is enough here.
    co_await db->run([=](DbSession& s) { AnalyticsDatabase::trackDailyUser(s, date, username); });
}

// Writes one row per server and hour, relying on a unique key over the two. With 1.5 GB stored, an
// entry of 0.5 gives 2.0 when adding and 0.5 when replacing. Repeating a batch therefore counts it
// twice when adding but changes nothing when replacing. If a batch names the same server and hour
// twice, adding sums both entries and replacing keeps the later one.
void upsertSessionGb(DbSession& s, const std::vector<SessionHourEntry>& entries, bool replace)
{
    if (entries.empty())
        return;
    // In the update part the bare session_gb is the stored value and excluded.session_gb the one
    // that was to be inserted. The friendly name is overwritten in both statements, so the latest
    // one stands.
    static const QString addSql = QStringLiteral(
        "INSERT INTO session_completions (server, friendly_name, hour_epoch, session_gb) VALUES (?, ?, ?, ?) ON "
        "CONFLICT(server, hour_epoch) DO UPDATE SET session_gb = session_gb + excluded.session_gb, friendly_name = "
        "excluded.friendly_name");
    static const QString replaceSql = QStringLiteral(
        "INSERT INTO session_completions (server, friendly_name, hour_epoch, session_gb) VALUES (?, ?, ?, ?) ON "
        "CONFLICT(server, hour_epoch) DO UPDATE SET session_gb = excluded.session_gb, friendly_name = "
        "excluded.friendly_name");
    const QString& sql = replace ? replaceSql : addSql;
    // The batch opens its own transaction because the overloads that take a session may be called
    // outside one; a failure at one entry then undoes the entries before it.
    s.transaction([&](DbSession& inner) {
        for (const SessionHourEntry& e : entries) {
            // An entry of zero or less is skipped in both modes, so replacing cannot bring a
            // stored hour back to 0, and the friendly name is not refreshed either.
            if (e.deltaGb <= 0)
                continue;
            inner.customStatement(sql, {e.server, e.friendlyName, e.hourEpoch, e.deltaGb});
        }
    });
}

// No summary catch-up follows, since the reports read the session volumes in a pass of their own.
// An empty batch returns before the table is created.
QCoro::Task<void> batchUpsertSessionGb(AppDatabase* db, std::vector<SessionHourEntry> entries, bool replace)
{
    if (entries.empty())
        co_return;
    co_await ensureAnalyticsTable(db, AnalyticsTable::sessionCompletions);
    co_await db->transaction(
        [entries = std::move(entries), replace](DbSession& s) { upsertSessionGb(s, entries, replace); });
}

QCoro::Task<void> upsertApMacsJob(AppDatabase* db, OrderedMap<QString, QString> macs)
{
    if (macs.empty())
        co_return;
    co_await ensureAnalyticsTable(db, AnalyticsTable::apMacRegistry);
    // Taken once, so that all rows of a batch carry the same updated_at.
    const std::int64_t now = clock().nowSeconds();
    co_await db->transaction([macs = std::move(macs), now](DbSession& s) {
        for (const auto& [interfaceName, mac] : macs) {
            // An empty address must not overwrite a known one. Interfaces absent from the map keep
            // their rows too.
            if (interfaceName.isEmpty() || mac.isEmpty())
                continue;
            // updated_at moves forward even when the address is unchanged, so it tells when the
            // interface was last reported, not when its address last changed.
            s.customStatement(QStringLiteral("INSERT INTO ap_mac_registry (interface_name, mac_address, updated_at) "
                                             "VALUES (?, ?, ?) ON CONFLICT(interface_name) DO UPDATE SET mac_address "
                                             "= excluded.mac_address, updated_at = excluded.updated_at"),
                              {interfaceName, mac, now});
        }
    });
}

QCoro::Task<OrderedMap<QString, QString>> loadApMacRegistryJob(AppDatabase* db)
{
    co_await ensureAnalyticsTable(db, AnalyticsTable::apMacRegistry);
    co_return co_await db->run([](DbSession& s) {
        OrderedMap<QString, QString> macs;
        // Without ORDER BY the order of the rows, and so of the map, is not guaranteed.
        for (const SqlRow& row : s.customSelect(QStringLiteral("SELECT interface_name, mac_address FROM ap_mac_registry")))
            macs.set(row.at(0).toText(), row.at(1).toText());
        return macs;
    });
}

// The tables are created one after the other; if one fails, the exception ends the job and the
// later ones are not attempted.
QCoro::Task<void> createAllJob(AppDatabase* db)
{
    co_await ensureAnalyticsTable(db, AnalyticsTable::modemSnapshots);
    co_await ensureAnalyticsTable(db, AnalyticsTable::dailyUniqueUsers);
    co_await ensureAnalyticsTable(db, AnalyticsTable::sessionCompletions);
    co_await ensureAnalyticsTable(db, AnalyticsTable::apMacRegistry);
}

}  // namespace

// ---- creation ----

QCoro::Task<void> AnalyticsDatabase::createApMacRegistryIfNeeded()
{
    return ensureAnalyticsTable(&m_db, AnalyticsTable::apMacRegistry);
}

QCoro::Task<void> AnalyticsDatabase::createSessionCompletionsTable()
{
    return ensureAnalyticsTable(&m_db, AnalyticsTable::sessionCompletions);
}

QCoro::Task<void> AnalyticsDatabase::ensureDailyUsersTable()
{
    return ensureAnalyticsTable(&m_db, AnalyticsTable::dailyUniqueUsers);
}

QCoro::Task<void> AnalyticsDatabase::createSnapshotTableIfNeeded()
{
    return ensureAnalyticsTable(&m_db, AnalyticsTable::modemSnapshots);
}

QCoro::Task<void> AnalyticsDatabase::createAllTables()
{
    return createAllJob(&m_db);
}

// ---- snapshots ----

QCoro::Task<void> AnalyticsDatabase::insertModemSnapshot(QString apKey, QString displayName, QString zone,
                                                         std::int64_t liveUsers, double rxGb, double txGb,
                                                         QDateTime sampleTime)
{
    // Only the sum of both directions is stored. Outside the ActiveSeed zone the reports take the
    // highest less the lowest total of an hour, so the figures must be counter readings: 10.0,
    // 10.4 and 11.0 make 1.0 GB, and a lone sample makes 0.
    return insertModemSnapshotJob(&m_db, std::move(apKey), std::move(displayName), std::move(zone), liveUsers,
                                  rxGb + txGb, toEpochSeconds(sampleTime));
}

QCoro::Task<void> AnalyticsDatabase::upsertActiveSeederSnapshot(QString apKey, QString displayName,
                                                                std::int64_t sessions, double rxGb, double txGb,
                                                                QDateTime hourStart)
{
    // Unlike a sample's total, this sum counts as the volume of the hour just as it stands.
    return upsertActiveSeederJob(&m_db, std::move(apKey), std::move(displayName), sessions, rxGb + txGb,
                                 toEpochSeconds(hourStart));
}

QCoro::Task<bool> AnalyticsDatabase::insertBackfillSnapshotIfMissing(QString apKey, QString displayName,
                                                                     QDateTime hourStart, QDateTime snapshotTime,
                                                                     std::int64_t liveUsers, double gb)
{
    // The two times serve different checks: hourStart bounds the search for live rows, while
    // snapshotTime is the second stored and the one tested for an earlier backfill.
    return insertBackfillJob(&m_db, std::move(apKey), std::move(displayName), toEpochSeconds(hourStart),
                             toEpochSeconds(snapshotTime), liveUsers, gb);
}

QCoro::Task<void> AnalyticsDatabase::raiseBackfillLiveUsers(QString apKey, QDateTime hourStart, std::int64_t liveUsers)
{
    return setBackfillUsersJob(&m_db, std::move(apKey), toEpochSeconds(hourStart), liveUsers, true);
}

QCoro::Task<void> AnalyticsDatabase::updateBackfillLiveUsers(QString apKey, QDateTime hourStart, std::int64_t liveUsers)
{
    return setBackfillUsersJob(&m_db, std::move(apKey), toEpochSeconds(hourStart), liveUsers, false);
}

QCoro::Task<int> AnalyticsDatabase::pruneOldSnapshots(QDateTime cutOff)
{
    return pruneJob(&m_db, toEpochSeconds(cutOff));
}

// ---- users and hourly volumes ----

QCoro::Task<void> AnalyticsDatabase::trackDailyUser(QString date, QString username)
{
    // The date must have the form dayText gives, because the reports compare it as text: 2024-3-5
    // would sort after 2024-12-01.
    return trackDailyUserJob(&m_db, std::move(date), std::move(username));
}

QCoro::Task<void> AnalyticsDatabase::batchAddSessionHourlyGb(std::vector<SessionHourEntry> entries)
{
    return batchUpsertSessionGb(&m_db, std::move(entries), false);
}

QCoro::Task<void> AnalyticsDatabase::batchAddSessionHourlyGbReplace(std::vector<SessionHourEntry> entries)
{
    return batchUpsertSessionGb(&m_db, std::move(entries), true);
}

// ---- the writers on the database thread ----

bool AnalyticsDatabase::insertBackfillSnapshotIfMissing(DbSession& s, const QString& apKey,
                                                        const QString& displayName, std::int64_t hourStart,
                                                        std::int64_t snapshotAt, std::int64_t liveUsers, double gb)
{
    // One statement: no backfilled row at that second, and no live row in the hour.
    static const QString sql =
        kSnapshotInsertColumns +
        QStringLiteral("SELECT ?, ?, 'Backfill', ?, ?, ? WHERE NOT EXISTS ( SELECT 1 FROM modem_snapshots "
                       "WHERE interface_name = ? AND snapshot_at = ? AND zone = 'Backfill' ) AND NOT "
                       "EXISTS ( SELECT 1 FROM modem_snapshots WHERE interface_name = ? AND "
                       "snapshot_at >= ? AND snapshot_at < ? AND zone NOT IN ('ActiveSeed', "
                       "'Backfill') )");
    // The arguments fall into three groups: five values to insert, two for the backfill check,
    // three for the live check. With hourStart 7200, a live row at 10799 blocks the insert and one
    // at 10800 does not; seeded rows never block. A backfilled row at another second does not
    // block either, so an hour can hold two, and their difference gives its volume. No row changed
    // means one of the checks held.
    return s.customUpdate(sql,
                          {apKey, displayName, snapshotAt, liveUsers, gb, apKey, snapshotAt, apKey, hourStart,
                           hourStart + 3600},
                          {}) > 0;
}

void AnalyticsDatabase::raiseBackfillLiveUsers(DbSession& s, const QString& apKey, std::int64_t hourStart,
                                               std::int64_t liveUsers)
{
    setBackfillUsers(s, apKey, hourStart, liveUsers, true);
}

void AnalyticsDatabase::updateBackfillLiveUsers(DbSession& s, const QString& apKey, std::int64_t hourStart,
                                                std::int64_t liveUsers)
{
    setBackfillUsers(s, apKey, hourStart, liveUsers, false);
}

void AnalyticsDatabase::trackDailyUser(DbSession& s, const QString& date, const QString& username)
{
    // OR IGNORE makes a repeated user of the same day a no-op, provided the table has a unique key
    // over date and username.
    s.customStatement(QStringLiteral("INSERT OR IGNORE INTO daily_unique_users (date, username) VALUES (?, ?)"),
                      {date, username});
}

void AnalyticsDatabase::batchAddSessionHourlyGb(DbSession& s, const std::vector<SessionHourEntry>& entries)
{
    upsertSessionGb(s, entries, false);
}

void AnalyticsDatabase::batchAddSessionHourlyGbReplace(DbSession& s, const std::vector<SessionHourEntry>& entries)
{
    upsertSessionGb(s, entries, true);
}

// ---- MAC registry ----

QCoro::Task<void> AnalyticsDatabase::upsertApMacs(OrderedMap<QString, QString> macsByInterface)
{
    return upsertApMacsJob(&m_db, std::move(macsByInterface));
}

QCoro::Task<OrderedMap<QString, QString>> AnalyticsDatabase::loadApMacRegistry()
{
    return loadApMacRegistryJob(&m_db);
}

// ---- display names ----

QCoro::Task<std::optional<QString>> AnalyticsDatabase::loadApAliasesJson()
{
    return m_db.run([](DbSession& s) -> std::optional<QString> {
        // No row gives nullopt, which callers can tell from a stored empty text. The JSON is
        // returned unparsed.
        const auto rows = s.select<SystemSettingRecord>(QStringLiteral("SELECT * FROM system_settings WHERE key = ?"),
                                                        {QString::fromLatin1(apAliasesKey)});
        if (rows.empty())
            return std::nullopt;
        return rows.front().value;
    });
}

QCoro::Task<void> AnalyticsDatabase::saveApAliases(QString json)
{
    return m_db.run([json = std::move(json)](DbSession& s) {
        // Upsert overwrites the value under the fixed key, so the whole alias text is replaced and
        // not merged; its JSON is not checked here.
        s.insert(SystemSettingsCompanion::insert(QString::fromLatin1(apAliasesKey), json), InsertMode::Upsert);
    });
}

QCoro::Task<void> AnalyticsDatabase::deleteApAliases()
{
    return m_db.run([](DbSession& s) {
        // Removes the row itself, so that loadApAliasesJson gives nullopt afterwards; deleting
        // when nothing is stored has no effect.
        s.deleteWhere(SystemSettingsTable::info(), QStringLiteral("key = ?"), {QString::fromLatin1(apAliasesKey)});
    });
}

}  // namespace kiv
