// The backfill's conversions of router texts and its spreading of session rows over hours,
// without a router or a database.

#include "fleet_fixture.h"

#include "core/fleet/backfill_hour_slot.h"
#include "core/fleet/backfill_plan.h"
#include "core/fleet/backfill_service.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// Checks the backfill's arithmetic on fixed inputs: router dates, durations and hour keys, the
// peak of users within an hour, and the plan that spreads sessions over hours. Rows go through
// readHistory() and then, with a map of access point names and a time window, through build(),
// which returns hour slots, daily users and a new watermark. Tests that read or build local times
// set a fixed zone first, because hours and dates are cut in local time.
const char* const kFixedZone = "Asia/Riyadh";  // UTC+3 all year

QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

std::int64_t ms(const QDateTime& t)
{
    return t.toMSecsSinceEpoch();
}

}  // namespace

TEST(BackfillConversions, RouterDatesDurationsAndHourKeys)
{
    ScopedTimeZone zone(kFixedZone);
    // The older form with a month name accepts a day without a leading zero. The two numeric
    // spellings below must give the very same moment.
    const std::optional<QDateTime> v6 = BackfillService::parseRosDate(QStringLiteral("jan/5/2024 07:03:09"));
    ASSERT_TRUE(v6);
    EXPECT_EQ(*v6, local(2024, 1, 5, 7, 3, 9));
    EXPECT_EQ(BackfillService::parseRosDate(QStringLiteral("2024/01/05 07:03:09")), v6);
    EXPECT_EQ(BackfillService::parseRosDate(QStringLiteral("2024-01-05T07:03:09")), v6);
    EXPECT_EQ(BackfillService::parseRosDate(QStringLiteral("jan/05/2024")), local(2024, 1, 5));
    // A text of the right shape is not enough: 30 February does not exist, and the year 1 date is
    // the router's way of saying there is none.
    for (const char* none : {"0001-01-01 00:00:00", "5/jan/2024", "", "soon", "feb/30/2024 10:00:00"})
        EXPECT_FALSE(BackfillService::parseRosDate(QString::fromLatin1(none))) << none;

    // One week is 604800 s, two days 172800, three hours 10800 and four minutes 240, which with
    // the 5 s make 788645.
    EXPECT_EQ(BackfillService::parseRosUptime(QStringLiteral("1w2d3h4m5s")), 788'645);
    EXPECT_EQ(BackfillService::parseRosUptime(QStringLiteral("1h30m")), 5'400);
    EXPECT_EQ(BackfillService::parseRosUptime(QStringLiteral("0s")), 0);
    EXPECT_EQ(BackfillService::parseRosUptime(QString()), 0);
    // The number does not fit in 64 bits, so the duration counts as 0 instead of wrapping round to
    // some other value.
    EXPECT_EQ(BackfillService::parseRosUptime(QStringLiteral("99999999999999999999w")), 0);

    // The key drops minutes and seconds, so turning 23:30 into a key and back gives 23:00.
    EXPECT_EQ(BackfillService::hourKey(local(2024, 1, 5, 7, 59, 59)), QStringLiteral("2024-01-05-07"));
    EXPECT_EQ(BackfillService::parseHourKey(QStringLiteral("2024-01-05-07")), local(2024, 1, 5, 7));
    EXPECT_EQ(BackfillService::parseHourKey(BackfillService::hourKey(local(2025, 12, 31, 23, 30))),
              local(2025, 12, 31, 23));
    // A key needs exactly four numeric parts that name a real date and an hour from 0 to 23.
    for (const char* bad : {"2024-01-05", "2024-01-05-07-00", "2024-13-01-00", "2024-01-05-24", "a-b-c-d"})
        EXPECT_FALSE(BackfillService::parseHourKey(QString::fromLatin1(bad))) << bad;
}

TEST(BackfillConversions, PeakConcurrencyCountsTouchingPiecesOnce)
{
    const std::int64_t h = ms(local(2025, 3, 9, 10)) / 1000;
    // The first list holds the starts and the second the ends. Here the pieces run from 10:00 to
    // 10:30 and from 10:30 to 10:45, so one ends as the other begins and the peak is 1. Below, the
    // second piece starts at 10:29, a minute before the first ends, which makes it 2.
    const BackfillHourSlot touching{0.0, false, {h, h + 1800}, {h + 1800, h + 2700}};
    const BackfillHourSlot overlapping{0.0, false, {h, h + 1740}, {h + 1800, h + 2700}};
    EXPECT_EQ(touching.peakConcurrent(), 1);
    EXPECT_EQ(overlapping.peakConcurrent(), 2);
    EXPECT_EQ(BackfillHourSlot{}.peakConcurrent(), 0);
}

TEST(BackfillPlanBuild, RowsSpreadOverTheirLocalHours)
{
    ScopedTimeZone zone(kFixedZone);
    RouterRows rows{
        // 10:40 to 12:20: a fifth, three fifths and a fifth of its 5 GB.
        routerRow({{"user", "u1"}, {"nas-port-id", "hs-lobby"}, {"started", "2025-03-09 10:40:00"},
                   {"ended", "2025-03-09 12:20:00"}, {"upload", "1073741824"}, {"download", "4294967296"}}),
        // Still running, any case and blanks: nothing.
        routerRow({{"user", "u2"}, {"nas-port-id", "hs-lobby"}, {"active", " Yes "},
                   {"started", "2025-03-09 10:00:00"}, {"ended", "2025-03-09 11:00:00"}, {"download", "1"}}),
        // The router's "no date" for a stop: the uptime gives it, 1h30m.
        routerRow({{"user", "u3"}, {"called-station-id", "aa-bb-cc-dd-ee-ff"}, {"nas-port-id", "x"},
                   {"started", "2025-03-09 20:00:00"}, {"ended", "0001-01-01 00:00:00"}, {"uptime", "1h30m"},
                   {"acct-output-octets", "1610612736"},
                   {"download", "999"}}),
        // "0s": skipped; no start: only the watermark moves.
        routerRow({{"user", "u4"}, {"nas-port-id", "hs-lobby"}, {"started", "2025-03-09 13:00:00"}, {"uptime", "0s"}}),
        routerRow({{"user", "u5"}, {"nas-port-id", "hs-lobby"}, {"ended", "2025-03-09 23:00:00"}}),
        // Gigawords: 2^32 bytes each; an empty access point is "hotspot".
        routerRow({{"acct-start-time", "2025-03-09 08:00:00"}, {"acct-session-time", "3600"},
                   {"acct-input-gigawords", "1"}, {"acct-input-octets", "0"}}),
    };
    const BackfillHistory history = BackfillPlan::readHistory(rows);
    // A row that fills no hour may still have to be kept: u5 has no start, but its stop is needed
    // later for the watermark.
    EXPECT_EQ(history.sessions.size(), 5u);
    // Names come in order of first appearance. For u3 the called station wins over the port "x"
    // and is put in upper case.
    EXPECT_EQ(history.apNames, (QStringList{"hs-lobby", "AA-BB-CC-DD-EE-FF", "hotspot"}));

    BackfillWindow window;
    // The horizon lies a year back and the window is not incremental, so nothing is cut and each
    // session that fills an hour brings new data.
    window.horizonMs = ms(local(2024, 3, 10, 12));
    window.fetchTimeMs = ms(local(2025, 3, 10, 12));
    // The map turns access point names into server names, and a name without an entry is kept. The
    // bar in "a|b" comes out as an underscore in the planned slot.
    const BackfillPlan plan = BackfillPlan::build(
        history, {{QStringLiteral("hs-lobby"), QStringLiteral("ether2")}, {QStringLiteral("hotspot"), QStringLiteral("a|b")}},
        window);
    QStringList planned;
    for (const BackfillPlan::Slot& s : plan.hourSlots)
        planned << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(s.server, QDateTime::fromSecsSinceEpoch(s.hourStart).toString(QStringLiteral("dd HH:mm")))
                     .arg(s.gb, 0, 'f', 6)
                     .arg(s.hasNewData)
                     .arg(s.peakUsers);
    // u1 spreads 5 GB over 20, 60 and 20 minutes. u3's 1610612736 bytes are 1.5 GB over 90
    // minutes, so 1 and 0.5, and the accounting counter wins over the "999" in download. One
    // gigaword is 4 GB, and that row has a peak of 0 because it names no user.
    EXPECT_EQ(planned, (QStringList{"ether2 09 10:00 1.000000 1 1", "ether2 09 11:00 3.000000 1 1",
                                  "ether2 09 12:00 1.000000 1 1", "AA-BB-CC-DD-EE-FF 09 20:00 1.000000 1 1",
                                  "AA-BB-CC-DD-EE-FF 09 21:00 0.500000 1 1", "a_b 09 08:00 4.000000 1 0"}));
    // The latest stated stop wins, even though u5 filled no hour. It is later than u3's 21:30,
    // which came from the uptime.
    EXPECT_EQ(plan.newWatermarkSec, ms(local(2025, 3, 9, 23)) / 1000);
    // u4 and u5 filled no hour and the last row has no name, so none of them adds a daily user.
    EXPECT_EQ(plan.dailyUsers, (std::vector<std::pair<QString, QString>>{{"2025-03-09", "u1"}, {"2025-03-09", "u3"}}));
}

TEST(BackfillPlanBuild, CountedRowsOnlyRefreshPeaksAndTheHorizonCutsOldHours)
{
    ScopedTimeZone zone(kFixedZone);
    const RouterRows rows{
        routerRow({{"user", "old"}, {"nas-port-id", "ap"}, {"started", "2025-03-09 09:30:00"},
                   {"ended", "2025-03-09 10:30:00"}, {"download", "1073741824"}}),
        routerRow({{"user", "new"}, {"nas-port-id", "ap"}, {"started", "2025-03-09 10:15:00"},
                   {"ended", "2025-03-09 11:15:00"}, {"download", "1073741824"}}),
    };
    BackfillWindow window;
    window.horizonMs = ms(local(2024, 3, 10, 12));
    window.fetchTimeMs = ms(local(2025, 3, 10, 12));
    window.incremental = true;
    window.effectiveLastRunSec = ms(local(2025, 3, 9, 12)) / 1000;
    // "old" stopped at exactly 10:30, so a stop equal to the watermark is already counted. "new"
    // stopped at 11:15 and is not.
    window.storedWatermarkSec = ms(local(2025, 3, 9, 10, 30)) / 1000;  // "old" is counted
    // The refresh starts in the middle of hour 9, while the refresh hour is that hour's beginning.
    // Hour 9 is therefore planned as a whole, with "old" in its peak.
    window.refreshStartMs = ms(local(2025, 3, 9, 9, 45));
    window.refreshHourMs = ms(local(2025, 3, 9, 9));
    const BackfillPlan plan = BackfillPlan::build(BackfillPlan::readHistory(rows), {}, window);
    ASSERT_EQ(plan.hourSlots.size(), 3u);
    // Hour 9: only the counted row, no GB; hour 10: both users, the new row's GB.
    EXPECT_FALSE(plan.hourSlots[0].hasNewData);
    EXPECT_EQ(plan.hourSlots[0].peakUsers, 1);
    EXPECT_TRUE(plan.hourSlots[1].hasNewData);
    // The two sessions overlap from 10:15 to 10:30. The counted row raises the peak but adds no
    // volume, so the hour's 0.75 GB is 45 of the 60 minutes of "new".
    EXPECT_EQ(plan.hourSlots[1].peakUsers, 2);
    EXPECT_NEAR(plan.hourSlots[1].gb, 0.75, 1e-12);
    EXPECT_NEAR(plan.hourSlots[2].gb, 0.25, 1e-12);
    // "old" is left out here although it raised two peaks, because its user was recorded when the
    // row was first counted.
    EXPECT_EQ(plan.dailyUsers, (std::vector<std::pair<QString, QString>>{{"2025-03-09", "new"}}));

    // The horizon cuts the start of a session that began before it.
    window = BackfillWindow{};
    // The fresh window is not incremental and has no watermark, so both rows would count as new
    // and the horizon alone decides what is left out.
    window.horizonMs = ms(local(2025, 3, 9, 10, 30));
    window.fetchTimeMs = ms(local(2025, 3, 10, 12));
    const BackfillPlan cut = BackfillPlan::build(BackfillPlan::readHistory(rows), {}, window);
    ASSERT_EQ(cut.hourSlots.size(), 2u);
    // The part before the horizon is dropped and not shared out again: "new" keeps 30 of its 60
    // minutes here and 15 in the next hour, 0.75 GB in all.
    EXPECT_NEAR(cut.hourSlots[0].gb, 0.5, 1e-12);  // 10:30 to 11:00 of "new", "old" ends at the horizon
    EXPECT_NEAR(cut.hourSlots[1].gb, 0.25, 1e-12);
}
