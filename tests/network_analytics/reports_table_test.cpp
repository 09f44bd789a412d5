// The rules of the access-point comparison table, its drill-down, the connected users dialog and
// the location dialog, on the process clock stopped at a fixed instant.

#include "core/locale/app_strings.h"
#include "core/utils/clock.h"
#include "core/utils/kiv_formatters.h"
#include "features/network_analytics/utils/ap_connected_users.h"
#include "features/network_analytics/utils/ap_drill_down_history.h"
#include "features/network_analytics/utils/ap_location_rules.h"
#include "features/network_analytics/utils/system_reports_table.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

using T = SystemReportsTable;

// Checks the rules behind the comparison table and its dialogs as plain functions, with no widget
// or database. ap() makes an access point that is online at the stopped instant, tests change the
// fields they are about, and names() reduces the resulting rows to something easy to compare. The
// process clock is set to the same instant as the fixture's now(), because the health and uptime
// rules depend on the current time: without it the sample access points would be long out of date.
class ReportsTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.setMs(now().toMSecsSinceEpoch());
        setClock(&clock);
    }
    // The clock is a member of the fixture, so the global pointer to it is cleared before it is
    // destroyed.
    void TearDown() override { setClock(nullptr); }
    // In UTC, so the instant is the same whatever the machine's time zone.
    static QDateTime now() { return QDateTime(QDate(2025, 3, 19), QTime(15, 30), Qt::UTC); }

    // An AP seen now with users, up since `upSeconds` ago.
    static ModemFleetStat ap(const QString& name, std::int64_t users, qint64 upSeconds = 3600)
    {
        ModemFleetStat s;
        s.apKey = name;
        s.displayName = name;
        // The last two characters of the name end the address: ap03 gives AA:BB:CC:00:00:03. A
        // name such as lobby gives a tail that is not hexadecimal, which is enough for tests that
        // only compare text.
        s.macAddress = QStringLiteral("AA:BB:CC:00:00:") + name.right(2);
        s.users = users;
        s.lastSeen = now();
        s.linkUpSince = now().addSecs(-upSeconds);
        return s;
    }
    static std::vector<QString> names(const std::vector<ModemFleetStat>& rows)
    {
        std::vector<QString> out;
        for (const auto& r : rows)
            out.push_back(r.displayName);
        return out;
    }

    FakeClock clock;
    AppStrings en{QStringLiteral("en")};
};

TEST_F(ReportsTable, HealthScoresAndLabels)
{
    struct Case {
        const char* what;
        std::int64_t users;
        double gb;
        std::int64_t snr;
        std::int64_t ccq;
        bool offline;
        int score;
        const char* label;
    };
    // Neighbouring cases show how an input moves the score. Three users score 68 with 0.05 GB and
    // 20 users score 78 with 2 GB. A poor SNR of 5 with no CCQ pulls three users down to 30, while
    // a CCQ of 80 lifts them to 80 although the SNR is 0.
    const Case cases[] = {
        {"offline", 3, 0, 35, 90, true, 0, "Poor"},
        {"no users, no radio", 0, 0, 0, 0, false, 62, "Good"},
        {"3 users, 0.05 GB", 3, 0.05, 0, 0, false, 68, "Good"},
        {"20 users, 2 GB", 20, 2, 0, 0, false, 78, "Good"},
        {"CCQ 90, SNR 35", 3, 0, 35, 90, false, 92, "Excellent"},
        {"CCQ 80, SNR 0", 3, 0, 0, 80, false, 80, "Excellent"},
        {"SNR 25 without CCQ", 3, 0, 25, 0, false, 65, "Good"},
        {"SNR 5 without CCQ", 3, 0, 5, 0, false, 30, "Poor"},
        {"5 users, 0.1 GB", 5, 0.1, 0, 0, false, 74, "Good"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModemFleetStat s = ap(QStringLiteral("ap01"), c.users);
        s.rxGb = c.gb;
        s.avgSnr = c.snr;
        s.avgCcq = c.ccq;
        // Being offline outweighs the rest: the radio figures 35 and 90 give 92 to an access point
        // that is online and 0 to this one, last seen 48 hours ago.
        if (c.offline) {
            s.users = 0;
            s.lastSeen = now().addSecs(-48 * 3600);
        }
        EXPECT_EQ(T::healthScore(s), c.score);
        EXPECT_EQ(T::healthLabel(T::healthScore(s), en), QString::fromUtf8(c.label));
    }
    // These pin the edges that the labels above miss: fair runs from 40 up to 59 and 39 is already
    // poor.
    EXPECT_EQ(T::healthBand(59), T::HealthBand::fair);
    EXPECT_EQ(T::healthBand(40), T::HealthBand::fair);
    EXPECT_EQ(T::healthBand(39), T::HealthBand::poor);
}

TEST_F(ReportsTable, HeadersShareKeysAndSortDescendingFirst)
{
    // Zone, Address and AP Name share key 1: a click on another of them flips, not restarts.
    T::Sort sort;
    // An untouched table is sorted by uptime, longest first.
    EXPECT_EQ(sort, (T::Sort{T::byUptime, false}));
    // A new key starts descending and a second click on it turns to ascending. Moving on to users
    // starts descending again, so the direction is not carried from one key to another.
    sort = T::headerClicked(sort, T::byName);
    EXPECT_EQ(sort, (T::Sort{T::byName, false}));
    sort = T::headerClicked(sort, T::byName);
    EXPECT_EQ(sort, (T::Sort{T::byName, true}));
    sort = T::headerClicked(sort, T::byUsers);
    EXPECT_EQ(sort, (T::Sort{T::byUsers, false}));

    // Users and uptime order these rows differently, a C b against a b C, so a column sorting by
    // the wrong figure would show.
    std::vector<ModemFleetStat> rows{ap("b", 1, 600), ap("a", 9, 7200), ap("C", 5, 60)};
    // The capital C has a lower code than the small a, so it comes first when ascending; an order
    // that ignored case would put it last.
    EXPECT_EQ(names(T::sortedStats(rows, {T::byName, true})), (std::vector<QString>{"C", "a", "b"}));  // code units
    EXPECT_EQ(names(T::sortedStats(rows, {T::byUsers, false})), (std::vector<QString>{"a", "C", "b"}));
    // The loop column sorts by uptime, exactly as the uptime column.
    EXPECT_EQ(names(T::sortedStats(rows, {T::byLoop, false})), (std::vector<QString>{"a", "b", "C"}));
    EXPECT_EQ(names(T::sortedStats(rows, {T::byLoop, true})), names(T::sortedStats(rows, {T::byUptime, true})));
    // Equal keys keep their order.
    std::vector<ModemFleetStat> ties{ap("x1", 2), ap("x2", 2), ap("x3", 2)};
    // Order is kept in the descending direction too, which reversing an ascending result would not
    // do.
    EXPECT_EQ(names(T::sortedStats(ties, {T::byUsers, false})), (std::vector<QString>{"x1", "x2", "x3"}));
}

TEST_F(ReportsTable, ViewsAndZones)
{
    // With no users, this one is dropped by the active view though it is online.
    ModemFleetStat idle = ap("idle", 0);
    ModemFleetStat lobby = ap("lobby", 4);
    lobby.zone = QStringLiteral("North");
    ModemFleetStat cafe = ap("cafe", 2);
    cafe.zone = QStringLiteral("South");
    const std::vector<ModemFleetStat> all{idle, lobby, cafe};
    const T::Sort byName{T::byName, true};

    EXPECT_EQ(names(T::filteredStats(all, T::allAps, T::kAllZones, LoopStatus::clear, byName)),
              (std::vector<QString>{"cafe", "idle", "lobby"}));
    EXPECT_EQ(names(T::filteredStats(all, T::activeAps, T::kAllZones, LoopStatus::clear, byName)),
              (std::vector<QString>{"cafe", "lobby"}));
    // The loop status is one value passed in for the whole table, not a property of a row: when it
    // is clear the looped view is empty, and under a warning it holds all three.
    EXPECT_TRUE(T::filteredStats(all, T::loopedAps, T::kAllZones, LoopStatus::clear, byName).empty());
    EXPECT_EQ(T::filteredStats(all, T::loopedAps, T::kAllZones, LoopStatus::warning, byName).size(), 3u);
    // The zone still narrows the view during a loop, so only the access point in South is left.
    EXPECT_EQ(names(T::filteredStats(all, T::loopedAps, QStringLiteral("South"), LoopStatus::critical, byName)),
              (std::vector<QString>{"cafe"}));

    // The slicer's zones leave out "No Location"; a vanished zone shows as All.
    const QStringList zones = T::zonesOf({QStringLiteral("No Location"), QStringLiteral("North")});
    EXPECT_EQ(zones, QStringList{QStringLiteral("North")});
    EXPECT_EQ(T::shownZone(QStringLiteral("North"), zones), QStringLiteral("North"));
    EXPECT_EQ(T::shownZone(QStringLiteral("South"), zones), T::kAllZones);
}

TEST_F(ReportsTable, PagesAndTheirButtons)
{
    // The index counts from zero and a page holds ten rows, so 25 rows make three pages and index
    // 1 shows rows 11 to 20.
    const T::Page second = T::page(25, 1);
    EXPECT_EQ(second.from(), 11);  // row numbers run on across pages
    EXPECT_EQ(second.to(), 20);
    EXPECT_EQ(second.pages, 3);
    // A list that shrank below the stored page shows the last page.
    const T::Page clamped = T::page(12, 5);
    // Twelve rows make two pages, so the stored index 5 falls back to 1. That page starts at
    // offset 10 and holds the last two rows.
    EXPECT_EQ(clamped.index, 1);
    EXPECT_EQ(clamped.first, 10u);
    EXPECT_EQ(clamped.count, 2u);
    const T::Page empty = T::page(0, 3);
    // An empty list still has one page, with no rows on it, so the page number has something to
    // show.
    EXPECT_EQ(empty.pages, 1);
    EXPECT_EQ(empty.count, 0u);
    // A million rows would need 100,000 pages at ten each; the count is held at the limit.
    EXPECT_EQ(T::page(1'000'000, 20'000).pages, T::kMaxPages);

    const auto text = [](int index, int pages) {
        QStringList parts;
        // A button with no value stands for a gap. The others hold an index from zero, shown one
        // higher.
        for (const auto& b : T::pageButtons(index, pages))
            parts << (b ? QString::number(*b + 1) : QStringLiteral("…"));
        return parts.join(QLatin1Char(' '));
    };
    // Index 9 is page 10: it has two neighbours on each side, plus the first and last pages beyond
    // the gaps.
    EXPECT_EQ(text(9, 20), QStringLiteral("1 … 8 9 10 11 12 … 20"));
    // At the start the window is cut to what exists, and there is no gap before it.
    EXPECT_EQ(text(0, 20), QStringLiteral("1 2 3 … 20"));
    // Here the window reaches both ends, so no gap is drawn.
    EXPECT_EQ(text(2, 5), QStringLiteral("1 2 3 4 5"));
    EXPECT_EQ(text(0, 2), QStringLiteral("1 2"));
}

TEST_F(ReportsTable, CellTexts)
{
    EXPECT_EQ(T::gbStr(0), QStringLiteral("0 MB"));
    // 0.0004 GB is about 0.41 MB, which rounds down to nothing.
    EXPECT_EQ(T::gbStr(0.0004), QStringLiteral("0 MB"));
    // The factor is 1024: 0.999 GB is 1022.98 MB, shown as 1023. From 1 GB on, the unit changes
    // and two decimals appear.
    EXPECT_EQ(T::gbStr(0.999), QStringLiteral("1023 MB"));
    EXPECT_EQ(T::gbStr(0.5), QStringLiteral("512 MB"));
    EXPECT_EQ(T::gbStr(1), QStringLiteral("1.00 GB"));
    EXPECT_EQ(T::gbStr(1.234), QStringLiteral("1.23 GB"));

    using std::chrono::seconds;
    const ModemFleetStat online = ap("ap01", 1);
    // The last full minute before 48 hours is still amber and exactly 48 hours is red. One second
    // short of 24 hours shows no pill.
    EXPECT_EQ(T::uptimePill(online, seconds(47 * 3600 + 59 * 60)), T::UptimePill::amber);
    EXPECT_EQ(T::uptimePill(online, seconds(48 * 3600)), T::UptimePill::red);
    EXPECT_EQ(T::uptimePill(online, seconds(23 * 3600 + 3599)), T::UptimePill::none);
    // The link start is left at 72 hours ago, which would be red if the access point were online.
    // Offline, it gets no pill and its uptime counts as zero.
    ModemFleetStat offline = ap("ap02", 0, 72 * 3600);
    offline.lastSeen = now().addDays(-3);
    EXPECT_EQ(T::uptimePill(offline, seconds(72 * 3600)), T::UptimePill::none);
    EXPECT_EQ(KivFormatters::apUptimeDuration(offline), seconds(0));

    const QDateTime t = now();
    // Two units are shown, starting from the largest that applies: 90 s gives minutes and seconds,
    // 26 hours gives days and hours, and the 5 s of the third case are dropped.
    EXPECT_EQ(T::loopDurStr(LoopStatus::warning, t.addSecs(-90), t), QStringLiteral("1m 30s"));
    EXPECT_EQ(T::loopDurStr(LoopStatus::critical, t.addSecs(-26 * 3600), t), QStringLiteral("1d 2h"));
    EXPECT_EQ(T::loopDurStr(LoopStatus::critical, t.addSecs(-(3 * 3600 + 12 * 60 + 5)), t), QStringLiteral("3h 12m"));
    // With a clear status the start time is ignored, even though one is given.
    EXPECT_EQ(T::loopDurStr(LoopStatus::clear, t.addSecs(-90), t), QStringLiteral("0m 0s"));

    LoopSignal signal;
    signal.time = t.addSecs(-90);
    // The tooltip shows the second text, ETHER 3, and turns the 0.6 into 60 %.
    signal.culprits = {{QStringLiteral("ether3"), QStringLiteral("ETHER 3"), 0.6}};
    signal.summary = QStringLiteral("Broadcast storm on ether3");
    EXPECT_EQ(T::loopTooltip(en, LoopStatus::critical, signal, t),
              QStringLiteral("Culprit: ETHER 3\nDuration: 1m 30s\nBroadcast ratio: 60 %\nBroadcast storm on ether3"));
    // The signal still carries a culprit here, but a clear status overrides it.
    EXPECT_EQ(T::loopTooltip(en, LoopStatus::clear, signal, t), QStringLiteral("No network loop detected"));

    ModemFleetStat zoned = ap("ap03", 1);
    // The two answers are separate. A blank zone, the access point's own MAC and Hotspot Server
    // get no chip, ActiveSeed gets a chip without counting as a real zone, and North passes both.
    const struct {
        QString zone;
        bool chip;
        bool real;
    } zones[] = {{QString(), false, false},
                 {zoned.macAddress, false, false},
                 {QStringLiteral("Hotspot Server"), false, false},
                 {QStringLiteral("ActiveSeed"), true, false},
                 {QStringLiteral("North"), true, true}};
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone.toStdString());
        zoned.zone = z.zone;
        EXPECT_EQ(T::zoneChipShown(zoned), z.chip);
        EXPECT_EQ(T::hasRealZone(zoned), z.real);
    }
    // The key joins name and MAC. The zone, North by now, is not part of it, so moving an access
    // point leaves its key unchanged.
    EXPECT_EQ(T::rowKey(zoned), QStringLiteral("ap03_AA:BB:CC:00:00:03"));
}

TEST_F(ReportsTable, DrillDownNamesAndBars)
{
    ModemFleetStat lobby = ap("HS-Lobby", 1);
    OrderedMap<QString, QString> registry;
    // The registry name has no hs- and a capital letter, so it is found only after the prefix is
    // dropped and case ignored. Its MAC must then come out in both spellings, with hyphens and
    // with colons.
    registry.set(QStringLiteral("Lobby"), QStringLiteral("aa-bb-cc-dd-ee-ff"));
    const QSet<QString> names = ApDrillDownHistory::names(lobby, registry, {QStringLiteral("hs-guest")});
    for (const char* name : {"hs-lobby", "lobby", "aa-bb-cc-dd-ee-ff", "aa:bb:cc:dd:ee:ff", "hs-guest", "guest"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;

    ModemFleetStat cafe = ap("wlan2", 1);
    // Both the Server: part and the hs- behind it have to go before the plain name is left.
    cafe.displayName = QStringLiteral("Server: hs-cafe");
    EXPECT_TRUE(ApDrillDownHistory::names(cafe, {}, {}).contains(QStringLiteral("cafe")));

    // History under Lobby, lobby and hs-lobby all counts; another AP's does not.
    std::array<ApPeriodSummary, 4> summaries;
    // Each entry holds gigabytes and then the peak number of users; the array runs from the last
    // 24 hours to the longest period.
    summaries[0].set(QStringLiteral("Lobby"), {1.5, 3});
    summaries[0].set(QStringLiteral("hs-lobby"), {0.5, 7});
    summaries[0].set(QStringLiteral("Kitchen"), {9, 40});
    summaries[3].set(QStringLiteral("lobby"), {8, 0});
    summaries[3].set(QStringLiteral("AA:BB:CC:DD:EE:FF"), {0.0004, 0});
    const auto rows = ApDrillDownHistory::rows(summaries, names);
    ASSERT_EQ(rows.size(), 4u);
    // Volumes add up, 1.5 + 0.5 = 2.0, but peaks do not: the larger of 3 and 7 is kept. Kitchen's
    // 9 GB stays out.
    EXPECT_EQ(rows[0], (ApDrillDownHistory::PeriodRow{QStringLiteral("Last 24 Hours"), 2.0, 7}));
    EXPECT_EQ(rows[1].gb, 0);
    // The second part is filed under the MAC in capitals, so names in the history are matched
    // without regard to case.
    EXPECT_DOUBLE_EQ(rows[3].gb, 8.0004);
    EXPECT_EQ(rows[3].peakUsers, 0);
    EXPECT_TRUE(ApDrillDownHistory::hasHistory(rows));
    // The longest bar is the largest volume, 8.0004, so 2 GB gives 0.24999 and needs a small
    // tolerance.
    EXPECT_NEAR(ApDrillDownHistory::barFraction(rows[0].gb, rows), 0.25, 1e-4);  // 2 GB against 8
    EXPECT_EQ(ApDrillDownHistory::barFraction(rows[3].gb, rows), 1.0);
    // With no rows there is no largest volume to divide by, and the answer is zero.
    EXPECT_EQ(ApDrillDownHistory::barFraction(0, {}), 0.0);
    // Names that match nothing give four zero rows: the no-history text, not a grid of dashes.
    EXPECT_FALSE(ApDrillDownHistory::hasHistory(ApDrillDownHistory::rows(summaries, {QStringLiteral("nowhere")})));

    EXPECT_EQ(ApDrillDownHistory::volumeText(0.5), QStringLiteral("512 MB"));
    EXPECT_EQ(ApDrillDownHistory::volumeText(1.0), QStringLiteral("1.00 GB"));
    EXPECT_EQ(ApDrillDownHistory::volumeText(0.0004), QStringLiteral("0 MB"));
    // A true zero is a dash here, while a trace such as 0.0004 reads 0 MB. The table's gbStr
    // writes 0 MB for both.
    EXPECT_EQ(ApDrillDownHistory::volumeText(0), QStringLiteral("—"));

    const auto periods = ApDrillDownHistory::periods(now());
    // The first period rolls back exactly 86,400 seconds from now, while the last starts at local
    // midnight on 1 January.
    EXPECT_EQ(periods[0].start, now().addSecs(-86'400));
    EXPECT_EQ(periods[3].start, QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    EXPECT_EQ(ApDrillDownHistory::periodLabel(periods[2].label, en), QStringLiteral("Last 30 Days"));
}

TEST_F(ReportsTable, CardTypesOfSessions)
{
    const auto session = [](const QString& user, std::optional<QString> profile) {
        ActiveSession s;
        s.username = user;
        s.profile = std::move(profile);
        return s;
    };
    const QHash<QString, QString> stored{{QStringLiteral("gold01"), QStringLiteral("Gold 2GB")}};
    // The key goes through the same normalising as a lookup, which drops the hyphen, so De-fault
    // is filed under default.
    const QHash<QString, QString> templates{
        {ApConnectedUsers::normaliseTemplateName(QStringLiteral("De-fault")), QStringLiteral("De-fault")}};
    using U = ApConnectedUsers;
    // The stored card type wins over the session's own profile, and the user name is matched
    // without regard to case.
    EXPECT_EQ(U::resolveCardType(session("GOLD01", "default"), stored, templates), QStringLiteral("Gold 2GB"));
    // This user has no stored card, so the profile default is looked up among the templates and
    // shown in the template's own spelling.
    EXPECT_EQ(U::resolveCardType(session("x", "default"), stored, templates), QStringLiteral("De-fault"));
    // hotspot1 and default count as no card type unless a template bears the name, whereas
    // Weekly-5 below is shown as it stands.
    EXPECT_EQ(U::resolveCardType(session("x", "hotspot1"), stored, templates), std::nullopt);
    EXPECT_EQ(U::resolveCardType(session("x", "default"), stored, {}), std::nullopt);
    EXPECT_EQ(U::resolveCardType(session("x", "Weekly-5"), stored, templates), QStringLiteral("Weekly-5"));
    EXPECT_EQ(U::resolveCardType(session("x", std::nullopt), stored, templates), std::nullopt);
    EXPECT_EQ(U::normaliseTemplateName(QStringLiteral(" Monthly - Gold_Plus ")), QStringLiteral("monthlygoldplus"));

    // Longer texts are cut to 12 characters plus the ellipsis; one of exactly 14 is still shown
    // whole.
    EXPECT_EQ(U::badgeText(QStringLiteral("Monthly Unlimited Plus")), QStringLiteral("Monthly Unli…"));
    EXPECT_EQ(U::badgeText(QStringLiteral("Fourteen chars")), QStringLiteral("Fourteen chars"));

    std::vector<ActiveSession> sessions{session("a", {}), session("b", {}), session("c", {})};
    sessions[0].bytesIn = 10;
    sessions[1].bytesIn = 300;
    sessions[2].bytesIn = 10;
    // Most traffic comes first. The sessions a and c tie at 10 bytes, and a stays ahead as it was
    // in the input.
    const auto sorted = U::sortedSessions(sessions);
    EXPECT_EQ(sorted[0].username, QStringLiteral("b"));
    EXPECT_EQ(sorted[1].username, QStringLiteral("a"));

    // Sizes are divided by 1024, so 1536 bytes is 1.50 KB, but rates by 1000, so 1,500,000 is 1.5
    // Mbps.
    EXPECT_EQ(ActiveSession::formatBytes(1536), QStringLiteral("1.50 KB"));
    EXPECT_EQ(ActiveSession::formatBps(1'500'000), QStringLiteral("1.5 Mbps"));
    EXPECT_EQ(ActiveSession::formatBps(0), QStringLiteral("0 bps"));
}

TEST_F(ReportsTable, LocationWordsAndTheOpeningZone)
{
    using L = ApLocationRules;
    // Spaces at either end, double spaces and tabs add no words, so only the three real ones
    // count.
    EXPECT_EQ(L::wordCount(QStringLiteral("   Near  main\tgate   ")), 3);
    EXPECT_EQ(L::wordCount(QString()), 0);
    EXPECT_EQ(L::wordCount(QStringLiteral("   ")), 0);
    EXPECT_EQ(L::wordCount(QStringLiteral("Near the main gate floor 2")), 6);
    // Five words are allowed and the sixth is too many.
    EXPECT_TRUE(L::tooManyWords(QStringLiteral("Near the main gate floor 2")));
    EXPECT_FALSE(L::tooManyWords(QStringLiteral("Near the main gate floor")));

    const QStringList zones{QStringLiteral("North"), QStringLiteral("South")};
    EXPECT_EQ(L::initialZone(QStringLiteral("South"), true, zones), QStringLiteral("South"));
    // South is in the list, but with the flag off it is not used and the first zone is taken, just
    // as for a zone that no longer exists.
    EXPECT_EQ(L::initialZone(QStringLiteral("South"), false, zones), QStringLiteral("North"));
    EXPECT_EQ(L::initialZone(QStringLiteral("Gone"), true, zones), QStringLiteral("North"));
    // With no zones there is no first one to fall back on, so the result is an empty string.
    EXPECT_EQ(L::initialZone(QStringLiteral("South"), true, {}), QString());
}

}  // namespace
}  // namespace kiv
