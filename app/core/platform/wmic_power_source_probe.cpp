/*
 * Runs WMIC as a child process and maps what it prints to a reading. query waits up to 10 s for
 * the start and again up to 10 s for the end, then passes the whole output to fromOutput; a failed
 * start or a timeout becomes a failed reading.
 */
#include "wmic_power_source_probe.h"

#include <QCoro/QCoroProcess>
#include <QProcess>
#include <QRegularExpression>

#include <chrono>

namespace kiv {

PowerSourceReading WmicPowerSourceProbe::fromOutput(const QString& output)
{
    // The first match decides, even when several batteries are listed. "BatteryStatus=2" is mains;
    // no digits after the equals sign means no match, so noBattery.
    static const QRegularExpression status(QStringLiteral("BatteryStatus=([0-9]+)"));
    const QRegularExpressionMatch match = status.match(output);
    if (!match.hasMatch())
        return {PowerSourceReading::State::noBattery, {}};
    bool ok = false;
    const int value = match.captured(1).toInt(&ok);
    // A number too large for int leaves ok false and reads as mains.
    return {ok && value == 1 ? PowerSourceReading::State::battery : PowerSourceReading::State::mains, {}};
}

QCoro::Task<PowerSourceReading> WmicPowerSourceProbe::query()
{
    QProcess process;
    auto coProcess = qCoro(process);
    const bool started = co_await coProcess.start(
        QStringLiteral("WMIC"),
        {QStringLiteral("Path"), QStringLiteral("Win32_Battery"), QStringLiteral("Get"), QStringLiteral("BatteryStatus"),
         QStringLiteral("/Format:Value")},
        QIODevice::ReadOnly, std::chrono::seconds(10));
    if (!started)
        co_return PowerSourceReading{PowerSourceReading::State::failed, process.errorString()};
    if (!co_await coProcess.waitForFinished(std::chrono::seconds(10))) {
        process.kill();
        co_return PowerSourceReading{PowerSourceReading::State::failed, QStringLiteral("no answer within 10 s")};
    }
    co_return fromOutput(QString::fromLocal8Bit(process.readAllStandardOutput()));
}

}  // namespace kiv
