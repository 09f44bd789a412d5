#pragma once
// One access point in the twelve-month matrix of a year: its volume and peak users per month
// (January first), their totals and averages, December against January, and a trend label that
// compares the second half of the year with the first.

#include <QString>

#include <array>
#include <cstdint>

namespace kiv {

struct ApMonthlyRow {
    QString apKey;
    QString macAddress;       // empty when the MAC registry has none
    QString zone;             // empty without alias
    QString detailedAddress;  // empty without alias
    std::array<double, 12> monthlyGb{};
    std::array<std::int64_t, 12> monthlyPeakUsers{};
    double totalGb = 0.0;
    double avgGb = 0.0;  // over the months with data
    double gbDelta = 0.0;
    QString gbTrend;
    std::int64_t totalPeakUsers = 0;
    double avgPeakUsers = 0.0;
    std::int64_t usersDelta = 0;
    QString usersTrend;

    bool operator==(const ApMonthlyRow&) const = default;
};

}  // namespace kiv
