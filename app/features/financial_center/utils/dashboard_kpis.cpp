#include "dashboard_kpis.h"

#include "features/financial_center/data/financial_provider.h"
#include "features/financial_center/services/financial_calculation_service.h"

#include <QLocale>

namespace kiv {

DashboardKpis DashboardKpis::compute(const FinancialProvider& finances, const std::vector<Shop>& shops, const QDateTime& now)
{
    const int year = now.date().year();
    const int month = now.date().month();
    // English month names in both languages.
    const QLocale english(QLocale::English, QLocale::UnitedStates);

    DashboardKpis k;
    k.monthOpening = finances.getPreMonthBalance(year, month);
    k.monthIncome = finances.getMonthlyIncome(year, month);
    k.monthExpenses = finances.getMonthlyExpenses(year, month);
    k.monthNet = k.monthIncome - k.monthExpenses;
    k.monthClosing = k.monthOpening + k.monthIncome - k.monthExpenses;
    k.monthLabel = english.toString(QDate(year, month, 1), QStringLiteral("MMMM yyyy"));
    k.todayLabel = english.toString(now.date(), QStringLiteral("d MMM yyyy"));
    k.annualIncome = finances.getAnnualIncome(year);
    k.annualExpenses = finances.getAnnualExpenses(year);
    k.annualNet = k.annualIncome - k.annualExpenses;

    const MonthlyPerformanceMatrix matrix =
        FinancialCalculationService::getMonthlyPerformanceMatrix(*finances.transactionIndex(), year, shops);
    k.monthClosingDue = MonthlyPerformanceMatrix::at(matrix.monthlyClosingDue, month);
    k.monthOpeningDue = MonthlyPerformanceMatrix::at(matrix.monthlyOpeningDue, month);
    k.annualDues = k.monthClosingDue;
    k.carriedDues = matrix.openingDueYear;

    k.todayIncome = finances.getDailyIncome(now);
    k.todayExpenses = finances.getDailyExpenses(now);
    return k;
}

}  // namespace kiv
