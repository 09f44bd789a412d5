/*
 * Turns an amount and a unit name into bytes, seconds or a RouterOS time text. Each conversion
 * multiplies first and cuts the fraction off last, so a fractional amount keeps what the target
 * unit can hold.
 */
#include "router_limits.h"

namespace kiv::RouterLimits {

namespace {

// Cuts toward zero and does not round: 10.5 becomes 10.
std::int64_t truncated(double value) { return static_cast<std::int64_t>(value); }

}  // namespace

std::int64_t bytesPerUnit(const QString& unit)
{
    const QString u = unit.toUpper();
    if (u == QLatin1String("KB"))
        return std::int64_t{1} << 10;
    if (u == QLatin1String("GB"))
        return std::int64_t{1} << 30;
    if (u == QLatin1String("TB"))
        return std::int64_t{1} << 40;
    return std::int64_t{1} << 20;
}

// For example 1.5 GB is 1.5 × 1,073,741,824 = 1,610,612,736 bytes.
std::int64_t bytes(double amount, const QString& unit) { return truncated(amount * static_cast<double>(bytesPerUnit(unit))); }

// Weeks are written in days so that part of a week survives: 1.5 weeks is 10.5 days and gives
// "10d".
QString timeText(double amount, const QString& unit, bool withMinutes)
{
    const QString u = unit.toLower();
    if (u == QLatin1String("months"))
        return QString::number(truncated(amount * 30)) + QLatin1Char('d');
    if (u == QLatin1String("weeks"))
        return QString::number(truncated(amount * 7)) + QLatin1Char('d');
    if (u == QLatin1String("days"))
        return QString::number(truncated(amount)) + QLatin1Char('d');
    if (withMinutes && u == QLatin1String("minutes"))
        return QString::number(truncated(amount)) + QLatin1Char('m');
    return QString::number(truncated(amount)) + QLatin1Char('h');
}

// Finer than timeText for the same input: 1.5 days is 129,600 seconds here but "1d" there.
std::int64_t seconds(double amount, const QString& unit)
{
    const QString u = unit.toLower();
    if (u == QLatin1String("months"))
        return truncated(amount * 2'592'000);
    if (u == QLatin1String("weeks"))
        return truncated(amount * 604'800);
    if (u == QLatin1String("days"))
        return truncated(amount * 86'400);
    return truncated(amount * 3'600);
}

QString validityText(double amount, const QString& unit)
{
    const QString u = unit.toLower();
    if (u == QLatin1String("hours"))
        return QString::number(truncated(amount)) + QLatin1Char('h');
    // Unknown units are renamed to days first, because timeText would take them as hours.
    return timeText(amount, u == QLatin1String("months") || u == QLatin1String("weeks") ? u : QStringLiteral("days"),
                    false);
}

}  // namespace kiv::RouterLimits
