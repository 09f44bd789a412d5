#pragma once
// Which shops the registry lists and in what order: by name or owner containing the search text
// (case ignored), in the selected zone, sorted by lower-cased name. A selected zone that is no
// longer a custom zone filters nothing, so the list is never narrowed while the zone field can
// only show "No Location".

#include "core/domain/shops/shop.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace kiv {

// The zone the list is filtered by: the selection while it is one of the custom zones.
std::optional<QString> effectiveZone(const std::optional<QString>& selected, const QStringList& customZones);

std::vector<Shop> filterShops(const std::vector<Shop>& shops, const QString& search, const std::optional<QString>& zone);

}  // namespace kiv
