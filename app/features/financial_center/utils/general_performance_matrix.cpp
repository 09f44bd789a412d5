/*
 * Builds the yearly table of income, dues and expenses by month, and the points of the trend
 * chart. `build` first gathers the input into arrays by month and type, then fills the twelve
 * month rows while adding up totals, and last writes the totals and averages rows through one
 * shared lambda. Its expense figures come from the expense list, whereas MonthlyTrendSeries uses
 * the ledger's own expense field.
 */
#include "general_performance_matrix.h"

#include "core/utils/kiv_format.h"
#include "core/utils/kiv_math.h"

#include <cmath>

namespace kiv {

namespace {

// Column 0 holds the name and the types run from column 3. Columns 3 to 16 are room for fourteen
// types, so a change in their number must move the two last columns too.
constexpr std::size_t kTypes = kAllExpenseTypes.size();
constexpr int kIncome = 1;
constexpr int kDues = 2;
constexpr int kFirstType = 3;
constexpr int kTotalExpenses = 17;
constexpr int kNet = 18;

// A month-row figure: "-" for 0, else highlighted when `lit`.
PerformanceCell figure(double value, bool lit, MatrixTone tone)
{
    // A negative value is neither "-" nor highlighted when `lit` is a test for above 0: it shows
    // its amount in the empty tone.
    if (value == 0)
        return {QStringLiteral("-"), MatrixTone::empty};
    return {KivFormat::money(value), lit ? tone : MatrixTone::empty};
}

}  // namespace

GeneralPerformanceMatrix GeneralPerformanceMatrix::build(const std::vector<AnnualLedgerRow>& ledger,
                                                         ListView<Expense> expenses, int year,
                                                         const QStringList& monthNames, const QString& totalLabel,
                                                         const QString& averageLabel)
{
    std::array<double, 12> income{};
    std::array<double, 12> dues{};
    for (const AnnualLedgerRow& row : ledger) {
        // The month becomes an array index below, so a value outside 1 to 12 must be skipped.
        if (row.month < 1 || row.month > 12)
            continue;
        // Assigned, not added: if a month occurs twice in the ledger, the later row wins. Expenses
        // further down do add up.
        income[std::size_t(row.month - 1)] = row.income;
        // A NaN would otherwise spread into the total and the average of the dues.
        dues[std::size_t(row.month - 1)] = std::isnan(row.dues) ? 0 : row.dues;
    }
    std::array<std::array<double, kTypes>, 12> cells{};
    for (const Expense& e : *expenses) {
        const QDate day = e.date.toLocalTime().date();
        // An expense without a valid date reads as year 0 and drops out here for any real year,
        // before its month is used as an index.
        if (day.year() != year)
            continue;
        // The type's numeric value is the column offset, so the enum's order is the order of the
        // columns.
        cells[std::size_t(day.month() - 1)][std::size_t(e.type)] += e.amount;
    }

    GeneralPerformanceMatrix matrix;
    double totalIncome = 0;
    double totalDues = 0;
    double totalExpenses = 0;
    std::array<double, kTypes> typeTotals{};
    for (std::size_t m = 0; m < 12; ++m) {
        PerformanceRow& row = matrix.months[m];
        // A list with fewer than twelve names leaves the remaining names blank.
        row[0] = {m < std::size_t(monthNames.size()) ? monthNames.at(qsizetype(m)) : QString(), MatrixTone::monthName};
        row[kIncome] = figure(income[m], income[m] > 0, MatrixTone::income);
        row[kDues] = figure(dues[m], dues[m] != 0, MatrixTone::dues);
        double monthExpenses = 0;
        for (std::size_t t = 0; t < kTypes; ++t) {
            row[kFirstType + int(t)] = figure(cells[m][t], cells[m][t] > 0, MatrixTone::expense);
            monthExpenses += cells[m][t];
            typeTotals[t] += cells[m][t];
        }
        row[kTotalExpenses] = figure(monthExpenses, monthExpenses > 0, MatrixTone::expenseTotal);
        // Income 1000, expenses 400 and dues 300 give a net of 600.
        const double net = income[m] - monthExpenses;
        // Dues are information only: they never enter the difference.
        if (income[m] > 0 || monthExpenses > 0)
            row[kNet] = {KivFormat::money(net), net >= 0 ? MatrixTone::netGain : MatrixTone::netLoss};
        else
            row[kNet] = {QStringLiteral("-"), MatrixTone::empty};
        // Dues alone make a month active, so it counts in the averages' divisor although its net
        // reads "-".
        if (income[m] > 0 || monthExpenses > 0 || dues[m] != 0)
            ++matrix.activeMonths;
        totalIncome += income[m];
        totalDues += dues[m];
        totalExpenses += monthExpenses;
    }

    const double active = matrix.activeMonths;
    // Net is worked out from the income and expenses passed in, so the averages row shows average
    // income less average expenses.
    const auto summary = [&](PerformanceRow& row, const QString& label, double inc, double due, double exp,
                             const std::array<double, kTypes>& types) {
        row[0] = {label, MatrixTone::sumLabel};
        row[kIncome] = {KivFormat::money(inc), MatrixTone::sumIncome};
        row[kDues] = {KivFormat::money(due), MatrixTone::sumDues};
        for (std::size_t t = 0; t < kTypes; ++t) {
            // Only an exact 0 reads "-". A negative sum, possible when corrections outweigh
            // expenses, keeps its amount but takes the empty tone.
            row[kFirstType + int(t)] = types[t] > 0 ? PerformanceCell{KivFormat::money(types[t]), MatrixTone::sumType}
                                       : types[t] == 0 ? PerformanceCell{QStringLiteral("-"), MatrixTone::sumTypeEmpty}
                                                       : PerformanceCell{KivFormat::money(types[t]), MatrixTone::sumTypeEmpty};
        }
        row[kTotalExpenses] = {KivFormat::money(exp), MatrixTone::sumExpenses};
        const double net = inc - exp;
        row[kNet] = {KivFormat::money(net), net >= 0 ? MatrixTone::sumNetGain : MatrixTone::sumNetLoss};
    };
    summary(matrix.totals, totalLabel, totalIncome, totalDues, totalExpenses, typeTotals);
    std::array<double, kTypes> typeAverages{};
    // Divided by the active months, not by twelve: 3000 spent in a year with 3 active months
    // averages 1000.
    for (std::size_t t = 0; t < kTypes; ++t)
        typeAverages[t] = KivMath::safeDivide(typeTotals[t], active);
    summary(matrix.averages, averageLabel, KivMath::safeDivide(totalIncome, active),
            KivMath::safeDivide(totalDues, active), KivMath::safeDivide(totalExpenses, active), typeAverages);
    return matrix;
}

// The widths follow the column order of a row: name, income, dues, the types, total expenses, net.
// They are stretched to fill a wider area but never shrunk below their natural size.
std::vector<double> GeneralPerformanceMatrix::columnWidths(bool phone, double availableWidth)
{
    std::vector<double> widths{phone ? 76.0 : 140.0, 92, 92};
    widths.insert(widths.end(), kTypes, 82);
    widths.push_back(94);
    widths.push_back(94);
    double natural = 0;
    for (const double w : widths)
        natural += w;
    // With fourteen types the natural sum off the phone is 1660. A width of 1800 leaves 1800 - 40
    // - 2 = 1758, so every column grows by 1758 / 1660, about 6 %.
    const double inner = availableWidth - 2 * (phone ? 12 : 20) - 2;
    // The negated comparison also returns the natural widths when both sides are equal.
    if (!std::isfinite(availableWidth) || !(inner > natural))
        return widths;
    const double scale = inner / natural;
    for (double& w : widths)
        w *= scale;
    return widths;
}

// Each ledger row gives one point per line, in ledger order, with the month number as x. Months
// are neither sorted nor range-checked here.
MonthlyTrendSeries MonthlyTrendSeries::of(const std::vector<AnnualLedgerRow>& ledger)
{
    MonthlyTrendSeries series;
    for (const AnnualLedgerRow& row : ledger) {
        const double x = row.month;
        const double dues = std::isnan(row.dues) ? 0 : row.dues;
        series.income.emplace_back(x, row.income);
        series.expenses.emplace_back(x, row.expense);
        series.profit.emplace_back(x, row.income - row.expense);
        series.dues.emplace_back(x, dues);
    }
    return series;
}

// Puts the y values of all four lines into one list, so that a single axis can span them,
// including a profit below 0.
std::vector<double> MonthlyTrendSeries::values() const
{
    std::vector<double> all;
    for (const auto* line : {&income, &expenses, &profit, &dues})
        for (const QPointF& p : *line)
            all.push_back(p.y());
    return all;
}

}  // namespace kiv
