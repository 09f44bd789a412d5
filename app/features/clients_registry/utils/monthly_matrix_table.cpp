#include "monthly_matrix_table.h"

#include "core/theme/app_colors.h"
#include "core/utils/kiv_format.h"
#include "features/clients_registry/utils/risk_classification_engine.h"

#include <cmath>

namespace kiv {

namespace {

const QString kDash = QStringLiteral("-");

QString amountOrDash(double value) { return value == 0 ? kDash : KivFormat::money(value); }

MatrixRow moneyRow(MatrixRowKind kind, const QString& label, const MonthlyPerformanceMatrix::Months& data, double total,
                   std::optional<double> avg, int lastShownMonth)
{
    MatrixRow row{kind, label, {}};
    for (int m = 0; m < 12; ++m)
        row.cells[std::size_t(m)].text = m + 1 > lastShownMonth ? kDash : amountOrDash(data[std::size_t(m)]);
    row.cells[12] = {KivFormat::money(total), std::nullopt, true};
    row.cells[13] = {avg ? KivFormat::money(*avg) : kDash, std::nullopt, true};
    return row;
}

}  // namespace

QColor MonthlyMatrixTable::rateColor(double rate)
{
    return rate >= 90 ? AppColors::matrixRateGood : rate >= 60 ? AppColors::matrixRateFair : AppColors::matrixRatePoor;
}

MatrixTable MonthlyMatrixTable::build(const MonthlyPerformanceMatrix& matrix, const MatrixLabels& labels)
{
    MatrixTable table;
    table.heading << labels.metric;
    for (const QString& month : matrix.months)
        table.heading << month.toUpper();
    table.heading << labels.total << labels.average;

    table.rows.push_back(moneyRow(MatrixRowKind::sales, labels.sales, matrix.monthlySales, matrix.totalSalesYear,
                                  matrix.avgSales, 12));
    table.rows.push_back(moneyRow(MatrixRowKind::collected, labels.collected, matrix.monthlyCollected,
                                  matrix.totalCollectedYear, matrix.avgCollected, 12));
    table.rows.push_back(moneyRow(MatrixRowKind::balance, labels.balance, matrix.monthlyClosingDue,
                                  matrix.closingDueYear, std::nullopt, matrix.currentMonth));

    MatrixRow rate{MatrixRowKind::rate, labels.rate, {}};
    for (std::size_t m = 0; m < 12; ++m) {
        const double sales = matrix.monthlySales[m];
        if (sales == 0) {
            rate.cells[m] = {kDash, AppColors::matrixNone, false};
            continue;
        }
        double r = matrix.monthlyCollected[m] * 100 / sales;
        if (!std::isfinite(r))
            r = 0;
        rate.cells[m] = {RiskClassificationEngine::percentText(r), rateColor(r), false};
    }
    const MatrixCell annual{RiskClassificationEngine::percentText(matrix.annualRatio), rateColor(matrix.annualRatio), true};
    rate.cells[12] = annual;
    rate.cells[13] = annual;
    table.rows.push_back(std::move(rate));
    return table;
}

std::array<double, 15> MonthlyMatrixTable::columnWidths(double available)
{
    std::array<double, 15> widths{};
    widths[0] = 100;
    for (std::size_t i = 1; i <= 12; ++i)
        widths[i] = 70;
    widths[13] = 88;
    widths[14] = 88;
    if (std::isfinite(available) && available > kNaturalWidth)
        for (double& w : widths)
            w *= available / kNaturalWidth;
    return widths;
}

}  // namespace kiv
