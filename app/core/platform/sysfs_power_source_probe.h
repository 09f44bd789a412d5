#pragma once
// The power source on Linux, from the kernel's power supplies (/sys/class/power_supply, or
// another folder of the same shape for tests): on battery when a system Battery or UPS supply
// is "Discharging" and no Mains or USB supply is online; no such battery means a desktop on
// mains. The files are read on a worker thread: some battery drivers answer slowly.

#include "core/platform/power_source_probe.h"

namespace kiv {

class SysfsPowerSourceProbe : public PowerSourceProbe {
public:
    static inline const QString kDefaultRoot = QStringLiteral("/sys/class/power_supply");

    explicit SysfsPowerSourceProbe(QString root = kDefaultRoot) : m_root(std::move(root)) {}

    QCoro::Task<PowerSourceReading> query() override;
    QString toolName() const override { return QStringLiteral("sysfs"); }

    // The reading, on the calling thread.
    static PowerSourceReading read(const QString& root);

private:
    QString m_root;
};

}  // namespace kiv
