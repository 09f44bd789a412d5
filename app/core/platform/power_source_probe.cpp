/*
 * Chooses the probe at compile time: WMIC for Windows builds, sysfs for all others, so callers
 * need just the interface.
 */
#include "power_source_probe.h"

#include "core/platform/sysfs_power_source_probe.h"
#include "core/platform/wmic_power_source_probe.h"

namespace kiv {

std::unique_ptr<PowerSourceProbe> PowerSourceProbe::createDefault()
{
#ifdef Q_OS_WIN
    return std::make_unique<WmicPowerSourceProbe>();
#else
    return std::make_unique<SysfsPowerSourceProbe>();
#endif
}

}  // namespace kiv
