#pragma once
// One fast-telemetry sample of the router.

#include "core/utils/dart_format.h"

#include <chrono>
#include <cstdint>

namespace kiv {

struct RouterStatus {
    int cpuLoad = 0;  // percent
    std::int64_t freeMemory = 0;   // bytes
    std::int64_t totalMemory = 0;  // bytes
    std::chrono::seconds uptime{0};

    // Used share of memory, rounded half away from zero; 0 when the total is unknown.
    int memoryUsagePercent() const
    {
        if (totalMemory == 0)
            return 0;
        return static_cast<int>(DartFormat::round(double(totalMemory - freeMemory) / double(totalMemory) * 100.0));
    }
    bool operator==(const RouterStatus&) const = default;
};

}  // namespace kiv
