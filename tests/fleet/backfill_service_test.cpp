// History backfill runs against the wire-level RouterOS REST peer: what a run writes, the keys it
// keeps, its throttle, the router clock, the one-time repairs and its failures.

#include "backfill_fixture.h"

#include "core/network/mikrotik_api_client.h"
#include "core/network/tofu_certificate_store.h"
#include "core/security/secure_storage_service.h"
#include "support/routeros/rest_peer.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// 2^30 bytes, the unit in which the expected rows state their volumes, so a session of 5 * kGb
// reads as 5.0 spread over its hours.
constexpr std::int64_t kGb = 1'073'741'824;

// Joins a real MikrotikApiClient to an in-process RouterOS REST peer, so a run goes over HTTP
// while the router's tables stay under the test's control. Tests fill the peer with session() and
// routerClock(), start the service with run(), then compare the database, the stored keys and the
// log. Local time and the router's clock both begin at noon on 10 March 2025, which means a skew
// of 0 until a test moves one of them.
class BackfillRestTest : public BackfillTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first: the clock, the fleet and the preferences used further down
        // belong to it.
        BackfillTest::SetUp();
        peer = std::make_unique<RouterOsRestPeer>();
        // The login has to be set before the client connects, and it must match the pair passed to
        // connect(), which the assertion below relies on. A fatal failure there ends the set-up
        // and the test body is not run.
        peer->model().setLogin(QStringLiteral("admin"), QStringLiteral("pw"));
        auto storage = std::make_shared<SecureStorageService>();
        client = std::make_shared<MikrotikApiClient>(std::make_shared<TofuCertificateStore>(storage), storage);
        ASSERT_TRUE(sync(client->connect(QStringLiteral("127.0.0.1"), peer->plainPort(), QStringLiteral("admin"),
                                         QStringLiteral("pw"), false))
                        .ok);
        setNow(localTime(2025, 3, 10, 12));
        routerClock(localTime(2025, 3, 10, 12));
        // This mapping is why sessions whose nas-port-id is hs-lobby are expected under ether2. A
        // nas-port-id with no mapping, such as ap, keeps its own name in the rows.
        fleet().updateKnownHotspotServers({routerRow({{"name", "hs-lobby"}, {"interface", "ether2"}})});
    }

    // Sets the router's clock independently of setNow(). The service derives its skew from the
    // difference between the two, so a test that moves time forward and wants no skew has to call
    // both.
    void routerClock(const QDateTime& t)
    {
        peer->model().setSingleton("system/clock",
                                   RouterModel::Row{{"time", t.toString(QStringLiteral("HH:mm:ss")).toStdString()},
                                                    {"date", t.toString(QStringLiteral("yyyy-MM-dd")).toStdString()},
                                                    {"time-zone-name", "Asia/Baghdad"},
                                                    {"gmt-offset", "+03:00"}});
    }
    // An ended session as RouterOS 7 lists it; empty texts are left out.
    void session(const char* user, const char* ap, const char* started, const char* ended, std::int64_t bytes,
                 const char* uptime = "")
    {
        RouterModel::Row row{{"user", user}, {"nas-port-id", ap}};
        // A missing time must be an absent field, as in the router's own reply, not a field with
        // empty text: the service then has to do without it, for example by taking the end from
        // the uptime.
        if (*started)
            row["started"] = started;
        if (*ended)
            row["ended"] = ended;
        if (*uptime)
            row["uptime"] = uptime;
        // A fifth goes up and the remainder comes down. Taking the remainder by subtraction keeps
        // the sum exact even where the division rounds: 1,610,612,736 bytes split into 322,122,547
        // and 1,288,490,189.
        row["upload"] = std::to_string(bytes / 5);
        row["download"] = std::to_string(bytes - bytes / 5);
        row["active"] = "false";
        peer->model().add("user-manager/session", row);
    }
    // Hides the base class's run(), so the call inside has to be qualified; an unqualified one
    // would find this method, which takes no argument.
    void run() { BackfillTest::run(client); }

    // Declared before the client so that it is destroyed after it: members go in reverse order,
    // and the client's reference is released while the peer still exists.
    std::unique_ptr<RouterOsRestPeer> peer;
    std::shared_ptr<MikrotikApiClient> client;
};

// Puts an epoch second into the %1 of an expected row. Rows are compared as text, with the columns
// separated by bars.
QString at(const char* text, std::int64_t seconds)
{
    return QString::fromUtf8(text).arg(seconds);
}

}  // namespace

// Five sessions cover the ways a time can be given or missing. Expected are two snapshot rows per
// user hour, one at its start with 0 GB and one 29 minutes (1740 s) in with the hour's volume,
// plus one volume row per hour. The second run then has to leave all of it as it was.
TEST_F(BackfillRestTest, FirstRunWritesHoursUsersVolumesAndKeysAndASecondRunAddsNothing)
{
    const std::int64_t h10 = localSeconds(2025, 3, 9, 10);
    const std::int64_t h20 = localSeconds(2025, 3, 9, 20);
    // 100 minutes and 5 GB, shared out by time: 20 minutes of hour 10 give 1 GB, the full hour 11
    // gives 3 GB and 20 minutes of hour 12 give 1 GB.
    session("48211111", "hs-lobby", "2025-03-09 10:40:00", "2025-03-09 12:20:00", 5 * kGb);
    // Carries no bytes, but overlaps the first session in hour 11, which raises that hour's users
    // to 2 and leaves its volume at 3 GB.
    session("55002222", "hs-lobby", "2025-03-09 11:15:00", "2025-03-09 11:45:00", 0);
    // Without an end, the start plus the uptime serves as one: 20:00 to 21:30, so 1 GB falls in
    // hour 20 and 0.5 GB in hour 21. The dashes of the access point's MAC become colons in the
    // stored name.
    session("66003333", "AA-BB-CC-DD-EE-FF", "2025-03-09 20:00:00", "", 3 * kGb / 2, "1h30m");
    session("77004444", "hs-lobby", "", "2025-03-09 23:00:00", kGb);  // no start: only the watermark
    // An uptime of zero leaves no time span to share the gigabyte over, so neither a volume nor a
    // daily user is expected from this session.
    session("88005555", "hs-lobby", "2025-03-09 13:00:00", "", kGb, "0s");
    // The live accounting saw hour 12 of ether2: no backfilled rows there, its volume still lands.
    liveSnapshot(QStringLiteral("ether2"), h10 + 2 * 3600 + 600);
    const auto cacheSize = [this] {
        return runJob(db(), [](DbSession& s) { return s.selectValue(QStringLiteral("PRAGMA cache_size")).toInt(); });
    };
    // Read before the run, because the value to be restored is whatever this connection had, not a
    // fixed number.
    const std::int64_t connectionCache = cacheSize();

    run();
    EXPECT_EQ(cacheSize(), connectionCache);  // the run's larger cache is given back
    const QStringList firstRows = backfillRows();
    EXPECT_EQ(firstRows, (QStringList{at("ether2|Server: ether2|%1|1|0.0", h10),
                                      at("ether2|Server: ether2|%1|1|1.0", h10 + 1740),
                                      at("ether2|Server: ether2|%1|2|0.0", h10 + 3600),
                                      at("ether2|Server: ether2|%1|2|3.0", h10 + 3600 + 1740),
                                      at("AA:BB:CC:DD:EE:FF|Server: AA:BB:CC:DD:EE:FF|%1|1|0.0", h20),
                                      at("AA:BB:CC:DD:EE:FF|Server: AA:BB:CC:DD:EE:FF|%1|1|1.0", h20 + 1740),
                                      at("AA:BB:CC:DD:EE:FF|Server: AA:BB:CC:DD:EE:FF|%1|1|0.0", h20 + 3600),
                                      at("AA:BB:CC:DD:EE:FF|Server: AA:BB:CC:DD:EE:FF|%1|1|0.5", h20 + 5340)}));
    const QStringList firstVolumes = hourVolumes();
    EXPECT_EQ(firstVolumes, (QStringList{at("ether2|Server: ether2|%1|1.0", h10),
                                         at("ether2|Server: ether2|%1|3.0", h10 + 3600),
                                         at("ether2|Server: ether2|%1|1.0", h10 + 7200),
                                         at("AA:BB:CC:DD:EE:FF|Server: AA:BB:CC:DD:EE:FF|%1|1.0", h20),
                                         at("AA:BB:CC:DD:EE:FF|Server: AA:BB:CC:DD:EE:FF|%1|0.5", h20 + 3600)}));
    // The two sessions without a usable span, 77004444 and 88005555, are absent, while 55002222
    // counts as a user although it moved no data.
    EXPECT_EQ(dailyUsers(), (QStringList{"2025-03-09|48211111", "2025-03-09|55002222", "2025-03-09|66003333"}));

    const std::int64_t now = localSeconds(2025, 3, 10, 12);
    EXPECT_EQ(storedInt(BackfillService::lastRunKey), now);
    // The watermark is the latest end seen, here from the session that has no start. It is kept
    // apart from the last run's time, which is the local now.
    EXPECT_EQ(storedInt(BackfillService::lastStopKey), localSeconds(2025, 3, 9, 23));
    EXPECT_EQ(storedInt(BackfillService::clockSkewKey), 0);
    // A first full run fetches the whole window anyway, so it also settles the one-time repairs.
    // With a flag left unset, the next run would choose a repair mode instead of an incremental
    // one.
    for (const char* flag : {BackfillService::usersRefreshKey, BackfillService::v6DateFixKey,
                             BackfillService::v6MaskFixKey, BackfillService::activeSeedFixKey,
                             BackfillService::seederOverwriteFixKey, BackfillService::peakConcurrencyFixKey,
                             BackfillService::clockSkewFixKey})
        EXPECT_EQ(prefs().getBool(QString::fromLatin1(flag)), true) << flag;

    const QStringList log = logLines();
    // Fatal on purpose: the checks below index the list directly, and a shorter log would be read
    // out of range.
    ASSERT_GE(log.size(), 7);
    EXPECT_EQ(log[0], QStringLiteral("[run] START gateway=MikrotikApiClient v=7"));
    EXPECT_EQ(log[1], QStringLiteral("[timer] stored lastRunSec=0 (never) now=2025-03-10T12:00:00.000 sinceLast=-1s "
                                     "peakFixDone=false"));
    EXPECT_EQ(log[2], QStringLiteral("[clock] router=2025-03-10T12:00:00.000 pc=2025-03-10T12:00:00.000 skew=0s "
                                     "tz=Asia/Baghdad gmt-offset=+03:00"));
    // With no earlier run the fetch reaches back one year from now.
    EXPECT_EQ(log[3], QStringLiteral("[fetch] BEGIN mode=full since=2024-03-10T12:00:00.000"));
    EXPECT_TRUE(log[4].startsWith(QStringLiteral("[fetch] OK after "))) << log[4].toStdString();
    // The elapsed time varies, so the line is checked in two pieces around it. The field list
    // shows no uptime, which only later rows carry, and the sample masks the user name down to its
    // first two digits.
    EXPECT_TRUE(log[4].contains(QStringLiteral("ms rows=5 fields=[user, nas-port-id, started, ended, upload, "
                                               "download, active] sample={user: 48***, nas-port-id: hs-lobby, ")))
        << log[4].toStdString();
    // Four slots, not five: hours 10, 11, 20 and 21. Hour 12 is left to the live snapshot. The
    // session count is the number of rows fetched, including those that gave no hours.
    EXPECT_EQ(log[5], at("[done] inserted hour-slots=4 sessions=5 -> epoch advanced to %1", now));
    EXPECT_EQ(log[6], QStringLiteral("[run] END ok elapsed=0s"));

    // Half an hour later the same history again: incremental, nothing new.
    clearLog();
    setNow(localTime(2025, 3, 10, 12, 30));
    routerClock(localTime(2025, 3, 10, 12, 30));
    // Exactly 1800 s after the first run, the shortest gap that is not throttled.
    run();
    EXPECT_EQ(backfillRows(), firstRows);
    // Volumes are where a repeat would show: if the same sessions were counted again, hour 11
    // would go from 3.0 to 6.0.
    EXPECT_EQ(hourVolumes(), firstVolumes);
    EXPECT_TRUE(logHas(at("[timer] stored lastRunSec=%1 (2025-03-10T12:00:00.000) now=2025-03-10T12:30:00.000 "
                          "sinceLast=1800s peakFixDone=true",
                          now)));
    // The window opens 48 hours before now, so it covers all five sessions again. The unchanged
    // rows therefore come from recognising known history, not from an empty reply.
    EXPECT_TRUE(logHas(QStringLiteral("[fetch] BEGIN mode=incremental since=2025-03-08T12:30:00.000")));
    EXPECT_TRUE(logHas(QStringLiteral("[done] inserted hour-slots=0 sessions=5 -> epoch advanced to ")));
    EXPECT_EQ(storedInt(BackfillService::lastStopKey), localSeconds(2025, 3, 9, 23));
}

// Checks the limit on both sides, and a last run that lies in the future, as after the local clock
// was set back.
TEST_F(BackfillRestTest, ThrottleHoldsUnderHalfAnHourOnly)
{
    session("48211111", "hs-lobby", "2025-03-09 10:00:00", "2025-03-09 11:00:00", kGb);
    const std::int64_t now = localSeconds(2025, 3, 10, 12);
    struct Case {
        std::int64_t lastRun;
        bool throttled;
    };
    // 1799 s is still held and 1800 s runs. A last run 600 s ahead gives a negative gap, which
    // must not count as a recent run, or the service would stay blocked until the clock caught up.
    for (const Case c : {Case{now - 1799, true}, Case{now - 1800, false}, Case{now + 600, false}}) {
        SCOPED_TRACE(c.lastRun - now);
        clearLog();
        // Stores the last run together with the repair flags, so that the gap alone decides the
        // outcome.
        repairsDone(c.lastRun);
        // Created anew in every pass, so a throttle message from the first case cannot satisfy a
        // later one.
        LogCapture console;
        run();
        EXPECT_EQ(logHas(QStringLiteral("[timer] THROTTLED sinceLast=1799s")), c.throttled);
        EXPECT_EQ(console.contains(QStringLiteral("[BackfillService] Throttled: last run 1799s ago (min 1800s).")),
                  c.throttled);
        EXPECT_EQ(logHas(QStringLiteral("[fetch] BEGIN")), !c.throttled);
        // A throttled call leaves the key alone; otherwise repeated triggers would keep pushing
        // the next run away. A run that goes ahead stores now, which also pulls the future value
        // back.
        EXPECT_EQ(storedInt(BackfillService::lastRunKey), c.throttled ? c.lastRun : now);
    }
}

// Skew is local time minus router time. It is added to the times the router reports and taken off
// the start of the window it is asked for. The test goes on to a lost clock reply, first with a
// stored skew and then without.
TEST_F(BackfillRestTest, RouterClockSkewShiftsTimesAndTheFetch)
{
    repairsDone(localSeconds(2025, 3, 9, 8));
    // The router's clock is two minutes behind: its 10:00:00 is 10:02:00 here.
    routerClock(localTime(2025, 3, 10, 11, 58));
    session("48211111", "ap", "2025-03-09 09:30:00", "2025-03-09 10:00:00", kGb);
    run();
    EXPECT_EQ(storedInt(BackfillService::clockSkewKey), 120);
    EXPECT_TRUE(logHas(QStringLiteral("[clock] router=2025-03-10T11:58:00.000 pc=2025-03-10T12:00:00.000 skew=120s")));
    // The stored last run is 08:00 local. The window opens 62 minutes earlier, and two of those
    // are the skew, because the router filters by its own clock.
    EXPECT_TRUE(logHas(QStringLiteral("[fetch] BEGIN mode=incremental since=2025-03-09T06:58:00.000")));
    const std::int64_t h9 = localSeconds(2025, 3, 9, 9);
    // Shifted by two minutes, the session runs from 09:32 to 10:02. So 28 of its 30 minutes fall
    // in hour 9 (0.933333 GB) and 2 in hour 10 (0.066667 GB).
    EXPECT_EQ(hourVolumes(), (QStringList{at("ap|Server: ap|%1|0.933333", h9), at("ap|Server: ap|%1|0.066667", h9 + 3600)}));
    EXPECT_EQ(storedInt(BackfillService::lastStopKey), localSeconds(2025, 3, 9, 10, 2));

    // No clock reply: the last known skew stands in.
    clearLog();
    peer->model().removeMenu("system/clock");
    // An hour on, so that the throttle does not stop this run before it reaches the clock step.
    setNow(localTime(2025, 3, 10, 13));
    run();
    EXPECT_TRUE(logHas(QStringLiteral("[clock] router clock unreadable (HTTP_404); using last known skew=120s")));
    EXPECT_TRUE(logHas(QStringLiteral("[run] END ok")));
    EXPECT_EQ(storedInt(BackfillService::lastRunKey), localSeconds(2025, 3, 10, 13));

    // Neither: nothing is touched.
    clearLog();
    // Removes the known skew along with everything else. The empty key list at the end then proves
    // that an aborted run stores nothing, not even a repair flag.
    prefs().clear();
    setNow(localTime(2025, 3, 10, 14));
    run();
    EXPECT_TRUE(logHas(
        QStringLiteral("[clock] router clock unreadable (HTTP_404) and no known skew: run aborted, state untouched")));
    EXPECT_FALSE(logHas(QStringLiteral("[fetch]")));
    EXPECT_TRUE(prefs().keys().isEmpty()) << prefs().keys().join(QLatin1Char(',')).toStdString();
}

// Each pass leaves one repair flag unset and checks which mode the run picks and what that mode
// may change. Old data and new sessions carry different numbers, so a row that was kept can be
// told from one that was rebuilt.
TEST_F(BackfillRestTest, OneTimeRepairsChooseTheirModes)
{
    const std::int64_t h10 = localSeconds(2025, 3, 9, 10);
    const std::int64_t older = localSeconds(2025, 2, 1, 10);
    struct Case {
        const char* missingFlag;
        const char* mode;
        int routerMinutesBehind;
    };
    for (const Case c : {Case{BackfillService::v6DateFixKey, "full", 0},
                         Case{BackfillService::v6MaskFixKey, "full", 0},
                         Case{BackfillService::activeSeedFixKey, "full", 0},
                         Case{BackfillService::seederOverwriteFixKey, "full", 0},
                         Case{BackfillService::peakConcurrencyFixKey, "users-only-rebuild", 0},
                         Case{BackfillService::clockSkewFixKey, "clock-rebuild", 10}}) {
        SCOPED_TRACE(c.missingFlag);
        const QString flag = QString::fromLatin1(c.missingFlag);
        const std::int64_t skew = c.routerMinutesBehind * 60;
        prefs().clear();
        clearLog();
        // The passes share one database, so its tables are dropped. The created marks below have
        // to be reset with them, or the database would still take the tables as present.
        runJob(db(), [](DbSession& s) {
            for (const char* table : {"modem_snapshots", "session_completions", "daily_unique_users"})
                s.customStatement(QStringLiteral("DROP TABLE IF EXISTS ") + QString::fromLatin1(table));
        });
        db().setModemSnapshotsCreated(false);
        db().setSessionCompletionsCreated(false);
        db().setDailyUsersCreated(false);
        // Clears the sessions of the previous pass, which would otherwise pile up and change both
        // users and volumes.
        peer->model().replaceRows("user-manager/session", {});
        routerClock(localTime(2025, 3, 10, 12).addSecs(-skew));

        // What earlier runs left: a backfilled hour with 1 user, its volume, an unrelated volume.
        sync(AnalyticsDatabase(db()).insertBackfillSnapshotIfMissing(QStringLiteral("ap"), QStringLiteral("Server: ap"),
                                                                     fromEpochSeconds(h10), fromEpochSeconds(h10), 5, 0.0));
        // 9 GB is more than the sessions below can give (2 GB), so a replaced volume is easy to
        // see. The February row matches no session: it survives unless a repair clears the whole
        // table.
        sync(AnalyticsDatabase(db()).batchAddSessionHourlyGb({{QStringLiteral("ap"), QStringLiteral("Server: ap"), h10, 9.0},
                                                              {QStringLiteral("far"), QString(), older, 2.0}}));
        // These two overlap from 10:10 to 10:20, which makes a peak of 2 users and a volume of 2
        // GB.
        session("48211111", "ap", "2025-03-09 10:00:00", "2025-03-09 10:30:00", kGb);
        session("55002222", "ap", "2025-03-09 10:10:00", "2025-03-09 10:20:00", kGb);
        repairsDone(localSeconds(2025, 3, 9, 8));
        prefs().setInt(QString::fromLatin1(BackfillService::lastStopKey), localSeconds(2025, 3, 9, 9));
        // Has to follow repairsDone(), which sets the flags: afterwards exactly one repair is due.
        prefs().remove(flag);

        run();
        const QStringList log = logLines();
        // The space after the mode keeps a longer mode name with the same beginning from matching.
        EXPECT_TRUE(logHas(QStringLiteral("[fetch] BEGIN mode=") + QString::fromLatin1(c.mode) + u' '))
            << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(logHas(QStringLiteral("[run] END ok"))) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(prefs().getBool(flag), true);
        const std::int64_t shifted = h10 + skew;
        const QString mode = QString::fromLatin1(c.mode);
        // The seeded row goes from 5 users to 2 and no row is added 29 minutes into the hour. The
        // 9 GB stay as well, and so does the last run at 08:00, so the next ordinary run still
        // starts from there.
        if (mode == QLatin1String("users-only-rebuild")) {
            // Only the live users of the backfilled row change; nothing else moves.
            EXPECT_EQ(backfillRows(), QStringList{at("ap|Server: ap|%1|2|0.0", h10)});
            EXPECT_EQ(hourVolumes(), (QStringList{at("far||%1|2.0", older), at("ap|Server: ap|%1|9.0", h10)}));
            EXPECT_EQ(storedInt(BackfillService::lastRunKey), localSeconds(2025, 3, 9, 8));
            EXPECT_TRUE(logHas(QStringLiteral("[rebuild] users-only peak rebuild complete; flag set")));
            continue;
        }
        EXPECT_EQ(storedInt(BackfillService::lastRunKey), localSeconds(2025, 3, 10, 12));
        // With the router ten minutes behind, the sessions run from 10:10 to 10:40, still inside
        // hour 10. The volume of far disappears too, since the old volumes are cleared before the
        // rebuild, and the watermark becomes 10:40.
        if (mode == QLatin1String("clock-rebuild")) {
            // Backfilled rows and volumes rebuilt from the router's history, ten minutes later.
            EXPECT_EQ(backfillRows(), (QStringList{at("ap|Server: ap|%1|2|0.0", h10),
                                                   at("ap|Server: ap|%1|2|2.0", h10 + 1740)}));
            EXPECT_EQ(hourVolumes(), QStringList{at("ap|Server: ap|%1|2.0", h10)});
            EXPECT_EQ(prefs().getBool(QString::fromLatin1(BackfillService::peakConcurrencyFixKey)), true);
            EXPECT_TRUE(logHas(QStringLiteral("[clock] REBUILD scheduled: skew=600s, full re-fetch")));
            EXPECT_TRUE(logHas(QStringLiteral("[clock] REBUILD complete: skew=600s watermark=%1").arg(shifted + 1800)));
            continue;
        }
        // Full: the hour's volume replaced, the existing backfilled row kept.
        EXPECT_EQ(backfillRows(), (QStringList{at("ap|Server: ap|%1|5|0.0", h10),
                                               at("ap|Server: ap|%1|2|2.0", h10 + 1740)}));
        // The seeder repair empties the volume table before it writes, so far is gone. The other
        // full repairs replace just the hours their sessions touch, which takes hour 10 from 9 GB
        // to 2 GB and keeps far.
        const bool seederRepair = flag == QLatin1String(BackfillService::seederOverwriteFixKey);
        QStringList volumes{at("ap|Server: ap|%1|2.0", h10)};
        if (!seederRepair)
            volumes.prepend(at("far||%1|2.0", older));
        EXPECT_EQ(hourVolumes(), volumes);
        EXPECT_EQ(storedInt(BackfillService::lastStopKey), h10 + 1800);
    }
}

// An empty reply means different things: on a first run the history may not be there yet, so the
// last run stays unset and the next attempt is full again. On an incremental run it simply means
// nothing new.
TEST_F(BackfillRestTest, EmptyHistoryAdvancesAnIncrementalRunOnly)
{
    run();  // first run, full: nothing to count, nothing stored but the repair flags
    EXPECT_TRUE(logHas(QStringLiteral("[fetch] sessions=0 lastRunSec(effective)=0 -> ABORT, epoch kept for retry")));
    EXPECT_FALSE(storedInt(BackfillService::lastRunKey));
    EXPECT_TRUE(stored(BackfillService::v6DateFixKey));

    // The repair flags from the run above are still set, so a stored last run is all it takes to
    // make the next run incremental.
    prefs().setInt(QString::fromLatin1(BackfillService::lastRunKey), localSeconds(2025, 3, 9, 8));
    clearLog();
    run();
    EXPECT_TRUE(logHas(at("[fetch] sessions=0 lastRunSec(effective)=%1 -> epoch advanced", localSeconds(2025, 3, 9, 8))));
    EXPECT_EQ(storedInt(BackfillService::lastRunKey), localSeconds(2025, 3, 10, 12));
    EXPECT_FALSE(stored(BackfillService::lastStopKey));
}

TEST_F(BackfillRestTest, UnavailableHistoryWritesNothingFurther)
{
    // Also with the seeder repair due: the stored volumes stay until a run can replace them.
    repairsDone(localSeconds(2025, 3, 9, 8));
    // Makes the seeder repair due, the one that would empty the volume table.
    prefs().remove(QString::fromLatin1(BackfillService::seederOverwriteFixKey));
    const std::int64_t h10 = localSeconds(2025, 3, 9, 10);
    sync(AnalyticsDatabase(db()).batchAddSessionHourlyGb({{QStringLiteral("ether2"), QStringLiteral("E"), h10, 4.0}}));
    // The peer now answers 404 for the session list while its clock still works, so the run fails
    // at the fetch and not earlier.
    peer->model().removeMenu("user-manager/session");
    LogCapture console;
    run();
    EXPECT_TRUE(logHas(QStringLiteral("[fetch] BEGIN mode=full ")));
    EXPECT_TRUE(logHas(QStringLiteral("[fetch] FAILED after ")));
    EXPECT_TRUE(logHas(QStringLiteral("ms code=SESSION_HISTORY_ERROR message=Exception: HTTP 404 from ")));
    EXPECT_TRUE(console.contains(QStringLiteral("[BackfillService] Session history unavailable: SESSION_HISTORY_ERROR — ")));
    EXPECT_TRUE(console.contains(QStringLiteral("[BackfillService] Fix +59: clearing lastRunSec to restore data wiped by seeder.")));
    // The run went out as full, yet the stored last run is still 08:00.
    EXPECT_EQ(storedInt(BackfillService::lastRunKey), localSeconds(2025, 3, 9, 8));
    EXPECT_TRUE(stored(BackfillService::seederOverwriteFixKey));
    EXPECT_EQ(hourVolumes(), QStringList{at("ether2|E|%1|4.0", h10)});
}

TEST_F(BackfillRestTest, TwoTriggersAtOnceGiveOneRunAndOneSkip)
{
    session("48211111", "hs-lobby", "2025-03-09 10:00:00", "2025-03-09 11:00:00", kGb);
    LogCapture console;
    // The task starts at once and runs to its first suspension, so the running mark is already set
    // when the call returns. The second call meets that mark and ends without fetching.
    QCoro::Task<void> first = BackfillService::triggerAsync(client, m_database);
    EXPECT_TRUE(BackfillService::isRunning());
    QCoro::Task<void> second = BackfillService::triggerAsync(client, m_database);
    sync(std::move(second));
    sync(std::move(first));
    // Log lines are written in the background. Reading the log before they are drained could miss
    // the last ones.
    BackfillLog::waitForPendingWrites();
    EXPECT_FALSE(BackfillService::isRunning());
    EXPECT_EQ(logLines().filter(QStringLiteral("[run] START")).size(), 1);
    EXPECT_EQ(logLines().filter(QStringLiteral("[run] SKIPPED: another run in progress")).size(), 1);
    EXPECT_EQ(console.lines().filter(QStringLiteral("[BackfillService] Skipped: a run is already in progress.")).size(), 1);
    // 1 GB, not 2: the session was counted by one run.
    EXPECT_EQ(hourVolumes(), QStringList{at("ether2|Server: ether2|%1|1.0", localSeconds(2025, 3, 9, 10))});
}

// Volumes, snapshot rows, daily users and keys have to stand or fall together. If some were kept
// after a failure, the next run could count a session twice or skip it.
TEST_F(BackfillRestTest, AFailingVolumeWriteFailsTheWholeRunUntilItIsMended)
{
    session("48211111", "hs-lobby", "2025-03-09 10:00:00", "2025-03-09 11:00:00", kGb);
    // SQLite can attach a trigger only to a table that exists, so the tables are created ahead of
    // the run.
    sync(AnalyticsDatabase(db()).createAllTables());
    runJob(db(), [](DbSession& s) {
        s.customStatement(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON session_completions BEGIN SELECT "
                                         "RAISE(ABORT, 'volumes refused'); END"));
    });
    LogCapture console;
    run();
    EXPECT_TRUE(backfillRows().isEmpty());
    EXPECT_TRUE(hourVolumes().isEmpty());
    EXPECT_TRUE(dailyUsers().isEmpty());
    // With the last run unset, the retry below is neither throttled nor narrowed to a short
    // window, although the clock has not moved.
    EXPECT_FALSE(stored(BackfillService::lastRunKey));
    EXPECT_FALSE(stored(BackfillService::lastStopKey));
    EXPECT_TRUE(console.contains(QStringLiteral("[BackfillService] Failed to add backfill deltas: volumes refused")));
    EXPECT_TRUE(console.contains(QStringLiteral("[BackfillService] Unhandled error: volumes refused\n")));
    const QStringList log = logLines();
    EXPECT_TRUE(log.contains(QStringLiteral("[run] EXCEPTION SQLite::Exception: volumes refused"))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("(no stack trace: the run failed at the step \"write\")")));
    EXPECT_TRUE(logHas(QStringLiteral("[run] END failed elapsed=0s")));

    runJob(db(), [](DbSession& s) { s.customStatement(QStringLiteral("DROP TRIGGER refuse")); });
    run();
    EXPECT_EQ(backfillRows().size(), 2);
    // The session ends exactly at 11:00, so hour 11 gets no share and the whole gigabyte lands in
    // hour 10.
    EXPECT_EQ(hourVolumes(), QStringList{at("ether2|Server: ether2|%1|1.0", localSeconds(2025, 3, 9, 10))});
    EXPECT_EQ(dailyUsers(), QStringList{"2025-03-09|48211111"});
    EXPECT_EQ(storedInt(BackfillService::lastRunKey), localSeconds(2025, 3, 10, 12));
}
