#pragma once
// The twelve-month picture of the shops' sales, collections and dues of one year. The monthly
// arrays hold January at index 0; `at(values, month)` reads them by month number.

#include <QStringList>

#include <array>

namespace kiv {

struct MonthlyPerformanceMatrix {
    using Months = std::array<double, 12>;

    QStringList months;  // "Jan" to "Dec" in every language
    Months monthlySales{};
    Months monthlyCollected{};
    Months monthlyDue{};
    Months monthlyOpeningDue{};
    Months monthlyClosingDue{};
    double openingDueYear = 0.0;
    double closingDueYear = 0.0;
    int currentMonth = 1;  // months of the year that have begun, 1 to 12
    double totalSalesYear = 0.0;
    double totalCollectedYear = 0.0;
    double totalDueYear = 0.0;
    double avgSales = 0.0;
    double avgCollected = 0.0;
    double avgDue = 0.0;
    double annualRatio = 0.0;  // collected x 100 / sales, in percent, not rounded

    static double at(const Months& values, int month) { return values[std::size_t(month - 1)]; }

    bool operator==(const MonthlyPerformanceMatrix&) const = default;
};

}  // namespace kiv
