// The access-point reports: period summary, fleet total, distinct users and bucket series.

#include "shop_store_helpers.h"

#include "core/data/local/analytics_database.h"
#include "core/utils/dart_format.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// Integer division drops the remainder: 472222 × 3600 = 1699999200. Offsets 0 to 3599 therefore
// lie in one clock hour and 3600 starts the next.
constexpr std::int64_t kHour = 1'700'000'000 / 3600 * 3600;

QDateTime at(std::int64_t seconds)
{
    return fromEpochSeconds(seconds);
}

// One raw row of modem_snapshots. In ordinary and backfilled rows gb is a counter reading, of
// which the reports take the rise within an hour; in rows of the zone ActiveSeed it is the volume
// itself.
struct Snap {
    const char* ap;
    const char* zone;
    std::int64_t second;  // from kHour
    std::int64_t users;
    double gb;
};

// Uses plain inserts, past the writers and their checks, so a test can choose zone and second
// freely. Creating the tables has to be repeatable, because one test calls this twice on the same
// database.
void addSnapshots(AppDatabase& db, const std::vector<Snap>& rows)
{
    sync(AnalyticsDatabase(db).createAllTables());
    runJob(db, [rows](DbSession& s) {
        for (const Snap& r : rows)
            s.customStatement(QStringLiteral("INSERT INTO modem_snapshots (interface_name, friendly_name, zone, "
                                             "snapshot_at, live_users, total_gb) VALUES (?, 'F', ?, ?, ?, ?)"),
                              {r.ap, r.zone, kHour + r.second, r.users, r.gb});
    });
}

// name → "gb/peak"
QMap<QString, QString> summaryOf(AppDatabase& db, std::int64_t from = 0, std::int64_t to = 86400)
{
    // A QMap sorts by name, so the comparison does not depend on the report's row order. Keys keep
    // their case.
    QMap<QString, QString> out;
    for (const auto& [name, row] : sync(AnalyticsDatabase(db).getApPeriodSummary(at(kHour + from), at(kHour + to))))
        out[name] = DartFormat::doubleToString(row.totalGb) + QLatin1Char('/') + QString::number(row.peakUsers);
    return out;
}

}  // namespace

// No analytics table exists yet here, so the reports must also work before the first write.
TEST(AnalyticsReports, AnEmptyDatabaseGivesZeros)
{
    AppDatabase db(dbFolder());
    AnalyticsDatabase analytics(db);
    EXPECT_TRUE(sync(analytics.getApPeriodSummary(at(kHour), at(kHour + 86400))).empty());
    EXPECT_EQ(sync(analytics.getFleetTotalDataGb(at(kHour), at(kHour + 86400))), 0.0);
    EXPECT_EQ(sync(analytics.countDistinctUsersInPeriod(at(kHour), at(kHour + 86400))), 0);
    const FleetBuckets buckets = sync(analytics.getFleetSnapshotBuckets(
        {.bucketCount = 24, .flags = std::vector<bool>(24, false), .start = at(kHour), .dataMode = true, .end = at(kHour + 86400)}));
    EXPECT_EQ(buckets.values, std::vector<double>(24, 0.0));
    EXPECT_EQ(buckets.flags, std::vector<bool>(24, false));
}

// Session data above 0 GB comes first, then the sum of the seeded rows, then the highest less the
// lowest reading of the other rows. The fleet figure in each case is the sum of the volumes in its
// summary.
TEST(AnalyticsReports, TheVolumeOfAnHourComesFromOneSourceOnly)
{
    struct Case {
        const char* name;
        std::vector<Snap> snaps;
        std::vector<SessionHourEntry> hours;
        QMap<QString, QString> summary;
        double fleet;
    };
    // In the session case the 2.0 GB of hs-Lobby hide lobby's rise from 1.0 to 5.0 in hour 0, as
    // prefix and case are ignored in the match. Hour 1 still gives 5.5 - 5.0 = 0.5. The peak of 4
    // comes from a hidden row, since hiding concerns volume and not users. In the last case the
    // two stored names rise by 0.5 each, 1.0 together; pooling their readings would wrongly give
    // 3.5 - 1.0 = 2.5.
    const std::vector<Case> cases{
        {"backfilled rows give their difference",
         {{"ap1", "Backfill", 0, 2, 0.0}, {"ap1", "Backfill", 1740, 2, 1.5}},
         {},
         {{QStringLiteral("ap1"), QStringLiteral("1.5/2")}},
         1.5},
        {"a seeded row beats the backfill",
         {{"ap1", "Backfill", 0, 2, 0.0}, {"ap1", "Backfill", 1740, 2, 1.5}, {"ap1", "ActiveSeed", 0, 9, 0.4}},
         {},
         {{QStringLiteral("ap1"), QStringLiteral("0.4/2")}},  // the seeded row's 9 users are no peak
         0.4},
        {"an hour of session data hides the snapshots of that clock hour",
         {{"lobby", "Z", 60, 3, 1.0}, {"lobby", "Z", 3000, 4, 5.0}, {"lobby", "Z", 3660, 1, 5.0}, {"lobby", "Z", 4000, 1, 5.5}},
         {{QStringLiteral("hs-Lobby"), QStringLiteral("Lobby"), kHour, 2.0}},
         {{QStringLiteral("Lobby"), QStringLiteral("2.0/0")}, {QStringLiteral("lobby"), QStringLiteral("0.5/4")}},
         2.5},
        {"prefixed and plain names are one access point",
         {{"hs-Cafe", "Z", 0, 1, 1.0}, {"hs-Cafe", "Z", 1200, 2, 1.5}, {"Cafe", "Z", 100, 5, 3.0}, {"Cafe", "Z", 900, 3, 3.5}},
         {},
         // The peak is grouped by the stored name, and the later group ("hs-Cafe") wins.
         {{QStringLiteral("Cafe"), QStringLiteral("1.0/2")}},
         1.0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppDatabase db(dbFolder() + QStringLiteral("/case") + QString::number(n++));
        addSnapshots(db, c.snaps);
        sync(AnalyticsDatabase(db).batchAddSessionHourlyGb(c.hours));
        EXPECT_EQ(summaryOf(db), c.summary);
        EXPECT_DOUBLE_EQ(sync(AnalyticsDatabase(db).getFleetTotalDataGb(at(kHour), at(kHour + 86400))), c.fleet);
    }
}

TEST(AnalyticsReports, PeriodsIncludeTheirStartAndNotTheirEnd)
{
    AppDatabase db(dbFolder());
    // The rows at -1 and 3600 lie outside, so the volume is 2.0 - 1.0 = 1.0 and the peak 3, not 7
    // or 9.
    addSnapshots(db, {{"ap1", "Z", -1, 7, 0.0}, {"ap1", "Z", 0, 2, 1.0}, {"ap1", "Z", 3599, 3, 2.0}, {"ap1", "Z", 3600, 9, 9.0}});
    EXPECT_EQ(summaryOf(db, 0, 3600), (QMap<QString, QString>{{QStringLiteral("ap1"), QStringLiteral("1.0/3")}}));

    // Session data of an hour that began before the period still hides that hour's snapshots;
    // session data of 0 GB hides nothing.
    runJob(db, [](DbSession& s) {
        // The 4.0 GB belong to an hour that starts before the later period does, so they are not
        // counted themselves, though they still hide rows.
        s.customStatement(QStringLiteral("INSERT INTO session_completions (server, friendly_name, hour_epoch, session_gb) "
                                         "VALUES ('hs-ap1', 'A', ?, 4.0), ('ap1', 'A', ?, 0.0)"),
                          {kHour, kHour + 3600});
    });
    addSnapshots(db, {{"ap1", "Z", 3700, 9, 9.5}});
    EXPECT_EQ(summaryOf(db, 1800, 7200), (QMap<QString, QString>{{QStringLiteral("ap1"), QStringLiteral("0.5/9")}}));
    // The fleet total counts its hours from the start of the period, so the rows at 3599, 3600 and
    // 3700 share the first one. The row at 3599 is hidden by the 4.0 GB of its clock hour, which
    // leaves 9.5 - 9.0 = 0.5; with it the rise would be 9.5 - 2.0 = 7.5.
    EXPECT_DOUBLE_EQ(sync(AnalyticsDatabase(db).getFleetTotalDataGb(at(kHour + 1800), at(kHour + 7200))), 0.5);
}

// From 7 to 9 March the names are a, b, a and c, so 3 users; early falls on the day before. An end
// at 01:00 on the 7th takes in that whole day, a and b, so 2.
TEST(AnalyticsReports, DistinctUsersCountBothEndDays)
{
    AppDatabase db(dbFolder());
    AnalyticsDatabase analytics(db);
    for (const auto& [day, user] : std::vector<std::pair<const char*, const char*>>{
             {"2025-03-06", "early"}, {"2025-03-07", "a"}, {"2025-03-07", "b"}, {"2025-03-08", "a"}, {"2025-03-09", "c"}})
        sync(analytics.trackDailyUser(QString::fromLatin1(day), QString::fromLatin1(user)));
    const QDateTime start(QDate(2025, 3, 7), QTime(0, 0));
    EXPECT_EQ(AnalyticsDatabase::dayText(start), QStringLiteral("2025-03-07"));
    // An end at midnight counts the day that begins then.
    EXPECT_EQ(sync(analytics.countDistinctUsersInPeriod(start, start.addDays(2))), 3);
    EXPECT_EQ(sync(analytics.countDistinctUsersInPeriod(start, start.addSecs(3600))), 2);
}

TEST(AnalyticsReports, BucketsSplitAtTheirEdges)
{
    AppDatabase db(dbFolder());
    AnalyticsDatabase analytics(db);
    addSnapshots(db, {{"ap1", "Z", 3599, 4, 0.0}, {"ap2", "Z", 3599, 2, 0.0}, {"ap1", "Z", 3600, 6, 0.0},
                      {"ap1", "Z", 7300, 1, 1.0}, {"ap1", "Z", 7400, 1, 1.25}});
    sync(analytics.batchAddSessionHourlyGb({{QStringLiteral("ap3"), QStringLiteral("C"), kHour + 7200, 2.0}}));
    // Three flags for 24 buckets: the result keeps the length of the flags given, not the bucket
    // count.
    const FleetBucketsRequest day{.bucketCount = 24, .flags = std::vector<bool>(3, false), .start = at(kHour),
                                  .dataMode = false, .end = at(kHour + 86400)};
    // The width is written as 3600.0, so the division is real and the cast truncates: 3599 gives 0
    // and 3600 gives 1.
    EXPECT_TRUE(AnalyticsDatabase::fleetBucketsStatements(day).front().sql.contains(
        QStringLiteral("CAST((snapshot_at - %1) / 3600.0 AS INTEGER) AS bucket_index").arg(kHour)));

    // Users: the sum of each access point's peak in the hour; +3,599 s is bucket 0, +3,600 s bucket 1.
    FleetBuckets users = sync(analytics.getFleetSnapshotBuckets(day));
    EXPECT_EQ(std::vector<double>(users.values.begin(), users.values.begin() + 3), (std::vector<double>{6, 6, 1}));
    EXPECT_EQ(users.flags, (std::vector<bool>{true, true, true}));  // the flags given, marked

    // Data: hour 2 holds 2.0 GB of session data plus 0.25 GB implied by ap1's counter.
    FleetBucketsRequest data = day;
    data.dataMode = true;
    data.flags.assign(24, false);
    const FleetBuckets volume = sync(analytics.getFleetSnapshotBuckets(data));
    EXPECT_DOUBLE_EQ(volume.values[2], 2.25);
    // A flag says that the hour has rows, not that its volume is above zero: the counters of hours
    // 0 and 1 read 0.0.
    EXPECT_EQ(std::count(volume.flags.begin(), volume.flags.end(), true), 3);  // hours 0, 1 and 2 have rows

    // Calendar boundaries: count + 1 of them are used, any other number is ignored.
    FleetBucketsRequest calendar{.boundaries = std::vector<QDateTime>{at(kHour), at(kHour + 3600), at(kHour + 7200),
                                                                      at(kHour + 86400)},
                                 .bucketCount = 3, .start = at(kHour), .dataMode = false, .end = at(kHour + 86400)};
    EXPECT_EQ(sync(analytics.getFleetSnapshotBuckets(calendar)).values, (std::vector<double>{6, 6, 1}));
    // Three boundaries are left where three buckets need four, so the period falls into equal
    // widths of 28800 s. The rows then share bucket 0, whose value is the highest hourly total, 6,
    // and not the sum 6 + 6 + 1.
    calendar.boundaries->pop_back();
    EXPECT_EQ(sync(analytics.getFleetSnapshotBuckets(calendar)).values, (std::vector<double>{6, 0, 0}));

    // No buckets, or an empty period.
    EXPECT_TRUE(sync(analytics.getFleetSnapshotBuckets({.bucketCount = 0, .start = at(kHour), .end = at(kHour + 60)})).values.empty());
    EXPECT_EQ(sync(analytics.getFleetSnapshotBuckets({.bucketCount = 4, .start = at(kHour), .end = at(kHour)})).values,
              std::vector<double>(4, 0.0));
}
