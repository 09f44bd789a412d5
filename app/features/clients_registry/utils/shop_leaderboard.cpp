/*
 * Turns the shops into ranked rows and the rows into text and colours. build filters by zone and
 * name, asks the figures callback for each kept shop and sorts the result; exportRows takes its
 * ranks from that order, so it expects the rows as build returned them. The ratio tiers decide the
 * badge colours.
 */
#include "shop_leaderboard.h"

#include "core/theme/app_colors.h"
#include "core/utils/dart_format.h"
#include "core/utils/kiv_math.h"
#include "features/clients_registry/utils/risk_classification_engine.h"

#include <algorithm>

namespace kiv {

namespace {
const QString kShopLeaderboardNoLocation = QStringLiteral("No Location");

QString shopLeaderboardWhole(double value)
{
    // A small negative such as -0.3 rounds to "-0", which would read as a debt of nothing.
    QString text = DartFormat::toStringAsFixed(value, 0);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}
}  // namespace

QStringList ShopLeaderboard::zoneSet(const QStringList& availableLocations)
{
    QStringList zones;
    // Repeated zones are dropped here, and "No Location" is skipped so that it can be added once,
    // at the end.
    for (const QString& zone : availableLocations)
        if (zone != kShopLeaderboardNoLocation && !zones.contains(zone))
            zones << zone;
    zones << kShopLeaderboardNoLocation;
    return zones;
}

std::vector<LeaderboardRow> ShopLeaderboard::build(const std::vector<Shop>& shops, const QStringList& availableLocations,
                                                   const QStringList& zoneSet, const QString& search,
                                                   const std::function<ShopFinancials(const QString&)>& figures)
{
    const QString needle = search.toLower();
    std::vector<LeaderboardRow> rows;
    for (const Shop& shop : shops) {
        // A location that is not among the available zones counts as "No Location" for the filter,
        // while the row keeps the stored text.
        const QString zone = availableLocations.contains(shop.location) ? shop.location : kShopLeaderboardNoLocation;
        // An empty zone set keeps every zone, and shops under "No Location" pass whatever the set
        // holds.
        if (!zoneSet.isEmpty() && !zoneSet.contains(zone) && zone != kShopLeaderboardNoLocation)
            continue;
        if (!needle.isEmpty() && !shop.name.toLower().contains(needle))
            continue;
        // Asked for after both filters, so dropped shops cost no lookup.
        const ShopFinancials f = figures(shop.id);
        rows.push_back({shop.id, shop.name, shop.ownerPhone, shop.location, f.yearSales, f.yearCollected,
                        KivMath::safeDivide(f.yearCollected * 100, f.yearSales), f.yearCardCount});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const LeaderboardRow& a, const LeaderboardRow& b) { return a.sales > b.sales; });
    return rows;
}

ExportRows ShopLeaderboard::exportRows(const std::vector<LeaderboardRow>& rows)
{
    ExportRows out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LeaderboardRow& r = rows[i];
        // The rank is the position, so shops with equal sales still get different ranks. The
        // outstanding amount goes negative when more was collected than sold.
        out.push_back({std::int64_t(i + 1), r.name, r.location.isEmpty() ? kShopLeaderboardNoLocation : r.location, shopLeaderboardWhole(r.sales),
                       shopLeaderboardWhole(r.collected), shopLeaderboardWhole(r.sales - r.collected), RiskClassificationEngine::percentText(r.ratio),
                       shopLeaderboardWhole(r.qty)});
    }
    return out;
}

QString ShopLeaderboard::ratioText(const LeaderboardRow& row)
{
    // Tests the sales themselves, because a ratio of 0 may also mean sales with nothing collected.
    return row.sales == 0 ? QStringLiteral("N/A") : RiskClassificationEngine::percentText(row.collected / row.sales * 100);
}

RatioTier ShopLeaderboard::ratioTier(double ratio)
{
    // Lower bounds are inclusive: 85 is good, 84.9 and 60 are fair, 59.9 is poor.
    return ratio >= 85 ? RatioTier::good : ratio >= 60 ? RatioTier::fair : RatioTier::poor;
}

QColor ShopLeaderboard::ratioColor(const LeaderboardRow& row)
{
    return row.sales == 0 ? AppColors::leaderNone : tierColor(row.ratio);
}

QColor ShopLeaderboard::tierColor(double ratio)
{
    switch (ratioTier(ratio)) {
    case RatioTier::good:
        return AppColors::leaderGood;
    case RatioTier::fair:
        return AppColors::leaderFair;
    case RatioTier::poor:
        break;
    }
    return AppColors::leaderPoor;
}

}  // namespace kiv
