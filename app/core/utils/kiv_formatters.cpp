/*
 * Makes short display texts for ages, speeds, durations and data sizes, and reads uptime texts
 * back into seconds. fmtTs() and apUptimeDuration() measure against the process clock, so their
 * results change from call to call; apUptimeStr() builds on the latter. Whole units come from
 * integer division, which drops the remainder: 119 seconds count as one minute.
 */
#include "kiv_formatters.h"

#include "core/domain/fleet/modem_fleet_stat.h"
#include "core/utils/clock.h"
#include "core/utils/dart_format.h"

#include <cmath>
#include <limits>

namespace kiv {

QString KivFormatters::fmtTs(const QDateTime& time)
{
    const std::int64_t elapsedMs = clock().nowMs() - time.toMSecsSinceEpoch();
    const std::int64_t minutes = elapsedMs / 60'000;
    const std::int64_t hours = elapsedMs / 3'600'000;
    // A time in the future gives a negative age and also reads as "just now".
    if (minutes < 1)
        return QStringLiteral("just now");
    // Hours are the largest unit here, so two days show as "48h ago".
    if (minutes > 59)
        return QStringLiteral("%1h ago").arg(hours);
    return QStringLiteral("%1m ago").arg(minutes);
}

QString KivFormatters::fmtSpeed(double kbps)
{
    if (kbps >= 1024)
        return DartFormat::toStringAsFixed(kbps / 1024, 1) + QStringLiteral(" Mbps");
    return DartFormat::toStringAsFixed(kbps, 0) + QStringLiteral(" Kbps");
}

QString KivFormatters::fmtUptime(std::int64_t seconds)
{
    const auto two = [](std::int64_t n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    // Hours are not wrapped at a day: 90061 seconds give "25:01:01".
    return two(seconds / 3600) + QLatin1Char(':') + two((seconds / 60) % 60) + QLatin1Char(':') + two(seconds % 60);
}

QString KivFormatters::fmtSec(double seconds)
{
    // Written as a negation so that NaN, which fails every comparison, gets the dash too.
    if (!(seconds >= 1))
        return QStringLiteral("—");
    const auto whole = static_cast<std::int64_t>(std::floor(seconds));
    const std::int64_t h = whole / 3600;
    const std::int64_t minutes = (whole / 60) % 60;
    // From two days on only whole days show: 180000 s is 50 h, which gives "2d". Below that, 5400
    // s gives "1h 30m".
    if (h >= 48)
        return QStringLiteral("%1d").arg(h / 24);
    if (h < 1)
        return QStringLiteral("%1m").arg(minutes);
    if (minutes == 0)
        return QStringLiteral("%1h").arg(h);
    return QStringLiteral("%1h %2m").arg(h).arg(minutes);
}

QString KivFormatters::fmtMb(double megabytes)
{
    // Negated for NaN as well; zero and negative amounts also get the dash.
    if (!(megabytes > 0))
        return QStringLiteral("—");
    if (megabytes >= 1024)
        return DartFormat::toStringAsFixed(megabytes / 1024, 1) + QStringLiteral(" GB");
    return DartFormat::toStringAsFixed(megabytes, 0) + QStringLiteral(" MB");
}

std::chrono::seconds KivFormatters::apUptimeDuration(const ModemFleetStat& stat)
{
    // Without a valid start time there is nothing to measure, so the result is zero, as it is for
    // status 2.
    if (stat.statusCode() == 2 || !stat.linkUpSince.isValid())
        return std::chrono::seconds(0);
    return std::chrono::seconds((clock().nowMs() - stat.linkUpSince.toMSecsSinceEpoch()) / 1000);
}

QString KivFormatters::apUptimeStr(const ModemFleetStat& stat)
{
    // Has to come first: the duration for this status is zero and would otherwise read "0m".
    if (stat.statusCode() == 2)
        return QStringLiteral("Offline");
    const std::int64_t total = apUptimeDuration(stat).count();
    const std::int64_t d = total / 86'400;
    const std::int64_t h = total / 3600;
    // h counts all hours, so those of the full days are taken off: 93600 s is 26 h, shown as "1d
    // 2h".
    if (d >= 1)
        return QStringLiteral("%1d %2h").arg(d).arg(h - 24 * d);
    if (h >= 1)
        return QStringLiteral("%1h %2m").arg(h).arg((total / 60) % 60);
    return QStringLiteral("%1m").arg(total / 60);
}

// Scans for a number directly followed by a unit letter, in whatever order they come: "1d2h" is
// 86400 + 7200 = 93600 seconds. Other characters are skipped, so a text without such a pair gives
// zero.
std::chrono::seconds KivFormatters::parseUptimeDuration(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String("0s"))
        return std::chrono::seconds(0);
    static constexpr char kUnits[] = {'w', 'd', 'h', 'm', 's'};
    std::int64_t counts[5] = {0, 0, 0, 0, 0};
    bool seen[5] = {false, false, false, false, false};
    qsizetype i = 0;
    while (i < text.size()) {
        if (!text[i].isDigit() || text[i].unicode() > 127) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && text[i].unicode() >= '0' && text[i].unicode() <= '9')
            ++i;
        // A number at the very end has no unit and is ignored.
        if (i >= text.size())
            break;
        for (int u = 0; u < 5; ++u) {
            // The first figure for a unit wins: "1h2h" is one hour. The letter is not consumed
            // here; the next pass skips it as a non-digit.
            if (text[i] != QLatin1Char(kUnits[u]) || seen[u])
                continue;
            seen[u] = true;
            bool ok = false;
            const qlonglong n = text.mid(start, i - start).toLongLong(&ok);
            // A figure too large for 64 bits counts as zero.
            counts[u] = ok ? n : 0;
        }
    }
    // Saturate rather than wrap on absurd figures.
    const long double total = static_cast<long double>(counts[4]) + 60.0L * counts[3] + 3600.0L * counts[2] +
                              86'400.0L * (counts[1] + 7.0L * counts[0]);
    // Compared in floating point because the integer sum below could overflow before any check on
    // it.
    if (total >= static_cast<long double>(std::numeric_limits<std::int64_t>::max()))
        return std::chrono::seconds(std::numeric_limits<std::int64_t>::max());
    return std::chrono::seconds(counts[4] + 60 * counts[3] + 3600 * counts[2] + 86'400 * (counts[1] + 7 * counts[0]));
}

}  // namespace kiv
