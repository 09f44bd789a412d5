// The history queries of the fleet over hand-made analytics rows, under a fixed local time zone.

#include "fleet_fixture.h"

#include "core/data/local/analytics_database.h"
#include "core/fleet/modem_fleet_history.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// Runs the fleet's period, trend and monthly queries against rows whose results can be worked out
// by hand. The fixture's helpers write snapshots, hourly volumes and daily users straight to the
// database, attach() then connects the fleet to it, and history() makes a query object over that
// fleet. Dates are built as local times, so a test that uses them creates its ScopedTimeZone
// first. Expected figures depend on that zone wherever an hour, day or year boundary matters.
const char* const kHistoryTestFixedZone = "Asia/Riyadh";  // UTC+3 all year

// QDateTime without a zone means local time, so 10:00 on 5 March 2025 becomes the epoch second of
// 07:00 UTC while the fixed zone is set.
std::int64_t historyTestLocalSeconds(int y, int mo, int d, int h, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi)).toSecsSinceEpoch();
}

QDateTime historyTestLocal(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

class FleetHistoryTest : public FleetTest {
protected:
    // The tables are created here because some tests insert rows before attach() has handed the
    // database to the fleet. The base SetUp runs first to install the fake clock and reset the
    // service.
    void SetUp() override
    {
        FleetTest::SetUp();
        sync(AnalyticsDatabase(db()).createAllTables());
    }

    // One text serves as both interface and friendly name. The gb argument is a reading of a
    // running counter, so volume comes from the rise between two snapshots and a single one adds
    // none.
    void snapshot(const char* ap, const char* zone, std::int64_t at, std::int64_t users, double gb)
    {
        runJob(db(), [=](DbSession& s) {
            s.customStatement(QStringLiteral("INSERT INTO modem_snapshots (interface_name, friendly_name, zone, "
                                             "snapshot_at, live_users, total_gb) VALUES (?, ?, ?, ?, ?, ?)"),
                              {QString::fromUtf8(ap), QString::fromUtf8(ap), QString::fromUtf8(zone), at, users, gb});
        });
    }
    // The hour is given as the epoch second at which it starts.
    void hourGb(const char* server, std::int64_t hour, double gb)
    {
        sync(AnalyticsDatabase(db()).batchAddSessionHourlyGb({{QString::fromUtf8(server), QString(), hour, gb}}));
    }
    void user(const char* day, const char* name)
    {
        sync(AnalyticsDatabase(db()).trackDailyUser(QString::fromUtf8(day), QString::fromUtf8(name)));
    }
    ModemFleetHistory history() { return ModemFleetHistory(fleet()); }
    // ASSERT_TRUE leaves only this helper when it fails; the calling test is marked as failed but
    // runs on.
    void attach()
    {
        fleet().init(db());
        ASSERT_TRUE(waitForJobs());
    }
};

}  // namespace

TEST_F(FleetHistoryTest, WithoutDatabaseOrRowsEverythingIsEmpty)
{
    ScopedTimeZone zone(kHistoryTestFixedZone);
    const QDateTime from = historyTestLocal(2025, 3, 1);
    const QDateTime to = historyTestLocal(2025, 4, 1);
    // The mixed flags show that, without a database, the request's own flags come back unchanged
    // beside one zero per bucket.
    const FleetBucketsRequest request{.bucketCount = 3, .flags = {false, true, false}, .start = from, .end = to};
    // No database attached.
    EXPECT_EQ(sync(history().getCalendarPeriodStats(from, to)), GdPeriodStats{});
    const FleetBuckets none = sync(history().getCalendarTrend(request));
    EXPECT_EQ(none.values, std::vector<double>(3, 0.0));
    EXPECT_EQ(none.flags, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(sync(history().buildMonthlyMatrix(2025)).empty());

    // From here the queries really run, over tables that exist but hold no rows, and must still
    // give zeros and empty maps.
    attach();
    const GdPeriodStats empty = sync(history().getCalendarPeriodStats(from, to));
    EXPECT_EQ(empty.uniqueUsers, 0);
    EXPECT_EQ(empty.totalGb, 0.0);
    EXPECT_TRUE(empty.apGb.empty());
    EXPECT_TRUE(empty.apPeakUsers.empty());
    EXPECT_TRUE(sync(history().buildMonthlyMatrix(2025)).empty());
}

TEST_F(FleetHistoryTest, PeriodFiguresCountEachHourOnceUnderOneKey)
{
    ScopedTimeZone zone(kHistoryTestFixedZone);
    attach();
    const std::int64_t h10 = historyTestLocalSeconds(2025, 3, 5, 10);
    // Hour 10: the volume of session_completions (stored under hs-ether2) beats the counter rise.
    hourGb("hs-ether2", h10, 5.0);
    // The counter rises by 3.0 - 1.0 = 2.0 GB in this hour, which must not be added to the 5.0
    // already recorded for it.
    snapshot("ether2", "Lobby", h10 + 300, 4, 1.0);
    snapshot("ether2", "Lobby", h10 + 1800, 6, 3.0);
    // Hour 11: the seeded estimate beats the rise of the live counters; its users are no peak.
    snapshot("ether2", "Lobby", h10 + 3600 + 60, 3, 10.0);
    // Here the rise would be 12.0 - 10.0 = 2.0 GB, but the ActiveSeed row's 0.7 is what counts.
    snapshot("ether2", "Lobby", h10 + 3600 + 1200, 5, 12.0);
    snapshot("ether2", "ActiveSeed", h10 + 3600, 9, 0.7);
    // Another access point, only a rise of its counter.
    snapshot("ether3", "Bar", h10 + 120, 2, 4.0);
    snapshot("ether3", "Bar", h10 + 2400, 1, 4.5);
    user("2025-03-05", "u1");
    user("2025-03-05", "u2");
    user("2025-03-06", "u1");
    // Lies after the queried period, so this name must not raise the number of unique users.
    user("2025-04-02", "late");

    const GdPeriodStats stats = sync(history().getCalendarPeriodStats(historyTestLocal(2025, 3, 5), historyTestLocal(2025, 3, 7)));
    // u1 appears on two days and counts once, which leaves u1 and u2.
    EXPECT_EQ(stats.uniqueUsers, 2);
    EXPECT_NEAR(stats.totalGb, 5.0 + 0.7 + 0.5, 1e-9);
    ASSERT_EQ(stats.apGb.size(), 2u);
    // 5.0 for hour 10 plus 0.7 for hour 11. The volume stored under hs-ether2 and the snapshots of
    // ether2 meet under one key, without the prefix.
    EXPECT_NEAR(*stats.apGb.value(QStringLiteral("ether2")), 5.7, 1e-9);
    EXPECT_NEAR(*stats.apGb.value(QStringLiteral("ether3")), 0.5, 1e-9);
    // The highest of the live readings 4, 6, 3 and 5; the seed row's 9 is left out.
    EXPECT_EQ(stats.apPeakUsers.value(QStringLiteral("ether2")), 6.0);
    EXPECT_EQ(stats.apPeakUsers.value(QStringLiteral("ether3")), 2.0);

    // A failing query is logged and gives the empty value.
    runJob(db(), [](DbSession& s) { s.customStatement(QStringLiteral("DROP TABLE session_completions")); });
    // The view takes over the table's name but has none of its columns, so the query fails when it
    // runs.
    runJob(db(), [](DbSession& s) { s.customStatement(QStringLiteral("CREATE VIEW session_completions AS SELECT 1")); });
    LogCapture log;
    EXPECT_EQ(sync(history().getCalendarPeriodStats(historyTestLocal(2025, 3, 5), historyTestLocal(2025, 3, 7))), GdPeriodStats{});
    EXPECT_TRUE(log.contains(QStringLiteral("[ModemFleetService] getCalendarPeriodStats failed: ")));
}

TEST_F(FleetHistoryTest, TrendBucketsAndTheirFlags)
{
    ScopedTimeZone zone(kHistoryTestFixedZone);
    attach();
    const QDateTime day = historyTestLocal(2025, 3, 5);
    // 24 buckets over one day are an hour each, so 13:30 falls into bucket 13.
    snapshot("ether2", "Lobby", historyTestLocalSeconds(2025, 3, 5, 13, 30), 7, 1.0);
    FleetBucketsRequest request{.bucketCount = 24,
                                .flags = std::vector<bool>(24, false),
                                .start = day,
                                .dataMode = false,
                                .end = day.addDays(1)};
    const FleetBuckets users = sync(history().getCalendarTrend(request));
    std::vector<double> expected(24, 0.0);
    expected[13] = 7.0;
    EXPECT_EQ(users.values, expected);
    std::vector<bool> flags(24, false);
    // The flags went in all false; a bucket with a snapshot comes back as true.
    flags[13] = true;
    EXPECT_EQ(users.flags, flags);

    request.bucketCount = 0;
    EXPECT_TRUE(sync(history().getCalendarTrend(request)).values.empty());
    request.bucketCount = 4;
    // A period of no length gives no bucket width to divide by; the answer is still one zero per
    // bucket.
    request.end = request.start;
    EXPECT_EQ(sync(history().getCalendarTrend(request)).values, std::vector<double>(4, 0.0));
}

TEST_F(FleetHistoryTest, MonthlyMatrixOfAYear)
{
    ScopedTimeZone zone(kHistoryTestFixedZone);
    runJob(db(), [](DbSession& s) {
        s.customStatement(QStringLiteral("INSERT INTO ap_mac_registry VALUES ('hs-ap1', 'AA:BB:CC:00:00:01', 0)"));
    });
    attach();
    // The alias, the registry row and the volumes use hs-ap1 and the snapshots ap1; the matrix
    // must join them all in one row under ap1.
    fleet().updateAlias(QStringLiteral("hs-ap1"), QStringLiteral("Cafe"), QStringLiteral("North"),
                        QStringLiteral("Main street"));
    // January to June get 10 GB each and a peak equal to the month's number; July to December stay
    // empty.
    for (int month = 1; month <= 6; ++month) {
        hourGb("hs-ap1", historyTestLocalSeconds(2025, month, 15, 12), 10.0);
        snapshot("ap1", "North", historyTestLocalSeconds(2025, month, 15, 12, 10), month, 0.0);
    }
    hourGb("ap2", historyTestLocalSeconds(2025, 12, 31, 23), 1.0);
    // In UTC this is still 21:00 on 31 December 2025, so the 50 GB would slip into the matrix if
    // the year were not cut at local midnight.
    hourGb("ap2", historyTestLocalSeconds(2026, 1, 1, 0), 50.0);  // the next year

    const std::vector<ApMonthlyRow> rows = sync(history().buildMonthlyMatrix(2025));
    ASSERT_EQ(rows.size(), 2u);
    const ApMonthlyRow& ap1 = rows[0];
    EXPECT_EQ(ap1.apKey, QStringLiteral("ap1"));
    EXPECT_EQ(ap1.macAddress, QStringLiteral("AA:BB:CC:00:00:01"));
    EXPECT_EQ(ap1.zone, QStringLiteral("North"));
    EXPECT_EQ(ap1.detailedAddress, QStringLiteral("Main street"));
    EXPECT_EQ(ap1.monthlyGb, (std::array<double, 12>{10, 10, 10, 10, 10, 10, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ap1.monthlyPeakUsers, (std::array<std::int64_t, 12>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ap1.totalGb, 60.0);
    // The average is over months with data: 60 / 6 = 10, not 60 / 12 = 5.
    EXPECT_EQ(ap1.avgGb, 10.0);
    // The delta is December minus January, 0 - 10, while the trend label compares the two halves
    // of the year.
    EXPECT_EQ(ap1.gbDelta, -10.0);
    EXPECT_EQ(ap1.gbTrend, QStringLiteral("↓ Declining"));
    // The monthly peaks are summed, 1 + 2 + 3 + 4 + 5 + 6 = 21, and averaged over the six months
    // that have any: 3.5.
    EXPECT_EQ(ap1.totalPeakUsers, 21);
    EXPECT_EQ(ap1.avgPeakUsers, 3.5);
    EXPECT_EQ(ap1.usersDelta, -1);
    EXPECT_EQ(ap1.usersTrend, QStringLiteral("↓ Declining"));

    const ApMonthlyRow& ap2 = rows[1];
    EXPECT_EQ(ap2.apKey, QStringLiteral("ap2"));
    EXPECT_TRUE(ap2.macAddress.isEmpty());
    EXPECT_TRUE(ap2.zone.isEmpty());
    EXPECT_EQ(ap2.totalGb, 1.0);
    EXPECT_EQ(ap2.avgGb, 1.0);
    EXPECT_EQ(ap2.gbDelta, 1.0);
    EXPECT_EQ(ap2.gbTrend, QStringLiteral("↑ Growing"));
    // No month has users, so the average is 0 rather than a division by zero.
    EXPECT_EQ(ap2.avgPeakUsers, 0.0);
    EXPECT_EQ(ap2.usersTrend, QStringLiteral("No Data"));
}

TEST(FleetHistoryTrend, SecondHalfAgainstFirstHalf)
{
    const auto year = [](double firstHalf, double secondHalf) {
        std::array<double, 12> months{};
        for (int m = 0; m < 6; ++m) {
            months[std::size_t(m)] = firstHalf;
            months[std::size_t(m + 6)] = secondHalf;
        }
        return ModemFleetHistory::trendLabel(months);
    };
    // The halves sum to 60 and 63.6, a rise of 6 %. A change of exactly 5 % either way, as in the
    // next two cases, is still stable.
    EXPECT_EQ(year(10, 10.6), QStringLiteral("↑ Growing"));
    EXPECT_EQ(year(10, 10.5), QStringLiteral("→ Stable"));
    EXPECT_EQ(year(10, 9.5), QStringLiteral("→ Stable"));
    EXPECT_EQ(year(10, 9.4), QStringLiteral("↓ Declining"));
    EXPECT_EQ(year(0, 0), QStringLiteral("No Data"));
    // With an empty first half there is no ratio to take; any volume in the second half counts as
    // growth.
    EXPECT_EQ(year(0, 0.1), QStringLiteral("↑ Growing"));
}

TEST_F(FleetHistoryTest, AliasKeysAreTheMacFormsAndTheServersOfTheInterface)
{
    runJob(db(), [](DbSession& s) {
        s.customStatement(QStringLiteral("INSERT INTO ap_mac_registry VALUES ('ether2', '11-22-33-44-55-66', 0)"));
    });
    attach();
    // HS-Lobby and Cafe both belong to ether2, since the interface is matched with or without its
    // hs- prefix. Garden sits on another interface and must stay out.
    fleet().updateKnownHotspotServers({routerRow({{"name", "HS-Lobby"}, {"interface", "ether2"}}),
                                       routerRow({{"name", "Cafe"}, {"interface", "hs-ether2"}}),
                                       routerRow({{"name", "Garden"}, {"interface", "ether3"}})});
    ModemFleetStat stat;
    stat.apKey = QStringLiteral("hs-ether2");
    stat.macAddress = QStringLiteral(" AA-BB-CC-DD-EE-FF ");
    // The row's MAC and the registry's differ, and both count, each with dashes and with colons.
    // Everything is trimmed and in lower case, server names lose their hs- prefix, and the
    // interface key itself is not part of the set.
    EXPECT_EQ(history().apHistoryAliasKeys(stat),
              (QSet<QString>{QStringLiteral("aa-bb-cc-dd-ee-ff"), QStringLiteral("aa:bb:cc:dd:ee:ff"),
                             QStringLiteral("11-22-33-44-55-66"), QStringLiteral("11:22:33:44:55:66"),
                             QStringLiteral("lobby"), QStringLiteral("cafe")}));

    stat.apKey = QStringLiteral("ether3");
    // A text that is no MAC adds nothing, and ether3 has no registry entry, so only its server
    // name remains.
    stat.macAddress = QStringLiteral("not a mac");
    EXPECT_EQ(history().apHistoryAliasKeys(stat), QSet<QString>{QStringLiteral("garden")});
}
