// Usage history written from the live fleet, read back with SQL, under fixed local time zones.

#include "fleet_fixture.h"

#include "core/data/local/analytics_database.h"

#include <QSignalSpy>
#include <QTimeZone>

using namespace kiv;
using namespace kiv::test;

namespace {

// 2^30 bytes; the expected rows give volumes in this unit.
constexpr std::int64_t kAccountingTestGb = 1'073'741'824;
// A zone without daylight saving keeps local hours and epoch hours in step, so the plain tests can
// count in steps of 3600 s.
const char* const kAccountingTestFixedZone = "Asia/Riyadh";  // UTC+3 all year

// Leaves out the seeded rows, which share the table under their own zone name. Ordering by id
// gives the order of writing, so mid(n) picks the rows added after the first n.
const QString kSnapshots = QStringLiteral(
    "SELECT interface_name, friendly_name, zone, snapshot_at, live_users, total_gb FROM modem_snapshots "
    "WHERE zone <> 'ActiveSeed' ORDER BY id");
// Just the seeded rows, ordered by time: seeding replaces rows, so their ids say nothing about the
// hours.
const QString kSeeded = QStringLiteral(
    "SELECT interface_name, friendly_name, snapshot_at, live_users, total_gb FROM modem_snapshots "
    "WHERE zone = 'ActiveSeed' ORDER BY snapshot_at, interface_name");
const QString kHourly = QStringLiteral("SELECT server, friendly_name, hour_epoch, session_gb FROM session_completions "
                                       "ORDER BY hour_epoch, server");
const QString kDailyUsers = QStringLiteral("SELECT date, username FROM daily_unique_users ORDER BY date, username");

// Reads the date in the zone in force at the moment of the call, so it has to be called while the
// test's ScopedTimeZone is alive.
std::int64_t accountingTestLocalSeconds(int y, int mo, int d, int h, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi)).toSecsSinceEpoch();
}

}  // namespace

// Data that arrives before init() is held without any write or revision. After that the
// five-minute limit is checked one second short of it and exactly on it.
TEST_F(FleetTest, SnapshotsAtInitThenEveryFiveMinutesNeverBeforeInit)
{
    ScopedTimeZone zone(kAccountingTestFixedZone);
    setLocalTime(2025, 6, 10, 14, 0);
    // One session counts its bytes inwards and the other outwards, so the totals show that both
    // directions enter the volume.
    const auto live = [](std::int64_t bytesIn) {
        return std::vector<ActiveSession>{session({.id = "*1", .nasPortId = "ether2", .bytesIn = bytesIn}),
                                          session({.id = "*2", .nasPortId = "ether3", .bytesOut = kAccountingTestGb / 2})};
    };
    QSignalSpy revisions(&fleet(), &ModemFleetService::revisionChanged);
    fleet().updateRealSessions(live(kAccountingTestGb));
    EXPECT_EQ(fleet().revision(), 0);
    EXPECT_EQ(fleet().pendingJobs(), 0);

    const std::int64_t t0 = fakeClock().nowSeconds();
    fleet().init(db());  // live data: snapshots at once
    EXPECT_EQ(fleet().revision(), 1);
    EXPECT_EQ(rowsOf(kSnapshots), (QStringList{QStringLiteral("ether2|ETHER 2|Hotspot Server|%1|1|1.0").arg(t0),
                                               QStringLiteral("ether3|ETHER 3|Hotspot Server|%1|1|0.5").arg(t0)}));

    // 299 s after the snapshot: the new data is taken in, but no row is written and the revision
    // stays at 1.
    fakeClock().advanceMs((4 * 60 + 59) * 1000);
    fleet().updateRealSessions(live(2 * kAccountingTestGb));
    EXPECT_EQ(fleet().revision(), 1);
    EXPECT_EQ(rowsOf(kSnapshots).size(), 2);

    // The one second that completes the 300.
    fakeClock().advanceMs(1000);
    fleet().updateRealSessions(live(2 * kAccountingTestGb));
    EXPECT_EQ(fleet().revision(), 2);
    EXPECT_EQ(revisions.count(), 2);
    EXPECT_EQ(rowsOf(kSnapshots).mid(2),
              (QStringList{QStringLiteral("ether2|ETHER 2|Hotspot Server|%1|1|2.0").arg(t0 + 300),
                           QStringLiteral("ether3|ETHER 3|Hotspot Server|%1|1|0.5").arg(t0 + 300)}));
}

// Once wireless data arrives, snapshots follow the wireless interfaces rather than the sessions'
// access points, and this first one does not wait for the five minutes to pass.
TEST_F(FleetTest, WirelessSnapshotsCoverTheRegisteredInterfacesAtOnce)
{
    ScopedTimeZone zone(kAccountingTestFixedZone);
    setLocalTime(2025, 6, 10, 14, 0);
    fleet().init(db());
    fleet().updateKnownHotspotServers({routerRow({{"name", "hs-lobby"}, {"interface", "ether2"}})});
    fleet().updateAlias(QStringLiteral("wlan1"), QStringLiteral("Garden"), QStringLiteral("Outdoor"), QString());
    fleet().updateRealSessions({session({.id = "*1", .mac = "C1:00:00:00:00:01", .server = "hs-lobby"}),
                                session({.id = "*2", .nasPortId = "wlan2"})});
    ASSERT_EQ(rowsOf(kSnapshots).size(), 2);  // the session-mode rows of ether2 and wlan2

    // Wireless data within five minutes: written at once, only for the wireless interfaces.
    fakeClock().advanceMs(60'000);
    // Taken after the 60 s step, so the expected rows carry a time well inside the five-minute
    // limit.
    const std::int64_t t1 = fakeClock().nowSeconds();
    // The two clients of wlan1 add up to 2 + 1 = 3 GB, but it counts one user: just the first has
    // the MAC of a hotspot session given here. A bytes text with three parts adds nothing, hence
    // 0.0 for wlan2.
    fleet().updateRealWirelessClients(
        {routerRow({{"mac-address", "C1:00:00:00:00:01"}, {"interface", "wlan1"}, {"bytes", "1073741824,1073741824"}}),
         routerRow({{"mac-address", "C1:00:00:00:00:09"}, {"interface", "wlan1"}, {"bytes", "0,1073741824"}}),
         routerRow({{"mac-address", "C2:00:00:00:00:01"}, {"interface", "wlan2"}, {"bytes", "1,2,3"}})});
    fleet().updateRealSessions({session({.id = "*1", .mac = "C1:00:00:00:00:01", .server = "hs-lobby"}),
                                session({.id = "*2", .nasPortId = "wlan2"})});
    // ether2 has no new row, because it is not a wireless interface. Without an alias, wlan2 shows
    // its own name as the zone.
    EXPECT_EQ(rowsOf(kSnapshots).mid(2), (QStringList{QStringLiteral("wlan1|Garden|Outdoor|%1|1|3.0").arg(t1),
                                                      QStringLiteral("wlan2|WLAN 2|wlan2|%1|1|0.0").arg(t1)}));
}

// The counters a router reports are running totals, so an hour receives the growth between two
// polls. The polls stay within hour 14, so there is one row that grows.
TEST_F(FleetTest, SessionBytesAddToTheirAccessPointsHour)
{
    ScopedTimeZone zone(kAccountingTestFixedZone);
    setLocalTime(2025, 6, 10, 14, 10);
    // The hourly table is queried before anything has been written to it, so it has to exist
    // beforehand.
    sync(AnalyticsDatabase(db()).createSessionCompletionsTable());
    fleet().init(db());
    fleet().updateKnownHotspotServers({routerRow({{"name", "hotspot1"}})});
    const auto poll = [this](std::int64_t bytesIn, std::int64_t bytesOut) {
        // The generic server's session counts for the only AP beside it.
        fleet().updateRealSessions({session({.id = "*1", .nasPortId = "ether2"}),
                                    session({.id = "*7", .server = "hotspot1", .bytesIn = bytesIn, .bytesOut = bytesOut})});
        fakeClock().advanceMs(15'000);
    };
    const std::int64_t hour = accountingTestLocalSeconds(2025, 6, 10, 14);
    // The bytes so far may have been used at any earlier time, so the first total serves as a
    // baseline and is not booked to this hour.
    poll(500'000'000, 0);  // first sighting: nothing
    EXPECT_TRUE(rowsOf(kHourly).isEmpty());
    poll(500'000'000 + 104'857'600, 0);
    // 104,857,600 bytes / 2^30 = 0.09765625 GB.
    EXPECT_EQ(rowsOf(kHourly), QStringList{QStringLiteral("ether2|ETHER 2|%1|0.09765625").arg(hour)});
    // The total falls from about 605 million to 1000. A plain difference would be negative, so the
    // new value becomes the baseline.
    poll(1000, 0);  // the router's counter restarted: nothing for this poll
    // 50 MiB more in each direction since the restart, again 0.09765625 GB, which doubles the row
    // to 0.1953125.
    poll(1000 + 52'428'800, 52'428'800);
    EXPECT_EQ(rowsOf(kHourly), QStringList{QStringLiteral("ether2|ETHER 2|%1|0.1953125").arg(hour)});

    // A session that left and came back starts from a fresh baseline.
    fleet().updateRealSessions({});
    // Measured against the total from before the gap, this would book roughly 0.9 GB; the empty
    // update in between has removed that baseline.
    poll(kAccountingTestGb, 0);
    EXPECT_EQ(rowsOf(kHourly), QStringList{QStringLiteral("ether2|ETHER 2|%1|0.1953125").arg(hour)});
}

// A session's total is spread evenly over the hours from its login up to the one before the
// current hour. A new hour recomputes the shares and replaces the old rows.
TEST_F(FleetTest, RunningSessionsAreSeededOncePerHour)
{
    ScopedTimeZone zone(kAccountingTestFixedZone);
    setLocalTime(2025, 6, 10, 14, 20);
    fleet().init(db());
    fleet().updateAlias(QStringLiteral("ether2"), QStringLiteral("Lobby"), QString(), QString());
    const QDateTime login(QDate(2025, 6, 10), QTime(10, 5));
    // The second session logs in at the moment of each poll, so it has no finished hour and never
    // appears among the seeded rows, in spite of its gigabyte.
    const auto poll = [&](std::int64_t bytesIn) {
        fleet().updateRealSessions(
            {session({.id = "*1", .nasPortId = "ether2", .bytesIn = bytesIn, .loginTime = login}),
             session({.id = "*2", .nasPortId = "ether3", .bytesIn = kAccountingTestGb, .loginTime = fakeClock().now()})});
    };
    poll(4 * kAccountingTestGb);  // the first update after init seeds nothing
    EXPECT_TRUE(rowsOf(kSeeded).isEmpty());

    // The login at 10:05 counts from 10:00, so four hours share the 4 GB.
    poll(4 * kAccountingTestGb);  // 10:00 to 13:00, the hour before the current one: 1 GB each
    QStringList expected;
    for (int h = 10; h <= 13; ++h)
        expected << QStringLiteral("ether2|Lobby|%1|1|1.0").arg(accountingTestLocalSeconds(2025, 6, 10, h));
    EXPECT_EQ(rowsOf(kSeeded), expected);

    fakeClock().advanceMs(60'000);
    poll(10 * kAccountingTestGb);  // the same hour: no second seeding
    EXPECT_EQ(rowsOf(kSeeded), expected);

    setLocalTime(2025, 6, 10, 15, 1);
    // Five hours now share 10 GB, 2 GB each. The earlier rows of 1.0 must be replaced, not added
    // to.
    poll(10 * kAccountingTestGb);  // a new hour: the rows are replaced, 14:00 joins
    expected.clear();
    for (int h = 10; h <= 14; ++h)
        expected << QStringLiteral("ether2|Lobby|%1|1|2.0").arg(accountingTestLocalSeconds(2025, 6, 10, h));
    EXPECT_EQ(rowsOf(kSeeded), expected);

    // The same hour of the next day seeds again.
    setLocalTime(2025, 6, 11, 15, 1);
    // The hour of day is 15 again, so a check that looked at the hour without its date would skip
    // this seeding.
    poll(10 * kAccountingTestGb);
    // 24 hours up to 10:00 today plus the five from 10:00 to 14:00 make 29, with the rows of the
    // day before replaced and not doubled.
    EXPECT_EQ(rowsOf(kSeeded).size(), 29);  // 10:00 yesterday to 14:00 today
}

// The hour before the current one belongs to the previous day here, yet the seeding goes on to
// 00:00 of the new day. Three hours, 22, 23 and 0, share the 3 GB.
TEST_F(FleetTest, SeedingInTheFirstHourOfTheDayEndsAtMidnight)
{
    ScopedTimeZone zone(kAccountingTestFixedZone);
    setLocalTime(2025, 6, 11, 0, 30);
    fleet().init(db());
    const QDateTime login(QDate(2025, 6, 10), QTime(22, 10));
    // Two updates, since the first one after init() seeds nothing.
    for (int i = 0; i < 2; ++i)
        fleet().updateRealSessions({session({.id = "*1", .nasPortId = "ether2", .bytesIn = 3 * kAccountingTestGb, .loginTime = login})});
    EXPECT_EQ(rowsOf(kSeeded), (QStringList{QStringLiteral("ether2|ETHER 2|%1|1|1.0").arg(accountingTestLocalSeconds(2025, 6, 10, 22)),
                                            QStringLiteral("ether2|ETHER 2|%1|1|1.0").arg(accountingTestLocalSeconds(2025, 6, 10, 23)),
                                            QStringLiteral("ether2|ETHER 2|%1|1|1.0").arg(accountingTestLocalSeconds(2025, 6, 11, 0))}));
}

// Hours are counted in elapsed time, not by the wall clock, which has no 02:00 on this day.
// Between the login at 00:10 and 03:30 lie two finished hours, 00:00 and 01:00 CET, and they share
// the 2 GB.
TEST_F(FleetTest, SeedingOnADaylightSavingDayCountsRealHours)
{
    ScopedTimeZone zone("Europe/Berlin");
    // 30 March 2025: clocks go from 02:00 CET to 03:00 CEST. At 03:30 CEST the hour before the
    // current one is 01:00 CET.
    // Half past midnight is still the 29th in UTC: the day of the users is the local one.
    setLocalTime(2025, 3, 30, 0, 30);
    fleet().init(db());
    // Also uses up the first update after init(), so the next one can seed.
    fleet().updateRealSessions({session({.id = "*2", .user = "early"})});
    EXPECT_EQ(rowsOf(kDailyUsers), QStringList{QStringLiteral("2025-03-30|early")});

    setLocalTime(2025, 3, 30, 3, 30);
    const QDateTime login(QDate(2025, 3, 30), QTime(0, 10));
    fleet().updateRealSessions(
        {session({.id = "*1", .user = "night", .nasPortId = "ether2", .bytesIn = 2 * kAccountingTestGb, .loginTime = login})});
    // Expected hours are given in UTC, where the change of clocks plays no part: 00:00 CET is
    // 23:00 UTC on the 29th.
    const auto utc = [](int day, int hour) {
        return QDateTime(QDate(2025, 3, day), QTime(hour, 0), QTimeZone::utc()).toSecsSinceEpoch();
    };
    EXPECT_EQ(rowsOf(kSeeded), (QStringList{QStringLiteral("ether2|ETHER 2|%1|1|1.0").arg(utc(29, 23)),
                                            QStringLiteral("ether2|ETHER 2|%1|1|1.0").arg(utc(30, 0))}));
}

// Names are trimmed, so " bob " is stored as bob; blank names and Unknown are left out, and
// alice's two sessions give one row.
TEST_F(FleetTest, DailyUsersAreWrittenOncePerDayAndName)
{
    ScopedTimeZone zone(kAccountingTestFixedZone);
    setLocalTime(2025, 6, 10, 23, 58);
    fleet().init(db());
    const std::vector<ActiveSession> live = {
        session({.id = "*1", .user = "alice"}), session({.id = "*2", .user = " bob "}),
        session({.id = "*3", .user = "Unknown"}), session({.id = "*4", .user = " "}),
        session({.id = "*5", .user = "alice"})};
    fleet().updateRealSessions(live);
    // The first write has to be finished before the loop, or its own job would still be counted as
    // pending.
    ASSERT_TRUE(waitForJobs());
    // 99 steps of one second end at 23:59:39, still on the same day.
    for (int i = 1; i < 100; ++i) {
        fakeClock().advanceMs(1000);
        fleet().updateRealSessions(live);
        EXPECT_EQ(fleet().pendingJobs(), 0);  // the day's names are written: no job at all
    }
    EXPECT_EQ(rowsOf(kDailyUsers), (QStringList{QStringLiteral("2025-06-10|alice"), QStringLiteral("2025-06-10|bob")}));

    setLocalTime(2025, 6, 11, 0, 1);
    fleet().updateRealSessions(live);
    // Two names on each of two days: the memory of written names must not outlast its date.
    EXPECT_EQ(rowsOf(kDailyUsers).size(), 4);
}

// One name's failure must neither hold back the others nor mark that name as written for the day.
TEST_F(FleetTest, ADailyUserThatFailedIsTriedAgainNextCycle)
{
    ScopedTimeZone zone(kAccountingTestFixedZone);
    setLocalTime(2025, 6, 10, 12, 0);
    runJob(db(), [](DbSession& s) {
        s.customStatement(QStringLiteral("CREATE TABLE gate (open INTEGER)"));
        // Made by hand before init(), so that the trigger has a table to attach to by the time of
        // the first write.
        s.customStatement(QStringLiteral("CREATE TABLE daily_unique_users (date TEXT NOT NULL, username TEXT NOT NULL, "
                                         "PRIMARY KEY (date, username))"));
        // Refuses bob while the gate table is empty. Inserting a row there later lifts the refusal
        // without touching the trigger.
        s.customStatement(QStringLiteral("CREATE TRIGGER refuse_bob BEFORE INSERT ON daily_unique_users WHEN "
                                         "NEW.username = 'bob' AND NOT EXISTS (SELECT 1 FROM gate) BEGIN SELECT "
                                         "RAISE(ABORT, 'refused'); END"));
    });
    fleet().init(db());
    const std::vector<ActiveSession> live = {session({.id = "*1", .user = "alice"}),
                                             session({.id = "*2", .user = "bob"})};
    fleet().updateRealSessions(live);
    EXPECT_EQ(rowsOf(kDailyUsers), QStringList{QStringLiteral("2025-06-10|alice")});
    runJob(db(), [](DbSession& s) { s.customStatement(QStringLiteral("INSERT INTO gate VALUES (1)")); });
    // Same day and same names: bob is tried again because his write failed, while alice keeps her
    // single row.
    fleet().updateRealSessions(live);
    EXPECT_EQ(rowsOf(kDailyUsers), (QStringList{QStringLiteral("2025-06-10|alice"), QStringLiteral("2025-06-10|bob")}));
}
