#include "modem_fleet_stat.h"

#include "core/utils/clock.h"

namespace kiv {

int ModemFleetStat::statusCode() const
{
    if (users > 0)
        return 0;
    const std::int64_t wholeHours = (clock().nowMs() - lastSeen.toMSecsSinceEpoch()) / 3'600'000;
    return wholeHours < 48 ? 1 : 2;
}

}  // namespace kiv
