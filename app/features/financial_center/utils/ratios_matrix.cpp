/*
 * Both entry points first place the ledger rows into twelve calendar slots, so input order and
 * missing months do not matter afterwards. The table builds month rows from those slots, adds the
 * months into quarters and the quarters into the year, and passes each set of sums to one routine
 * that writes the texts and tones. Shares of a quarter or the year are therefore ratios of summed
 * amounts, not means of the monthly percentages. The chart series read the same slots but skip the
 * per-day step.
 */
#include "ratios_matrix.h"

#include "core/locale/app_strings.h"
#include "core/utils/dart_format.h"
#include "core/utils/kiv_format.h"
#include "core/utils/kiv_math.h"

#include <QDate>

#include <array>
#include <cmath>

namespace kiv {

namespace {

// Keeps raw amounts together with the calendar days they cover, so a longer period is divided only
// after everything has been added.
struct Sums {
    double income = 0;
    double expense = 0;
    double dues = 0;
    int days = 0;
    void add(const Sums& o)
    {
        income += o.income;
        expense += o.expense;
        dues += o.dues;
        days += o.days;
    }
};

// Turns NaN and infinities into 0; one such amount would otherwise spread into its quarter, the
// year and the trailing means.
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

RatioCell share(double percent, RatioTone tone)
{
    return {DartFormat::toStringAsFixed(percent, 1) + QLatin1Char('%'), tone};
}

void fill(RatioRow& row, const Sums& s)
{
    row.days = s.days;
    row.incomePerDay = {KivFormat::moneyFixed(KivMath::safeDivide(s.income, s.days)), RatioTone::income};
    row.expensesPerDay = {KivFormat::moneyFixed(KivMath::safeDivide(s.expense, s.days)), RatioTone::expense};
    row.duesPerDay = {KivFormat::moneyFixed(KivMath::safeDivide(s.dues, s.days)), RatioTone::outstanding};
    // Zero and negative income both end here: the per-day figures above stay, while the shares
    // become dashes because a percentage of such an income means nothing.
    if (!(s.income > 0)) {
        const RatioCell dash{QStringLiteral("-"), RatioTone::none};
        row.expensesShare = row.profitShare = row.duesShare = dash;
        return;
    }
    const double expensesShare = KivMath::safeDivide(s.expense * 100, s.income);
    const double profitShare = KivMath::safeDivide((s.income - s.expense) * 100, s.income);
    // With income 2000 and expenses 2500 this gives 125.0% in shareOver and a profit of -25.0% in
    // profitLoss. At exact break-even the expenses read 100.0% in shareOver while the profit of
    // 0.0% still counts as profitGain.
    row.expensesShare = share(expensesShare, expensesShare >= 100 ? RatioTone::shareOver : RatioTone::shareUnder);
    row.profitShare = share(profitShare, profitShare >= 0 ? RatioTone::profitGain : RatioTone::profitLoss);
    row.duesShare = share(KivMath::safeDivide(s.dues * 100, s.income), RatioTone::outstanding);
}

std::array<AnnualLedgerRow, 12> byMonth(const std::vector<AnnualLedgerRow>& ledger)
{
    std::array<AnnualLedgerRow, 12> months{};
    for (const AnnualLedgerRow& row : ledger) {
        if (row.month < 1 || row.month > 12)
            continue;
        // The slot is overwritten, not added to, so of two rows for one month the later one
        // counts.
        AnnualLedgerRow& m = months[std::size_t(row.month - 1)];
        m = row;
        m.income = finiteOrZero(row.income);
        m.expense = finiteOrZero(row.expense);
        m.dues = finiteOrZero(row.dues);
    }
    return months;
}

}  // namespace

std::vector<RatioRow> RatiosMatrix::build(const std::vector<AnnualLedgerRow>& ledger, int year,
                                          const AppStrings& strings)
{
    const std::array<AnnualLedgerRow, 12> months = byMonth(ledger);
    const QStringList names = strings.monthAbbreviations();
    std::vector<RatioRow> rows;
    Sums annual;
    for (int q = 1; q <= 4; ++q) {
        Sums quarter;
        for (int i = 0; i < 3; ++i) {
            // Quarter 3 with i = 1 gives (3 - 1) * 3 + 1 + 1 = 8, August; the slot index is one
            // less.
            const int m = (q - 1) * 3 + i + 1;
            const AnnualLedgerRow& ledgerRow = months[std::size_t(m - 1)];
            const Sums s{ledgerRow.income, ledgerRow.expense, ledgerRow.dues, QDate(year, m, 1).daysInMonth()};
            RatioRow row;
            row.kind = RatioRow::Kind::month;
            row.quarter = q;
            row.position = i;
            row.label = m - 1 < names.size() ? names.at(m - 1) : QString();
            fill(row, s);
            rows.push_back(row);
            quarter.add(s);
        }
        RatioRow row;
        row.kind = RatioRow::Kind::quarter;
        row.quarter = q;
        row.position = 3;
        row.label = strings.s(QStringLiteral("Q%1 Average").arg(q), QStringLiteral("متوسط الربع %1").arg(q));
        fill(row, quarter);
        rows.push_back(row);
        annual.add(quarter);
    }
    RatioRow row;
    row.kind = RatioRow::Kind::annual;
    row.label = strings.annualTotalRow();
    fill(row, annual);
    rows.push_back(row);
    return rows;
}

GrowthTrendSeries GrowthTrendSeries::of(const std::vector<AnnualLedgerRow>& ledger)
{
    const std::array<AnnualLedgerRow, 12> months = byMonth(ledger);
    GrowthTrendSeries series;
    for (int m = 1; m <= 12; ++m) {
        const AnnualLedgerRow& row = months[std::size_t(m - 1)];
        const double x = m - 1;
        double sum = 0;
        int count = 0;
        // The window shrinks at the start of the year: January averages one month, February two,
        // and March onwards three. It holds at least the month itself, so the count is never 0
        // when dividing.
        for (int k = std::max(1, m - 2); k <= m; ++k, ++count)
            sum += months[std::size_t(k - 1)].income;
        series.averageIncome.emplace_back(x, sum / count);
        series.income.emplace_back(x, row.income);
        series.expenses.emplace_back(x, row.expense);
        series.dues.emplace_back(x, row.dues);
        series.net.emplace_back(x, row.income - row.expense);
    }
    return series;
}

std::vector<double> GrowthTrendSeries::values() const
{
    std::vector<double> all;
    // Net is in the list because it can fall below zero even when the other series do not.
    for (const auto* line : {&averageIncome, &income, &expenses, &dues, &net})
        for (const QPointF& p : *line)
            all.push_back(p.y());
    return all;
}

QString axisLabel(double v)
{
    if (v == 0)
        return QStringLiteral("0");  // never "-0"
    // The absolute value sends large negatives here too: -3000 gives -3 and no decimals, 2500
    // gives 2.5 and one.
    if (std::abs(v) >= 1000) {
        const double k = v / 1000;
        return DartFormat::toStringAsFixed(k, k == std::trunc(k) ? 0 : 1) + QLatin1Char('K');
    }
    return DartFormat::toStringAsFixed(v, 0);
}

}  // namespace kiv
