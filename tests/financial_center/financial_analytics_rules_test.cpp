// The pure rules of the financial analytics screen: the chart axes, the general and ratios
// matrices, the trend series, and the detailed list's filter, stepper, texts and export (read
// back as CSV bytes and through openpyxl).

#include "core/locale/app_strings.h"
#include "core/utils/kiv_format.h"
#include "features/financial_center/models/detailed_transactions_model.h"
#include "features/financial_center/utils/detailed_transactions.h"
#include "features/financial_center/utils/financial_ui_utils.h"
#include "features/financial_center/utils/general_performance_matrix.h"
#include "features/financial_center/utils/ratios_matrix.h"
#include "services/csv_writer.h"
#include "services/xlsx_table_writer.h"
#include "support/row_views.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>

namespace kiv {
namespace {

// Expected texts are partly written out and partly taken from these two languages, so a test
// covers both the English wording and the Arabic one without touching any application-wide
// language setting.
const AppStrings en(QStringLiteral("en"));
const AppStrings ar(QStringLiteral("ar"));
// Both stand in for a width or a value that cannot be measured. The rules must give an ordinary
// finite answer for them, which is why they turn up in the axis, month title and column width
// tables.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The hour defaults to noon, well away from either end of the day. Tests that care about a month's
// edge pass 0 or 23 instead, so that the first and the last hour of a month are tried.
QDateTime rulesTestAt(int year, int month, int day, int hour = 12) { return QDateTime(QDate(year, month, day), QTime(hour, 0)); }

// Twelve rows with only the month number set; the tests then fill in what they need. The month
// counts from 1 but the vector from 0, so ledger[0] is January and ledger[3] is April.
std::vector<AnnualLedgerRow> emptyLedger()
{
    std::vector<AnnualLedgerRow> rows;
    for (int m = 1; m <= 12; ++m)
        rows.push_back({.month = m});
    return rows;
}

// ---- axes ----

TEST(FinancialAnalyticsAxis, NiceAxisHoldsZeroAndLeavesRoom)
{
    // The fields of the expected axis are given in the order top, bottom, interval, so {120, 0,
    // 20} means a scale from 0 up to 120 in steps of 20.
    struct Case {
        std::vector<double> values;
        ChartAxis axis;
    };
    // Each end is rounded outwards to a whole interval after leaving 15 % of an interval free. For
    // 100 with steps of 20 that is 103, hence 120. With 1234 and -50 the step is 500: 1309 goes up
    // to 1500 and -125 down to -500. Data that is only negative still gets a step above zero (-30
    // gives a top of 10), while data without negatives keeps its bottom at 0. Nothing to plot, or
    // only zeros, falls back to 0 to 5 so the axis has a height.
    const Case cases[] = {
        {{}, {5, 0, 1}},
        {{0, 0}, {5, 0, 1}},
        {{100}, {120, 0, 20}},
        {{1234}, {1500, 0, 250}},  // 1250 is less than 15 % of 250 above 1234
        {{1234, -50}, {1500, -500, 500}},
        {{-30}, {10, -40, 10}},
        {{0.5}, {0.6, 0, 0.1}},
        {{kNaN, 100, kInf, -kInf}, {120, 0, 20}},  // only finite values count
        {{kNaN}, {5, 0, 1}},
    };
    for (const Case& c : cases) {
        const ChartAxis axis = FinancialUiUtils::niceChartAxis(c.values);
        // Steps such as 0.1 have no exact binary form, so a top of 0.6 may be off in its last bits
        // and is compared with a tolerance. The values are printed to tell which row of the table
        // failed.
        EXPECT_NEAR(axis.top, c.axis.top, 1e-9) << ::testing::PrintToString(c.values);
        EXPECT_NEAR(axis.bottom, c.axis.bottom, 1e-9) << ::testing::PrintToString(c.values);
        EXPECT_NEAR(axis.interval, c.axis.interval, 1e-9) << ::testing::PrintToString(c.values);
    }
}

TEST(FinancialAnalyticsAxis, MonthTitlesTurnWhenTheSlotIsBelowTheWidestPlusSix)
{
    const std::vector<double> widths{20, 30.5, 25};  // widest + 6 = 36.5: a slot of 36.5 is 401.5 wide
    struct Case {
        double available;
        bool rotate;
        int reserved;
    };
    // Twelve months leave eleven gaps, so a slot is the available width divided by 11. 401.4 gives
    // about 36.49, just below 36.5, and turns the titles; 401.5 gives exactly 36.5 and keeps them
    // flat, since equality still fits. Turned titles need height for the longest name, 31 + 12 =
    // 43, and flat ones 22. An infinite or undefined width must count as wide enough.
    const Case cases[] = {
        {401.4, true, 43},  // ceil(30.5) + 12
        {401.5, false, 22},
        {402, false, 22},
        {kInf, false, 22},
        {kNaN, false, 22},
    };
    for (const Case& c : cases) {
        const MonthAxisTitles titles = FinancialUiUtils::monthAxisTitles(1, en.monthAbbreviations(), widths, c.available);
        EXPECT_EQ(titles.rotate, c.rotate) << c.available;
        EXPECT_EQ(titles.reservedHeight, c.reserved) << c.available;
    }
    // No labels: widest 0, so only a slot below 6 turns them.
    EXPECT_FALSE(FinancialUiUtils::monthAxisTitles(1, {}, {}, 66).rotate);
    // 66 / 11 is exactly 6 and stays flat, while 65 / 11 is about 5.9 and turns. The reserved
    // height is then the bare 12, because the widest label adds nothing.
    EXPECT_EQ(FinancialUiUtils::monthAxisTitles(1, {}, {}, 65).reservedHeight, 12);
}

TEST(FinancialAnalyticsAxis, MonthTitleAtEachAxisValue)
{
    // The first argument is the axis value at which January sits. The monthly trend plots months
    // from 1 and the growth trend from 0, so the same names have to be reachable with either
    // start.
    const MonthAxisTitles fromOne = FinancialUiUtils::monthAxisTitles(1, en.monthAbbreviations(), {}, kInf);
    const MonthAxisTitles fromZero = FinancialUiUtils::monthAxisTitles(0, en.monthAbbreviations(), {}, kInf);
    EXPECT_EQ(fromOne.titleAt(1), QStringLiteral("Jan"));
    // The fraction is dropped rather than rounded: 12.9 still belongs to December, and 13 is
    // already past the end.
    EXPECT_EQ(fromOne.titleAt(12.9), QStringLiteral("Dec"));
    EXPECT_EQ(fromOne.titleAt(0), std::nullopt);
    EXPECT_EQ(fromOne.titleAt(13), std::nullopt);
    EXPECT_EQ(fromZero.titleAt(0), QStringLiteral("Jan"));
    EXPECT_EQ(fromZero.titleAt(11), QStringLiteral("Dec"));
    EXPECT_EQ(fromZero.titleAt(12), std::nullopt);
    EXPECT_EQ(fromZero.titleAt(-1), std::nullopt);
    // NaN has to be turned away before it becomes an index, because converting it to an integer is
    // undefined in C++.
    EXPECT_EQ(fromZero.titleAt(kNaN), std::nullopt);
}

// ---- general matrix ----

GeneralPerformanceMatrix matrixOf(const std::vector<AnnualLedgerRow>& ledger, std::vector<Expense> expenses,
                                  const AppStrings& s = en)
{
    // The matrix takes its expenses as a shared, immutable list, so the vector is moved into one
    // here. The year is fixed at 2026, and an expense dated in another year must therefore not
    // show up in any cell.
    return GeneralPerformanceMatrix::build(ledger, std::make_shared<const std::vector<Expense>>(std::move(expenses)),
                                           2026, s.monthAbbreviations(), s.matrixTotal(), s.matrixAverage());
}

Expense expense(ExpenseType type, double amount, const QDateTime& date)
{
    // The id is made from the amount, so two expenses of the same amount share one. That does no
    // harm here because the tests using it check amounts and tones, not ids.
    return {.id = QStringLiteral("e%1").arg(amount), .date = date, .type = type, .amount = amount};
}

TEST(AnalyticsTablesGeneral, AnEmptyYearShowsDashesButNamesAndZeroSummaries)
{
    // The columns run as follows: 0 the name, 1 income, 2 dues, 3 to 16 one for each expense type,
    // 17 the sum of expenses and 18 the net. The tests below address cells by these positions.
    const GeneralPerformanceMatrix m = matrixOf(emptyLedger(), {});
    EXPECT_EQ(m.activeMonths, 0);
    for (std::size_t month = 0; month < 12; ++month) {
        // The tone is compared together with the text, so a cell with the right figure in the
        // wrong colour role fails as well.
        EXPECT_EQ(m.months[month][0], (PerformanceCell{en.monthAbbreviations().at(qsizetype(month)), MatrixTone::monthName}));
        for (int c = 1; c < kMatrixColumns; ++c)
            EXPECT_EQ(m.months[month][std::size_t(c)], (PerformanceCell{"-", MatrixTone::empty})) << month << " " << c;
    }
    // With no active month the average would be 0 / 0, which is NaN for doubles. Both summary rows
    // must show a plain 0 in the four money columns instead, while the expense type columns keep a
    // dash.
    for (const PerformanceRow* row : {&m.totals, &m.averages}) {
        for (const int c : {1, 2, 17, 18})
            EXPECT_EQ((*row)[std::size_t(c)].text, QStringLiteral("0")) << c;
        for (int c = 3; c <= 16; ++c)
            EXPECT_EQ((*row)[std::size_t(c)], (PerformanceCell{"-", MatrixTone::sumTypeEmpty})) << c;
    }
    EXPECT_EQ(m.totals[0].text, QStringLiteral("ALL MONTHS TOTAL"));
    EXPECT_EQ(m.averages[0].text, QStringLiteral("AVERAGE PER MONTH"));
    // All the trend values are zero here, so the chart falls back to the same 0 to 5 axis as one
    // without data.
    EXPECT_EQ(FinancialUiUtils::niceChartAxis(MonthlyTrendSeries::of(emptyLedger()).values()), (ChartAxis{5, 0, 1}));
    EXPECT_EQ(matrixOf(emptyLedger(), {}, ar).months[0][0].text, QStringLiteral("يناير"));
}

TEST(AnalyticsTablesGeneral, MonthsHighlightTheirFiguresAndSummariesCountActiveMonths)
{
    // The ledger rows leave their expense field at zero on purpose. The matrix has to take its
    // expense columns, and the total in column 17, from the expense list, which is how January
    // reaches 500.5 below.
    std::vector<AnnualLedgerRow> ledger = emptyLedger();
    ledger[0].income = 1000;   // Jan: a gain
    ledger[1].dues = 400;      // Feb: dues only, active but no difference
    ledger[2].dues = -50;      // Mar: negative dues, highlighted and active
    ledger[3].income = 100;    // Apr: a loss
    // The dates sit at the edges of their months: 31 January at 23:00 must still count for January
    // and 1 April at midnight already for April. The two amounts of 999 fall in the right months
    // of the wrong years, so they would show at once in the rent column if the year were ignored.
    const GeneralPerformanceMatrix m =
        matrixOf(ledger, {expense(ExpenseType::rent, 300, rulesTestAt(2026, 1, 5)),
                          expense(ExpenseType::internet, 200.5, rulesTestAt(2026, 1, 31, 23)),
                          expense(ExpenseType::salaries, 250, rulesTestAt(2026, 4, 1, 0)),
                          expense(ExpenseType::rent, 999, rulesTestAt(2025, 1, 5)),     // another year
                          expense(ExpenseType::rent, 999, rulesTestAt(2027, 4, 5))});
    // A type's column is 3 plus its enum value. The order of the enum is thus the order of the
    // columns, and inserting or moving an enumerator shifts the cells.
    const int rent = 3 + int(ExpenseType::rent);
    const int internet = 3 + int(ExpenseType::internet);
    const int salaries = 3 + int(ExpenseType::salaries);
    const int hardware = 3 + int(ExpenseType::hardware);

    const PerformanceRow& jan = m.months[0];
    EXPECT_EQ(jan[1], (PerformanceCell{"1,000", MatrixTone::income}));
    EXPECT_EQ(jan[std::size_t(rent)], (PerformanceCell{"300", MatrixTone::expense}));
    EXPECT_EQ(jan[std::size_t(internet)], (PerformanceCell{"200.5", MatrixTone::expense}));
    // 300 + 200.5 = 500.5, and 1,000 less that leaves the 499.5 of the next column.
    EXPECT_EQ(jan[17], (PerformanceCell{"500.5", MatrixTone::expenseTotal}));
    EXPECT_EQ(jan[18], (PerformanceCell{"499.5", MatrixTone::netGain}));

    const PerformanceRow& feb = m.months[1];
    EXPECT_EQ(feb[2], (PerformanceCell{"400", MatrixTone::dues}));
    // Dues take no part in the net. February has 400 of them but neither income nor expenses, so
    // its net is a dash although the month counts as active.
    EXPECT_EQ(feb[18], (PerformanceCell{"-", MatrixTone::empty}));
    EXPECT_EQ(m.months[2][2], (PerformanceCell{"-50", MatrixTone::dues}));

    const PerformanceRow& apr = m.months[3];
    EXPECT_EQ(apr[std::size_t(salaries)], (PerformanceCell{"250", MatrixTone::expense}));
    EXPECT_EQ(apr[std::size_t(rent)], (PerformanceCell{"-", MatrixTone::empty}));  // 2027's rent left out
    EXPECT_EQ(apr[18], (PerformanceCell{"-150", MatrixTone::netLoss}));

    // January to April count: two through income and two through dues alone, one of those
    // negative. This number is the divisor of the averages, so a month wrongly left out would
    // raise them all.
    EXPECT_EQ(m.activeMonths, 4);
    EXPECT_EQ(m.totals[1].text, QStringLiteral("1,100"));
    EXPECT_EQ(m.totals[2].text, QStringLiteral("350"));
    EXPECT_EQ(m.totals[std::size_t(rent)], (PerformanceCell{"300", MatrixTone::sumType}));
    EXPECT_EQ(m.totals[std::size_t(hardware)], (PerformanceCell{"-", MatrixTone::sumTypeEmpty}));
    EXPECT_EQ(m.totals[17].text, QStringLiteral("750.5"));
    EXPECT_EQ(m.totals[18], (PerformanceCell{"349.5", MatrixTone::sumNetGain}));
    EXPECT_EQ(m.averages[1].text, QStringLiteral("275"));
    EXPECT_EQ(m.averages[2].text, QStringLiteral("87.5"));
    // 200.5 / 4 = 50.125. The divisor is the four active months, not the single month that had an
    // internet expense and not twelve.
    EXPECT_EQ(m.averages[std::size_t(internet)].text, QStringLiteral("50.13"));  // 50.125, half away from zero
    EXPECT_EQ(m.averages[std::size_t(hardware)], (PerformanceCell{"-", MatrixTone::sumTypeEmpty}));
    EXPECT_EQ(m.averages[17].text, QStringLiteral("187.63"));
    // The net average is formed from unrounded figures: 349.5 / 4 = 87.375, shown as 87.38.
    // Subtracting the rounded texts, 275 - 187.63, would give 87.37.
    EXPECT_EQ(m.averages[18], (PerformanceCell{"87.38", MatrixTone::sumNetGain}));  // 275 - 187.625

    // The yearly net has a tone of its own for a loss: 10 - 30 = -20.
    std::vector<AnnualLedgerRow> loss = emptyLedger();
    loss[0].income = 10;
    EXPECT_EQ(matrixOf(loss, {expense(ExpenseType::rent, 30, rulesTestAt(2026, 1, 5))}).totals[18],
              (PerformanceCell{"-20", MatrixTone::sumNetLoss}));
}

TEST(AnalyticsTablesGeneral, ColumnsScaleUpToFillTheCardButNeverShrink)
{
    const auto sum = [](const std::vector<double>& w) {
        double s = 0;
        for (const double x : w)
            s += x;
        return s;
    };
    struct Case {
        bool phone;
        double available;
        double total;
        double first;
    };
    // Part of the available width goes to the frame, 42 on the desktop and 26 on the phone, before
    // it is compared with the natural width. 2000 on the desktop leaves 1958, so each column grows
    // by 1958 / 1660 and the first goes from 140 to about 165. On the phone 1974 / 1596 takes the
    // first from 76 to 94. When 1000 leaves only 974, the widths stay at 1596 in all. An infinite
    // or undefined width also gives the natural widths.
    const Case cases[] = {
        {false, kInf, 1660, 140},
        {false, kNaN, 1660, 140},
        {false, 800, 1660, 140},               // narrower: base widths, the table scrolls
        {false, 1660 + 42, 1660, 140},         // inner equals the natural width
        {false, 2000, 1958, 140 * 1958 / 1660.0},
        {true, 2000, 1974, 76 * 1974 / 1596.0},
        {true, 1000, 1596, 76},
    };
    for (const Case& c : cases) {
        const std::vector<double> widths = GeneralPerformanceMatrix::columnWidths(c.phone, c.available);
        ASSERT_EQ(widths.size(), std::size_t(kMatrixColumns));
        // The sum is checked along with the first column, so scaling that stretched one column
        // alone, or lost a remainder, would be noticed.
        EXPECT_NEAR(sum(widths), c.total, 1e-9) << c.phone << " " << c.available;
        EXPECT_NEAR(widths[0], c.first, 1e-9) << c.phone << " " << c.available;
        EXPECT_GE(widths[3], 82.0);
    }
}

TEST(AnalyticsTablesGeneral, TrendSeriesHaveAPointPerLedgerMonth)
{
    std::vector<AnnualLedgerRow> ledger = emptyLedger();
    // One row carries income, expense and negative dues at once, so each line of the chart can be
    // told apart by its value.
    ledger[2] = {.month = 3, .income = 100, .expense = 250, .dues = -40};
    const MonthlyTrendSeries s = MonthlyTrendSeries::of(ledger);
    ASSERT_EQ(s.income.size(), 12u);
    EXPECT_EQ(s.income[2], QPointF(3, 100));
    EXPECT_EQ(s.expenses[2], QPointF(3, 250));
    // Profit is income less expense, 100 - 250 = -150. The dues of -40 stay on a line of their own
    // and do not lower it.
    EXPECT_EQ(s.profit[2], QPointF(3, -150));
    EXPECT_EQ(s.dues[2], QPointF(3, -40));
    EXPECT_EQ(s.income[11], QPointF(12, 0));
    const ChartAxis axis = FinancialUiUtils::niceChartAxis(s.values());
    // The interval is read from the result, so this checks the rule of 15 % free space and not one
    // particular scale. The small tolerance lets a bottom that lies exactly on the limit pass.
    EXPECT_LT(axis.bottom, -150 - 0.15 * axis.interval + 1e-9);  // room below the loss
}

// ---- ratios ----

TEST(AnalyticsTablesRatios, DaysFollowTheCalendarAndLeapYears)
{
    struct Case {
        int year;
        int february;
        int firstQuarter;
        int annual;
    };
    // A leap year and a common one: January to March is 31 + 29 + 31 = 91 days in 2024 and 90 in
    // 2025. February's income of 2900 makes the divisor visible, with 100.00 a day over 29 days
    // and 103.57 over 28.
    for (const Case& c : {Case{2024, 29, 91, 366}, Case{2025, 28, 90, 365}}) {
        std::vector<AnnualLedgerRow> ledger = emptyLedger();
        ledger[1].income = 2900;
        // Each quarter's row follows its three months, and the year comes last: 12 + 4 + 1 = 17.
        // Month m therefore stands at (m - 1) + (m - 1) / 3 in whole numbers, which puts April at
        // 4 and July at 8. The quarters are at 3, 7, 11 and 15, and the year at 16.
        const std::vector<RatioRow> rows = RatiosMatrix::build(ledger, c.year, en);
        ASSERT_EQ(rows.size(), 17u);
        EXPECT_EQ(rows[1].days, c.february);
        EXPECT_EQ(rows[3].days, c.firstQuarter);
        EXPECT_EQ(rows[16].days, c.annual);
        EXPECT_EQ(rows[1].incomePerDay.text, KivFormat::moneyFixed(2900.0 / c.february));
    }
    const std::vector<RatioRow> rows = RatiosMatrix::build(emptyLedger(), 2025, en);
    EXPECT_EQ(rows[1].label, QStringLiteral("Feb"));
    EXPECT_EQ(rows[3].label, QStringLiteral("Q1 Average"));
    EXPECT_EQ(rows[3].kind, RatioRow::Kind::quarter);
    EXPECT_EQ(rows[16].label, QStringLiteral("Annual Total"));
    EXPECT_EQ(rows[16].kind, RatioRow::Kind::annual);
    EXPECT_EQ(RatiosMatrix::build(emptyLedger(), 2025, ar)[7].label, QStringLiteral("متوسط الربع 2"));
    // A figure per day divides by the number of days, which is not zero, so an empty period shows
    // 0.00. The shares of income are the ones that need a dash.
    EXPECT_EQ(rows[3].incomePerDay, (RatioCell{"0.00", RatioTone::income}));
}

TEST(AnalyticsTablesRatios, SharesOfIncomeOrGreyDashes)
{
    std::vector<AnnualLedgerRow> ledger = emptyLedger();
    // January's figures are multiples of its 31 days, so the daily figures come out as the round
    // 10.00 and 1.00.
    ledger[0].expense = 310;   // no income
    ledger[0].dues = 31;
    ledger[1].income = 1000;   // expenses twice the income
    ledger[1].expense = 2000;
    ledger[1].dues = 125;
    // April's income is so large that 1350 is 0.045 % of it. This tries the rounding at both ends:
    // the expense share becomes 0.0% and the profit share, 99.955 %, becomes 100.0%.
    ledger[3].income = 3000000;
    ledger[3].expense = 1350;
    const std::vector<RatioRow> rows = RatiosMatrix::build(ledger, 2025, en);
    const RatioCell dash{"-", RatioTone::none};

    EXPECT_EQ(rows[0].expensesPerDay, (RatioCell{"10.00", RatioTone::expense}));
    EXPECT_EQ(rows[0].duesPerDay, (RatioCell{"1.00", RatioTone::outstanding}));
    // A share divides by the income. With none there is no meaningful percentage, so all three
    // shares turn into grey dashes even though January has expenses and dues.
    EXPECT_EQ(rows[0].expensesShare, dash);
    EXPECT_EQ(rows[0].profitShare, dash);
    EXPECT_EQ(rows[0].duesShare, dash);

    // The expense share changes its tone once expenses exceed income, and profit changes with its
    // sign: (1000 - 2000) / 1000 is -100.0%.
    EXPECT_EQ(rows[1].expensesShare, (RatioCell{"200.0%", RatioTone::shareOver}));
    EXPECT_EQ(rows[1].profitShare, (RatioCell{"-100.0%", RatioTone::profitLoss}));
    EXPECT_EQ(rows[1].duesShare, (RatioCell{"12.5%", RatioTone::outstanding}));

    // The quarter computes from its sums: income in one month only still gives shares.
    EXPECT_EQ(rows[3].expensesShare, (RatioCell{"231.0%", RatioTone::shareOver}));
    // The quarter adds up first and divides afterwards: (1000 - 310 - 2000) / 1000 = -131.0%.
    // Averaging the monthly percentages would give something else, since January has none to
    // offer.
    EXPECT_EQ(rows[3].profitShare, (RatioCell{"-131.0%", RatioTone::profitLoss}));
    EXPECT_EQ(rows[3].expensesPerDay.text, QStringLiteral("25.67"));  // 2310 / 90

    const RatioRow& april = rows[4];
    EXPECT_EQ(april.incomePerDay.text, QStringLiteral("100,000.00"));
    EXPECT_EQ(april.expensesShare, (RatioCell{"0.0%", RatioTone::shareUnder}));
    EXPECT_EQ(april.profitShare, (RatioCell{"100.0%", RatioTone::profitGain}));
    EXPECT_EQ(rows[8].expensesShare, dash);  // July: no income
}

TEST(AnalyticsTablesRatios, TrendAveragesUpToThreeMonthsAndAxisLabelsShorten)
{
    std::vector<AnnualLedgerRow> ledger = emptyLedger();
    ledger[0].income = 300;
    ledger[1].income = 600;
    ledger[2].income = 1200;
    ledger[3].income = 0;
    ledger[2].expense = 200;
    const GrowthTrendSeries s = GrowthTrendSeries::of(ledger);
    ASSERT_EQ(s.averageIncome.size(), 12u);
    // The average runs over the month itself and up to two before it, and divides by the months it
    // really has: 300 / 1, then 900 / 2 = 450, then 2100 / 3 = 700. The x values start at 0 here,
    // unlike the monthly trend.
    EXPECT_EQ(s.averageIncome[0], QPointF(0, 300));
    EXPECT_EQ(s.averageIncome[1], QPointF(1, 450));
    EXPECT_EQ(s.averageIncome[2], QPointF(2, 700));
    // January has dropped out of the window, and April's zero counts as a month: (600 + 1200 + 0)
    // / 3 = 600.
    EXPECT_EQ(s.averageIncome[3], QPointF(3, 600));
    EXPECT_EQ(s.net[2], QPointF(2, 1000));
    // Five series of twelve points. They feed one common axis, so a series missing here could be
    // drawn outside the chart.
    EXPECT_EQ(s.values().size(), 60u);

    // Labels shorten from a thousand on, with a decimal only where one is needed: 2500 becomes
    // 2.5K but 1000 just 1K. The size decides and not the sign, so -3000 shortens and -500 does
    // not.
    const std::pair<double, const char*> labels[] = {
        {0, "0"}, {500, "500"}, {1000, "1K"}, {2500, "2.5K"}, {1500, "1.5K"}, {-3000, "-3K"}, {-500, "-500"}};
    for (const auto& [v, text] : labels)
        EXPECT_EQ(axisLabel(v), QString::fromUtf8(text)) << v;
}

// ---- detailed transactions ----

AnalyticsRow row(const QString& id, const QDateTime& date, const QString& type, double amount,
                 const QString& category = QStringLiteral("Rent"), const QString& description = {},
                 std::optional<QString> note = std::nullopt)
{
    // The time text is derived from the date, so the two cannot disagree. The fields not named
    // here keep their defaults.
    return {.id = id,
            .date = date,
            .time = date.time().toString(QStringLiteral("HH:mm")),
            .type = type,
            .category = category,
            .description = description,
            .note = std::move(note),
            .amount = amount};
}

// A row carries its type as text while the filter is an enum. These are the two spellings that the
// filter, the signs and the export are tried with.
const QString kIn = QStringLiteral("income");
const QString kOut = QStringLiteral("expense");

TEST(AnalyticsTablesDetailed, FilterKeepsTheMonthAndTypeInInputOrder)
{
    // The rows are deliberately not in date order, so a filter that sorted them would be caught.
    // March is entered at its last hour and at its first midnight, and two decoys share only the
    // year or only the month with it.
    const std::vector<AnalyticsRow> rows{
        row("a", rulesTestAt(2025, 3, 31, 23), kIn, 10),  row("b", rulesTestAt(2025, 3, 2), kOut, 5),
        row("c", rulesTestAt(2025, 2, 28), kIn, 7),        row("d", rulesTestAt(2025, 3, 1, 0), kIn, 1),
        row("e", rulesTestAt(2024, 3, 10), kIn, 1),
    };
    using F = TransactionTypeFilter;
    // The filter returns positions in the input and not rows. "c" is from February and "e" from
    // 2024, which leaves 0, 1 and 3. The positions are valid only together with the vector they
    // were made from.
    EXPECT_EQ(DetailedTransactions::filter(rows, 3, 2025, F::all), (std::vector<std::size_t>{0, 1, 3}));
    EXPECT_EQ(DetailedTransactions::filter(rows, 3, 2025, F::income), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(DetailedTransactions::filter(rows, 3, 2025, F::expense), (std::vector<std::size_t>{1}));
    EXPECT_TRUE(DetailedTransactions::filter(rows, 2, 2025, F::expense).empty());
    EXPECT_TRUE(DetailedTransactions::filter(rows, 4, 2025, F::all).empty());

    // The strip adds up just the rows at the positions it is given: 10 + 1 = 11 for income. The
    // expense of 5 in the same month was filtered out, so it lowers neither the expenses shown nor
    // the net.
    const TransactionStrip strip = DetailedTransactions::strip(rows, DetailedTransactions::filter(rows, 3, 2025, F::income));
    EXPECT_EQ(strip.income, 11);
    EXPECT_EQ(strip.expenses, 0);
    EXPECT_EQ(strip.net, 11);
    EXPECT_EQ(strip.count, 2);
}

TEST(AnalyticsTablesDetailed, StepperStaysInTheYearBackwardsAndBeforeTodayForwards)
{
    // Today is passed in, so the limits can be tested without depending on the machine's clock.
    const QDate today(2026, 6, 15);
    MonthStepper january{1, 2026};
    january.stepBack();
    EXPECT_EQ(january, (MonthStepper{1, 2026}));

    // Today's own month is the last one allowed. A forward step there is a harmless no-op, so a
    // caller need not ask canStepForward first.
    MonthStepper current{6, 2026};
    EXPECT_FALSE(current.canStepForward(today));
    current.stepForward(today);
    EXPECT_EQ(current, (MonthStepper{6, 2026}));

    // A past analytics year steps from December into the next January, then on to today.
    MonthStepper past{12, 2025};
    EXPECT_TRUE(past.canStepForward(today));
    past.stepForward(today);
    EXPECT_EQ(past, (MonthStepper{1, 2026}));
    // The way back is closed once January is reached, even if the stepper came there from the
    // December before. Going back stays within the year the stepper is in at that moment.
    past.stepBack();
    EXPECT_EQ(past, (MonthStepper{1, 2026}));
    // Five steps would be enough from January to June. The other fifteen show that it stays at the
    // limit.
    for (int i = 0; i < 20; ++i)
        past.stepForward(today);
    EXPECT_EQ(past, (MonthStepper{6, 2026}));

    // A month after today, as a changed clock could leave it, still allows going back but not
    // further ahead.
    MonthStepper future{3, 2027};
    EXPECT_FALSE(future.canStepForward(today));
    EXPECT_TRUE(future.canStepBack());
}

TEST(AnalyticsTablesDetailed, StripAndRowTexts)
{
    // The left-to-right mark in front keeps the sign at the left of the digits when the text
    // stands in a right-to-left line.
    const QString lrm(QChar(0x200E));
    const QString minus(QChar(0x2212));
    // Negative zero and -0.001 are the awkward inputs. Both show as zero at two decimals, so
    // neither may carry a minus. Other values drop trailing zeros, which makes 12.50 read 12.5.
    // The minus is the typographic character U+2212, not a hyphen.
    const std::pair<double, QString> strip[] = {
        {0, lrm + "0"},          {-0.0, lrm + "0"},           {-0.001, lrm + "0"},
        {-250.5, lrm + minus + "250.5"}, {1000000.25, lrm + "1,000,000.25"}, {12.5, lrm + "12.5"}, {40, lrm + "40"},
    };
    for (const auto& [value, text] : strip)
        EXPECT_EQ(DetailedTransactions::stripText(value), text) << value;

    // For an income the sign follows the amount, so a return booked as an income of -12.5 shows a
    // minus. For an expense the type decides and the size follows: 40 and -40 read the same.
    EXPECT_EQ(DetailedTransactions::amountText(row("i", rulesTestAt(2025, 1, 1), kIn, 99.5)), lrm + "+99.5");
    EXPECT_EQ(DetailedTransactions::amountText(row("r", rulesTestAt(2025, 1, 1), kIn, -12.5)), lrm + minus + "12.5");
    EXPECT_EQ(DetailedTransactions::amountText(row("x", rulesTestAt(2025, 1, 1), kOut, 40)), lrm + minus + "40");
    EXPECT_EQ(DetailedTransactions::amountText(row("x", rulesTestAt(2025, 1, 1), kOut, -40)), lrm + minus + "40");

    // The note is present here but holds no text, which must count as no note at all. Otherwise
    // the dash that marks a missing description would be joined to nothing.
    EXPECT_EQ(DetailedTransactions::descriptionText(row("a", rulesTestAt(2025, 1, 1), kIn, 1, "Manual Income", {}, QString())),
              QStringLiteral("—"));
    EXPECT_EQ(DetailedTransactions::descriptionText(row("a", rulesTestAt(2025, 1, 1), kIn, 1, "Manual Income", "Gift", "cash")),
              QStringLiteral("Gift — cash"));

    // Only the month's name changes with the language; the digits and the order of day, month and
    // year stay.
    EXPECT_EQ(DetailedTransactions::dateText(rulesTestAt(2025, 3, 5), en), QStringLiteral("5 Mar 2025"));
    EXPECT_EQ(DetailedTransactions::dateText(rulesTestAt(2025, 3, 5), ar), QStringLiteral("5 مارس 2025"));

    // Known categories are stored in English and translated for display. A name the user made up
    // has no translation and passes through unchanged.
    EXPECT_EQ(DetailedTransactions::localizedCategory("Labour", ar), QStringLiteral("العمالة"));
    EXPECT_EQ(DetailedTransactions::localizedCategory("Shop Sale", ar), ar.catShopSale());
    EXPECT_EQ(DetailedTransactions::localizedCategory("Cards Printing", en), QStringLiteral("Cards Printing"));
    EXPECT_EQ(DetailedTransactions::localizedCategory("My own", ar), QStringLiteral("My own"));
}

TEST(AnalyticsTablesDetailed, ModelFollowsTheRowsByIdWithoutAReset)
{
    // The first fill happens before any spy is attached, so the counts further down cover only the
    // updates.
    DetailedTransactionsModel model;
    const AnalyticsRow a = row("a", rulesTestAt(2025, 3, 5, 9), kIn, 1000000.25, "Shop Sale", "North");
    const AnalyticsRow b = row("b", rulesTestAt(2025, 3, 4, 8), kOut, 40, "Labour", {});
    model.setRows({a, b});
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 6);
    const auto text = [&](int r, int c) { return model.index(r, c).data().toString(); };
    EXPECT_EQ(text(0, DetailedTransactionsModel::date), QStringLiteral("5 Mar 2025"));
    EXPECT_EQ(text(0, DetailedTransactionsModel::time), QStringLiteral("09:00"));
    EXPECT_EQ(text(0, DetailedTransactionsModel::type), QStringLiteral("Income"));
    EXPECT_EQ(text(1, DetailedTransactionsModel::type), QStringLiteral("Expense"));
    EXPECT_EQ(text(1, DetailedTransactionsModel::description), QStringLiteral("—"));
    EXPECT_EQ(text(0, DetailedTransactionsModel::amount), QString(QChar(0x200E)) + "+1,000,000.25");
    EXPECT_TRUE(model.index(0, 0).data(DetailedTransactionsModel::IncomeRole).toBool());
    EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("AMOUNT"));

    // A reset would make an attached view drop its selection and current index. The updates
    // therefore have to arrive as single inserts and changes.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    const AnalyticsRow c = row("c", rulesTestAt(2025, 3, 6, 10), kIn, 5, "Manual Income", "Gift", "cash");
    // The ids of a and b are known and their contents are equal, so they just move down by one:
    // one insert, and no change reported for them.
    model.setRows({c, a, b});  // a new income on top
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(model.index(0, 0).data(KeyedRowsModel::KeyRole).toString(), QStringLiteral("c"));
    EXPECT_EQ(text(0, DetailedTransactionsModel::description), QStringLiteral("Gift — cash"));

    // A change of language alters texts and not rows. The positions are those after the insert,
    // with c at 0, a at 1 and b at 2.
    model.setStrings(ar);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(text(2, DetailedTransactionsModel::category), QStringLiteral("العمالة"));
    EXPECT_EQ(text(1, DetailedTransactionsModel::date), QStringLiteral("5 مارس 2025"));
}

// The diff leaves the rows named alike at both ends in place and works only on the stretch
// between them; what it emits must still bring the view to the new list, row by row.
TEST(AnalyticsTablesDetailed, ModelDiffKeepsBothEndsAndReachesTheNewOrder)
{
    // Each letter becomes a row with that letter as its id. Letters listed as changed get the
    // amount 2 and the rest 1, so a changed row differs in nothing but its amount.
    const auto rowsOf = [](const QString& keys, const QString& changed = {}) {
        std::vector<AnalyticsRow> rows;
        for (const QChar k : keys)
            rows.push_back(row(QString(k), rulesTestAt(2025, 3, 5), kIn, changed.contains(k) ? 2 : 1));
        return rows;
    };
    struct Case {
        const char* before;
        const char* after;
        const char* changed;  // rows whose amount differs afterwards
        int inserts, removes, moves;
    };
    // Inserts are counted row by row but a removed run as one signal, which is why replacing
    // everything with xyz gives 3 and 1. Moves build the new order from the front: cde to edc
    // first brings e forward and then d, making 2. With both ends swapped, h goes to the front and
    // then b to g each pass a, making 7.
    const Case cases[] = {
        {"abcdefgh", "xabcdefgh", "", 1, 0, 0},   // a new row on top
        {"abcdefgh", "abcdefghx", "", 1, 0, 0},   // at the end
        {"abcdefgh", "abcxydefgh", "", 2, 0, 0},  // in the middle
        {"abcdefgh", "abcfgh", "", 0, 1, 0},      // a run removed
        {"abcdefgh", "abedcfgh", "", 0, 0, 2},    // moved inside
        {"abcdefgh", "hbcdefga", "", 0, 0, 7},    // both ends swapped: no common end
        {"abcdefgh", "abcdefgh", "ah", 0, 0, 0},  // changed at both ends
        {"abcdefgh", "xyz", "", 3, 1, 0},         // all replaced
        {"abcdefgh", "", "", 0, 1, 0},
        {"", "abc", "", 3, 0, 0},
    };
    for (const Case& c : cases) {
        const QString before = QString::fromLatin1(c.before);
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        DetailedTransactionsModel model;
        model.setRows(rowsOf(before));
        // The spies are made after the first fill, so they see only the step from the old list to
        // the new one.
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        const QString after = QString::fromLatin1(c.after);
        QStringList keys;
        for (const QChar k : after)
            keys << QString(k);
        test::expectDiffedUpdate(&model, [&] { model.setRows(rowsOf(after, QString::fromLatin1(c.changed))); }, keys);
        EXPECT_EQ(inserts.count(), c.inserts);
        EXPECT_EQ(removes.count(), c.removes);
        EXPECT_EQ(moves.count(), c.moves);
        // One dataChanged is expected for each changed row. The two rows at the ends must be
        // reported as two, not as one range that would also cover the untouched rows between them.
        ASSERT_EQ(changes.count(), int(std::strlen(c.changed)));
        for (int i = 0; i < changes.count(); ++i) {
            // The signal's first argument is the top left index of the change. Its row is looked
            // up in the new order, which is the order the model has by now.
            const int r = changes.at(i).at(0).toModelIndex().row();
            EXPECT_TRUE(QString::fromLatin1(c.changed).contains(keys.value(r)));
            EXPECT_EQ(model.index(r, 0).data(DetailedTransactionsModel::AmountRole).toDouble(), 2);
        }
    }
}

TEST(AnalyticsTablesDetailed, PreparedMonthHoldsTheFilteredRowsAndTheirStrip)
{
    const std::vector<AnalyticsRow> rows{row("a", rulesTestAt(2025, 3, 31, 23), kIn, 10), row("b", rulesTestAt(2025, 3, 2), kOut, 5),
                                         row("c", rulesTestAt(2025, 2, 28), kIn, 7), row("d", rulesTestAt(2025, 3, 1, 0), kIn, 1)};
    // This list runs parallel to the rows: entry i is the month of row i. Both must have the same
    // length and order, or rows would be taken for the wrong month.
    const std::vector<int> months{3, 3, 2, 3};
    // The result carries the rows themselves, their strip, and the month and type it was made for,
    // so the receiver can tell which choice it answers.
    const PreparedMonth income =
        DetailedTransactions::prepareMonth(rows, months, 2025, MonthStepper{3, 2025}, TransactionTypeFilter::income);
    ASSERT_EQ(income.rows.size(), 2u);
    EXPECT_EQ(income.rows[0].id, QStringLiteral("a"));
    EXPECT_EQ(income.rows[1].id, QStringLiteral("d"));
    EXPECT_EQ(income.strip.income, 11);
    EXPECT_EQ(income.strip.count, 2);
    EXPECT_EQ(income.month, (MonthStepper{3, 2025}));
    EXPECT_EQ(income.type, TransactionTypeFilter::income);
    // The next January of a past year holds none of that year's rows.
    EXPECT_TRUE(DetailedTransactions::prepareMonth(rows, months, 2025, MonthStepper{1, 2026}, TransactionTypeFilter::all)
                    .rows.empty());
}

nlohmann::json readWorkbook(const QString& path)
{
    QProcess process;
    // A separate reader opens the file, so a mistake made by the writer cannot be hidden by the
    // same mistake on the way back. After -c the path arrives as sys.argv[1].
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import json, sys, openpyxl\n"
                                  "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                  "print(json.dumps({'title': ws.title, 'rows': [[c.value for c in r] for r in ws.iter_rows()]}))\n"),
                   path});
    // These are EXPECT and not ASSERT because the function returns a value, and a fatal assertion
    // needs a void function. The script's error output is added to the failure text, as the parse
    // below would otherwise throw without giving the cause.
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return nlohmann::json::parse(process.readAllStandardOutput().toStdString());
}

TEST(AnalyticsTablesDetailed, ExportHoldsTheWholeYearAndReadsBack)
{
    // Four months of one year, newest first, with a return of negative amount, a text that begins
    // like a formula, a note and a missing description.
    const std::vector<AnalyticsRow> rows{
        row("s", rulesTestAt(2025, 12, 1, 9), kIn, 99.5, "Shop Sale", "North shop"),
        row("r", rulesTestAt(2025, 7, 3, 10), kIn, -12.5, "Shop Sale", "=cmd"),  // a return
        row("m", rulesTestAt(2025, 3, 2, 11), kIn, 1000000.25, "Manual Income", "Gift", "not exported"),
        row("e", rulesTestAt(2025, 1, 4, 8), kOut, 40, "Rent", {}),
    };
    EXPECT_EQ(DetailedTransactions::exportTitle(2025), QStringLiteral("Financial_Ledger_2025"));
    const ExportRows exported = DetailedTransactions::exportRows(rows);
    const QByteArray csv = CsvWriter::build(DetailedTransactions::exportHeaders(), exported);
    // Amounts have two decimals and no grouping, so they can be read as numbers again. The flow
    // follows the type, hence the return of -12.50 is still a Credit. The note is left out. The
    // text =cmd gets an apostrophe in front so that a spreadsheet takes it for text. Lines are
    // separated by CRLF, with none after the last.
    EXPECT_EQ(csv, QByteArray("Date,Time,Type,Category,Description / Source,Amount,Flow\r\n"
                              "2025-12-01,09:00,INCOME,Shop Sale,North shop,99.50,Credit\r\n"
                              "2025-07-03,10:00,INCOME,Shop Sale,'=cmd,-12.50,Credit\r\n"
                              "2025-03-02,11:00,INCOME,Manual Income,Gift,1000000.25,Credit\r\n"
                              "2025-01-04,08:00,EXPENSE,Rent,,40.00,Debit"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ledger.xlsx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The rows are handed over by pointer, so exported has to live until the workbook has been
    // built.
    file.write(XlsxTableWriter::build(
        {{XlsxTableWriter::sheetName(DetailedTransactions::exportTitle(2025)), DetailedTransactions::exportHeaders(), &exported}},
        0));
    // Closing flushes what is still buffered. The reader is another process and would otherwise
    // find an incomplete file.
    file.close();
    const nlohmann::json book = readWorkbook(path);
    EXPECT_EQ(book["title"], "Financial_Ledger_2025");
    // The header and four rows; position 0 is the header, so the return stands at 2.
    ASSERT_EQ(book["rows"].size(), 5u);
    // A typed text cell needs no apostrophe, so the workbook keeps =cmd as it was entered. Amounts
    // are text as well, which is what keeps the two decimals of -12.50.
    EXPECT_EQ(book["rows"][2], nlohmann::json::array({"2025-07-03", "10:00", "INCOME", "Shop Sale", "=cmd", "-12.50", "Credit"}));
    EXPECT_EQ(book["rows"][4][4], nullptr);  // an empty text cell reads back as nothing
    EXPECT_EQ(book["rows"][4][5], "40.00");
}

}  // namespace
}  // namespace kiv
