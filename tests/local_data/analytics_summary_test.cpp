// The reports read the hour summary of the snapshots; whatever wrote the rows (the writers, raw
// copies, deletes, updates, copies under old ids), they give what the statements over every row give.
// The reference statements below read every row, one statement per source.

#include "shop_store_helpers.h"

#include "core/data/local/analytics_database.h"
#include "core/data/local/analytics_tables.h"
#include "core/data/local/finance_database.h"
#include "core/data/local/vouchers_database.h"
#include "core/utils/dart_format.h"

#include <QElapsedTimer>

#include <cmath>
#include <random>

#include <algorithm>

using namespace kiv;
using namespace kiv::test;

namespace {

// 19675 × 86400 = 1699920000, midnight in UTC, so day buckets and clock hours start together here.
constexpr std::int64_t kBase = 1'700'000'000 / 86400 * 86400;  // a whole day
constexpr int kHours = 72;

// True for a snapshot row that no session volume hides. Both names lose their hs- prefix and are
// compared in lower case; LIKE ignores ASCII case in SQLite, so HS-Lobby and lobby match. A
// session row of 0 GB hides nothing. The text names modem_snapshots outright, so it fits a query
// that reads this table without an alias. It must stay above the strings that append it, because
// these constants are initialised in order of definition.
const QString kRefNotCovered = QStringLiteral(
    "NOT EXISTS ( SELECT 1 FROM session_completions sc WHERE sc.hour_epoch = (modem_snapshots.snapshot_at / 3600) * "
    "3600 AND sc.session_gb > 0 AND LOWER(CASE WHEN sc.server LIKE 'hs-%' THEN SUBSTR(sc.server, 4) ELSE sc.server "
    "END) = LOWER(CASE WHEN modem_snapshots.interface_name LIKE 'hs-%' THEN SUBSTR(modem_snapshots.interface_name, 4) "
    "ELSE modem_snapshots.interface_name END) )");
// Volume of one group of rows. Seeded rows win with their sum; otherwise it is the highest less
// the lowest reading, so 1.0 and 5.0 give 4.0. A single reading gives 0, and so does a group
// without readings, where the comparison of NULLs is not true.
const QString kRefHourVolume = QStringLiteral(
    "CASE WHEN SUM(CASE WHEN zone = 'ActiveSeed' THEN 1 ELSE 0 END) > 0 THEN SUM(CASE WHEN zone = 'ActiveSeed' THEN "
    "total_gb ELSE 0 END) WHEN MAX(CASE WHEN zone != 'ActiveSeed' THEN total_gb ELSE NULL END) > MIN(CASE WHEN zone != "
    "'ActiveSeed' THEN total_gb ELSE NULL END) THEN MAX(CASE WHEN zone != 'ActiveSeed' THEN total_gb ELSE NULL END) - "
    "MIN(CASE WHEN zone != 'ActiveSeed' THEN total_gb ELSE NULL END) ELSE 0 END");
// Volume per access point, session data plus the snapshot hours it does not hide. Hours are clock
// hours here, from snapshot_at / 3600. The placeholders take start and end for the sessions, 3600,
// then start and end for the snapshots.
const QString kRefVolume = QStringLiteral(
    "SELECT interface_name, SUM(ap_gb) AS total_gb FROM ( SELECT CASE WHEN server LIKE 'hs-%' THEN SUBSTR(server, 4) "
    "ELSE server END AS interface_name, SUM(session_gb) AS ap_gb FROM session_completions WHERE hour_epoch >= ? AND "
    "hour_epoch < ? GROUP BY interface_name UNION ALL SELECT interface_name, SUM(CASE WHEN seed_count > 0 THEN seed_gb "
    "WHEN max_gb > min_gb THEN max_gb - min_gb ELSE 0 END) AS ap_gb FROM ( SELECT CASE WHEN interface_name LIKE 'hs-%' "
    "THEN SUBSTR(interface_name, 4) ELSE interface_name END AS interface_name, CAST(snapshot_at / ? AS INTEGER) AS "
    "hour_bucket, SUM(CASE WHEN zone = 'ActiveSeed' THEN 1 ELSE 0 END) AS seed_count, SUM(CASE WHEN zone = "
    "'ActiveSeed' THEN total_gb ELSE 0 END) AS seed_gb, MAX(CASE WHEN zone != 'ActiveSeed' THEN total_gb ELSE NULL END) "
    "AS max_gb, MIN(CASE WHEN zone != 'ActiveSeed' THEN total_gb ELSE NULL END) AS min_gb FROM modem_snapshots WHERE "
    "snapshot_at >= ? AND snapshot_at < ? AND ") + kRefNotCovered + QStringLiteral(
    " GROUP BY interface_name, hour_bucket ) GROUP BY interface_name ) GROUP BY interface_name");
// Grouped by the stored column, not by the stripped name, so hs-Cafe and Cafe give two rows that
// are both called Cafe. Seeded rows are left out of the peak.
const QString kRefPeak = QStringLiteral(
    "SELECT CASE WHEN interface_name LIKE 'hs-%' THEN SUBSTR(interface_name, 4) ELSE interface_name END AS "
    "interface_name, MAX(live_users) AS peak_users FROM modem_snapshots WHERE snapshot_at >= ? AND snapshot_at < ? AND "
    "zone != 'ActiveSeed' GROUP BY interface_name");
// Unlike the volume per access point, this counts hours from the start of the period. With a start
// at 1800 s, rows at 2700 and 4500 share bucket 0, though they lie in two clock hours. The
// placeholders are start and end, then start and 3600 for the bucket, then start and end again.
const QString kRefTotal = QStringLiteral(
    "SELECT SUM(total_consumed) AS grand_total FROM ( SELECT COALESCE(SUM(session_gb), 0) AS total_consumed FROM "
    "session_completions WHERE hour_epoch >= ? AND hour_epoch < ? UNION ALL SELECT COALESCE(SUM(per_bucket_gb), 0) AS "
    "total_consumed FROM ( SELECT CAST((snapshot_at - ?) / ? AS INTEGER) AS bucket_index, interface_name, ") +
    kRefHourVolume + QStringLiteral(" AS per_bucket_gb FROM modem_snapshots WHERE snapshot_at >= ? AND snapshot_at < ? AND ") +
    kRefNotCovered + QStringLiteral(" GROUP BY bucket_index, interface_name ) )");

// Builds the SQL expression that gives a row its bucket. Without boundaries it divides by the
// width, which is written as a real number so that the division is not an integer one.
QString refBucket(const QString& column, std::int64_t s0, double width, const std::vector<std::int64_t>& bounds,
                  int count)
{
    if (bounds.empty())
        return QStringLiteral("CAST((%1 - %2) / %3 AS INTEGER)").arg(column).arg(s0).arg(DartFormat::doubleToString(width));
    QString sql = QStringLiteral("CASE");
    // The inner edges are enough, since the WHERE clause already limits the period. For 3 buckets
    // the text is CASE WHEN c < b1 THEN 0 WHEN c < b2 THEN 1 ELSE 2 END.
    for (int i = 1; i <= count - 1; ++i)
        sql += QStringLiteral(" WHEN %1 < %2 THEN %3").arg(column).arg(bounds[std::size_t(i)]).arg(i - 1);
    return sql + QStringLiteral(" ELSE %1 END").arg(count - 1);
}

// Seconds since the epoch, s0 included and s1 not.
struct Period {
    std::int64_t s0;
    std::int64_t s1;
};

struct BucketCase {
    const char* name;
    Period period;
    int count;
    std::vector<std::int64_t> bounds;  // seconds from s0; empty: equal widths
};

// Volumes go in first and the peaks are merged into them, so a name can hold either or both.
ApPeriodSummary refSummary(AppDatabase& db, Period p)
{
    return runJob(db, [p](DbSession& s) {
        ApPeriodSummary out;
        for (const SqlRow& row : s.customSelect(kRefVolume, {p.s0, p.s1, 3600, p.s0, p.s1}))
            out.set(row.at(0).toText(), ApPeriodRow{row.at(1).toDouble(), 0});
        for (const SqlRow& row : s.customSelect(kRefPeak, {p.s0, p.s1})) {
            const QString name = row.at(0).toText();
            // A name whose snapshots are all hidden has a peak but no volume row yet, and starts
            // at 0 GB. Where two stored names share a stripped name, the later row overwrites the
            // peak of the earlier one.
            out.set(name, ApPeriodRow{out.value(name).value_or(ApPeriodRow{}).totalGb, row.at(1).toInt()});
        }
        return out;
    });
}

// Both parts of the sum are coalesced to 0, so an empty period gives 0 and not NULL.
double refTotal(AppDatabase& db, Period p)
{
    return runJob(db, [p](DbSession& s) {
        return s.selectValue(kRefTotal, {p.s0, p.s1, p.s0, 3600, p.s0, p.s1}).toDouble();
    });
}

std::vector<double> refBuckets(AppDatabase& db, const BucketCase& c, bool dataMode)
{
    const std::int64_t s0 = c.period.s0;
    const std::int64_t s1 = c.period.s1;
    std::vector<std::int64_t> bounds;
    for (std::int64_t b : c.bounds)
        bounds.push_back(s0 + b);
    // A real division: 10 hours in 7 buckets give about 5142.86 s each.
    const double width = double(s1 - s0) / c.count;
    QString sql;
    SqlArgs args;
    if (dataMode) {
        // The snapshot part groups by hour and access point before it sums into display buckets.
        // An hour that a bucket edge cuts is therefore not split: its whole volume lands in one
        // bucket.
        sql = QStringLiteral("SELECT display_bucket, SUM(bucket_data) AS bucket_total FROM ( SELECT ") +
              refBucket(QStringLiteral("hour_epoch"), s0, width, bounds, c.count) +
              QStringLiteral(" AS display_bucket, SUM(session_gb) AS bucket_data FROM session_completions WHERE "
                             "hour_epoch >= ? AND hour_epoch < ? GROUP BY display_bucket UNION ALL SELECT "
                             "display_bucket, SUM(hour_delta) AS bucket_data FROM ( SELECT ") +
              refBucket(QStringLiteral("snapshot_at"), s0, width, bounds, c.count) +
              QStringLiteral(" AS display_bucket, CAST((snapshot_at - ?) / ? AS INTEGER) AS hour_bucket, "
                             "interface_name, ") +
              kRefHourVolume +
              QStringLiteral(" AS hour_delta FROM modem_snapshots WHERE snapshot_at >= ? AND snapshot_at < ? AND ") +
              kRefNotCovered +
              QStringLiteral(" GROUP BY hour_bucket, interface_name ) GROUP BY display_bucket ) GROUP BY display_bucket");
        args = {s0, s1, s0, 3600, s0, s1};
    } else {
        // Works in three steps: the peak of each access point in an hour, their sum over the hour,
        // and the highest hour of the bucket. Two hours with 4 + 2 and 6 users give 6, not 12.
        // Seeded rows count here, unlike in the peak of the period summary, and stored names are
        // not merged.
        sql = QStringLiteral("SELECT bucket_index, MAX(hour_total) AS bucket_total FROM ( SELECT bucket_index, "
                             "hour_bucket, SUM(ap_max) AS hour_total FROM ( SELECT ") +
              refBucket(QStringLiteral("snapshot_at"), s0, width, bounds, c.count) +
              QStringLiteral(" AS bucket_index, CAST((snapshot_at - ?) / ? AS INTEGER) AS hour_bucket, interface_name, "
                             "MAX(live_users) AS ap_max FROM modem_snapshots WHERE snapshot_at >= ? AND snapshot_at < ? "
                             "GROUP BY bucket_index, hour_bucket, interface_name ) GROUP BY bucket_index, hour_bucket ) "
                             "GROUP BY bucket_index");
        args = {s0, 3600, s0, s1};
    }
    std::vector<double> values(std::size_t(c.count), 0.0);
    for (const SqlRow& row : runJob(db, [sql, args](DbSession& s) { return s.customSelect(sql, args); })) {
        const std::int64_t b = row.at(0).toInt();
        // An index outside the range would write past the vector; buckets without a row keep their
        // 0.
        if (b >= 0 && b < c.count)
            values[std::size_t(b)] = row.at(1).toDouble();
    }
    return values;
}

// Sums added up in a different order differ in their last digits. The tolerance is relative above
// 1, for instance 0.000005 at 5000, and stays at 1e-9 below that.
bool near(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

// Whole hours can be read from the summary, while cut ones need the rows themselves. The second
// period has both: half an hour, the hours 1 to 19, then ten minutes.
const std::vector<Period> kPeriods{
    {kBase, kBase + kHours * 3600},                // whole hours
    {kBase + 1800, kBase + 20 * 3600 + 600},       // starting and ending off the hour
    {kBase + 5 * 3600 + 100, kBase + 5 * 3600 + 2000},  // inside one hour
    {kBase + 24 * 3600, kBase + 48 * 3600},        // one day
    {kBase + 3600, kBase + 3600},                  // empty
};

// Bounds are offsets from the start of the period and count when there is one more of them than
// buckets. The last case gives two for three buckets, so equal widths apply.
const std::vector<BucketCase> kBucketCases{
    {"day by hour", {kBase + 24 * 3600, kBase + 48 * 3600}, 24, {}},
    {"three days by day", {kBase, kBase + kHours * 3600}, 3, {}},
    {"widths that cut hours", {kBase, kBase + 10 * 3600}, 7, {}},
    {"starting off the hour", {kBase + 900, kBase + 24 * 3600 + 900}, 24, {}},
    {"boundaries on hours", {kBase, kBase + kHours * 3600}, 4, {0, 5 * 3600, 11 * 3600, 30 * 3600, kHours * 3600}},
    {"boundaries inside hours", {kBase, kBase + kHours * 3600}, 3, {0, 5 * 3600 + 600, 40 * 3600 + 1, kHours * 3600}},
    {"boundaries of the wrong count", {kBase, kBase + kHours * 3600}, 3, {0, 7 * 3600}},
};

// Compares the three reports with the reference statements over the periods and bucket cases
// above. The stage names the state of the summary in a failure message.
void expectSameAsReference(AppDatabase& db, const char* stage)
{
    SCOPED_TRACE(stage);
    AnalyticsDatabase analytics(db);
    for (const Period& p : kPeriods) {
        SCOPED_TRACE(QStringLiteral("period %1..%2").arg(p.s0 - kBase).arg(p.s1 - kBase).toStdString());
        const ApPeriodSummary ref = refSummary(db, p);
        const ApPeriodSummary got = sync(analytics.getApPeriodSummary(fromEpochSeconds(p.s0), fromEpochSeconds(p.s1)));
        QStringList gotNames, refNames;
        for (const auto& entry : got)
            gotNames << entry.first;
        for (const auto& entry : ref)
            refNames << entry.first;
        // Checks the names and their order. It has to be an ASSERT, because the loop below
        // dereferences the value of each reference name; it leaves this function only, not the
        // calling test.
        ASSERT_EQ(gotNames, refNames);
        for (const auto& [name, row] : ref) {
            EXPECT_TRUE(near(got.value(name)->totalGb, row.totalGb)) << name.toStdString();
            EXPECT_EQ(got.value(name)->peakUsers, row.peakUsers) << name.toStdString();
        }
        const double total = sync(analytics.getFleetTotalDataGb(fromEpochSeconds(p.s0), fromEpochSeconds(p.s1)));
        EXPECT_TRUE(near(total, refTotal(db, p))) << total << " vs " << refTotal(db, p);
    }
    for (const BucketCase& c : kBucketCases) {
        for (const bool dataMode : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (dataMode ? " data" : " users"));
            FleetBucketsRequest request{.bucketCount = c.count,
                                        .flags = std::vector<bool>(std::size_t(c.count), false),
                                        .start = fromEpochSeconds(c.period.s0),
                                        .dataMode = dataMode,
                                        .end = fromEpochSeconds(c.period.s1)};
            if (!c.bounds.empty()) {
                // An unset optional asks for equal widths, so the list is made only where a case
                // has boundaries.
                request.boundaries.emplace();
                for (std::int64_t b : c.bounds)
                    request.boundaries->push_back(fromEpochSeconds(c.period.s0 + b));
            }
            const FleetBuckets got = sync(analytics.getFleetSnapshotBuckets(request));
            // The report ignores a boundary list of the wrong length, so the reference gets the
            // same case with no boundaries.
            const BucketCase effective =
                c.bounds.size() == std::size_t(c.count) + 1 ? c : BucketCase{c.name, c.period, c.count, {}};
            const std::vector<double> ref = refBuckets(db, effective, dataMode);
            ASSERT_EQ(got.values.size(), ref.size());
            for (std::size_t i = 0; i < ref.size(); ++i)
                EXPECT_TRUE(near(got.values[i], ref[i])) << "bucket " << i << ": " << got.values[i] << " vs " << ref[i];
        }
    }
}

// Access points under several spellings of one name, over three days: live samples, seeded and
// backfilled hours, empty hours, and session volumes (some of 0 GB) that hide snapshot hours.
void fillRandomHistory(AppDatabase& db, unsigned seed)
{
    sync(AnalyticsDatabase(db).createAllTables());
    runJob(db, [seed](DbSession& s) {
        // The standard fixes the sequence of mt19937, and the remainder is used in place of a
        // library distribution, whose results may differ between platforms. A seed thus gives the
        // same history everywhere.
        std::mt19937 rng(seed);
        const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        const auto gb = [&] { return double(pick(100000)) / 1000.0; };
        // Without prefix and case the six names are cafe twice, lobby twice, roof and gate. The
        // servers below spell the same four in other ways, so session data has to hide snapshots
        // across spellings.
        const QStringList names{QStringLiteral("Cafe"), QStringLiteral("hs-Cafe"), QStringLiteral("HS-Lobby"),
                                QStringLiteral("lobby"), QStringLiteral("hs-roof"), QStringLiteral("Gate")};
        const QStringList servers{QStringLiteral("hs-cafe"), QStringLiteral("Cafe"), QStringLiteral("hs-Lobby"),
                                  QStringLiteral("ROOF"), QStringLiteral("gate")};
        const QString insert = QStringLiteral("INSERT INTO modem_snapshots (interface_name, friendly_name, zone, "
                                              "snapshot_at, live_users, total_gb) VALUES (?, 'F', ?, ?, ?, ?)");
        s.transaction([&](DbSession& t) {
            // Two hours on either side of the three days hold rows too, which a report must leave
            // out at the edges.
            for (int h = -2; h < kHours + 2; ++h) {
                const std::int64_t hour = kBase + std::int64_t(h) * 3600;
                for (const QString& name : names) {
                    // 0 and 1 leave the hour empty, 2 to 5 give live rows, 6 live and seeded, 7
                    // seeded, 8 backfilled, 9 live and backfilled rows.
                    const int kind = pick(10);
                    if (kind < 2)
                        continue;  // an empty hour
                    if (kind < 7 || kind == 9) {
                        double counter = gb();
                        for (int i = 0, n = 1 + pick(5); i < n; ++i) {
                            // The counter grows with the row id while the seconds are random, so a
                            // later row may read less. Repeated readings, with a step of 0, occur
                            // as well.
                            counter += pick(3) == 0 ? 0.0 : gb();
                            t.customStatement(insert, {name, QStringLiteral("Zone"), hour + pick(3600), pick(30), counter});
                        }
                    }
                    if (kind == 6 || kind == 7)
                        t.customStatement(insert, {name, QStringLiteral("ActiveSeed"), hour, pick(30), gb()});
                    if (kind >= 8) {
                        t.customStatement(insert, {name, QStringLiteral("Backfill"), hour, pick(30), 0.0});
                        t.customStatement(insert, {name, QStringLiteral("Backfill"), hour + 1740, pick(30), gb()});
                    }
                }
                if (pick(3) == 0)
                    t.customStatement(QStringLiteral("INSERT OR IGNORE INTO session_completions (server, friendly_name, "
                                                     "hour_epoch, session_gb) VALUES (?, 'S', ?, ?)"),
                                      {servers[pick(servers.size())], hour, pick(4) == 0 ? 0.0 : gb()});
            }
        });
    });
}

AnalyticsHourSummary::State summaryState(AppDatabase& db)
{
    return runJob(db, [](DbSession& s) { return AnalyticsHourSummary::state(s); });
}

}  // namespace

TEST(AnalyticsSummary, ReportsMatchTheRowStatementsWhateverWroteTheRows)
{
    for (const unsigned seed : {1u, 7u, 42u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        AppDatabase db(dbFolder() + QString::number(seed));
        AnalyticsDatabase analytics(db);
        fillRandomHistory(db, seed);
        // The rows came in through plain inserts, so none of them has been folded into the summary
        // yet.
        ASSERT_TRUE(summaryState(db).lagging());
        expectSameAsReference(db, "rows not yet summarised");

        sync(AnalyticsHourSummary::bringUpToDate(&db));
        ASSERT_FALSE(summaryState(db).lagging());
        expectSameAsReference(db, "summarised");

        // The writers keep the summary in their own transactions.
        const QDateTime hour5 = fromEpochSeconds(kBase + 5 * 3600);
        sync(analytics.insertModemSnapshot(QStringLiteral("hs-Cafe"), QStringLiteral("F"), QStringLiteral("Z"), 50,
                                           40.0, 60.5, hour5.addSecs(1200)));
        // Adds 0.75 GB of seeded volume, which must replace the readings that Gate may already
        // have in hour 5.
        sync(analytics.upsertActiveSeederSnapshot(QStringLiteral("Gate"), QStringLiteral("F"), 33, 0.25, 0.5, hour5));
        sync(analytics.insertBackfillSnapshotIfMissing(QStringLiteral("hs-roof"), QStringLiteral("F"), hour5.addSecs(3600),
                                                       hour5.addSecs(3600 + 1740), 44, 9.5));
        sync(analytics.raiseBackfillLiveUsers(QStringLiteral("lobby"), hour5.addSecs(7200), 77));
        sync(analytics.updateBackfillLiveUsers(QStringLiteral("Cafe"), hour5.addSecs(10800), 1));
        // Hides Gate's snapshots in hour 7 although the snapshots themselves do not change, so
        // hiding must still work for hours already summarised.
        sync(analytics.batchAddSessionHourlyGb({{QStringLiteral("HS-GATE"), QStringLiteral("S"), kBase + 7 * 3600, 3.0}}));
        EXPECT_FALSE(summaryState(db).lagging());
        expectSameAsReference(db, "after the writers");

        // Deletes, updates and copies that bypass the writers leave dirty hours behind.
        runJob(db, [](DbSession& s) {
            s.customStatement(QStringLiteral("DELETE FROM modem_snapshots WHERE zone = 'Backfill' AND snapshot_at < ?"),
                              {kBase + 30 * 3600});
            s.customStatement(QStringLiteral("UPDATE modem_snapshots SET total_gb = total_gb * 2, live_users = "
                                             "live_users + 5 WHERE id % 7 = 0"));
            // Moving a row by an hour changes two hours, the one it leaves and the one it enters.
            s.customStatement(QStringLiteral("UPDATE modem_snapshots SET snapshot_at = snapshot_at + 3600 WHERE id % 11 "
                                             "= 0"));
            // A copy under an old id replaces the row that had it; the copier lists its hours.
            s.customStatement(QStringLiteral("DELETE FROM modem_snapshots WHERE id = 3"));
            s.customStatement(QStringLiteral("INSERT INTO modem_snapshots (id, interface_name, friendly_name, zone, "
                                             "snapshot_at, live_users, total_gb) VALUES (3, 'Gate', 'F', "
                                             "'ActiveSeed', ?, 99, 7.0)"),
                              {kBase + 40 * 3600});
            // Id 3 is far below the ids already summarised, so the row does not pass for a new
            // one. The two arguments are the first and last id copied.
            AnalyticsHourSummary::markCopiedRows(s, 3, 3);
            // Without an id the row gets one above the highest, so this stage has a pending new
            // row next to the dirty hours.
            s.customStatement(QStringLiteral("INSERT INTO modem_snapshots (interface_name, friendly_name, zone, "
                                             "snapshot_at, live_users, total_gb) VALUES ('hs-roof', 'F', 'Z', ?, 3, "
                                             "1.0)"),
                              {kBase + 41 * 3600 + 5});
        });
        ASSERT_TRUE(summaryState(db).dirty);
        expectSameAsReference(db, "dirty hours and new rows");

        // Retention delete from the middle of an hour, then everything folded.
        EXPECT_GT(sync(analytics.pruneOldSnapshots(fromEpochSeconds(kBase + 10 * 3600 + 1000))), 0);
        // The cut at 1000 s leaves hour 10 with part of its rows, so its lowest reading, peak and
        // volume may all have changed.
        expectSameAsReference(db, "after the retention delete");
        sync(AnalyticsHourSummary::bringUpToDate(&db));
        EXPECT_FALSE(summaryState(db).lagging());
        expectSameAsReference(db, "folded again");
    }
}

// Looks at the SQL text alone and needs no database: a report that stopped using the summary would
// still give right figures, only by reading more rows.
TEST(AnalyticsSummary, WholeHourReportsReadTheSummary)
{
    const auto readsTheSummary = [](const std::vector<AnalyticsDatabase::ReportStatement>& statements) {
        return std::any_of(statements.begin(), statements.end(), [](const AnalyticsDatabase::ReportStatement& s) {
            return s.sql.contains(QStringLiteral("FROM modem_hour_summary"));
        });
    };
    // The fields are the last id summarised, the highest id present and the dirty mark, so 10 and
    // 10 means nothing is pending.
    const AnalyticsHourSummary::State clean{10, 10, false};
    const auto statements = AnalyticsDatabase::apPeriodSummaryStatements(kBase + 1800, kBase + 86400, &clean);
    EXPECT_TRUE(readsTheSummary(statements));
    // A summary not behind is read by a statement of its own, the part hour at the start by another.
    EXPECT_EQ(statements.size(), 3u);
    EXPECT_FALSE(statements.back().sql.contains(QStringLiteral("UNION ALL")));
    EXPECT_TRUE(readsTheSummary(AnalyticsDatabase::fleetTotalStatements(kBase, kBase + 86400, &clean)));
    // Pending rows share hours with the summary: one statement merges them.
    const AnalyticsHourSummary::State behind{10, 12, false};
    const auto merged = AnalyticsDatabase::apPeriodSummaryStatements(kBase + 1800, kBase + 86400, &behind);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_TRUE(merged.back().sql.contains(QStringLiteral("UNION ALL")));
    // Hours counted from a start off the clock hour are not the summary's hours.
    const auto offTheHour = AnalyticsDatabase::fleetTotalStatements(kBase + 60, kBase + 86400, &clean);
    // From a start 60 s past the hour, each counted hour spans parts of two clock hours, and the
    // stored hours cannot be used.
    ASSERT_EQ(offTheHour.size(), 1u);
    EXPECT_FALSE(offTheHour.front().sql.contains(QStringLiteral("modem_hour_summary")));
    // 365 buckets over 365 days are 86400 s wide, so each holds 24 whole clock hours.
    const FleetBucketsRequest year{.bucketCount = 365, .start = fromEpochSeconds(kBase), .dataMode = true,
                                   .end = fromEpochSeconds(kBase + 365 * 86400)};
    EXPECT_TRUE(readsTheSummary(AnalyticsDatabase::fleetBucketsStatements(year, &clean)));
}

TEST(AnalyticsSummary, SnapshotsWrittenBeforeTheSummaryExistedAreFoldedOnce)
{
    AppDatabase db(dbFolder());
    // The snapshot table alone, as a database from before the summary holds it.
    runJob(db, [](DbSession& s) {
        // Runs the first statement of the list and none of the rest, which leaves the snapshot
        // table without its companions.
        const QStringList& create = analyticsCreateStatements(AnalyticsTable::modemSnapshots);
        s.customStatement(create.front());
        // Four rows an hour over ten hours, with readings from 0.0 to 19.5. The nine steps between
        // hours, 0.5 each, belong to no hour, so the reports give 19.5 - 4.5 = 15.0.
        for (int i = 0; i < 40; ++i)
            s.customStatement(QStringLiteral("INSERT INTO modem_snapshots (interface_name, friendly_name, zone, "
                                             "snapshot_at, live_users, total_gb) VALUES ('ap', 'F', 'Z', ?, ?, ?)"),
                              {kBase + i * 900, i % 4, 0.5 * i});
    });
    AnalyticsDatabase analytics(db);
    const QDateTime from = fromEpochSeconds(kBase);
    const QDateTime to = fromEpochSeconds(kBase + 10 * 3600);
    // Each of the 10 hours rises by 3 × 0.5 GB.
    EXPECT_DOUBLE_EQ(sync(analytics.getFleetTotalDataGb(from, to)), 15.0);
    const auto st = summaryState(db);
    // The report above was answered while the rows were still waiting to be folded; it did not
    // depend on the summary being complete.
    EXPECT_TRUE(st.lagging()) << st.summarisedId << " " << st.maxId << " " << st.dirty;
    sync(AnalyticsHourSummary::bringUpToDate(&db));
    EXPECT_FALSE(summaryState(db).lagging());
    // One access point over ten hours makes one summary row per hour.
    EXPECT_EQ(runJob(db, [](DbSession& s) { return s.selectValue(QStringLiteral("SELECT count(*) FROM modem_hour_summary")).toInt(); }),
              10);
    EXPECT_DOUBLE_EQ(sync(analytics.getFleetTotalDataGb(from, to)), 15.0);
}

TEST(AnalyticsSummary, SalesAndInventoryRefreshesDoNotWaitForALongReport)
{
    AppDatabase db(dbFolder());
    addShop(db, QStringLiteral("S1"), QStringLiteral("Shop One"));
    addCards(db, cardRun(QStringLiteral("C"), 200));
    // Enough rows not yet summarised that the report groups every one of them.
    sync(AnalyticsDatabase(db).createAllTables());
    runJob(db, [](DbSession& s) {
        // 3000 times for each of 40 access points make 120000 rows, 300 s apart and so spread over
        // 250 hours.
        s.customStatement(QStringLiteral(
            "WITH RECURSIVE t(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM t WHERE i < 2999), ap(a) AS (SELECT 0 UNION "
            "ALL SELECT a + 1 FROM ap WHERE a < 39) INSERT INTO modem_snapshots (interface_name, friendly_name, zone, "
            "snapshot_at, live_users, total_gb) SELECT 'ap' || a, 'F', 'Z', ? + i * 300, a, i * 0.01 FROM t, ap"),
            {kBase});
    });
    AnalyticsDatabase analytics(db);
    bool reportDone = false;
    // The coroutine reaches its captures through the lambda object, so report, reportDone and
    // analytics must stay in scope until it has finished.
    auto report = [&]() -> QCoro::Task<void> {
        co_await analytics.getApPeriodSummary(fromEpochSeconds(kBase), fromEpochSeconds(kBase + 400 * 86400));
        reportDone = true;
    };
    // A QCoro task starts at once and runs to its first suspension, so the report is under way
    // before the loop begins.
    QCoro::Task<void> running = report();

    // A writer queued behind the report would answer only after it: here sales and refreshes
    // come and go while it runs.
    int whileRunning = 0;
    qint64 longestMs = 0;
    // Sale i uses up card i, so the 200 cards set the upper limit on rounds.
    for (int i = 1; !reportDone && i <= 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        sync(FinanceDatabase(db).atomicSaleRecord({.transactionId = QStringLiteral("T%1").arg(i),
                                                   .shopId = QStringLiteral("S1"),
                                                   .shopName = QStringLiteral("Shop One"),
                                                   .totalAmount = 10.0,
                                                   .amountReceived = 10.0,
                                                   .date = fromEpochSeconds(kBase),
                                                   .metadata = QStringLiteral("{}"),
                                                   .voucherIds = {i}}));
        sync(VouchersDatabase(db).getInventoryAggregates());
        longestMs = std::max(longestMs, timer.elapsed());
        // Counted after both calls have answered, so a round in which the report finished does not
        // count.
        if (!reportDone)
            ++whileRunning;
    }
    // Had the sale waited for the report, the first round would have ended after it and the count
    // would be 0.
    EXPECT_GE(whileRunning, 3);
    EXPECT_LT(longestMs, 1000);  // 50 ms on a quiet machine
    // The task must be finished before the locals it refers to go away. It can be moved but not
    // copied, hence std::move.
    sync(std::move(running));
    EXPECT_TRUE(reportDone);
    // So many rows behind, the report started the catch-up in the background.
    EXPECT_TRUE(waitUntil([&] { return !summaryState(db).lagging(); }));
}
