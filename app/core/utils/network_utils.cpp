/*
 * Turns dotted addresses into integers, so that the size of a range is a subtraction; calcPoolSize
 * sends both ends of each range through ipInt and adds up the comma-separated entries.
 */
#include "network_utils.h"

#include <QStringList>

namespace kiv {

std::optional<std::int64_t> NetworkUtils::ipInt(const QString& address)
{
    // Empty parts are kept: "10..0.1" has four parts and fails at the empty one, where "10.0.1"
    // gives 0.
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return 0;
    std::int64_t value = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const qlonglong n = part.toLongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
        value = (value << 8) | n;
    }
    return value;
}

std::int64_t NetworkUtils::calcPoolSize(const QString& ranges)
{
    if (ranges.isEmpty())
        return 0;
    std::int64_t total = 0;
    for (const QString& entry : ranges.split(QLatin1Char(','))) {
        const QStringList parts = entry.split(QLatin1Char('-'));
        if (parts.size() == 2) {
            const auto low = ipInt(parts[0].trimmed());
            const auto high = low ? ipInt(parts[1].trimmed()) : std::nullopt;
            if (!low || !high)
                return total;
            total += *high - *low + 1;
        } else if (parts.size() == 1 && !parts[0].trimmed().isEmpty()) {
            total += 1;
        }
    }
    return total;
}

}  // namespace kiv
