// The general dashboard's pure rules: its periods and bucket edges in a fixed time zone and in
// one with daylight saving, the live count in the current bucket, the gap mask, the per-AP
// figures over split history keys, the volume texts and titles, and the loop alarm's dismiss rule.

#include "fleet/fleet_fixture.h"

#include "core/locale/app_strings.h"
#include "features/network_analytics/utils/dashboard_periods.h"
#include "features/network_analytics/utils/general_dashboard_figures.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

using test::ScopedTimeZone;

const char* const kFixedZone = "Asia/Riyadh";    // UTC+3 all year
const char* const kDstZone = "Europe/Berlin";    // summer time from 30 March 2025, 02:00

QDateTime local(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

const AppStrings kEn(QStringLiteral("en"));

TEST(DashboardPeriods, WeekStartsOnTheLastSunday)
{
    ScopedTimeZone zone(kFixedZone);
    struct Case {
        QDateTime now;
        QDateTime start;
        int bucket;
    };
    for (const Case& c : {Case{local(2025, 3, 9, 10), local(2025, 3, 9), 0},       // Sunday: today
                          Case{local(2025, 3, 10, 0, 5), local(2025, 3, 9), 1},    // Monday: yesterday
                          Case{local(2025, 3, 15, 23, 59), local(2025, 3, 9), 6}}) {  // Saturday: the seventh
        const GdPeriod p = gdPeriod(GdSlicer::week, c.now);
        EXPECT_EQ(p.start, c.start) << c.now.toString().toStdString();
        EXPECT_EQ(p.end, c.start.addSecs(7 * 86400));
        EXPECT_EQ(p.bucketCount, 7);
        EXPECT_FALSE(p.edges);
        EXPECT_EQ(gdCurrentBucket(7, p.edges, p.start, c.now, p.end), c.bucket);
    }
    const GdPeriod day = gdPeriod(GdSlicer::day, local(2025, 3, 9, 13, 30));
    EXPECT_EQ(day.start, local(2025, 3, 9));
    EXPECT_EQ(day.end, local(2025, 3, 10));
    EXPECT_EQ(gdCurrentBucket(24, day.edges, day.start, local(2025, 3, 9, 13, 30), day.end), 13);
}

TEST(DashboardPeriods, MonthAndYearFollowCalendarEdges)
{
    for (const char* tz : {kFixedZone, kDstZone}) {
        ScopedTimeZone zone(tz);
        SCOPED_TRACE(tz);
        const GdPeriod december = gdPeriod(GdSlicer::month, local(2025, 12, 24, 9));
        EXPECT_EQ(december.start, local(2025, 12, 1));
        EXPECT_EQ(december.end, local(2026, 1, 1));
        ASSERT_TRUE(december.edges);
        EXPECT_EQ(*december.edges, (std::vector<QDateTime>{local(2025, 12, 1), local(2025, 12, 8), local(2025, 12, 15),
                                                           local(2025, 12, 22), local(2026, 1, 1)}));
        // The fourth bucket runs from the 22nd to the month's end: 7 days in a common February.
        const GdPeriod february = gdPeriod(GdSlicer::month, local(2025, 2, 3));
        EXPECT_EQ((*february.edges)[3].daysTo((*february.edges)[4]), 7);
        EXPECT_EQ(gdCurrentBucket(4, february.edges, february.start, local(2025, 2, 21, 23, 59), february.end), 2);
        EXPECT_EQ(gdCurrentBucket(4, february.edges, february.start, local(2025, 2, 22), february.end), 3);
        EXPECT_EQ(gdCurrentBucket(4, february.edges, february.start, local(2025, 2, 28, 23), february.end), 3);

        const GdPeriod year = gdPeriod(GdSlicer::year, local(2025, 4, 2));
        EXPECT_EQ(year.start, local(2025, 1, 1));
        EXPECT_EQ(year.end, local(2026, 1, 1));
        ASSERT_EQ(year.edges->size(), 13u);
        EXPECT_EQ((*year.edges)[3], local(2025, 4, 1));
        EXPECT_EQ(gdCurrentBucket(12, year.edges, year.start, local(2025, 4, 2), year.end), 3);
        EXPECT_FALSE(gdCalendarEdges(GdSlicer::day, year.start, year.end));
    }
}

TEST(DashboardPeriods, DayAndWeekStayWholeDaysAcrossSummerTime)
{
    ScopedTimeZone zone(kDstZone);
    // The 23-hour day of the change: the range is still 24 h from midnight.
    const GdPeriod day = gdPeriod(GdSlicer::day, local(2025, 3, 30, 12));
    EXPECT_EQ(day.start, local(2025, 3, 30));
    EXPECT_EQ(day.start.secsTo(day.end), 86400);
    EXPECT_EQ(day.end, local(2025, 3, 31, 1));
    // The Monday after: 24 h steps back from today's midnight, so today's bucket starts at midnight.
    const QDateTime monday = local(2025, 3, 31, 10);
    const GdPeriod week = gdPeriod(GdSlicer::week, monday);
    EXPECT_EQ(week.start, local(2025, 3, 31).addSecs(-86400));
    EXPECT_EQ(week.start.secsTo(week.end), 7 * 86400);
    EXPECT_EQ(gdCurrentBucket(7, week.edges, week.start, local(2025, 3, 31), week.end), 1);
    EXPECT_EQ(gdCurrentBucket(7, week.edges, week.start, monday, week.end), 1);
}

TEST(DashboardPeriods, LiveValueRaisesOnlyTheCurrentBucket)
{
    ScopedTimeZone zone(kFixedZone);
    const GdPeriod day = gdPeriod(GdSlicer::day, local(2025, 3, 9, 13, 30));
    std::vector<double> users(24, 2.0);
    users[13] = 9;
    gdInjectLiveValues(24, day.edges, day.start, local(2025, 3, 9, 13, 30), day.end, users, 5);
    EXPECT_EQ(users[13], 9);  // a live value never lowers a peak
    gdInjectLiveValues(24, day.edges, day.start, local(2025, 3, 9, 13, 30), day.end, users, 12);
    EXPECT_EQ(users[13], 12);
    EXPECT_EQ(users[12], 2);
    EXPECT_EQ(users[14], 2);
    // Outside the range, or without buckets, nothing changes.
    std::vector<double> before = users;
    gdInjectLiveValues(24, day.edges, day.start, day.end, day.end, users, 99);
    gdInjectLiveValues(0, day.edges, day.start, local(2025, 3, 9, 13), day.end, users, 99);
    EXPECT_EQ(users, before);
    // Month edges pick the calendar bucket.
    const GdPeriod month = gdPeriod(GdSlicer::month, local(2025, 3, 22, 1));
    std::vector<double> weeks(4, 0.0);
    gdInjectLiveValues(4, month.edges, month.start, local(2025, 3, 22, 1), month.end, weeks, 3);
    EXPECT_EQ(weeks, (std::vector<double>{0, 0, 0, 3}));
}

TEST(DashboardPeriods, GapMaskMarksOnlyElapsedBucketsWithoutHistory)
{
    ScopedTimeZone zone(kFixedZone);
    const QDateTime now = local(2025, 3, 12, 15);  // Wednesday: buckets 0–2 elapsed
    const GdPeriod week = gdPeriod(GdSlicer::week, now);
    const std::vector<bool> flags{false, true, false, false, false, true, false};
    EXPECT_EQ(gdGapMask(flags, week.start, week.end, week.edges, now),
              (std::vector<bool>{true, false, true, false, false, false, false}));
    // A bucket ends exactly at the next one's start.
    EXPECT_EQ(gdGapMask(flags, week.start, week.end, week.edges, local(2025, 3, 12))[2], true);
    EXPECT_EQ(gdGapMask(flags, week.start, week.end, week.edges, local(2025, 3, 11, 23, 59))[2], false);
    EXPECT_TRUE(gdGapMask({false}, week.start, week.end, week.edges, now).empty());
    // Calendar edges: the 8th–15th bucket is over on the 15th.
    const GdPeriod month = gdPeriod(GdSlicer::month, local(2025, 3, 15, 8));
    EXPECT_EQ(gdGapMask({false, false, false, false}, month.start, month.end, month.edges, local(2025, 3, 15, 8)),
              (std::vector<bool>{true, true, false, false}));
}

ModemFleetStat periodsTestRow(const char* key, const char* name, const char* mac = "")
{
    ModemFleetStat s;
    s.apKey = QString::fromUtf8(key);
    s.displayName = QString::fromUtf8(name);
    s.macAddress = QString::fromUtf8(mac);
    return s;
}

TEST(DashboardPeriods, HistorySplitBetweenKeyAndAliasCountsOnce)
{
    GdPeriodStats stats;
    stats.apPeakUsers = {{QStringLiteral("ether2"), 4}, {QStringLiteral("aa:bb:cc:dd:ee:ff"), 7}, {QStringLiteral("Lobby"), 3},
                         {QStringLiteral("HS-Roof"), 2}};
    stats.apGb = {{QStringLiteral("ether2"), 1.5}, {QStringLiteral("aa:bb:cc:dd:ee:ff"), 0.5}, {QStringLiteral("Lobby"), 2},
                  {QStringLiteral("HS-Roof"), 1}};
    // Both rows list the MAC form as another name: the first row gets it.
    const std::vector<ModemFleetStat> rows{periodsTestRow("hs-ether2", "Gate", "AA-BB-CC-DD-EE-FF"), periodsTestRow("wlan1", "Lobby", "AA-BB-CC-DD-EE-FF"),
                                           periodsTestRow("hs-roof", "Roof")};
    const auto aliasKeys = [](const ModemFleetStat& r) {
        QSet<QString> keys;
        if (!r.macAddress.isEmpty())
            keys << r.macAddress.toLower() << r.macAddress.toLower().replace(QLatin1Char('-'), QLatin1Char(':'));
        return keys;
    };
    const GdApFigures f = gdApFigures(stats, rows, aliasKeys);
    EXPECT_EQ(f.users.value(QStringLiteral("Gate")), 7.0);  // the larger of the two peaks
    EXPECT_EQ(f.data.value(QStringLiteral("Gate")), 2.0);   // the sum of the two volumes
    EXPECT_EQ(f.users.value(QStringLiteral("Lobby")), 3.0); // by its display name, no MAC share
    EXPECT_EQ(f.data.value(QStringLiteral("Lobby")), 2.0);
    EXPECT_EQ(f.users.value(QStringLiteral("Roof")), 2.0);  // "hs-roof" finds "HS-Roof" ignoring case
    const GdCardFigures users = gdCardFigures(f.users);
    EXPECT_DOUBLE_EQ(users.average, 4);
    EXPECT_EQ(users.maximum, 7);
    EXPECT_EQ(users.minimum, 2);
    const GdCardFigures none = gdCardFigures({});
    EXPECT_EQ(none.average + none.maximum + none.minimum, 0);
    // A name another row is known by is never taken as an alias.
    const GdApFigures claimed = gdApFigures(stats, {periodsTestRow("ether2", "Gate"), periodsTestRow("wlan9", "Other")},
                                            [](const ModemFleetStat&) { return QSet<QString>{QStringLiteral("ether2")}; });
    EXPECT_EQ(claimed.data.value(QStringLiteral("Other")), 0.0);
}

TEST(DashboardPeriods, VolumeTextsAndTitles)
{
    for (const auto& [gb, text] : std::vector<std::pair<double, const char*>>{{0.0004, "<1 MB"}, {0.5, "512 MB"}, {1.234, "1.23 GB"}, {0, "<1 MB"}})
        EXPECT_EQ(gdGbStr(gb), QString::fromUtf8(text)) << gb;
    EXPECT_EQ(gdUserChartTitle(kEn, {}, 6), QStringLiteral("AGGREGATED AP PEAKS: 6"));
    EXPECT_EQ(gdUserChartTitle(kEn, {1, 8.6, 3}, 6), QStringLiteral("AGGREGATED AP PEAKS: 9"));
    EXPECT_EQ(gdDataChartTitle(kEn, GdSlicer::week, {0.5, 0.75}, 9), QStringLiteral("TOTAL DATA PER WEEK: 1.25 GB"));
    EXPECT_EQ(gdDataChartTitle(kEn, GdSlicer::year, {0, 0}, 0.5), QStringLiteral("TOTAL DATA PER YEAR: 512 MB"));
    EXPECT_EQ(gdDistinctLoginsLabel(kEn, 42), QStringLiteral("Distinct Logins: 42"));
    EXPECT_EQ(gdSlicerLabel(kEn, GdSlicer::year), QStringLiteral("This Year"));
    EXPECT_EQ(gdSlicerPillText(kEn, GdSlicer::month), QStringLiteral("Weeks"));
}

TEST(DashboardPeriods, LoopBannerDismissSequences)
{
    using S = LoopStatus;
    // Each step: the status that arrives, whether the banner shows, and whether the user closes it.
    struct Step {
        S status;
        bool shown;
        bool close;
    };
    const std::vector<std::vector<Step>> sequences{
        {{S::warning, true, true}, {S::critical, true, true}, {S::warning, true, false}},
        {{S::warning, true, true}, {S::clear, false, false}, {S::warning, false, false}},
        {{S::clear, false, false}, {S::critical, true, false}}};
    for (const std::vector<Step>& steps : sequences) {
        S dismissed = S::clear;
        for (const Step& step : steps) {
            EXPECT_EQ(gdLoopBannerShown(step.status, dismissed), step.shown) << loopStatusName(step.status).toStdString();
            if (step.close)
                dismissed = step.status;
        }
    }
    LoopSignal signal;
    signal.summary = QStringLiteral("ether3 floods");
    for (int i = 0; i < 7; ++i)
        signal.culprits.push_back({QStringLiteral("e%1").arg(i), QStringLiteral("ETHER %1").arg(i), 0.6 - i * 0.01});
    const GdLoopBannerText text = gdLoopBannerText(kEn, S::critical, signal);
    EXPECT_EQ(text.title, QString(QChar(0x26A0)) + QChar(0xFE0F) + QStringLiteral("  BROADCAST STORM DETECTED"));
    ASSERT_EQ(text.chips.size(), 5u);
    EXPECT_EQ(text.chips[0], QStringLiteral("ETHER 0  •  60 % broadcast"));
    EXPECT_TRUE(gdLoopBannerText(kEn, S::warning, LoopSignal::empty()).summary.isEmpty());
}

}  // namespace
}  // namespace kiv
