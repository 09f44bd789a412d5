#pragma once
// Where the PC takes its power from: mains or battery (a laptop's battery or a UPS). One probe
// per platform: sysfs on Linux, WMIC on Windows.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kiv {

struct PowerSourceReading {
    enum class State {
        mains,
        battery,
        noBattery,  // nothing that could power the PC: counts as mains
        failed,     // the query failed (error says why): counts as mains
    };
    State state = State::mains;
    QString error;

    bool onBattery() const { return state == State::battery; }
};

class PowerSourceProbe {
public:
    virtual ~PowerSourceProbe() = default;
    // Never throws: a failure is a reading.
    virtual QCoro::Task<PowerSourceReading> query() = 0;
    // The tool named in the query-failed line ("WMIC", "sysfs").
    virtual QString toolName() const = 0;

    // The probe of this platform.
    static std::unique_ptr<PowerSourceProbe> createDefault();
};

}  // namespace kiv
