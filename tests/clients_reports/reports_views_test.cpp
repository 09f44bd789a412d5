// The pure figures of the reports' dashboards and matrix: the zone filter, the card-type counts
// and money shares, the trend and its rate, the matrix cells and column widths, and where the
// segmented toggle's thumb stands.

#include "core/theme/app_chart_styles.h"
#include "core/theme/app_colors.h"
#include "core/utils/clock.h"
#include "features/clients_registry/utils/monthly_matrix_table.h"
#include "features/clients_registry/utils/report_dashboard.h"
#include "features/clients_registry/utils/segmented_toggle_geometry.h"
#include "features/financial_center/services/financial_calculation_service.h"
#include "widgets/clean_monthly_line_chart.h"
#include "widgets/monthly_line_chart.h"

#include <QChart>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

using namespace kiv;

namespace {

// Checks the reports' calculations on small hand-made ledgers, with no database or screen. Entries
// go into a ShopLedgerIndex, from which ReportDashboard makes monthly series and
// FinancialCalculationService makes the matrix that MonthlyMatrixTable turns into text and
// colours. The later tests cover toggle geometry, axis scales and two real chart widgets, one for
// each form. Monthly arrays start at 0 for January, so index 2 is March. The tests share a fake
// clock standing in June 2026, which decides where the current year's balances stop.
constexpr int kYear = 2026;

// Noon on the 10th by default, well away from the edges of a day or month, so an entry falls
// plainly in the month it names.
QDateTime viewsTestAt(int year, int month, int day = 10) { return QDateTime(QDate(year, month, day), QTime(12, 0)); }

// The id doubles as the name, and an opening balance is what the shop already owes before its
// first entry.
Shop viewsTestShop(const QString& id, const QString& zone, double opening = 0)
{
    return Shop({.id = id, .name = id, .address = {}, .location = zone, .ownerName = {}, .ownerPhone = {},
                 .openingBalance = opening});
}

// An empty kiv map is stored as no value at all, not as an empty map, so such an entry has no
// counts by card name. The older argument fills the separate counts keyed by card value.
ShopTransaction sale(const QString& shopId, QDateTime date, double total, double received, KivCounts kiv = {},
                     TransactionType type = TransactionType::sale, CardCounts older = {})
{
    return ShopTransaction({.shopId = shopId,
                            .cardCounts = std::move(older),
                            .totalAmount = total,
                            .amountReceived = received,
                            .date = date,
                            .type = type,
                            .kivCounts = kiv.empty() ? std::nullopt : std::optional<KivCounts>(std::move(kiv))});
}

// Adds all the months, so an amount that landed in a wrong month shows up even when the expected
// month is right.
double yearSum(const MonthValues& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

// Installs a fake clock for the whole process at noon on 15 June 2026. TearDown must take it out
// again, because setClock gets a pointer to a member that dies with the fixture.
class ReportsViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_clock.setMs(viewsTestAt(2026, 6, 15).toMSecsSinceEpoch());
        setClock(&m_clock);
    }
    void TearDown() override { setClock(nullptr); }
    FakeClock m_clock;
};

}  // namespace

TEST_F(ReportsViews, ZoneFilterKeepsShopsWithoutAZoneAndShopsMissingFromTheList)
{
    const std::vector<Shop> shops{viewsTestShop("north", "North"), viewsTestShop("south", "South"), viewsTestShop("empty", ""),
                                  viewsTestShop("none", "No Location"), viewsTestShop("gone-zone", "Old Zone")};
    // Each amount is twice the one before, so every set of shops has its own sum and a wrong total
    // tells which shop was kept or lost. For example, 2900 can only be 100 + 400 + 800 + 1600.
    const std::vector<ShopTransaction> entries{
        sale("north", viewsTestAt(kYear, 3), 100, 0),  sale("south", viewsTestAt(kYear, 3), 200, 0), sale("empty", viewsTestAt(kYear, 3), 400, 0),
        sale("none", viewsTestAt(kYear, 3), 800, 0),   sale("unlisted", viewsTestAt(kYear, 3), 1600, 0),
        sale("gone-zone", viewsTestAt(kYear, 3), 3200, 0)};
    const ShopLedgerIndex index(entries);
    struct Case {
        QSet<QString> selected;
        double march;
    };
    const Case cases[] = {
        {{}, 6300},                       // nothing selected: every shop
        {{"North"}, 100 + 400 + 800 + 1600},  // the zone, no zone, "No Location", not listed
        {{"North", "South"}, 3100},
        {{"East"}, 2800},                 // a zone nobody is in: only the always-counted shops
    };
    for (const Case& c : cases) {
        const DashboardFigures f =
            ReportDashboard::compute(index, kYear, ReportDashboard::zoneFilterSlots(index, shops, c.selected), {});
        EXPECT_DOUBLE_EQ(f.sales[2], c.march) << QStringList(c.selected.values()).join(',').toStdString();
    }
}

TEST_F(ReportsViews, CardTypesCountEveryNameOfATypeAndShareTheMoneyByCards)
{
    // 3 × "T-500" + 2 × "500" are five cards of 500; with 5 × "T-1000" the entry has 10 cards.
    const std::vector<ShopTransaction> entries{
        sale("a", viewsTestAt(kYear, 2), 1000, 1000, {{"T-500", 3}, {"500", 2}, {"T-1000", 5}}),
        sale("a", viewsTestAt(kYear, 2), 0, 300),  // a collection without cards: the trend only
        sale("a", viewsTestAt(kYear - 1, 2), 999, 0, {{"T-500", 9}}),  // last year
        sale("a", viewsTestAt(kYear, 2), 0, 0, {{"T-500", 7}}, TransactionType::promotion),
        sale("a", viewsTestAt(kYear, 2), 700, 0, {{"T-500", 7}}, TransactionType::creditSale),
        sale("a", viewsTestAt(kYear, 4), 250, 0, {}, TransactionType::sale, {{250, 1}}),  // an older per-value count
    };
    const ShopLedgerIndex index(entries);
    const std::vector<std::int64_t> types = index.cardTypes();
    // Ascending and without repeats: "T-500" and "500" merge into one 500, and the older count
    // adds 250.
    ASSERT_EQ(types, (std::vector<std::int64_t>{250, 500, 1000}));
    const DashboardFigures f = ReportDashboard::compute(index, kYear, ReportDashboard::shopSlots(index, "a"), types);

    // February's sale alone. The promotion and the 700 credit sale stay out of sales, while the
    // collection without cards lifts the money received from 1000 to 1300.
    EXPECT_DOUBLE_EQ(f.sales[1], 1000);
    EXPECT_DOUBLE_EQ(f.collected[1], 1300);
    const auto counts = f.cardTypeSeries({250, 500, 1000}, false);
    const auto money = f.cardTypeSeries({250, 500, 1000}, true);
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_DOUBLE_EQ(counts[1].points[1], 5);
    // The entry's money is split by number of cards, not by their face value: 1000 over 10 cards
    // is 100 each, so five cards of 500 and five of 1000 get 500 apiece. By face value the shares
    // would be unequal.
    EXPECT_DOUBLE_EQ(money[1].points[1], 500);
    EXPECT_DOUBLE_EQ(money[2].points[1], 500);
    EXPECT_DOUBLE_EQ(money[0].points[3], 250);
    EXPECT_DOUBLE_EQ(yearSum(counts[1].points), 5);  // nothing from last year, promotions or credit sales
    // Colours by place in the whole list; the total of the drawn types only.
    const auto drawn = f.cardTypeSeries({1000}, true);
    // Type 1000 is third in the full list, so it keeps the third colour even when drawn alone. A
    // colour taken from the place among drawn types would change whenever the filter does.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].color, AppColors::reportsCardTypes[2]);
    EXPECT_DOUBLE_EQ(ReportDashboard::grandTotal(drawn), 500);
    // 500 + 500 from February and 250 from April.
    EXPECT_DOUBLE_EQ(ReportDashboard::grandTotal(money), 1250);
    EXPECT_TRUE(f.cardTypeSeries({}, true).empty());
    // Places beyond the palette take its colours again: place 9 looks like place 1.
    EXPECT_EQ(ReportDashboard::cardTypeColor(9), AppColors::reportsCardTypes[1]);
}

// The rate is money received over sales: 500 / 400 gives 125.0%. In the second ledger the only
// entry is from the year before, so there are no sales to divide by and the rate is 0.
TEST_F(ReportsViews, AnnualRateIsNotCappedAndIsZeroWithoutSales)
{
    const ShopLedgerIndex over(std::vector<ShopTransaction>{sale("a", viewsTestAt(kYear, 1), 400, 500)});
    EXPECT_EQ(ReportDashboard::rateChipText("Annual Collection Rate",
                                            ReportDashboard::compute(over, kYear, {1}, {}).annualRate()),
              "Annual Collection Rate: 125.0%");
    const ShopLedgerIndex none(std::vector<ShopTransaction>{sale("a", viewsTestAt(kYear - 1, 1), 400, 500)});
    EXPECT_EQ(ReportDashboard::rateChipText("R", ReportDashboard::compute(none, kYear, {1}, {}).annualRate()), "R: 0.0%");
}

namespace {
// Filled by position: three headings, then the four row names in row order. All are plain strings,
// so two swapped ones would still compile.
MatrixLabels labels() { return {"METRIC", "TOTAL", "MONTHLY AVG", "Sales", "Collected", "Outstanding Balance", "Collection Rate"}; }
}  // namespace

// The year before leaves the opening 50 unchanged, as its 100 was fully paid. The 2026 balances
// then run 150, 550, 951 and 851 from January to April, each month adding its sales and taking off
// what was received.
TEST_F(ReportsViews, MatrixCellsShowDashesRatesInTheirColoursAndTheBalanceUpToTheCurrentMonth)
{
    const std::vector<Shop> shops{viewsTestShop("a", "North", 50)};
    const std::vector<ShopTransaction> entries{
        sale("a", viewsTestAt(kYear - 1, 5), 100, 100),
        sale("a", viewsTestAt(kYear, 1), 1000, 900),   // 90 %: good
        sale("a", viewsTestAt(kYear, 2), 1000, 600),   // 60 %: fair
        sale("a", viewsTestAt(kYear, 3), 1000, 599),   // poor
        sale("a", viewsTestAt(kYear, 4), 400, 500)};   // above 100 %: good
    const MatrixTable t = MonthlyMatrixTable::build(
        FinancialCalculationService::getMonthlyPerformanceMatrix(ShopLedgerIndex(entries), kYear, shops, QString("a")),
        labels());
    // The metric name, twelve months, the total and the average. Row cells leave out the metric
    // name, so cell 0 sits under heading 1, cell 12 is the total and cell 13 the average.
    ASSERT_EQ(t.heading.size(), 15);
    EXPECT_EQ(t.heading[1], "JAN");
    EXPECT_EQ(t.heading[12], "DEC");
    ASSERT_EQ(t.rows.size(), 4u);
    const MatrixRow& sales = t.rows[0];
    const MatrixRow& balance = t.rows[2];
    const MatrixRow& rate = t.rows[3];
    EXPECT_EQ(rate.kind, MatrixRowKind::rate);
    EXPECT_EQ(sales.cells[0].text, "1,000");
    EXPECT_EQ(sales.cells[4].text, "-");
    EXPECT_EQ(sales.cells[12].text, "3,400");
    EXPECT_TRUE(sales.cells[12].highlighted);
    EXPECT_EQ(balance.cells[13].text, "-");  // no average of a balance
    EXPECT_EQ(balance.cells[0].text, "150");
    // Nothing was booked in May or June, so April's 851 carries forward. From July on the fake
    // clock makes the months future ones, and they show a dash instead of a carried balance.
    EXPECT_EQ(balance.cells[5].text, "851");   // June, the current month
    EXPECT_EQ(balance.cells[6].text, "-");     // after it
    struct Rate {
        int month;
        const char* text;
        QColor color;
    };
    // The limits belong to the better colour: exactly 90 is good and exactly 60 is fair, while
    // 59.9 is already poor. A month without sales has no rate, so it gets a dash and the neutral
    // colour, not 0.0%.
    for (const Rate& r : {Rate{1, "90.0%", AppColors::matrixRateGood}, Rate{2, "60.0%", AppColors::matrixRateFair},
                          Rate{3, "59.9%", AppColors::matrixRatePoor}, Rate{4, "125.0%", AppColors::matrixRateGood},
                          Rate{5, "-", AppColors::matrixNone}}) {
        EXPECT_EQ(rate.cells[std::size_t(r.month - 1)].text, r.text) << r.month;
        EXPECT_EQ(rate.cells[std::size_t(r.month - 1)].color, r.color) << r.month;
    }
    // A rate has no separate monthly average, so the last two cells are the same in text, colour
    // and highlight.
    EXPECT_EQ(rate.cells[12], rate.cells[13]);
    EXPECT_TRUE(rate.cells[12].highlighted);
}

TEST_F(ReportsViews, APastYearShowsEveryBalanceAndAYearWithoutSalesShowsZeros)
{
    const std::vector<Shop> shops{viewsTestShop("a", "North", 50)};
    const std::vector<ShopTransaction> entries{sale("a", viewsTestAt(2025, 1), 100, 0)};
    const MatrixTable past = MonthlyMatrixTable::build(
        FinancialCalculationService::getMonthlyPerformanceMatrix(ShopLedgerIndex(entries), 2025, shops), labels());
    // The opening 50 and January's unpaid 100 carry through to December; with 2025 over, no month
    // is cut off by the clock.
    for (std::size_t m = 0; m < 12; ++m)
        EXPECT_EQ(past.rows[2].cells[m].text, "150") << m;

    const MatrixTable empty = MonthlyMatrixTable::build(
        FinancialCalculationService::getMonthlyPerformanceMatrix(ShopLedgerIndex(std::vector<ShopTransaction>{}), kYear, {}), labels());
    // Totals and averages print 0 where an empty month prints a dash, and the yearly rate is 0.0%
    // in the poor colour.
    EXPECT_EQ(empty.rows[0].cells[12].text, "0");
    EXPECT_EQ(empty.rows[0].cells[13].text, "0");
    EXPECT_EQ(empty.rows[2].cells[0].text, "-");
    EXPECT_EQ(empty.rows[3].cells[12].text, "0.0%");
    EXPECT_EQ(empty.rows[3].cells[12].color, AppColors::matrixRatePoor);
}

// The natural widths are 100 for the metric, 70 for each of twelve months and 88 for each of the
// last two columns: 100 + 840 + 176 = 1116. Given less room they do not shrink, so the table is
// then wider than its space.
TEST_F(ReportsViews, MatrixColumnsKeepTheirWidthsUpTo1116AndStretchAlikeAbove)
{
    const auto natural = MonthlyMatrixTable::columnWidths(1116);
    EXPECT_DOUBLE_EQ(natural[0], 100);
    EXPECT_DOUBLE_EQ(natural[1], 70);
    EXPECT_DOUBLE_EQ(natural[14], 88);
    double sum = 0;
    for (double w : natural)
        sum += w;
    EXPECT_DOUBLE_EQ(sum, 1116);
    EXPECT_EQ(MonthlyMatrixTable::columnWidths(800), natural);
    const auto wide = MonthlyMatrixTable::columnWidths(1400);
    sum = 0;
    for (double w : wide)
        sum += w;
    EXPECT_NEAR(sum, 1400, 1e-9);
    // Each column grows by the same factor: at 1400 the first becomes about 125.4.
    EXPECT_NEAR(wide[0], 100 * 1400.0 / 1116, 1e-9);
}

// Positions run from -1 at the left edge to 1 at the right, which fits 2 * index / (n - 1) - 1:
// index 1 of 3 gives 0. A single segment would divide by zero there, so it is expected at 0. Right
// to left only flips the sign.
TEST_F(ReportsViews, ThumbStandsAtTheStartOrEndEdgeAndMirrorsRightToLeft)
{
    struct Case {
        int index, n;
        double ltr;
    };
    for (const Case& c : {Case{0, 1, 0}, Case{0, 2, -1}, Case{1, 2, 1}, Case{0, 3, -1}, Case{1, 3, 0}, Case{2, 3, 1}}) {
        EXPECT_DOUBLE_EQ(toggleThumbPosition(c.index, c.n, false), c.ltr) << c.index << "/" << c.n;
        EXPECT_DOUBLE_EQ(toggleThumbPosition(c.index, c.n, true), c.ltr == 0 ? 0 : -c.ltr) << c.index << "/" << c.n;
    }
}

TEST_F(ReportsViews, AValueAxisReachesBelowZeroForAMonthOfReturns)
{
    struct Case {
        double low, high, bottom, top;
    };
    // Both ends go outward to a whole step: -300 to 1234 with steps of 500 gives -500 to 1500, and
    // -2100 to 400 with steps of 1000 gives -3000 to 1000. An end already on a step, such as
    // -2000, stays.
    for (const Case& c : {Case{0, 1234, 0, 1500}, Case{-300, 1234, -500, 1500}, Case{-2000, 0, -2000, 0},
                          Case{-2100, 400, -3000, 1000}}) {
        const NiceScale s = AppChartStyles::niceScale(c.low, c.high);
        EXPECT_DOUBLE_EQ(s.bottom, c.bottom) << c.low << " " << c.high;
        EXPECT_DOUBLE_EQ(s.top, c.top) << c.low << " " << c.high;
    }
    // Both chart forms draw the returns' month below 0, with their lines' points kept in place.
    std::vector<QPointF> points;
    for (int m = 0; m < 12; ++m)
        points.emplace_back(m, m == 3 ? -800.0 : 1000.0);
    MonthlyLineChart desktop({MonthlyChartView::buildLine(AppColors::reportsSales, points)});
    CleanMonthlyLineChart phone({MonthlyChartView::buildLine(AppColors::reportsSales, points)}, {});
    // The casts give both charts one pointer type, without which the braced list could not be
    // looped over.
    for (MonthlyChartView* chart : {static_cast<MonthlyChartView*>(&desktop), static_cast<MonthlyChartView*>(&phone)}) {
        EXPECT_LE(chart->axisBottom(), -800);
        EXPECT_EQ(chart->linePoints(0), points);
    }
    points[3].setY(200);
    // New lines replace the old ones and the scale is worked out afresh: with April raised to 200
    // the bottom returns to 0.
    desktop.setLines({MonthlyChartView::buildLine(AppColors::reportsSales, points)});
    EXPECT_DOUBLE_EQ(desktop.axisBottom(), 0);
    EXPECT_EQ(desktop.lineCount(), 1);
    EXPECT_EQ(desktop.linePoints(0)[3], QPointF(3, 200));

    // The labels follow each new scale, below 0 too, and stay when the scale stays.
    struct Step {
        double low, high;
        QStringList labels;
    };
    // One chart goes through all the steps, so each starts from the labels left by the last. 1234
    // and 1300 share a top of 1500 and keep their labels; the repeated "1k" is two ticks, 1000 and
    // 1500.
    for (const Step& step : {Step{0, 1234, {"0", "500", "1k", "1k"}}, Step{0, 1300, {"0", "500", "1k", "1k"}},
                             Step{-300, 1234, {"-500", "0", "500", "1k", "1k"}}, Step{0, 1300, {"0", "500", "1k", "1k"}},
                             Step{0, 3000, {"0", "1k", "2k", "3k"}}}) {
        for (int m = 0; m < 12; ++m)
            points[std::size_t(m)].setY(m == 3 ? step.low : m == 7 ? step.high : 0);
        desktop.setLines({MonthlyChartView::buildLine(AppColors::reportsSales, points)});
        EXPECT_EQ(desktop.valueAxisLabels(), step.labels) << step.low << " " << step.high;
        EXPECT_EQ(desktop.linePoints(0)[7], QPointF(7, step.high));
    }
}

TEST_F(ReportsViews, AChartGivenItsLinesBeforeItFirstShowsDrawsThemAsOneShownFirst)
{
    // A page builds its charts hidden (its cards show in turns); the chart is laid out only once
    // it shows, whether its size changes at that show or not.
    std::vector<QPointF> points;
    for (int m = 0; m < 12; ++m)
        points.emplace_back(m, 250.0 * m);
    const std::vector<ChartLine> lines{MonthlyChartView::buildLine(AppColors::reportsSales, points)};
    const auto make = [](bool phone) -> std::unique_ptr<MonthlyChartView> {
        if (phone)
            return std::make_unique<CleanMonthlyLineChart>(std::vector<ChartLine>{}, QStringList{});
        return std::make_unique<MonthlyLineChart>();
    };
    const auto shown = [](MonthlyChartView& chart) {
        chart.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&chart));
        QCoreApplication::processEvents();
    };
    // Covers both chart forms, each with and without a size set before the show. The chart called
    // first is the reference: it is shown empty and then given its lines, while hidden gets them
    // before it is ever shown.
    for (const bool phone : {false, true})
        for (const bool resized : {false, true}) {
            SCOPED_TRACE(testing::Message() << "phone " << phone << " resized " << resized);
            std::unique_ptr<MonthlyChartView> hidden = make(phone);
            hidden->setLines(lines);
            std::unique_ptr<MonthlyChartView> first = make(phone);
            for (MonthlyChartView* chart : {hidden.get(), first.get()})
                if (resized)
                    chart->resize(560, 300);
            shown(*first);
            first->setLines(lines);
            QCoreApplication::processEvents();
            shown(*hidden);
            // Layout may finish after the window is exposed, so a plot area of real width is
            // awaited before the two charts are compared.
            EXPECT_TRUE(QTest::qWaitFor([&] { return hidden->chart()->plotArea().width() > 100; }));
            EXPECT_EQ(hidden->chart()->plotArea(), first->chart()->plotArea());
            EXPECT_EQ(hidden->valueAxisLabels(), first->valueAxisLabels());
            // The line is drawn where it belongs: at the middle month's value.
            const QImage picture = hidden->grab().toImage();
            // Goes from data values to chart, scene and widget coordinates in turn. The grabbed
            // image counts physical pixels, hence the factor of the device pixel ratio.
            const QPointF scene = hidden->chart()->mapToScene(hidden->chart()->mapToPosition(points[6]));
            const QColor at = picture.pixelColor(hidden->mapFromScene(scene) * picture.devicePixelRatio());
            // The three channel differences are summed and allowed up to 60, since smoothing can
            // blend the line's edge with the background.
            EXPECT_LT(std::abs(at.red() - AppColors::reportsSales.red()) + std::abs(at.green() - AppColors::reportsSales.green()) +
                          std::abs(at.blue() - AppColors::reportsSales.blue()),
                      60)
                << at.name().toStdString();
        }
}
