#pragma once
// The power source on Windows, from the battery status that WMIC reports
// ("BatteryStatus=1" means discharging). No battery listed means a desktop on mains. WMIC is
// started directly with an argument list, never through a shell.

#include "core/platform/power_source_probe.h"

namespace kiv {

class WmicPowerSourceProbe : public PowerSourceProbe {
public:
    QCoro::Task<PowerSourceReading> query() override;
    QString toolName() const override { return QStringLiteral("WMIC"); }

    // The reading for WMIC's output.
    static PowerSourceReading fromOutput(const QString& output);
};

}  // namespace kiv
