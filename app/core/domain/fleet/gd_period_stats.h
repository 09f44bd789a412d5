#pragma once
// The figures of one calendar period for the general dashboard: distinct users, the fleet's data
// volume, and per access point its peak live users and its volume.

#include "core/utils/ordered_map.h"

#include <QString>

#include <cstdint>

namespace kiv {

struct GdPeriodStats {
    std::int64_t uniqueUsers = 0;
    double totalGb = 0.0;
    OrderedMap<QString, double> apPeakUsers;  // AP key -> peak live users
    OrderedMap<QString, double> apGb;         // AP key -> GB

    bool operator==(const GdPeriodStats&) const = default;
};

}  // namespace kiv
