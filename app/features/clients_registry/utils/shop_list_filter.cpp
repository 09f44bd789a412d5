/*
 * Narrows the shops by zone and search text and returns copies in name order; filterShops takes
 * the zone as given, so a selection should pass through effectiveZone first.
 */
#include "shop_list_filter.h"

#include <algorithm>

namespace kiv {

std::optional<QString> effectiveZone(const std::optional<QString>& selected, const QStringList& customZones)
{
    if (selected && customZones.contains(*selected))
        return selected;
    return std::nullopt;
}

std::vector<Shop> filterShops(const std::vector<Shop>& shops, const QString& search, const std::optional<QString>& zone)
{
    const QString needle = search.toLower();
    std::vector<std::pair<QString, const Shop*>> kept;
    kept.reserve(shops.size());
    for (const Shop& shop : shops) {
        if (zone && shop.location != *zone)
            continue;
        if (!needle.isEmpty() && !shop.name.toLower().contains(needle) && !shop.ownerName.toLower().contains(needle))
            continue;
        // The lowered name is stored as the sort key, which saves lowering it again at each
        // comparison.
        kept.emplace_back(shop.name.toLower(), &shop);
    }
    // Shops with equal lowered names keep their incoming order.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Shop> listed;
    listed.reserve(kept.size());
    for (const auto& [name, shop] : kept)
        listed.push_back(*shop);
    return listed;
}

}  // namespace kiv
