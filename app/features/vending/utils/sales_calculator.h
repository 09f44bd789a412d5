#pragma once
// Online sales per card template for today, this month, this year and in all, from the rows of
// online_vending_sales in one pass. Periods start at local midnight; there is no upper bound, so a
// sale dated after now counts in every period.

#include "core/data/local/tables/online_vending_sales_table.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace kiv {

struct ProfileSalesBreakdown {
    std::int64_t todayCount = 0;
    double todayAmount = 0;
    std::int64_t monthCount = 0;
    double monthAmount = 0;
    std::int64_t yearCount = 0;
    double yearAmount = 0;
    std::int64_t totalCount = 0;
    double totalAmount = 0;

    bool operator==(const ProfileSalesBreakdown&) const = default;
};

// Profile name → figures, in the order the names first occur.
using ProfileSalesMap = std::vector<std::pair<QString, ProfileSalesBreakdown>>;

class SalesCalculator {
public:
    // A row without a profile name counts under "Unknown". `now`: kiv::clock() when absent.
    static ProfileSalesMap computeSalesBreakdown(const std::vector<OnlineVendingSaleRecord>& sales,
                                                 std::optional<QDateTime> now = std::nullopt);
};

}  // namespace kiv
