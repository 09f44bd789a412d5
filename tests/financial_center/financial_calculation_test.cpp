// The monthly performance matrix of the shops' ledger, with "now" on 15 June 2026.

#include "finance_fixture.h"

#include "features/financial_center/services/financial_calculation_service.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// Runs small handwritten ledgers through the matrix service and compares the results with sums
// that can be done by hand. The fixture installs a fake clock because the year in progress is
// totalled only up to the clock's month, while a past year counts all twelve. The helpers shop(),
// matrix() and month() keep each case down to the values that matter. Dues are sales less
// collections, and they carry over from month to month and from year to year.
class FinancialCalculation : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_clock.setMs(at(2026, 6, 15).toMSecsSinceEpoch());
        setClock(&m_clock);
    }
    FakeClock m_clock;
};

// The id doubles as the name. Only the id, location and opening balance vary between the cases.
Shop shop(const QString& id, const QString& location, double openingBalance = 0.0)
{
    return Shop({.id = id, .name = id, .address = {}, .location = location, .ownerName = {}, .ownerPhone = {},
                 .openingBalance = openingBalance});
}

// Leaving out only and zones means no filter at all, which is also what an empty zone set means.
MonthlyPerformanceMatrix matrix(const std::vector<ShopTransaction>& ledger, int year, const std::vector<Shop>& shops,
                                std::optional<QString> only = std::nullopt, std::optional<QSet<QString>> zones = std::nullopt)
{
    return FinancialCalculationService::getMonthlyPerformanceMatrix(ledger, year, shops, only, zones);
}

// Months count from 1, so 2 is February and 12 is December.
double month(const MonthlyPerformanceMatrix::Months& values, int m) { return MonthlyPerformanceMatrix::at(values, m); }

}  // namespace

TEST_F(FinancialCalculation, EmptyYearIsAllZero)
{
    const MonthlyPerformanceMatrix m = matrix({}, 2025, {shop("S1", "North")});
    MonthlyPerformanceMatrix zero;
    zero.months = QStringList{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A past year reports month 12 even without entries. The comparison covers the whole matrix,
    // so every other value must stay at its default.
    zero.currentMonth = 12;
    EXPECT_EQ(m, zero);
}

TEST_F(FinancialCalculation, PastYearTakesAllTwelveMonths)
{
    const std::vector<ShopTransaction> ledger{
        sale("a", "S1", at(2024, 7, 1), 500.0, 100.0),   // dues carried into 2025
        sale("b", "S1", at(2025, 2, 3), 200.0, 150.0),
        sale("c", "S1", at(2025, 12, 31, 23, 59), 100.0, 100.0),
        sale("d", "S1", at(2025, 12, 1), 0.0, 80.0),     // a collection without cards
        sale("e", "S1", at(2025, 3, 1), 0.0, 0.0, TransactionType::promotion, 40.0),
        sale("f", "S1", at(2025, 3, 1), 70.0, 0.0, TransactionType::creditSale),
        sale("g", "S1", at(2026, 1, 1), 999.0, 0.0),     // after the year
    };
    const MonthlyPerformanceMatrix m = matrix(ledger, 2025, {shop("S1", "North")});
    EXPECT_EQ(m.currentMonth, 12);
    // The 2024 sale of 500 with 100 collected leaves 400 owed when 2025 opens.
    EXPECT_EQ(m.openingDueYear, 400.0);
    EXPECT_EQ(month(m.monthlySales, 2), 200.0);
    EXPECT_EQ(month(m.monthlyDue, 2), 50.0);
    // March holds only the promotion and the credit sale of 70, and neither counts as sales.
    EXPECT_EQ(month(m.monthlySales, 3), 0.0);
    // The sale of 100 on 31 December is fully collected, and the collection of 80 has no sale
    // against it: 0 - 80 = -80.
    EXPECT_EQ(month(m.monthlyDue, 12), -80.0);
    // 400 brought into the year plus February's 50.
    EXPECT_EQ(month(m.monthlyOpeningDue, 3), 450.0);
    // 400 + 50 - 80 = 370, and the entry of 1 January 2026 stays out.
    EXPECT_EQ(month(m.monthlyClosingDue, 12), 370.0);
    EXPECT_EQ(m.closingDueYear, 370.0);
    EXPECT_EQ(m.totalSalesYear, 300.0);
    // 150 + 100 + 80 = 330 collected against 300 sold, so the year's due is -30 and the ratio 330
    // / 300 = 110 %.
    EXPECT_EQ(m.totalCollectedYear, 330.0);
    EXPECT_EQ(m.totalDueYear, -30.0);
    EXPECT_EQ(m.avgSales, 25.0);
    EXPECT_EQ(m.annualRatio, 110.0);
}

TEST_F(FinancialCalculation, CurrentYearTotalsStopAtThisMonth)
{
    const std::vector<ShopTransaction> ledger{
        sale("a", "S1", at(2026, 2, 1), 120.0, 60.0),
        sale("b", "S1", at(2026, 9, 1), 1000.0, 0.0),  // a later month of this year
    };
    const MonthlyPerformanceMatrix m = matrix(ledger, 2026, {shop("S1", "")});
    EXPECT_EQ(m.currentMonth, 6);
    EXPECT_EQ(month(m.monthlySales, 9), 1000.0);
    // The month rows run on past June: 60 left from February plus 1000 from September. The year's
    // own closing due stops at June and stays 60.
    EXPECT_EQ(month(m.monthlyClosingDue, 12), 1060.0);
    EXPECT_EQ(m.closingDueYear, 60.0);
    EXPECT_EQ(m.totalSalesYear, 120.0);
    // The average divides by the six months so far, not by twelve: 120 / 6 = 20, and for dues 60 /
    // 6 = 10.
    EXPECT_EQ(m.avgSales, 20.0);
    EXPECT_EQ(m.avgDue, 10.0);
    EXPECT_EQ(m.annualRatio, 50.0);
    // A later year counts the current month too.
    EXPECT_EQ(matrix(ledger, 2027, {}).currentMonth, 6);
}

TEST_F(FinancialCalculation, OpeningBalancesCountFromTheFirstSaleYear)
{
    // OLD first sells in 2024, so its 50 counts from then on. NEW has only a promotion, which is
    // no sale, so its 300 waits for 2026, the clock's year: 50 + 300 = 350.
    const std::vector<Shop> shops{shop("NEW", "North", 300.0), shop("OLD", "North", 50.0)};
    const std::vector<ShopTransaction> ledger{sale("a", "OLD", at(2024, 5, 1), 10.0, 10.0),
                                              sale("p", "NEW", at(2020, 5, 1), 0.0, 0.0, TransactionType::promotion, 1.0)};
    const struct {
        int year;
        double opening;
    } cases[] = {{2023, 0.0}, {2024, 50.0}, {2025, 50.0}, {2026, 350.0}, {2027, 350.0}};
    for (const auto& c : cases)
        EXPECT_EQ(matrix(ledger, c.year, shops).openingDueYear, c.opening) << c.year;
}

TEST_F(FinancialCalculation, ZonesAndOneShop)
{
    // Each balance is a different power of ten, as are the sales below, so the digits of a sum
    // tell which shops were counted.
    const std::vector<Shop> shops{shop("N", "North", 1.0), shop("S", "South", 10.0), shop("X", "No Location", 100.0),
                                  shop("E", "", 1000.0), shop("N", "South")};  // the first "N" wins
    const std::vector<ShopTransaction> ledger{
        sale("1", "N", at(2025, 1, 1), 1.0, 0.0),      sale("2", "S", at(2025, 1, 1), 10.0, 0.0),
        sale("3", "X", at(2025, 1, 1), 100.0, 0.0),    sale("4", "E", at(2025, 1, 1), 1000.0, 0.0),
        sale("5", "GONE", at(2025, 1, 1), 10000.0, 0.0),
    };
    // A zone drops only shops that are known to lie elsewhere. North gives 11111 - 10 = 11101,
    // keeping the shops without a location and the unknown "GONE". GONE has no shop record and so
    // adds nothing to the opening dues, which reach 1111 at most.
    const struct {
        const char* name;
        std::optional<QString> only;
        std::optional<QSet<QString>> zones;
        double sales;
        double opening;
    } cases[] = {
        {"all shops", std::nullopt, std::nullopt, 11111.0, 1111.0 + 0.0},
        {"an empty zone set is all shops", std::nullopt, QSet<QString>{}, 11111.0, 1111.0},
        {"North", std::nullopt, QSet<QString>{"North"}, 11101.0, 1101.0},
        {"South", std::nullopt, QSet<QString>{"South"}, 11110.0, 1110.0 + 0.0},
        {"one shop beats zones", QStringLiteral("S"), QSet<QString>{"North"}, 10.0, 10.0},
        {"a shop without sales", QStringLiteral("NONE"), std::nullopt, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        const MonthlyPerformanceMatrix m = matrix(ledger, 2025, shops, c.only, c.zones);
        EXPECT_EQ(month(m.monthlySales, 1), c.sales) << c.name;
        EXPECT_EQ(m.openingDueYear, c.opening) << c.name;
    }
}
