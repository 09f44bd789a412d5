#pragma once
// The ratios of a year by month, quarter and year: income, expenses and dues per calendar day,
// and expenses, profit and dues as shares of the income; the growth trend's five series with the
// trailing three-month mean of the income; and the value axis's short labels. Pure: the screen
// maps each tone to a theme role.

#include "core/domain/finance/annual_ledger_row.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <vector>

namespace kiv {

class AppStrings;

enum class RatioTone { income, expense, outstanding, shareOver, shareUnder, profitGain, profitLoss, none };

struct RatioCell {
    QString text;
    RatioTone tone = RatioTone::none;
    bool operator==(const RatioCell&) const = default;
};

struct RatioRow {
    enum class Kind { month, quarter, annual };
    Kind kind = Kind::month;
    int quarter = 0;  // 1 to 4; 0 for the annual row
    int position = 0;  // within the quarter: 0 to 2 for months, 3 for the quarter row
    QString label;
    int days = 0;
    RatioCell incomePerDay;
    RatioCell expensesPerDay;
    RatioCell duesPerDay;
    // "45.3%", or "-" when the period has no income.
    RatioCell expensesShare;
    RatioCell profitShare;
    RatioCell duesShare;
};

class RatiosMatrix {
public:
    // Seventeen rows: each quarter's three months and the quarter's row, then the year's.
    // Figures are divided by full calendar lengths (a leap year's February has 29 days).
    static std::vector<RatioRow> build(const std::vector<AnnualLedgerRow>& ledger, int year,
                                       const AppStrings& strings);
};

// The growth trend chart's series, x = 0 (January) to 11.
struct GrowthTrendSeries {
    std::vector<QPointF> averageIncome;  // mean of the month and the (up to) two before it
    std::vector<QPointF> income;
    std::vector<QPointF> expenses;
    std::vector<QPointF> dues;
    std::vector<QPointF> net;
    static GrowthTrendSeries of(const std::vector<AnnualLedgerRow>& ledger);
    std::vector<double> values() const;
};

// A value axis label: 1,000 or more in thousands ("1K", "2.5K", "-3K"), else without decimals.
QString axisLabel(double v);

}  // namespace kiv
