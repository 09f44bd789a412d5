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

}  // namespace
}  // namespace kiv::test
