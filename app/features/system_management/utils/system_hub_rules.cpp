/*
 * Turns router figures into the hub's display texts and decides how its tiles and module cards are
 * laid out and opened. The figures pass through buildHubLiveBoxes, which does the formatting and
 * sets the alert flags, and hubLiveTiles then places the results in a fixed order with icons and
 * badges. The module cards follow hubModules, with hubCardOpen deciding what a tap does and
 * hubCardText supplying the words. Nothing is kept between calls, so the viewer and the width are
 * passed in each time.
 */
#include "system_hub_rules.h"

#include "core/locale/app_strings.h"
#include "core/routing/app_routes.h"
#include "core/utils/dart_format.h"

#include <algorithm>

namespace kiv {

namespace {
const QChar kHubLrm(0x200E);
const QString kHubDash = QString(QChar(0x2014));

// The left-to-right mark in front keeps "3 / 12" in this order inside right-to-left text.
QString hubCountPair(int first, int second) { return kHubLrm + QString::number(first) + QStringLiteral(" / ") + QString::number(second); }
}  // namespace

HubLiveBoxes buildHubLiveBoxes(const HubLiveFigures& f, const AppStrings& s)
{
    HubLiveBoxes b;
    // Filled before the connection test, so the access point count is shown even while the router
    // is not connected.
    b.accessPoints = hubCountPair(f.activeModems, f.totalModems);
    // Without a connection the other figures mean nothing: texts become placeholders, and the
    // fractions and flags keep their defaults.
    if (!f.connected) {
        b.cpu = b.uptime = b.liveUsers = s.smNotAvailable();
        b.dhcp = b.failedLogins = b.ram = b.throughput = kHubDash;
        return b;
    }
    b.cpu = DartFormat::toStringAsFixed(f.cpuPct, 0) + QLatin1Char('%');
    b.ram = DartFormat::toStringAsFixed(f.ramPct, 1) + QLatin1Char('%');
    // Only the fraction is clamped; the text above shows the figure as given. The alert needs more
    // than 80, so exactly 80 raises none.
    b.ramFraction = std::clamp(f.ramPct / 100.0, 0.0, 1.0);
    b.ramAlert = f.ramPct > 80;
    b.dhcp = hubCountPair(f.dhcpActive, f.dhcpTotal);
    // The test on the total prevents a division by zero for an empty pool. With 45 of 50 leases
    // the fraction is 0.9, above the 0.85 at which the alert starts.
    b.dhcpFraction = f.dhcpTotal >= 1 ? std::clamp(double(f.dhcpActive) / f.dhcpTotal, 0.0, 1.0) : 0.0;
    b.dhcpAlert = b.dhcpFraction > 0.85;
    // Below 1 Mbps the figure is scaled up: 0.85 shows as "850 Kbps", 2.34 as "2.3 Mbps".
    b.throughput = f.bandwidthMbps >= 1 ? DartFormat::toStringAsFixed(f.bandwidthMbps, 1) + QStringLiteral(" Mbps")
                                        : DartFormat::toStringAsFixed(f.bandwidthMbps * 1000, 0) + QStringLiteral(" Kbps");
    // A negative uptime counts as 0. 93,780 seconds are 1,563 minutes or 26 full hours, shown as 1
    // day, 2 hours and 3 minutes; from 24 hours on the uptime is called stable.
    const qint64 totalMinutes = std::max<qint64>(0, f.uptimeSec) / 60;
    const qint64 totalHours = totalMinutes / 60;
    b.uptime = s.smUptimeFormat(totalHours / 24, totalHours % 24, totalMinutes % 60);
    b.uptimeStable = totalHours >= 24;
    b.liveUsers = QString::number(f.liveUsers);
    b.failedLogins = QString::number(f.failedConn);
    return b;
}

std::vector<HubLiveTile> hubLiveTiles(const HubLiveBoxes& b, const AppStrings& s)
{
    const QString live = s.pillarLive();
    const QString threeSeconds = s.smBadgeSeconds(3);
    const QString minute = s.smBadgeSeconds(60);
    // The initialisers are positional, so their order must follow the fields of HubLiveTile.
    std::vector<HubLiveTile> tiles;
    tiles.push_back({QStringLiteral("live_users"), QStringLiteral("group"), s.smStatLiveUsers(), b.liveUsers, live, true});
    tiles.push_back({QStringLiteral("active_aps"), QStringLiteral("cell_tower"), s.smStatActiveAps(), b.accessPoints, live, true});
    tiles.push_back({QStringLiteral("cpu_load"), QStringLiteral("memory"), s.smStatCpuLoad(), b.cpu, threeSeconds});
    // The comparison with zero comes just before the fraction, here and for the DHCP pool, so it
    // is false when there is nothing to fill.
    tiles.push_back({QStringLiteral("ram_usage"), QStringLiteral("storage"), s.smStatRamUsage(), b.ram, threeSeconds, false, false,
                     b.ramFraction > 0, b.ramFraction, b.ramAlert});
    tiles.push_back({QStringLiteral("dhcp_pool"), QStringLiteral("lan"), s.smStatDhcpPool(), b.dhcp, minute, false, false,
                     b.dhcpFraction > 0, b.dhcpFraction, b.dhcpAlert});
    tiles.push_back({QStringLiteral("throughput"), QStringLiteral("speed"), s.smStatThroughput(), b.throughput, live, true});
    // The badge text and the two flags after it all follow uptimeStable, and exactly one of the
    // flags is true.
    tiles.push_back({QStringLiteral("uptime"), QStringLiteral("schedule"), s.smStatUptime(), b.uptime,
                     b.uptimeStable ? s.smBadgeStable() : s.smBadgeRecovering(), b.uptimeStable, !b.uptimeStable});
    tiles.push_back({QStringLiteral("failed_logins"), QStringLiteral("gpp_maybe"), s.smStatFailedLogins(), b.failedLogins, minute});
    return tiles;
}

HubTileArrangement hubTileArrangement(double width, bool phone, bool phoneLandscape)
{
    // A phone is settled first, by its orientation alone, and its width is not looked at. Other
    // screens step down at 960 and 520.
    if (phone)
        return {phoneLandscape ? 8 : 4, 8, phoneLandscape ? 46 : 70, true};
    if (width >= 960)
        return {8, 10, 90, false};
    if (width >= 520)
        return {4, 10, 90, false};
    return {3, 8, 70, true};
}

HubCardArrangement hubCardArrangement(double width)
{
    if (width >= 1100)
        return {true, 4, 16, 2.4, 0};
    // Below 1100 the cards have a fixed height: a width of 600 gives 3 columns and height 150, a
    // width of 500 gives 2 columns and 128.
    const int columns = width < 520 ? 2 : (width < 800 ? 3 : 4);
    return {false, columns, 12, 0, width >= 520 ? 150 : 128};
}

int hubCardHeight(const HubCardArrangement& a, double columnWidth)
{
    // A ratio above zero takes precedence over the fixed height: a column 300 wide at 2.4 gives
    // 125. The lower bound of 1 keeps a very narrow column from yielding height 0.
    if (a.widthPerHeight > 0)
        return std::max(1, int(columnWidth / a.widthPerHeight));
    return a.cardHeight;
}

const std::vector<HubModule>& hubModules()
{
    static const std::vector<HubModule> order = {HubModule::networkAnalytics, HubModule::cardsHub, HubModule::networkSettings,
                                                 HubModule::uad, HubModule::ssh, HubModule::backupCenter,
                                                 HubModule::onlineVending};
    return order;
}

HubCardOpen hubCardOpen(HubModule module, const HubViewer& v)
{
    using Kind = HubCardOpen::Kind;
    // Only guarded routes carry a route; the other two kinds leave it empty. The switch has no
    // default, so a compiler can warn when a new module lacks a case.
    switch (module) {
    case HubModule::networkAnalytics:
        return {Kind::directPage, {}};
    case HubModule::cardsHub:
        return {Kind::guardedRoute, routes::userManager};
    case HubModule::networkSettings:
        return {Kind::guardedRoute, routes::systemSettings};
    case HubModule::uad:
        // Owners only, and even they go through the guarded route.
        return v.owner ? HubCardOpen{Kind::guardedRoute, routes::uad} : HubCardOpen{Kind::accessDenied, {}};
    case HubModule::ssh:
        return {Kind::guardedRoute, routes::sshConsole};
    case HubModule::backupCenter:
        // Either backup permission is enough to open the page; an owner needs neither.
        return v.owner || v.canActCreateBackups || v.canActDeleteBackups ? HubCardOpen{Kind::directPage, {}}
                                                                         : HubCardOpen{Kind::accessDenied, {}};
    case HubModule::onlineVending:
        // Refused to every signed-in delegate, whatever other rights the viewer has.
        return v.delegateSignedIn ? HubCardOpen{Kind::accessDenied, {}} : HubCardOpen{Kind::directPage, {}};
    }
    // Reached only by a value outside the listed modules.
    return {};
}

HubCardText hubCardText(HubModule module, const AppStrings& s, bool owner, bool previewDevice)
{
    // The last text is an extra note, empty for most modules. The uad note appears under the same
    // owner test by which hubCardOpen refuses the card, so the two must change together; the ssh
    // note depends on the device and does not stop the card from opening.
    switch (module) {
    case HubModule::networkAnalytics:
        return {QStringLiteral("network_analytics"), QStringLiteral("insights"), s.smModNetworkAnalytics(), s.smModNetworkAnalyticsSub(), {}};
    case HubModule::cardsHub:
        return {QStringLiteral("cards_hub"), QStringLiteral("style"), s.smModCardsHub(), s.smModCardsHubSub(), {}};
    case HubModule::networkSettings:
        return {QStringLiteral("network_settings"), QStringLiteral("settings"), s.smModNetworkSettings(), s.smModNetworkSettingsSub(), {}};
    case HubModule::uad:
        return {QStringLiteral("uad"), QStringLiteral("admin_panel_settings"), s.smModUad(), s.smModUadSub(),
                owner ? QString() : s.uadOwnerOnly()};
    case HubModule::ssh:
        return {QStringLiteral("ssh"), QStringLiteral("terminal"), s.smModSsh(), s.smModSshSub(),
                previewDevice ? s.smPcOnlyBadge() : QString()};
    case HubModule::backupCenter:
        return {QStringLiteral("backup_center"), QStringLiteral("backup"), s.bkTitle(), s.bkSubtitle(), {}};
    case HubModule::onlineVending:
        return {QStringLiteral("online_vending"), QStringLiteral("shopping_cart"), s.smModVending(), s.smModVendingSub(), {}};
    }
    return {};
}

}  // namespace kiv
