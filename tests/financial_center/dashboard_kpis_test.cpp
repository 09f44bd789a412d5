// The financial centre's key figures over one small business: an opening balance dated 1
// January, shop sales received and unpaid this year and last, incomes and expenses today and
// earlier.

#include "finance_fixture.h"

#include "features/financial_center/utils/dashboard_kpis.h"

namespace kiv::test {
namespace {

class FinancialScreenKpis : public FinanceFixture {
protected:
    DashboardKpis kpis() { return DashboardKpis::compute(provider(), {}, m_clock.now()); }
};

TEST_F(FinancialScreenKpis, TheSixteenFiguresOfOneBusiness)
{
    seedSmallBusiness();
    const DashboardKpis k = kpis();
    // Before June: sales received 100 + 300, incomes 70 + 100, the opening 1000, expenses 40 + 600.
    EXPECT_EQ(k.monthOpening, 930);
    EXPECT_EQ(k.monthIncome, 250);
    EXPECT_EQ(k.monthExpenses, 50);
    EXPECT_EQ(k.monthNet, 200);
    EXPECT_EQ(k.monthClosing, 1130);
    EXPECT_EQ(k.monthLabel, QStringLiteral("June 2026"));
    EXPECT_EQ(k.todayLabel, QStringLiteral("15 Jun 2026"));
    EXPECT_EQ(k.annualIncome, 650);
    EXPECT_EQ(k.annualExpenses, 650);
    EXPECT_EQ(k.annualNet, 0);
    // Dues: 300 carried from last year, 200 more from March, 150 unpaid in June.
    EXPECT_EQ(k.carriedDues, 300);
    EXPECT_EQ(k.monthOpeningDue, 500);
    EXPECT_EQ(k.monthClosingDue, 650);
    EXPECT_EQ(k.annualDues, k.monthClosingDue);
    EXPECT_EQ(k.todayIncome, 250);
    EXPECT_EQ(k.todayExpenses, 30);
}

TEST_F(FinancialScreenKpis, AnEmptyMonthOpensAndClosesEqualWithEnglishMonthsInArabic)
{
    seedSmallBusiness();
    m_clock.setMs(at(2026, 7, 4).toMSecsSinceEpoch());
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const DashboardKpis k = kpis();
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(k.monthOpening, 1130);
    EXPECT_EQ(k.monthClosing, k.monthOpening);
    EXPECT_EQ(k.monthIncome, 0);
    EXPECT_EQ(k.todayExpenses, 0);
    EXPECT_EQ(k.monthOpeningDue, k.monthClosingDue);
    EXPECT_EQ(k.monthLabel, QStringLiteral("July 2026"));
    EXPECT_EQ(k.todayLabel, QStringLiteral("4 Jul 2026"));
}

// The figures come from one pass over each list: at the edges of the month and the day, and with
// an opening balance dated after the first of the month, they equal the holder's own period sums.
TEST_F(FinancialScreenKpis, OnePassFiguresEqualTheHoldersPeriodSumsAtTheEdges)
{
    sync(provider().setInitialOpeningBalance(500, at(2026, 6, 10, 0)));
    addSales({sale(QStringLiteral("t1"), QStringLiteral("S1"), at(2026, 5, 31, 23, 59), 90, 90),
              sale(QStringLiteral("t2"), QStringLiteral("S1"), at(2026, 6, 1, 0, 0), 80, 80),
              sale(QStringLiteral("t3"), QStringLiteral("S1"), at(2026, 6, 15, 0, 0), 70, 35),
              sale(QStringLiteral("t4"), QStringLiteral("S1"), at(2025, 12, 31, 23, 59), 60, 60)});
    addIncomes({{QStringLiteral("i1"), at(2026, 5, 31, 23, 59), 9, QString(), std::nullopt},
                {QStringLiteral("i2"), at(2026, 6, 14, 23, 59), 8, QString(), std::nullopt},
                {QStringLiteral("i3"), at(2026, 1, 1, 0, 0), 7, QString(), std::nullopt}});
    addExpenses({{QStringLiteral("e1"), at(2026, 6, 1, 0, 0), ExpenseType::rent, 6, std::nullopt},
                 {QStringLiteral("e2"), at(2026, 6, 15, 23, 59), ExpenseType::rent, 5, std::nullopt},
                 {QStringLiteral("e3"), at(2025, 12, 31, 23, 59), ExpenseType::rent, 4, std::nullopt}});
    const DashboardKpis k = kpis();
    const FinancialProvider& p = provider();
    const QDateTime now = m_clock.now();
    EXPECT_EQ(k.monthOpening, p.getPreMonthBalance(2026, 6));
    EXPECT_EQ(k.monthOpening, 90 + 60 + 9 + 7 - 4);  // the opening balance counts from the 10th
    EXPECT_EQ(k.monthIncome, p.getMonthlyIncome(2026, 6));
    EXPECT_EQ(k.monthExpenses, p.getMonthlyExpenses(2026, 6));
    EXPECT_EQ(k.annualIncome, p.getAnnualIncome(2026));
    EXPECT_EQ(k.annualExpenses, p.getAnnualExpenses(2026));
    EXPECT_EQ(k.todayIncome, p.getDailyIncome(now));
    EXPECT_EQ(k.todayIncome, 35);
    EXPECT_EQ(k.todayExpenses, p.getDailyExpenses(now));
    EXPECT_EQ(k.todayExpenses, 5);
}

}  // namespace
}  // namespace kiv::test
