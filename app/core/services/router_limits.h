#pragma once
// The unit rules by which card templates and profile parameters become router limits: data
// sizes in bytes and RouterOS time texts ("45d", "90m", "6h").

#include <QString>

#include <cstdint>
#include <optional>

namespace kiv::RouterLimits {

// Bytes per unit, compared in capitals: KB, MB, GB, TB; any other unit counts as MB.
std::int64_t bytesPerUnit(const QString& unit);
// amount × the unit, truncated.
std::int64_t bytes(double amount, const QString& unit);

// A RouterOS time text, compared in lower case: months (30 days), weeks and days in days,
// "minutes" in minutes when `withMinutes`, any other unit in hours. The product is truncated.
QString timeText(double amount, const QString& unit, bool withMinutes);

// Seconds: months 2,592,000, weeks 604,800, days 86,400, any other unit 3,600; truncated.
std::int64_t seconds(double amount, const QString& unit);

// A validity text: months, weeks and days in days, "hours" in hours, any other unit in days.
QString validityText(double amount, const QString& unit);

}  // namespace kiv::RouterLimits
