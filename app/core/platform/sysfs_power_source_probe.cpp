/*
 * Scans the folder of power supplies and reduces them to one reading. read does the whole scan on
 * the calling thread; query runs it as a worker job and turns a std::exception into a failed
 * reading. An attribute that cannot be read travels as SupplyFileError up to read, which puts its
 * text into the reading.
 */
#include "sysfs_power_source_probe.h"

#include "core/utils/worker_job.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace kiv {

namespace {
// Not a std::exception, so query's handler would not catch it: read has to.
struct SupplyFileError {
    QString text;
};

// One attribute of a supply, trimmed; a missing optional attribute reads as nothing.
std::optional<QString> attribute(const QDir& supply, const QString& name, bool required)
{
    QFile file(supply.filePath(name));
    if (!file.exists() && !required)
        return std::nullopt;
    // An optional attribute may be absent, but one that exists and cannot be opened still throws.
    if (!file.open(QIODevice::ReadOnly))
        throw SupplyFileError{file.fileName() + QStringLiteral(": ") + file.errorString()};
    return QString::fromUtf8(file.readAll()).trimmed();
}
}  // namespace

PowerSourceReading SysfsPowerSourceProbe::read(const QString& root)
{
    const QDir folder(root);
    if (!folder.exists() || !folder.isReadable())
        return {PowerSourceReading::State::failed, root + QStringLiteral(": cannot be read")};
    try {
        bool anyBattery = false, discharging = false, externalOnline = false;
        for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QDir supply(folder.filePath(name));
            // A supply without a readable type fails the whole reading instead of being skipped.
            const QString type = attribute(supply, QStringLiteral("type"), true).value_or(QString());
            if (type == QLatin1String("Battery") || type == QLatin1String("UPS")) {
                // A mouse's or a headset's battery says "Device": it does not power the PC.
                if (attribute(supply, QStringLiteral("scope"), false).value_or(QString()) == QLatin1String("Device"))
                    continue;
                anyBattery = true;
                // `|=` does not short-circuit: the status of each system battery is read, and one
                // missing status fails the reading even after another battery was found
                // discharging.
                discharging |= attribute(supply, QStringLiteral("status"), true) == QLatin1String("Discharging");
            } else if (type == QLatin1String("Mains") || type.startsWith(QLatin1String("USB"))) {
                externalOnline |= attribute(supply, QStringLiteral("online"), true) == QLatin1String("1");
            }
        }
        if (!anyBattery)
            return {PowerSourceReading::State::noBattery, {}};
        // "Discharging" with a mains supply at "1" is still mains; so is a battery that says
        // "Full" while nothing external is online.
        return {discharging && !externalOnline ? PowerSourceReading::State::battery : PowerSourceReading::State::mains,
                {}};
    } catch (const SupplyFileError& e) {
        return {PowerSourceReading::State::failed, e.text};
    }
}

QCoro::Task<PowerSourceReading> SysfsPowerSourceProbe::query()
{
    try {
        // The job gets its own copy of the root, so the worker thread does not touch the probe.
        co_return co_await runWorkerJob([root = m_root] { return read(root); });
    } catch (const std::exception& e) {
        co_return PowerSourceReading{PowerSourceReading::State::failed, QString::fromUtf8(e.what())};
    }
}

}  // namespace kiv
