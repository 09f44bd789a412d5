// The analytics screen's live bar: the eight tiles from the router figures at their edges, and the
// arrangement and tile heights by width.

#include "core/locale/app_strings.h"
#include "features/network_analytics/utils/network_live_bar.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// Checks the live bar's two rule functions on plain values, with no widget or router behind them.
// networkLiveBarTiles turns one set of router figures into tiles, and liveBarArrangement turns a
// width and two device flags into a layout. The tile tests start from the figures of connected(),
// change the fields they are about and read the result by position or through tile(). The
// positions used in the later tests rest on the order that the first test fixes, so a reordered
// bar breaks them together.
const AppStrings kBarTestEn(QStringLiteral("en"));
// The left-to-right mark is invisible in a string literal, so it is spelled as a code point and
// joined in where an expected text must carry it.
const QString kLrm(QChar(0x200E));
const QString kDash(QChar(0x2014));

// The figures are picked to show the rounding: 37.6 becomes 38%, 42 gains a decimal as 42.0%, and
// 2.34 becomes 2.3 Mbps. An uptime of 3600 s is also an edge between two captions. Changing a
// value here changes texts expected in several tests.
HubLiveFigures connected()
{
    HubLiveFigures f;
    f.connected = true;
    f.cpuPct = 37.6;
    f.ramPct = 42;
    f.uptimeSec = 3600;
    f.liveUsers = 12;
    f.activeModems = 3;
    f.totalModems = 5;
    f.bandwidthMbps = 2.34;
    f.dhcpActive = 17;
    f.dhcpTotal = 100;
    f.failedConn = 4;
    return f;
}

// The returned reference points into the vector passed in, so a caller that passes a temporary
// must copy the tile or use it within the same expression. An unknown key throws, which fails the
// test instead of comparing some other tile.
const LiveBarTile& tile(const std::vector<LiveBarTile>& tiles, const char* key)
{
    for (const LiveBarTile& t : tiles)
        if (t.key == QLatin1String(key))
            return t;
    throw std::runtime_error(key);
}

TEST(LiveBar, ConnectedTilesInTheirOrder)
{
    const std::vector<LiveBarTile> tiles = networkLiveBarTiles(connected(), kBarTestEn);
    // Fatal, because the checks below index up to 7.
    ASSERT_EQ(tiles.size(), 8u);
    QStringList labels;
    // Each tile is folded into one label=value/caption string, so a single comparison covers order
    // and texts and a failure prints the whole bar.
    for (const LiveBarTile& t : tiles)
        labels << t.label + QLatin1Char('=') + t.value + QLatin1Char('/') + t.caption;
    // For the two pairs, 3 / 5 and 17 / 100, the mark opens the value and so follows the equals
    // sign. For throughput it closes the label and so comes before it.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Live Users=12/Live"), QStringLiteral("Active APs=") + kLrm + QStringLiteral("3 / 5/Live"),
                                   QStringLiteral("CPU Usage=38%/3s"), QStringLiteral("RAM Usage=42.0%/3s"),
                                   QStringLiteral("DHCP Pool=") + kLrm + QStringLiteral("17 / 100/60s"),
                                   QStringLiteral("Throughput (↓+↑)") + kLrm + QStringLiteral("=2.3 Mbps/Live"),
                                   QStringLiteral("Router Uptime=0d 1h 0m/Recovering"), QStringLiteral("Failed Logins=4/60s")}));
    EXPECT_TRUE(tiles[0].isLive && tiles[1].isLive && tiles[5].isLive);
    EXPECT_FALSE(tiles[2].isLive || tiles[7].isLive || tiles[2].isWarning);
    // The two positions left out, 3 and 4, are the RAM and DHCP tiles, which do draw a bar.
    for (int i : {0, 1, 2, 5, 6, 7})
        EXPECT_FALSE(tiles[std::size_t(i)].showBar) << i;
}

TEST(LiveBar, UptimeCaptions)
{
    struct Case {
        qint64 seconds;
        const char* value;
        const char* caption;
        bool live;
    };
    // One hour is already Recovering and 24 hours is already Stable, so each caption starts on its
    // edge. The last case, 26 hours and 5 minutes, shows the hours carried into a day: 1d 2h 5m.
    for (const Case& c : {Case{59 * 60, "0d 0h 59m", "New Boot", false}, Case{3600, "0d 1h 0m", "Recovering", false},
                          Case{24 * 3600, "1d 0h 0m", "Stable", true}, Case{(24 + 2) * 3600 + 5 * 60, "1d 2h 5m", "Stable", true}}) {
        HubLiveFigures f = connected();
        f.uptimeSec = c.seconds;
        // Copied, since the vector it comes from is gone at the end of this statement.
        const LiveBarTile t = tile(networkLiveBarTiles(f, kBarTestEn), "router_uptime");
        EXPECT_EQ(t.value, QString::fromUtf8(c.value)) << c.seconds;
        EXPECT_EQ(t.caption, QString::fromUtf8(c.caption)) << c.seconds;
        EXPECT_EQ(t.isLive, c.live) << c.seconds;
        // For uptime the warning is the exact opposite of live: a router up for less than a day
        // warns.
        EXPECT_EQ(t.isWarning, !c.live) << c.seconds;
    }
}

TEST(LiveBar, BarsTurnRedPastTheirLimits)
{
    struct Case {
        double ram;
        int dhcpActive;
        int dhcpTotal;
        LiveTileTone ramTone;
        LiveTileTone dhcpTone;
        double dhcpFill;
    };
    // Both limits belong to the normal side: 80.0 % RAM and 85 of 100 addresses keep their own
    // tone, while 80.1 and 86 turn to alert. The last case has a pool total of 0, which must give
    // an empty bar and no alert instead of a division by zero.
    for (const Case& c : {Case{80.0, 85, 100, LiveTileTone::memory, LiveTileTone::network, 0.85},
                          Case{80.1, 86, 100, LiveTileTone::alert, LiveTileTone::alert, 0.86},
                          Case{50, 5, 0, LiveTileTone::memory, LiveTileTone::network, 0.0}}) {
        HubLiveFigures f = connected();
        f.ramPct = c.ram;
        f.dhcpActive = c.dhcpActive;
        f.dhcpTotal = c.dhcpTotal;
        const std::vector<LiveBarTile> tiles = networkLiveBarTiles(f, kBarTestEn);
        const LiveBarTile& ram = tile(tiles, "ram_usage");
        const LiveBarTile& dhcp = tile(tiles, "dhcp_pool");
        EXPECT_TRUE(ram.showBar && dhcp.showBar);
        EXPECT_EQ(ram.barTone, c.ramTone) << c.ram;
        // The figure is a percentage but the bar takes a fraction, so 80.1 becomes 0.801.
        EXPECT_DOUBLE_EQ(ram.barValue, c.ram / 100);
        EXPECT_EQ(dhcp.barTone, c.dhcpTone) << c.dhcpActive;
        EXPECT_DOUBLE_EQ(dhcp.barValue, c.dhcpFill);
    }
}

TEST(LiveBar, ThroughputSwitchesToMbpsAtOne)
{
    // The unit is chosen from the raw figure before rounding: 0.9996 Mbps is below 1, so it stays
    // in Kbps, and its 999.6 is then rounded to 1000 Kbps.
    for (const auto& [mbps, text] : std::vector<std::pair<double, const char*>>{{0.9996, "1000 Kbps"}, {1.0, "1.0 Mbps"}, {0.0, "0 Kbps"}}) {
        HubLiveFigures f = connected();
        f.bandwidthMbps = mbps;
        EXPECT_EQ(tile(networkLiveBarTiles(f, kBarTestEn), "throughput").value, QString::fromUtf8(text)) << mbps;
    }
    // In Arabic the figure is kept left to right; the label is the same in both languages.
    const AppStrings ar(QStringLiteral("ar"));
    // The English values above carry no mark, while the Arabic one must open with it.
    const LiveBarTile t = tile(networkLiveBarTiles(connected(), ar), "throughput");
    EXPECT_EQ(t.value, kLrm + QStringLiteral("2.3 Mbps"));
    EXPECT_EQ(t.label, QStringLiteral("Throughput (↓+↑)") + kLrm);
}

TEST(LiveBar, NotConnectedKeepsOnlyTheFleetCountsAndTheUptimeCaption)
{
    // The readings stay filled in, so the test shows that they are hidden by the connected flag
    // and not by being empty.
    HubLiveFigures f = connected();
    f.connected = false;
    f.uptimeSec = 30 * 3600;  // the last known uptime
    // Above the 80 limit on purpose: a bar that still used it would be filled and in the alert
    // tone.
    f.ramPct = 95;
    const std::vector<LiveBarTile> tiles = networkLiveBarTiles(f, kBarTestEn);
    QStringList values;
    for (const LiveBarTile& t : tiles)
        values << t.value;
    EXPECT_EQ(values, (QStringList{QStringLiteral("N/A"), kLrm + QStringLiteral("3 / 5"), QStringLiteral("N/A"), kDash, kDash, kDash,
                                   QStringLiteral("N/A"), kDash}));
    // The value of this tile reads N/A, yet its caption still follows the 30 hours, which are past
    // the 24 hour edge.
    EXPECT_EQ(tiles[6].caption, QStringLiteral("Stable"));
    EXPECT_EQ(tiles[3].barValue, 0);
    EXPECT_EQ(tiles[3].barTone, LiveTileTone::memory);
    EXPECT_EQ(tiles[4].barValue, 0);
    // The two bars stay in place at zero, so losing the router empties them without removing them.
    EXPECT_TRUE(tiles[3].showBar && tiles[4].showBar);
}

TEST(LiveBar, ArrangementAndTileHeightsByWidth)
{
    struct Case {
        double width;
        bool phone;
        bool landscape;
        LiveBarArrangement expected;
    };
    // Both sides of each width edge are tried. From 960 the tiles do not scroll; 959 and 520
    // scroll at 128 wide; 519 drops to compact tiles 108 wide and 70 tall. A phone gets 98 even at
    // a width of 1200, so its flag outranks the width, and landscape changes only the height, from
    // 70 to 46.
    for (const Case& c : {Case{960, false, false, {false, 0, 10, false, 90}}, Case{959, false, false, {true, 128, 10, false, 90}},
                          Case{520, false, false, {true, 128, 10, false, 90}}, Case{519, false, false, {true, 108, 8, true, 70}},
                          Case{1200, true, false, {true, 98, 6, true, 70}}, Case{800, true, true, {true, 98, 6, true, 46}}}) {
        EXPECT_EQ(liveBarArrangement(c.width, c.phone, c.landscape), c.expected) << c.width << " phone " << c.phone;
    }
    // The second flag counts only when the first is set: here it is on and the height is still 90.
    EXPECT_EQ(liveMetricTileHeight(false, true), 90);
    EXPECT_EQ(liveMetricTileHeight(true, false), 70);
    EXPECT_EQ(liveMetricTileHeight(true, true), 46);
}

}  // namespace
}  // namespace kiv
