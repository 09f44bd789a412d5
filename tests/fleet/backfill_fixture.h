/*
 * Lets a test run one backfill against a given gateway at a chosen local time and then read back
 * what it left in the database, the preferences and the log. SetUp adds a fixed time zone on top
 * of the fleet fixture, and TearDown removes it before the base goes. Tests set the time and any
 * stored keys first, call run(), and then compare rows as text. Log writes finish in the
 * background, so run() and the log helpers wait for them.
 */
#pragma once
// The backfill runs' fixture: the fleet's fixture (fake clock, a database, the fleet) with a
// fixed local time zone, the stored keys, the diagnostic log read back, and rows read back
// with their volumes rounded.

#include "fleet_fixture.h"

#include "core/config/preferences.h"
#include "core/data/local/analytics_database.h"
#include "core/fleet/backfill_log.h"
#include "core/fleet/backfill_service.h"
#include "core/network/router_gateway.h"

#include <QDir>
#include <QFile>

namespace kiv::test {

inline QDateTime localTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// The result depends on the zone in force, so it belongs inside a test body, after SetUp. In
// UTC+3, 10:00 on 9 March 2025 is 07:00 UTC, which gives 1741503600.
inline std::int64_t localSeconds(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return localTime(y, mo, d, h, mi, s).toSecsSinceEpoch();
}

class BackfillTest : public FleetTest {
protected:
    static constexpr const char* kZone = "Asia/Riyadh";  // UTC+3 all year

    void SetUp() override
    {
        FleetTest::SetUp();
        m_zone = std::make_unique<ScopedTimeZone>(kZone);
        // The base fixture owns the database. The empty deleter lets the service hold a shared
        // pointer without destroying the database when the last copy goes.
        m_database = std::shared_ptr<AppDatabase>(&db(), [](AppDatabase*) {});
    }
    void TearDown() override
    {
        // Pending log lines are finished while the zone and the base fixture's surroundings still
        // exist.
        BackfillLog::waitForPendingWrites();
        m_zone.reset();
        FleetTest::TearDown();
    }

    void setNow(const QDateTime& t) { fakeClock().setMs(t.toMSecsSinceEpoch()); }

    void run(std::shared_ptr<RouterGateway> gateway)
    {
        // The run is waited for first and its log lines second, so a test can read both as soon as
        // this returns.
        sync(BackfillService::triggerAsync(std::move(gateway), m_database));
        BackfillLog::waitForPendingWrites();
    }

    static Preferences& prefs() { return Preferences::instance(); }
    static std::optional<std::int64_t> storedInt(const char* key) { return prefs().getInt(QString::fromLatin1(key)); }
    static bool stored(const char* key) { return prefs().containsKey(QString::fromLatin1(key)); }
    // Every one-time repair done, and a last run: the next run is incremental.
    static void repairsDone(std::optional<std::int64_t> lastRun = std::nullopt)
    {
        for (const char* flag : {BackfillService::v6DateFixKey, BackfillService::v6MaskFixKey,
                                 BackfillService::activeSeedFixKey, BackfillService::seederOverwriteFixKey,
                                 BackfillService::peakConcurrencyFixKey, BackfillService::clockSkewFixKey})
            prefs().setBool(QString::fromLatin1(flag), true);
        // Without an argument the last-run key is left as it was, neither written nor removed.
        if (lastRun)
            prefs().setInt(QString::fromLatin1(BackfillService::lastRunKey), *lastRun);
    }

    // The diagnostic log without its time stamps: "[tag] text".
    static QStringList logLines()
    {
        BackfillLog::waitForPendingWrites();
        QFile file(QDir(AppDatabase::defaultFolder()).filePath(QString::fromLatin1(BackfillLog::fileName)));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // The first "] " closes the time stamp, so "[2025-03-05T10:20:30.040] [run] START"
            // becomes "[run] START". A line with no leading bracket, such as the second line of an
            // error, is kept whole.
            const qsizetype close = line.startsWith(QLatin1Char('[')) ? line.indexOf(QStringLiteral("] ")) : -1;
            lines << (close < 0 ? line : line.mid(close + 2));
        }
        return lines;
    }
    static bool logHas(const QString& text)
    {
        for (const QString& line : logLines())
            if (line.contains(text))
                return true;
        return false;
    }
    static void clearLog()
    {
        BackfillLog::waitForPendingWrites();
        QFile::remove(QDir(AppDatabase::defaultFolder()).filePath(QString::fromLatin1(BackfillLog::fileName)));
    }

    QStringList backfillRows()
    {
        // The zone column separates the backfill's rows from those of liveSnapshot, which go under
        // "Lobby" by default. Volumes are rounded because splitting a session over hours leaves
        // floating-point remainders that would spoil a text comparison.
        return rowsOf(QStringLiteral("SELECT interface_name, friendly_name, snapshot_at, live_users, ROUND(total_gb, 6) "
                                     "FROM modem_snapshots WHERE zone = 'Backfill' ORDER BY id"));
    }
    QStringList hourVolumes()
    {
        return rowsOf(QStringLiteral("SELECT server, friendly_name, hour_epoch, ROUND(session_gb, 6) FROM "
                                     "session_completions ORDER BY hour_epoch, server"));
    }
    QStringList dailyUsers()
    {
        return rowsOf(QStringLiteral("SELECT date, username FROM daily_unique_users ORDER BY date, username"));
    }
    void liveSnapshot(const QString& ap, std::int64_t at, const QString& zone = QStringLiteral("Lobby"))
    {
        sync(AnalyticsDatabase(db()).insertModemSnapshot(ap, ap, zone, 3, 0.1, 0.1, fromEpochSeconds(at)));
    }

    std::shared_ptr<AppDatabase> m_database;

private:
    // Held by pointer so that the zone can begin after the base set-up and end before the base
    // teardown, which a plain member could not do.
    std::unique_ptr<ScopedTimeZone> m_zone;
};

}  // namespace kiv::test
