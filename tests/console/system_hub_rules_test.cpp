// The system hub's pure rules: the eight box values from the router figures, the tile and card
// arrangements by width, and which way each card opens for whom.

#include "core/locale/app_strings.h"
#include "core/routing/app_routes.h"
#include "features/system_management/utils/system_hub_rules.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// The texts expected below are the English ones, so the rules that take strings are all handed
// this one object.
const AppStrings hubEn(QStringLiteral("en"));
// An invisible left-to-right mark. The "used / total" values are expected to start with it, so
// comparing them with a plain "3 / 5" fails although both look the same on screen.
const QString hubLrm(QChar(0x200E));
const QString hubDash(QChar(0x2014));

// Baseline of a connected router. Each test copies it and changes only the fields it is about, so
// a different result comes from those fields.
HubLiveFigures hubConnected()
{
    HubLiveFigures f;
    f.connected = true;
    f.cpuPct = 38;
    f.ramPct = 38;
    // 26 hours and 5 minutes, 93,900 seconds, which must read "1d 2h 5m" and is past the one-day
    // mark for a stable uptime.
    f.uptimeSec = (24 + 2) * 3600 + 5 * 60;
    f.liveUsers = 12;
    f.activeModems = 3;
    f.totalModems = 5;
    f.bandwidthMbps = 0.5;
    f.dhcpActive = 17;
    f.dhcpTotal = 20;
    f.failedConn = 4;
    return f;
}

TEST(SystemHubRules, BoxesWithoutARouterKeepOnlyTheFleetCounts)
{
    HubLiveFigures f = hubConnected();
    // The other figures stay filled in, so the placeholders below come from this flag and not from
    // zeros.
    f.connected = false;
    const HubLiveBoxes b = buildHubLiveBoxes(f, hubEn);
    EXPECT_EQ(b.cpu, QStringLiteral("N/A"));
    EXPECT_EQ(b.uptime, QStringLiteral("N/A"));
    EXPECT_EQ(b.liveUsers, QStringLiteral("N/A"));
    for (const QString& v : {b.ram, b.dhcp, b.throughput, b.failedLogins})
        EXPECT_EQ(v, hubDash);
    EXPECT_EQ(b.accessPoints, hubLrm + QStringLiteral("3 / 5"));
    // The uptime is still over a day here, so a false uptimeStable shows that a missing connection
    // outweighs the figure.
    EXPECT_FALSE(b.ramAlert || b.dhcpAlert || b.uptimeStable);
    EXPECT_EQ(b.ramFraction, 0);
    EXPECT_EQ(b.dhcpFraction, 0);
    const std::vector<HubLiveTile> tiles = hubLiveTiles(b, hubEn);
    // Fatal on purpose: the lines below index into the vector, and a shorter one would be read out
    // of bounds.
    ASSERT_EQ(tiles.size(), 8u);
    EXPECT_EQ(tiles[6].caption, QStringLiteral("Recovering"));
    EXPECT_TRUE(tiles[6].isWarning);
    EXPECT_FALSE(tiles[3].showBar);
    EXPECT_FALSE(tiles[4].showBar);
}

TEST(SystemHubRules, BoxValuesAtTheirEdges)
{
    const HubLiveBoxes b = buildHubLiveBoxes(hubConnected(), hubEn);
    EXPECT_EQ(b.cpu, QStringLiteral("38%"));
    EXPECT_EQ(b.ram, QStringLiteral("38.0%"));
    EXPECT_EQ(b.uptime, QStringLiteral("1d 2h 5m"));
    EXPECT_TRUE(b.uptimeStable);
    EXPECT_EQ(b.dhcp, hubLrm + QStringLiteral("17 / 20"));
    EXPECT_EQ(b.liveUsers, QStringLiteral("12"));
    EXPECT_EQ(b.failedLogins, QStringLiteral("4"));

    struct Case {
        double ram;
        bool ramAlert;
        int used, pool;
        double fraction;
        bool dhcpAlert;
    };
    // RAM at 80 raises no alert and 81 does. For DHCP, 17 / 20 = 0.85 stays quiet and 18 / 20 =
    // 0.9 alerts. The last row has 5 leases in a pool of 0, which must give a fraction of 0
    // instead of a division by zero.
    for (const Case& c : {Case{80, false, 17, 20, 0.85, false}, Case{81, true, 18, 20, 0.9, true}, Case{150, true, 5, 0, 0, false}}) {
        HubLiveFigures f = hubConnected();
        f.ramPct = c.ram;
        f.dhcpActive = c.used;
        f.dhcpTotal = c.pool;
        const HubLiveBoxes x = buildHubLiveBoxes(f, hubEn);
        EXPECT_EQ(x.ramAlert, c.ramAlert) << c.ram;
        // Matters for the 150% row, where the plain quotient would be 1.5 and overrun the bar.
        EXPECT_LE(x.ramFraction, 1.0);
        EXPECT_DOUBLE_EQ(x.dhcpFraction, c.fraction) << c.used << "/" << c.pool;
        EXPECT_EQ(x.dhcpAlert, c.dhcpAlert) << c.used << "/" << c.pool;
        const std::vector<HubLiveTile> tiles = hubLiveTiles(x, hubEn);
        EXPECT_EQ(tiles[3].barAlert, c.ramAlert);
        EXPECT_EQ(tiles[4].showBar, c.fraction > 0);
    }

    // Below 1 Mbps the text is in whole Kbps, so 0.5 becomes 500; from exactly 1 it is in Mbps
    // with one decimal, so 12.34 becomes 12.3.
    for (const auto& [mbps, text] : std::vector<std::pair<double, QString>>{
             {0.5, QStringLiteral("500 Kbps")}, {1, QStringLiteral("1.0 Mbps")}, {0, QStringLiteral("0 Kbps")}, {12.34, QStringLiteral("12.3 Mbps")}}) {
        HubLiveFigures f = hubConnected();
        f.bandwidthMbps = mbps;
        EXPECT_EQ(buildHubLiveBoxes(f, hubEn).throughput, text) << mbps;
    }
    // One minute short of a day is still recovering; exactly 86,400 seconds already counts as
    // stable.
    for (const auto& [seconds, stable] : std::vector<std::pair<qint64, bool>>{{23 * 3600 + 59 * 60, false}, {24 * 3600, true}}) {
        HubLiveFigures f = hubConnected();
        f.uptimeSec = seconds;
        const HubLiveBoxes x = buildHubLiveBoxes(f, hubEn);
        EXPECT_EQ(x.uptimeStable, stable) << seconds;
        EXPECT_EQ(hubLiveTiles(x, hubEn)[6].caption, stable ? QStringLiteral("Stable") : QStringLiteral("Recovering"));
    }
}

TEST(SystemHubRules, ArrangementsFollowTheWidth)
{
    // The column count, the first value, drops just below 960. The two flags outrank the width:
    // 1500 gives four columns with the first one set, and 800 gives eight with both.
    EXPECT_EQ(hubTileArrangement(960, false, false), (HubTileArrangement{8, 10, 90, false}));
    EXPECT_EQ(hubTileArrangement(959, false, false), (HubTileArrangement{4, 10, 90, false}));
    EXPECT_EQ(hubTileArrangement(519, false, false), (HubTileArrangement{3, 8, 70, true}));
    EXPECT_EQ(hubTileArrangement(1500, true, false), (HubTileArrangement{4, 8, 70, true}));
    EXPECT_EQ(hubTileArrangement(800, true, true), (HubTileArrangement{8, 8, 46, true}));

    const HubCardArrangement wide = hubCardArrangement(1100);
    EXPECT_TRUE(wide.onlyGridScrolls);
    EXPECT_EQ(wide.columns, 4);
    // For the same 240 the wide arrangement yields 100 and the narrow one 150, although both have
    // four columns.
    EXPECT_EQ(hubCardHeight(wide, 240), 100);
    const HubCardArrangement narrow = hubCardArrangement(1099);
    EXPECT_FALSE(narrow.onlyGridScrolls);
    EXPECT_EQ(narrow.columns, 4);
    EXPECT_EQ(hubCardHeight(narrow, 240), 150);
    EXPECT_EQ(hubCardArrangement(799).columns, 3);
    EXPECT_EQ(hubCardArrangement(520).cardHeight, 150);
    EXPECT_EQ(hubCardArrangement(519).columns, 2);
    EXPECT_EQ(hubCardArrangement(519).cardHeight, 128);
}

TEST(SystemHubRules, CardsOpenByTheirRules)
{
    using K = HubCardOpen::Kind;
    HubViewer owner;
    owner.owner = true;
    HubViewer delegate;
    delegate.delegateSignedIn = true;
    // A copy that differs in one permission, so the two backup centre results for delegates can
    // differ only because of it.
    HubViewer backupDelegate = delegate;
    backupDelegate.canActDeleteBackups = true;

    // A direct page carries no route name, while a guarded route names the route to push.
    EXPECT_EQ(hubCardOpen(HubModule::networkAnalytics, delegate), (HubCardOpen{K::directPage, {}}));
    EXPECT_EQ(hubCardOpen(HubModule::cardsHub, delegate), (HubCardOpen{K::guardedRoute, routes::userManager}));
    EXPECT_EQ(hubCardOpen(HubModule::networkSettings, owner), (HubCardOpen{K::guardedRoute, routes::systemSettings}));
    EXPECT_EQ(hubCardOpen(HubModule::ssh, owner), (HubCardOpen{K::guardedRoute, routes::sshConsole}));
    EXPECT_EQ(hubCardOpen(HubModule::uad, owner), (HubCardOpen{K::guardedRoute, routes::uad}));
    EXPECT_EQ(hubCardOpen(HubModule::uad, delegate).kind, K::accessDenied);
    EXPECT_EQ(hubCardOpen(HubModule::backupCenter, owner).kind, K::directPage);
    EXPECT_EQ(hubCardOpen(HubModule::backupCenter, delegate).kind, K::accessDenied);
    EXPECT_EQ(hubCardOpen(HubModule::backupCenter, backupDelegate).kind, K::directPage);
    EXPECT_EQ(hubCardOpen(HubModule::onlineVending, owner).kind, K::directPage);
    EXPECT_EQ(hubCardOpen(HubModule::onlineVending, delegate).kind, K::accessDenied);

    EXPECT_EQ(hubCardText(HubModule::uad, hubEn, false, false).badge, QStringLiteral("Owner Only"));
    EXPECT_TRUE(hubCardText(HubModule::uad, hubEn, true, false).badge.isEmpty());
    EXPECT_EQ(hubCardText(HubModule::ssh, hubEn, true, true).badge, QStringLiteral("PC only"));
    EXPECT_EQ(hubModules().size(), 7u);
}

}  // namespace
}  // namespace kiv
