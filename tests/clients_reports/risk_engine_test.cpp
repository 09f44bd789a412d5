// The risk figures from plain inputs: brackets, inactivity tiers, the table's rows by month,
// card type and zone, the export rows and their texts, and the card counting they share.

#include "core/domain/shops/card_type_count.h"
#include "core/layout/column_fit.h"
#include "core/theme/app_colors.h"
#include "core/utils/clock.h"
#include "features/clients_registry/models/risk_table_model.h"
#include "features/clients_registry/utils/risk_classification_engine.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kiv;

namespace {

// Checks the risk figures with hand-made shops, amounts and ledger entries. The helpers build Shop
// and ShopFinancials values, buildShopMetrics() turns them into one list of metrics, and the
// brackets, inactivity tiers, table rows and export rows are all computed from that list. A
// ShopLedgerIndex over the entries supplies the amounts when a card type is picked and is empty in
// the tests that pick none. The last two tests hand ready rows to the table model and minimum
// widths to fitColumns(). The current time is passed in as a fixed date, so day counts do not
// depend on when the tests run.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0));
// Shared by filter() and by the ledger scan in the grouped pass test; both must use the same year,
// or the expected rows would cover other sales than the computed ones.
constexpr int kEngineTestYear = 2026;

QDateTime engineTestAt(int year, int month, int day, int hour = 12) { return QDateTime(QDate(year, month, day), QTime(hour, 0)); }

// Without a last date the shop counts as never having traded, and its daysInactive becomes -1.
Shop engineTestShop(const QString& id, const QString& location = QStringLiteral("North"),
          std::optional<QDateTime> last = std::nullopt)
{
    return Shop({.id = id,
                 .name = QStringLiteral("Shop ") + id,
                 .address = QStringLiteral("Main St"),
                 .location = location,
                 .ownerName = QStringLiteral("Owner"),
                 .ownerPhone = {},
                 .lastTransactionDate = last});
}

// The totals are taken as given and are not checked against the months, so a test may pass totals
// alone. The active months are derived: {3: 600, 5: 400} gives 2 active months with 1000 in sales,
// from which the metrics make an average of 500.
ShopFinancials engineTestFigures(double sales, double collected, std::map<int, double> monthly = {},
                       std::map<int, double> monthlyCollected = {}, double freeCards = 0.0)
{
    ShopFinancials f;
    f.totalSales = sales;
    f.totalCollected = collected;
    f.monthlySales = std::move(monthly);
    f.monthlyCollected = std::move(monthlyCollected);
    // Reads the member, because the parameter was moved from above. A month of 0 or with more
    // returns than sales is not active and adds nothing to the active sales.
    for (const auto& [month, value] : f.monthlySales)
        if (value > 0) {
            ++f.activeMonths;
            f.activeMonthsSales += value;
        }
    f.freeCardsCost = freeCards;
    return f;
}

// Splits the pairs into the two parallel lists that buildShopMetrics() takes, where a shop and its
// figures share an index. The metrics come back in the same order, so a test can address them by
// the position of its input.
ShopRiskMetricsList metricsOf(const std::vector<std::pair<Shop, ShopFinancials>>& shops)
{
    std::vector<Shop> list;
    std::vector<ShopFinancials> financials;
    for (const auto& [s, f] : shops) {
        list.push_back(s);
        financials.push_back(f);
    }
    // The time is passed in microseconds, hence the factor of 1000 on Qt's milliseconds.
    return RiskClassificationEngine::buildShopMetrics(list, financials, kNow.toMSecsSinceEpoch() * 1000);
}

QStringList engineTestIdsOf(const ShopRiskMetricsList& metrics)
{
    QStringList ids;
    for (const ShopRiskMetrics& m : metrics)
        ids << m.shop.id;
    return ids;
}

// Keeps the order of the rows, so comparing the ids checks the sorting as well as the selection.
QStringList engineTestIdsOf(const std::vector<ShopRiskRow>& rows)
{
    QStringList ids;
    for (const ShopRiskRow& r : rows)
        ids << r.shop.id;
    return ids;
}

// The first parameter is a shop id and hides the helper function of the same name inside this
// body. Passing std::nullopt for kiv gives an entry that has no per-type counts at all, which is a
// different case from an empty set of them.
ShopTransaction engineTestEntry(const QString& engineTestShop, const QDateTime& date, double total, double received,
                      std::optional<KivCounts> kiv, CardCounts legacy = {}, TransactionType type = TransactionType::sale,
                      double cost = 0.0)
{
    return ShopTransaction({.shopId = engineTestShop,
                            .cardCounts = std::move(legacy),
                            .totalAmount = total,
                            .amountReceived = received,
                            .costOfGoodsSold = cost,
                            .date = date,
                            .type = type,
                            .kivCounts = std::move(kiv)});
}

// The defaults filter nothing but the year: bracket -1 takes every rate, no denomination means all
// card types, month 0 means the whole year, and the zone is left unset.
RiskTableFilter filter(std::optional<std::int64_t> denomination = std::nullopt, int month = 0)
{
    return {.rateBracket = -1, .denomination = denomination, .month = month, .year = kEngineTestYear};
}

}  // namespace

// The pairs sit on and just under the limits. 9500 of 10000 is in the first bracket, while 9499 is
// 94.99 % and falls into the second, so the ratio is not rounded before it is compared. 12000 of
// 10000 is 120 % and still belongs to the first bracket.
TEST(RiskEngine, BracketsFollowTheRatioAndLeaveOutShopsWithoutSales)
{
    // (collected, sales) → bracket index, -1 for none.
    const std::vector<std::tuple<double, double, int>> cases{
        {12000, 10000, 0}, {9500, 10000, 0}, {9499, 10000, 1}, {9000, 10000, 1}, {8000, 10000, 2},
        {7000, 10000, 3},  {6999, 10000, 4}, {0, 10000, 4},    {500, 0, -1},     {100, -300, -1},
    };
    std::vector<std::pair<Shop, ShopFinancials>> shops;
    // The id is the position in the case list, so the ids found in a bracket point straight back
    // to their cases.
    for (std::size_t i = 0; i < cases.size(); ++i)
        shops.push_back({engineTestShop(QString::number(i)), engineTestFigures(std::get<1>(cases[i]), std::get<0>(cases[i]))});
    const ShopRiskMetricsList metrics = metricsOf(shops);
    const RiskBrackets b = RiskClassificationEngine::computeBrackets(metrics);
    // The order has to match the bracket indexes used in the cases, from 0 for 95 % and more to 4
    // for below 70 %.
    const ShopRiskMetricsList* lists[] = {&b.rate95Plus, &b.rate90to94, &b.rate80to89, &b.rate70to79, &b.rateBelow70};
    for (int bracket = 0; bracket < 5; ++bracket) {
        QStringList expected;
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (std::get<2>(cases[i]) == bracket)
                expected << QString::number(i);
        EXPECT_EQ(engineTestIdsOf(*lists[bracket]), expected) << bracket;
    }
    // Sales of 0 give a ratio of 1.0, which would fit the first bracket, so it is the missing
    // sales and not the ratio that keeps this shop out of the brackets.
    EXPECT_EQ(metrics[8].ratio, 1.0);  // no sales

    // The table's bracket filter: every shop with a negative index, none with sales exactly 0,
    // every one with negative sales, and only those in the bracket otherwise.
    for (int bracket = -1; bracket <= 5; ++bracket)
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const int own = std::get<2>(cases[i]);
            const double sales = std::get<1>(cases[i]);
            // Case 9, with sales of -300, passes every index here although computeBrackets() lists
            // it nowhere. Index 5 lies beyond the last bracket, so that case is the only one to
            // pass it.
            const bool expected = bracket < 0 || sales < 0 || (sales > 0 && own == bracket);
            EXPECT_EQ(RiskClassificationEngine::passesBracket(bracket, metrics[i]), expected) << bracket << " " << i;
        }
}

// The dates lie on both sides of each tier limit: 6 and 7 days, 13 and 14, 20 and 21. A shop that
// never traded and one dated 30 hours ahead both get -1 and appear in no tier.
TEST(RiskEngine, InactivityCountsWhole24HourPeriods)
{
    struct Case {
        std::optional<QDateTime> last;
        // Whole days since the last trade, or -1 where there is no usable date.
        int days;
        const char* tier;
    };
    const std::vector<Case> cases{
        {std::nullopt, -1, ""},
        {kNow.addSecs(30 * 3600), -1, ""},  // more than a day ahead
        {QDateTime(kNow.date().addDays(-1), QTime(23, 0)).addSecs(0), 0, ""},
        {kNow.addDays(-6), 6, ""},
        {kNow.addDays(-7), 7, "1"},
        {kNow.addDays(-13), 13, "1"},
        {kNow.addDays(-14), 14, "2"},
        {kNow.addDays(-20), 20, "2"},
        {kNow.addDays(-21), 21, "3"},
        {kNow.addDays(-400), 400, "3"},
    };
    std::vector<std::pair<Shop, ShopFinancials>> shops;
    // The figures are left at their defaults, since the last date is all that the tiers depend on.
    for (std::size_t i = 0; i < cases.size(); ++i)
        shops.push_back({engineTestShop(QString::number(i), QStringLiteral("North"), cases[i].last), ShopFinancials{}});
    ShopRiskMetricsList metrics = metricsOf(shops);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(metrics[i].daysInactive, cases[i].days) << i;

    // Yesterday at 23:00 seen today at 08:00: no whole day yet.
    std::vector<Shop> lateShop{engineTestShop(QStringLiteral("late"), {}, engineTestAt(2026, 6, 14, 23))};
    // The list of figures is empty here, and the shop still gets its metrics, so the day count
    // does not need any financials.
    EXPECT_EQ(RiskClassificationEngine::buildShopMetrics(lateShop, {}, engineTestAt(2026, 6, 15, 8).toMSecsSinceEpoch() * 1000)[0]
                  .daysInactive,
              0);

    const InactivityBuckets buckets = RiskClassificationEngine::computeInactivityBuckets(metrics);
    // Builds the ids in the order of the cases, so the checks below also require each tier to keep
    // the order of the shops: 4 before 5, 6 before 7, 8 before 9.
    const auto expected = [&](const char* tier) {
        QStringList ids;
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (QLatin1String(cases[i].tier) == QLatin1String(tier))
                ids << QString::number(i);
        return ids;
    };
    EXPECT_EQ(engineTestIdsOf(buckets.oneWeek), expected("1"));
    EXPECT_EQ(engineTestIdsOf(buckets.twoWeeks), expected("2"));
    EXPECT_EQ(engineTestIdsOf(buckets.threeWeeksPlus), expected("3"));
}

// Shop a sold 600 in March and 400 in May and collected 300 and 100. A month filter narrows its
// sales, rate and due, while the average of 1000 / 2 = 500 and the free card share of 50 / 1000 =
// 5 % still come from all months.
TEST(RiskEngine, MetricsAndMonthRowsKeepAverageAndFreeCardShareUnscoped)
{
    const ShopRiskMetricsList metrics = metricsOf({
        {engineTestShop(QStringLiteral("a")), engineTestFigures(1000, 400, {{3, 600}, {5, 400}}, {{3, 300}, {5, 100}}, 50)},
        {engineTestShop(QStringLiteral("none")), ShopFinancials{}},
    });
    const ShopRiskMetrics& a = metrics[0];
    EXPECT_EQ(a.outstanding, 600);
    EXPECT_EQ(a.avgMonthlyAmount, 500);
    EXPECT_EQ(a.freeCardsPct, 5);
    // January is at index 0, so March is at 2 and May at 4; the values not listed are 0.
    EXPECT_EQ(a.monthlySales, (std::array<double, 12>{0, 0, 600, 0, 400}));
    EXPECT_EQ(metrics[1].ratio, 1.0);
    EXPECT_EQ(metrics[1].freeCardsPct, 0.0);

    // An empty index is enough when no card type is picked, because the rows are then made from
    // the metrics alone.
    const ShopLedgerIndex noLedger;
    std::vector<ShopRiskRow> rows = RiskClassificationEngine::computeTableRows(filter(std::nullopt, 3), noLedger, metrics);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].shop.id, QStringLiteral("a"));
    EXPECT_EQ(rows[0].totalSales, 600);
    // March alone: 300 of 600 collected is 50 %, and 300 is still due.
    EXPECT_EQ(rows[0].repaymentPct, 50);
    EXPECT_EQ(rows[0].totalDue, 300);
    EXPECT_EQ(rows[0].avgMonthly, 500);
    EXPECT_EQ(rows[0].freeCardsPct, 5);
    EXPECT_EQ(rows[0].freeCardsValue, 50);
    // Best and worst month are taken from the whole year, so May appears although the filter asks
    // for March.
    EXPECT_EQ(rows[0].months, (BestWorstMonths{QStringLiteral("Mar"), 600, QStringLiteral("May"), 400}));
    // A shop without sales: listed with zeros and no months.
    EXPECT_EQ(rows[1].totalSales, 0);
    // The table shows 0 for a shop without sales, while the ratio in its metrics is 1.0. The two
    // values serve different uses and must not be swapped.
    EXPECT_EQ(rows[1].repaymentPct, 0);
    EXPECT_EQ(rows[1].months, BestWorstMonths{});

    // A month without sales: zeros, the map's average and share, the months unfiltered.
    rows = RiskClassificationEngine::computeTableRows(filter(std::nullopt, 4), noLedger, metrics);
    EXPECT_EQ(rows[0].totalSales, 0);
    EXPECT_EQ(rows[0].repaymentPct, 0);
    EXPECT_EQ(rows[0].totalDue, 0);
    EXPECT_EQ(rows[0].avgMonthly, 500);
    EXPECT_EQ(rows[0].freeCardsPct, 5);
    EXPECT_EQ(rows[0].months.bestMonth, QStringLiteral("Mar"));
}

// Only months with sales above 0 compete. In the first shop March and May tie at 300 and March is
// best, January and July tie at 100 and January is worst, and September with -50 is passed over.
TEST(RiskEngine, BestAndWorstMonthTiesGoToTheEarlierMonth)
{
    const ShopRiskMetricsList metrics = metricsOf({
        {engineTestShop(QStringLiteral("ties")), engineTestFigures(800, 0, {{1, 100}, {3, 300}, {5, 300}, {7, 100}, {9, -50}})},
        {engineTestShop(QStringLiteral("one")), engineTestFigures(80, 0, {{11, 80}})},
        {engineTestShop(QStringLiteral("returns")), engineTestFigures(-80, 0, {{2, -80}, {4, 0}})},
    });
    EXPECT_EQ(RiskClassificationEngine::bestAndWorstMonths(metrics[0]),
              (BestWorstMonths{QStringLiteral("Mar"), 300, QStringLiteral("Jan"), 100}));
    // With a single active month, that month is both the best and the worst.
    EXPECT_EQ(RiskClassificationEngine::bestAndWorstMonths(metrics[1]),
              (BestWorstMonths{QStringLiteral("Nov"), 80, QStringLiteral("Nov"), 80}));
    // -80 and 0 leave no active month, so the result stays empty.
    EXPECT_EQ(RiskClassificationEngine::bestAndWorstMonths(metrics[2]), BestWorstMonths{});
}

// The rates are 100, 90, 90, 50, 0 and -20 %; the last is 20 collected against sales of -100. Both
// s90 and n90 stand at 90 %, and they show how a tie is placed.
TEST(RiskEngine, ZoneBracketAndBothOrders)
{
    const ShopRiskMetricsList metrics = metricsOf({
        {engineTestShop(QStringLiteral("n50"), QStringLiteral("North")), engineTestFigures(100, 50)},
        {engineTestShop(QStringLiteral("s90"), QStringLiteral("South")), engineTestFigures(100, 90)},
        {engineTestShop(QStringLiteral("n90"), QStringLiteral("North")), engineTestFigures(100, 90)},
        {engineTestShop(QStringLiteral("neg"), QStringLiteral("North")), engineTestFigures(-100, 20)},
        {engineTestShop(QStringLiteral("zero"), QStringLiteral("North")), engineTestFigures(0, 0)},
        {engineTestShop(QStringLiteral("all"), QStringLiteral("All Zones")), engineTestFigures(100, 100)},
    });
    const ShopLedgerIndex noLedger;
    RiskTableFilter f = filter();
    EXPECT_EQ(engineTestIdsOf(RiskClassificationEngine::computeTableRows(f, noLedger, metrics)),
              (QStringList{QStringLiteral("all"), QStringLiteral("s90"), QStringLiteral("n90"), QStringLiteral("n50"),
                           QStringLiteral("zero"), QStringLiteral("neg")}));
    // The lowest rate comes first now, but s90 stays ahead of n90. Equal rates keep the order of
    // the input in both directions, so this list is not simply the first one reversed.
    f.sortOrder = 1;
    EXPECT_EQ(engineTestIdsOf(RiskClassificationEngine::computeTableRows(f, noLedger, metrics)),
              (QStringList{QStringLiteral("neg"), QStringLiteral("zero"), QStringLiteral("n50"), QStringLiteral("s90"),
                           QStringLiteral("n90"), QStringLiteral("all")}));

    f.zone = QStringLiteral("North");
    f.rateBracket = 1;  // 90-94%: and the shop whose returns exceed its sales
    // Zone and bracket apply together. Of the four shops in North, n90 is in the bracket, neg
    // passes because of its negative sales, and n50 and zero drop out.
    EXPECT_EQ(engineTestIdsOf(RiskClassificationEngine::computeTableRows(f, noLedger, metrics)),
              (QStringList{QStringLiteral("neg"), QStringLiteral("n90")}));  // still lowest first
    f.rateBracket = -1;
    // Here the text is the name of a real zone and selects its one shop; showing all zones is done
    // by leaving the zone unset.
    f.zone = QStringLiteral("All Zones");
    EXPECT_EQ(engineTestIdsOf(RiskClassificationEngine::computeTableRows(f, noLedger, metrics)), QStringList{QStringLiteral("all")});
}

// An entry counts for a card type with the share that type has among its cards, and the amount
// received is split in the same way. The second entry has two cards of 500 and two of 1000, so
// each type gets 1500 of its 3000 in sales and 1500 of the amount received.
TEST(RiskEngine, CardTypeRowsApportionEachEntryByItsCards)
{
    const QString a = QStringLiteral("a");
    const std::vector<ShopTransaction> ledger{
        // "T-500" and "500" both count as 500: 5 of 5 cards.
        engineTestEntry(a, engineTestAt(2026, 3, 2), 1000, 500, KivCounts{{QStringLiteral("T-500"), 3}, {QStringLiteral("500"), 2}}),
        // Older counts by value: 2 of 4 cards.
        engineTestEntry(a, engineTestAt(2026, 3, 9), 3000, 3000, std::nullopt, CardCounts{{500, 2}, {1000, 2}}),
        // A sale of 0 carrying the type: nothing.
        engineTestEntry(a, engineTestAt(2026, 4, 1), 0, 0, KivCounts{{QStringLiteral("T-500"), 1}}),
        // "Card 1000" is a 1000.
        engineTestEntry(a, engineTestAt(2026, 5, 1), 4000, 1000, KivCounts{{QStringLiteral("Card 1000"), 4}}),
        // Last year, a credit sale: not counted.
        engineTestEntry(a, engineTestAt(2025, 3, 1), 900, 0, KivCounts{{QStringLiteral("T-500"), 9}}),
        engineTestEntry(a, engineTestAt(2026, 3, 3), 700, 0, KivCounts{{QStringLiteral("T-500"), 7}}, {}, TransactionType::creditSale),
        // Free cards of any date, apportioned: half of 400 to each type.
        engineTestEntry(a, engineTestAt(2024, 1, 1), 0, 0, KivCounts{{QStringLiteral("T-500"), 1}, {QStringLiteral("T-1000"), 1}}, {},
              TransactionType::promotion, 400),
    };
    const ShopLedgerIndex index(ledger);
    // The totals match the sales of 2026 in the ledger: 1000 + 3000 + 4000 = 8000 sold and 500 +
    // 3000 + 1000 = 4500 collected. The rows for one card type are worked out from the index
    // instead, and take the free card value of 400 from here.
    const ShopRiskMetricsList metrics = metricsOf({{engineTestShop(a), engineTestFigures(8000, 4500, {{3, 4000}, {5, 4000}}, {}, 400)},
                                                   {engineTestShop(QStringLiteral("idle")), ShopFinancials{}}});

    std::vector<ShopRiskRow> rows = RiskClassificationEngine::computeTableRows(filter(500), index, metrics);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].shop.id, a);
    EXPECT_EQ(rows[0].totalSales, 1000 + 1500);
    // The first entry brings 500 and the second 1500, so 2000 of 2500 is collected. That leaves
    // 500 due and gives the rate of 80 % below.
    EXPECT_EQ(rows[0].totalDue, 2500 - (500 + 1500));
    EXPECT_EQ(rows[0].repaymentPct, 80);
    // The sale of 0 in April does not make April an active month, so the sum is divided by 1.
    EXPECT_EQ(rows[0].avgMonthly, 2500);  // one active month
    // Half of the free cards' cost of 400 belongs to this type, so the share is 200 / 2500 = 8 %.
    // The cost dates from 2024: the year limits the sales but not the free cards.
    EXPECT_EQ(rows[0].freeCardsPct, 200.0 / 2500 * 100);
    EXPECT_EQ(rows[0].freeCardsValue, 400);  // all types, all time
    EXPECT_EQ(rows[1].totalSales, 0);  // no entry of that shop
    EXPECT_EQ(rows[1].freeCardsPct, 0);

    // The type 1000 has its half of the second entry in March and all of the entry in May, so 5500
    // is spread over two active months and the average is 2750. Collected are 1500 + 1000 = 2500,
    // or about 45.5 %.
    rows = RiskClassificationEngine::computeTableRows(filter(1000), index, metrics);
    EXPECT_EQ(rows[0].totalSales, 1500 + 4000);
    EXPECT_EQ(rows[0].avgMonthly, (1500 + 4000) / 2.0);
    EXPECT_EQ(rows[0].repaymentPct, (1500 + 1000) / 5500.0 * 100);

    // With a month as well: that month only.
    rows = RiskClassificationEngine::computeTableRows(filter(1000, 5), index, metrics);
    EXPECT_EQ(rows[0].totalSales, 4000);
    // In May 1000 of 4000 was collected.
    EXPECT_EQ(rows[0].repaymentPct, 25);
    // A type nobody sold: zeros.
    rows = RiskClassificationEngine::computeTableRows(filter(2000), index, metrics);
    EXPECT_EQ(rows[0].totalSales, 0);
    EXPECT_EQ(rows[0].freeCardsPct, 0);
    EXPECT_EQ(rows[0].repaymentPct, 0);
}

// Checks the count of one face value and the count of all cards in an entry, the two numbers from
// which a share is made. Each case is checked on the entry itself first and then through the
// index, because the table rows use the index.
TEST(RiskEngine, CardCountsByFaceValue)
{
    struct Case {
        std::optional<KivCounts> kiv;
        CardCounts legacy;
        std::int64_t denomination;
        std::int64_t count;
        // All cards of the entry, including types without a face value: four cards of 5K-500 and
        // one Gold make 5, and none of them counts as a 500.
        std::int64_t total;
    };
    const std::vector<Case> cases{
        {KivCounts{{QStringLiteral("T-500"), 3}, {QStringLiteral("500"), 2}}, {}, 500, 5, 5},
        {std::nullopt, CardCounts{{500, 2}, {1000, 3}}, 500, 2, 5},
        {KivCounts{}, CardCounts{{500, 2}}, 500, 2, 2},  // empty per-type counts: the older ones
        {KivCounts{{QStringLiteral("T-500"), 1}}, CardCounts{{500, 2}}, 500, 3, 1},
        {KivCounts{{QStringLiteral("Card 1000"), 4}}, {}, 1000, 4, 4},
        {KivCounts{{QStringLiteral("5K-500"), 4}, {QStringLiteral("Gold"), 1}}, {}, 500, 0, 5},
        {KivCounts{{QStringLiteral("T-500"), -4}}, {}, 500, -4, -4},  // a return
    };
    std::vector<ShopTransaction> ledger;
    for (const Case& c : cases) {
        // Every entry has the same shop and time, so nothing but the card counts differs between
        // the cases.
        const ShopTransaction t = engineTestEntry(QStringLiteral("s"), kNow, 100, 0, c.kiv, c.legacy);
        EXPECT_EQ(countForDenom(t, c.denomination), c.count);
        EXPECT_EQ(totalQty(t), c.total);
        ledger.push_back(t);
    }
    // The index counts the same, and lists each face value above 0 once.
    const ShopLedgerIndex index(ledger);
    // Relies on the index keeping its entries in ledger order, so that entry i belongs to case i.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(index.countForDenom(index.entries()[i], cases[i].denomination), cases[i].count) << i;
        EXPECT_EQ(index.entries()[i].totalQty, cases[i].total) << i;
    }
    // 5K-500 is listed as 5500 and not as 500, and Gold is missing because it has no face value.
    EXPECT_EQ(index.cardTypes(), (std::vector<std::int64_t>{500, 1000, 5500}));
}

// The rows come out from the highest rate down: over with 150 %, owes with 12.5 %, then idle and
// back, which tie at 0 and keep the order of the input.
TEST(RiskEngine, ExportRowsHoldEveryShopWithItsTexts)
{
    const ShopRiskMetricsList metrics = metricsOf({
        {engineTestShop(QStringLiteral("idle")), ShopFinancials{}},
        {engineTestShop(QStringLiteral("owes")), engineTestFigures(8000, 1000, {{2, 3000.4}, {6, 4999.5}}, {}, 250)},
        {engineTestShop(QStringLiteral("over")), engineTestFigures(100, 150, {{1, 100}})},
        {engineTestShop(QStringLiteral("back")), engineTestFigures(-1500, 0)},
    });
    const std::vector<ShopRiskExportRow> rows = RiskClassificationEngine::computeExportRows(-1, metrics);
    ASSERT_EQ(rows.size(), 4u);
    const QString settled = QStringLiteral("Settled");
    // The position in the sorted rows is passed along, because the rank text is made from it and
    // is not stored in the row.
    const auto texts = [&](std::size_t i) {
        const std::vector<QString> t = RiskClassificationEngine::exportTexts(rows[i], i, settled);
        return QStringList(t.begin(), t.end());
    };
    // 100 - 150 leaves -50 due, and a due of 0 or less is written as Settled.
    EXPECT_EQ(texts(0), (QStringList{"#1", "Shop over", "North", "100", "100", "Settled", "150.0%", "-", "0.0%", "Jan",
                                     "100", "Jan", "100"}));
    // The average is (3000.4 + 4999.5) / 2 = 3999.95, written as 4000, and the free card share is
    // 250 / 8000 = 3.125 %, written as 3.1%. Amounts are whole numbers without separators here,
    // unlike in the table.
    EXPECT_EQ(texts(1), (QStringList{"#2", "Shop owes", "North", "4000", "8000", "7000", "12.5%", "250", "3.1%", "Jun",
                                     "5000", "Feb", "3000"}));
    EXPECT_EQ(texts(2), (QStringList{"#3", "Shop idle", "North", "0", "0", "Settled", "0.0%", "-", "0.0%", "-", "-", "-",
                                     "-"}));
    // The negative sales are written as they are, while the average is 0 and the months are
    // dashes, because no month has sales above 0.
    EXPECT_EQ(texts(3), (QStringList{"#4", "Shop back", "North", "0", "-1500", "Settled", "0.0%", "-", "0.0%", "-", "-",
                                     "-", "-"}));
    // A bracket keeps its shops and the ones whose returns exceed their sales.
    EXPECT_EQ(RiskClassificationEngine::computeExportRows(4, metrics).size(), 2u);
}

// The grouped pass gives what a scan of the whole ledger per shop gives, bit for bit.
TEST(RiskEngine, GroupedPassEqualsAScanPerShop)
{
    // The fixed seed gives the same ledger on each run, so a difference that is found can be
    // reproduced.
    QRandomGenerator random(60);
    // T-500 and 500 share one face value and must be added together, while Gold has none and
    // counts in the total of an entry only.
    const QStringList types{QStringLiteral("T-500"), QStringLiteral("500"), QStringLiteral("Card 1000"),
                            QStringLiteral("T-2000"), QStringLiteral("Gold")};
    std::vector<Shop> shops;
    for (int s = 0; s < 12; ++s)
        shops.push_back(engineTestShop(QStringLiteral("s%1").arg(s), QStringLiteral("Z%1").arg(s % 3)));
    std::vector<ShopTransaction> ledger;
    for (int i = 0; i < 3000; ++i) {
        KivCounts kiv;
        // The limit is drawn again before each pass and is at most 2, so an entry gets no more
        // than two types, and often none.
        for (int k = 0; k < int(random.bounded(0, 3)); ++k)
            kiv.set(types[random.bounded(int(types.size()))], random.bounded(-2, 9));
        CardCounts legacy;
        if (random.bounded(4) == 0)
            legacy.set(std::int64_t(random.bounded(2) == 0 ? 500 : 1000), random.bounded(1, 5));
        const TransactionType type = TransactionType(random.bounded(3));
        // Totals from -200 to 4999 bring in returns and, now and then, a sale of 0.
        const double total = double(random.bounded(-200, 5000));
        ledger.push_back(engineTestEntry(QStringLiteral("s%1").arg(random.bounded(14)),  // two shops not listed
                               engineTestAt(int(random.bounded(2025, 2027)), int(random.bounded(1, 13)), int(random.bounded(1, 28))),
                               total, double(random.bounded(0, 5000)),
                               random.bounded(5) == 0 ? std::nullopt : std::optional<KivCounts>(kiv), legacy, type,
                               double(random.bounded(0, 900))));
    }
    const ShopLedgerIndex index(ledger);
    // These figures are not derived from the ledger. With a card type picked, just the free card
    // value and the best and worst months come from them, so a row that used their sales by
    // mistake would stand out.
    std::vector<ShopFinancials> financials;
    for (int s = 0; s < 12; ++s)
        financials.push_back(engineTestFigures(double(s * 100 - 300), double(s * 40), {{s % 12 + 1, 100.0 + s}}, {}, 10.0 * s));
    const ShopRiskMetricsList metrics =
        RiskClassificationEngine::buildShopMetrics(shops, financials, kNow.toMSecsSinceEpoch() * 1000);

    // No card in the ledger has the face value 7, so that round expects zeros for every shop.
    for (const std::int64_t d : {500, 1000, 2000, 7}) {
        for (const int month : {0, 3, 12}) {
            std::vector<ShopRiskRow> expected;
            for (const ShopRiskMetrics& m : metrics) {
                // Month by month, each month's matching sales of that shop in ledger order.
                double sales = 0, collected = 0, activeSales = 0;
                int active = 0;
                // Month 0 runs over all twelve months, any other value over that one. The sums are
                // made month by month and then added up, since adding the same doubles in another
                // order can change the last bits and the rows are compared exactly.
                for (int mo = month == 0 ? 1 : month; mo <= (month == 0 ? 12 : month); ++mo) {
                    double ms = 0, mc = 0;
                    for (const ShopTransaction& t : ledger) {
                        if (t.shopId != m.shop.id || t.type != TransactionType::sale || t.date.date().year() != kEngineTestYear ||
                            t.date.date().month() != mo)
                            continue;
                        const std::int64_t n = countForDenom(t, d);
                        // An entry with no card of this type, or with more returned than sold, is
                        // skipped completely and does not lower the sales.
                        if (n < 1)
                            continue;
                        const std::int64_t q = totalQty(t);
                        // The share is the total times the type's cards over all cards: 2 cards of
                        // 4 in an entry of 1000 give 500. If returns bring the card count below 1,
                        // the share is 0 and the division is avoided.
                        const double share = q < 1 ? 0.0 : t.totalAmount * double(n) / double(q);
                        ms += share;
                        // The amount received is split in the same proportion as the total. For a
                        // total of 0 or less nothing counts as collected, which also avoids
                        // dividing by 0, while a negative share still lowers the month's sales.
                        mc += t.totalAmount > 0 ? t.amountReceived * (share / t.totalAmount) : 0.0;
                    }
                    sales += ms;
                    collected += mc;
                    // A month counts towards the average only if its sum is above 0, so a month of
                    // returns lowers the total sales but not the average.
                    if (ms > 0) {
                        activeSales += ms;
                        ++active;
                    }
                }
                // Free cards are added up over all dates, with no check of year or month, so the
                // loop runs once for each shop and not once for each month.
                double freeCost = 0;
                for (const ShopTransaction& t : ledger) {
                    if (t.shopId != m.shop.id || t.type != TransactionType::promotion)
                        continue;
                    const std::int64_t n = countForDenom(t, d);
                    const std::int64_t q = totalQty(t);
                    if (n > 0)
                        freeCost += q < 1 ? 0.0 : t.costOfGoodsSold * double(n) / double(q);
                }
                expected.push_back({.shop = m.shop,
                                    .totalSales = sales,
                                    .repaymentPct = sales == 0.0 ? 0.0 : collected / sales * 100,
                                    .totalDue = sales - collected,
                                    .freeCardsValue = m.freeCardsValue,
                                    .freeCardsPct = sales == 0.0 ? 0.0 : freeCost / sales * 100,
                                    .avgMonthly = active == 0 ? 0.0 : activeSales / active,
                                    .months = RiskClassificationEngine::bestAndWorstMonths(m)});
            }
            // The sort has to be stable: shops with equal rates stay in the order of the metrics,
            // and for the face value 7 all of them tie at 0.
            std::stable_sort(expected.begin(), expected.end(),
                             [](const ShopRiskRow& x, const ShopRiskRow& y) { return x.repaymentPct > y.repaymentPct; });
            EXPECT_EQ(RiskClassificationEngine::computeTableRows(filter(d, month), index, metrics), expected)
                << d << " " << month;
        }
    }
}

// The table's rows as the view shows them: texts, colours and weights by value, ranks by
// position, rows moved by shop id when the order changes.
TEST(RiskEngine, TableModelCellsAndMovesByShopId)
{
    // Fills in what the checks do not vary: an average of 1234.5, and a free card share of 2.5
    // whenever the free card value is above 0.
    const auto row = [](const QString& id, double sales, double pct, double due, double free, BestWorstMonths months = {}) {
        return ShopRiskRow{.shop = engineTestShop(id),
                           .totalSales = sales,
                           .repaymentPct = pct,
                           .totalDue = due,
                           .freeCardsValue = free,
                           .freeCardsPct = free > 0 ? 2.5 : 0,
                           .avgMonthly = 1234.5,
                           .months = months};
    };
    RiskTableModel model;
    // Watches the model through all the changes below and, in Fatal mode, ends the run if a signal
    // or an index breaks the rules of item models.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows({row(QStringLiteral("a"), 12345.5, 85, 0, 0, {QStringLiteral("Mar"), 900, QStringLiteral("Jan"), 100}),
                   row(QStringLiteral("b"), 500, 84.96, 75, 40), row(QStringLiteral("c"), 0, 59.99, -10, 0),
                   row(QStringLiteral("d"), 10, 60, 4, 0)});
    const auto text = [&](int r, int c, int role = Qt::DisplayRole) { return model.data(model.index(r, c), role).toString(); };
    const auto colour = [&](int r, int c) { return model.data(model.index(r, c), Qt::ForegroundRole).value<QBrush>().color(); };
    // Halves round up and thousands are separated: 12345.5 becomes 12,346, and the average of
    // 1234.5 becomes 1,235.
    EXPECT_EQ(text(0, RiskTableModel::totalSales), QStringLiteral("12,346"));
    EXPECT_EQ(text(0, RiskTableModel::avgMonthly), QStringLiteral("1,235"));
    // Nothing due is shown as a dash in the good colour; the 75 of row b is shown as a number in
    // the poor one.
    EXPECT_EQ(text(0, RiskTableModel::totalDue), QStringLiteral("\u2014"));
    EXPECT_EQ(colour(0, RiskTableModel::totalDue), AppColors::riskGood);
    EXPECT_EQ(text(1, RiskTableModel::totalDue), QStringLiteral("75"));
    EXPECT_EQ(colour(1, RiskTableModel::totalDue), AppColors::riskPoor);
    // Repayment colours at 85 and 60.
    EXPECT_EQ(colour(0, RiskTableModel::repaymentPct), AppColors::riskGood);
    EXPECT_EQ(colour(1, RiskTableModel::repaymentPct), AppColors::riskFair);
    EXPECT_EQ(text(1, RiskTableModel::repaymentPct), QStringLiteral("85.0%"));  // 84.96 rounds up, still fair
    EXPECT_EQ(colour(2, RiskTableModel::repaymentPct), AppColors::riskPoor);
    // Exactly 60 is already fair, while the 59.99 of the row above it is poor, so the limit
    // belongs to the upper range.
    EXPECT_EQ(colour(3, RiskTableModel::repaymentPct), AppColors::riskFair);
    EXPECT_EQ(text(1, RiskTableModel::freeCardsCost), QStringLiteral("40"));
    EXPECT_EQ(text(1, RiskTableModel::freeCardsPct), QStringLiteral("2.5%"));
    // A shop without free cards gets the colour that stands for no value.
    EXPECT_EQ(colour(0, RiskTableModel::freeCardsCost), AppColors::riskNone);
    EXPECT_EQ(text(0, RiskTableModel::bestMonth), QStringLiteral("Mar"));
    // The month's amount is read through a role of its own, so the cell's main text stays the
    // month alone. Without a month this second line is empty, as checked for row b.
    EXPECT_EQ(text(0, RiskTableModel::bestMonth, RiskTableModel::SecondLineRole), QStringLiteral("900"));
    EXPECT_EQ(text(1, RiskTableModel::worstMonth), QStringLiteral("\u2014"));
    EXPECT_TRUE(text(1, RiskTableModel::worstMonth, RiskTableModel::SecondLineRole).isEmpty());
    // The colour of the rank goes by position: the third row still has one of its own, and the
    // fourth has the plain one.
    EXPECT_EQ(colour(2, RiskTableModel::rank), AppColors::riskSlate);
    EXPECT_EQ(colour(3, RiskTableModel::rank), AppColors::riskNone);
    EXPECT_EQ(model.headerData(RiskTableModel::totalDue, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(),
              QColor(0xFC, 0xA5, 0xA5));

    // A new order moves rows (no reset); ranks follow the positions.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    // Shop b is gone and d moves from the last place to the first. Rows are matched by shop id, so
    // this is a removal and a move, and a view can keep its state where a reset would lose it.
    model.setRows({row(QStringLiteral("d"), 10, 60, 4, 0), row(QStringLiteral("a"), 12345.5, 85, 0, 0),
                   row(QStringLiteral("c"), 0, 59.99, -10, 0)});
    EXPECT_EQ(model.keys(), (QStringList{"d", "a", "c"}));
    EXPECT_EQ(model.data(model.index(0, 0), KeyedRowsModel::KeyRole).toString(), QStringLiteral("d"));
    EXPECT_EQ(text(0, RiskTableModel::rank), QStringLiteral("#1"));
    EXPECT_EQ(colour(2, RiskTableModel::rank), AppColors::riskSlate);
    EXPECT_EQ(resets.count(), 0);
    // How many moves it takes is left open; what matters is that rows were moved at all.
    EXPECT_GE(moves.count(), 1);

    // The same shops in another order: one layout change, the ranks follow.
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    // The spy goes on counting from the change before, so the check below compares with this
    // number and not with 0.
    const int movesBefore = int(moves.count());
    // The set of shops is unchanged this time and only their order differs, which is reported as a
    // single layout change and without row moves.
    model.setRows({row(QStringLiteral("c"), 0, 59.99, -10, 0), row(QStringLiteral("d"), 10, 60, 4, 0),
                   row(QStringLiteral("a"), 12345.5, 85, 0, 0)});
    EXPECT_EQ(model.keys(), (QStringList{"c", "d", "a"}));
    EXPECT_EQ(text(0, RiskTableModel::rank), QStringLiteral("#1"));
    // The figures travel with the shop: the sales of a are now read from row 2.
    EXPECT_EQ(text(2, RiskTableModel::totalSales), QStringLiteral("12,346"));
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(moves.count(), movesBefore);
    EXPECT_EQ(resets.count(), 0);
}

// Columns grow in proportion to their minimum widths when the panel is wider than their sum.
// Minimums of 100 and 50 in a panel of 300 are doubled to 200 and 100.
TEST(RiskEngine, ColumnsFillThePanelOrKeepTheirMinimums)
{
    // The minimums add up to 150, more than the 100 available, so they are returned unchanged and
    // not squeezed.
    EXPECT_EQ(fitColumns(100, {100, 50}), (std::vector<int>{100, 50}));  // wider than the panel: it scrolls
    EXPECT_EQ(fitColumns(300, {100, 50}), (std::vector<int>{200, 100}));
    EXPECT_EQ(fitColumns(450, {100, 50}), (std::vector<int>{300, 150}));
    // 301 / 200 gives 150.5, 75.25 and 75.25. The first two are cut to 150 and 75, and the last
    // column takes the remaining 76, so the widths add up to the panel exactly.
    EXPECT_EQ(fitColumns(301, {100, 50, 50}), (std::vector<int>{150, 75, 76}));
}
