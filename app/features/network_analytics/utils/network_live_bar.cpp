/*
 * Turns the router's live figures into display-ready tiles and chooses tile size, spacing and
 * scrolling for the width at hand. networkLiveBarTiles fills one tile variable again and again and
 * pushes a copy each time, so the order of the blocks is the order on screen. liveBarArrangement
 * works independently of the tile contents and takes its height from liveMetricTileHeight.
 */
#include "network_live_bar.h"

#include "core/locale/app_strings.h"
#include "core/utils/dart_format.h"

#include <algorithm>

namespace kiv {

namespace {

const QChar kLrm(0x200E);
const QString kDash = QString(QChar(0x2014));

// The leading left-to-right mark keeps "3 / 10" from being shown as "10 / 3" in right-to-left
// text.
QString countPair(int first, int second)
{
    return kLrm + QString::number(first) + QStringLiteral(" / ") + QString::number(second);
}

}  // namespace

std::vector<LiveBarTile> networkLiveBarTiles(const HubLiveFigures& f, const AppStrings& s)
{
    // While not connected, most values give way to a "not available" text or a dash, and the bars
    // drop to 0.
    const bool on = f.connected;
    const QString na = s.smNotAvailable();
    const QString live = s.pillarLive();
    const QString threeSeconds = s.smBadgeSeconds(3);
    const QString minute = s.smBadgeSeconds(60);
    std::vector<LiveBarTile> tiles;
    tiles.reserve(8);

    LiveBarTile t;
    // Assigning a whole tile resets the fields left out to their defaults, so bar settings of one
    // tile do not carry over to the next. The final true sets isLive.
    t = {QStringLiteral("live_users"), QStringLiteral("group"), LiveTileTone::users, on ? QString::number(f.liveUsers) : na,
         s.smStatLiveUsers(), live, true};
    tiles.push_back(t);
    // This value does not depend on the connection: the counts stay visible while not connected.
    t = {QStringLiteral("active_aps"), QStringLiteral("cell_tower"), LiveTileTone::accessPoints,
         countPair(f.activeModems, f.totalModems), s.smStatActiveAps(), live, true};
    tiles.push_back(t);
    t = {QStringLiteral("cpu_usage"), QStringLiteral("memory"), LiveTileTone::cpu,
         on ? DartFormat::toStringAsFixed(f.cpuPct, 0) + QLatin1Char('%') : na, s.naStatCpuUsage(), threeSeconds};
    tiles.push_back(t);

    t = {QStringLiteral("ram_usage"), QStringLiteral("storage"), LiveTileTone::memory,
         on ? DartFormat::toStringAsFixed(f.ramPct, 1) + QLatin1Char('%') : kDash, s.smStatRamUsage(), threeSeconds};
    t.showBar = true;
    // ramPct is a percentage and barValue a fraction, so 65 becomes 0.65. The tone turns to alert
    // above 80, not at 80 itself.
    t.barValue = on ? std::clamp(f.ramPct / 100.0, 0.0, 1.0) : 0.0;
    t.barTone = on && f.ramPct > 80 ? LiveTileTone::alert : LiveTileTone::memory;
    tiles.push_back(t);

    t = {QStringLiteral("dhcp_pool"), QStringLiteral("lan"), LiveTileTone::network,
         on ? countPair(f.dhcpActive, f.dhcpTotal) : kDash, s.smStatDhcpPool(), minute};
    t.showBar = true;
    // A pool total below 1 gives an empty bar instead of a division by zero. The cast avoids
    // integer division: 45 of 50 gives 0.9, which is over 0.85 and so turns the bar to alert.
    t.barValue = on && f.dhcpTotal >= 1 ? std::clamp(double(f.dhcpActive) / f.dhcpTotal, 0.0, 1.0) : 0.0;
    t.barTone = on && t.barValue > 0.85 ? LiveTileTone::alert : LiveTileTone::network;
    tiles.push_back(t);

    QString throughput = kDash;
    if (on) {
        // Below 1 Mbps the value is shown in Kbps at 1000 to one: 0.25 gives "250 Kbps".
        throughput = f.bandwidthMbps >= 1 ? DartFormat::toStringAsFixed(f.bandwidthMbps, 1) + QStringLiteral(" Mbps")
                                          : DartFormat::toStringAsFixed(f.bandwidthMbps * 1000, 0) + QStringLiteral(" Kbps");
        throughput = s.smLtrLocal(throughput);
    }
    // The same label in both languages, kept left to right.
    t = {QStringLiteral("throughput"), QStringLiteral("wifi"), LiveTileTone::throughput, throughput,
         QStringLiteral("Throughput (↓+↑)") + kLrm, live, true};
    tiles.push_back(t);

    // The caption follows the last known uptime, also while not connected.
    const qint64 totalMinutes = f.uptimeSec / 60;
    // An uptime of 93,780 s is 1563 minutes or 26 whole hours, shown as 1 day, 2 hours and 3
    // minutes.
    const qint64 totalHours = totalMinutes / 60;
    qint64 hours = totalHours % 24;
    qint64 minutes = totalMinutes % 60;
    // The remainder of a negative number is negative in C++; this brings hours and minutes back
    // into their normal ranges.
    if (hours < 0)
        hours += 24;
    if (minutes < 0)
        minutes += 60;
    const bool stable = totalHours >= 24;
    // Under one hour counts as a new boot, 1 to 23 hours as recovering, and 24 or more as stable.
    // The tile is live when stable and a warning otherwise.
    const QString uptimeCaption = totalHours <= 0 ? s.naBadgeNewBoot() : (stable ? s.smBadgeStable() : s.smBadgeRecovering());
    t = {QStringLiteral("router_uptime"), QStringLiteral("schedule"), LiveTileTone::uptime,
         on ? s.smUptimeFormat(int(totalHours / 24), int(hours), int(minutes)) : na, s.naStatRouterUptime(), uptimeCaption,
         stable, !stable};
    tiles.push_back(t);

    t = {QStringLiteral("failed_logins"), QStringLiteral("shield"), LiveTileTone::alert, on ? QString::number(f.failedConn) : kDash,
         s.smStatFailedLogins(), minute};
    tiles.push_back(t);
    return tiles;
}

LiveBarArrangement liveBarArrangement(double width, bool phone, bool phoneLandscape)
{
    LiveBarArrangement a;
    a.compact = phone || width < 520;
    a.tileHeight = liveMetricTileHeight(a.compact, phone && phoneLandscape);
    // A phone scrolls at any width. Elsewhere 960 is the first width at which the tiles share the
    // row.
    if (!phone && width >= 960) {
        a.scrolls = false;
        a.tileWidth = 0;
        a.gap = 10;
        return a;
    }
    a.scrolls = true;
    if (phone) {
        a.tileWidth = 98;
        a.gap = 6;
    } else if (width < 520) {
        a.tileWidth = 108;
        a.gap = 8;
    } else {
        // Eight tiles of 128 with seven gaps of 10 need 1094, more than the widths below 960 that
        // get here, hence the scrolling.
        a.tileWidth = 128;
        a.gap = 10;
    }
    return a;
}

int liveMetricTileHeight(bool compact, bool phoneLandscape)
{
    if (!compact)
        return 90;
    return phoneLandscape ? 46 : 70;
}

}  // namespace kiv
