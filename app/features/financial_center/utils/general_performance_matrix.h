#pragma once
// The general performance matrix of a year: a row per month with the income, the shops' dues,
// each expense category, the month's expenses and the difference, then the totals over all
// months and the averages per active month; the column widths it is drawn at; and the four
// series of the monthly trend chart. Pure: the screen maps each cell's tone to a theme role.

#include "core/domain/finance/annual_ledger_row.h"
#include "core/domain/finance/expense.h"
#include "core/domain/finance/expense_type.h"
#include "core/utils/list_view.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace kiv {

// How a cell reads. Month rows: a name, an empty cell ("-"), or a figure highlighted by its
// column. Summary rows: the label, a column's figure, and the difference's sign.
enum class MatrixTone {
    monthName,
    empty,
    income,
    dues,
    expense,
    expenseTotal,
    netGain,
    netLoss,
    sumLabel,
    sumIncome,
    sumDues,
    sumType,       // a category with expenses
    sumTypeEmpty,  // a category without: "-", dimmed
    sumExpenses,
    sumNetGain,
    sumNetLoss,
};

struct PerformanceCell {
    QString text;
    MatrixTone tone = MatrixTone::empty;
    bool operator==(const PerformanceCell&) const = default;
};

// Column 0 the month, 1 income, 2 dues, 3 to 16 the categories in declared order, 17 the
// month's expenses, 18 income minus expenses.
inline constexpr int kMatrixColumns = 19;
using PerformanceRow = std::array<PerformanceCell, kMatrixColumns>;

struct GeneralPerformanceMatrix {
    std::array<PerformanceRow, 12> months;
    PerformanceRow totals;
    PerformanceRow averages;
    // Months with income, expenses or dues (negative dues count).
    int activeMonths = 0;

    // `ledger`: the year's twelve rows (a missing month reads 0); `expenses`: the holder's whole
    // list, of which only the year's count; `monthNames`: the twelve abbreviations;
    // `totalLabel` and `averageLabel`: the summary rows' labels.
    static GeneralPerformanceMatrix build(const std::vector<AnnualLedgerRow>& ledger, ListView<Expense> expenses,
                                          int year, const QStringList& monthNames, const QString& totalLabel,
                                          const QString& averageLabel);

    // The base widths (the month column 76 on a phone, else 140), scaled up to fill the card
    // when it is wider than their sum; never below the base (the table then scrolls).
    static std::vector<double> columnWidths(bool phone, double availableWidth);
};

// The monthly trend chart's series, one point per ledger row at x = its month.
struct MonthlyTrendSeries {
    std::vector<QPointF> income;
    std::vector<QPointF> expenses;
    std::vector<QPointF> profit;
    std::vector<QPointF> dues;
    static MonthlyTrendSeries of(const std::vector<AnnualLedgerRow>& ledger);
    // All the series' y values, for the value axis.
    std::vector<double> values() const;
};

}  // namespace kiv
