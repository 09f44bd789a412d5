/*
 * Reduces shop receipts, other incomes and expenses to sums per period, then combines them into
 * balances, nets and dues around one moment. Inputs::of gathers shared lists from the provider,
 * and compute works on those alone, apart from the clock read by the matrix service. The overload
 * taking a provider joins the two steps. Dues are not summed here but read from the shops' yearly
 * matrix.
 */
#include "dashboard_kpis.h"

#include "features/financial_center/data/financial_provider.h"
#include "features/financial_center/services/financial_calculation_service.h"

#include <QLocale>

namespace kiv {

namespace {

// The sums of one source over the periods the tiles show: before the month, the year, the month
// and the day.
struct PeriodSums {
    double before = 0;
    double year = 0;
    double month = 0;
    double day = 0;

    // `before` is independent of the other sums, while year, month and day are nested. With today
    // 5 March 2025, an entry of 20 February 2025 counts in before and year, one of December 2024
    // only in before, and one of today in year, month and day. Nothing is cut off at today: an
    // entry dated later this month still counts in month and year.
    void add(const LocalStamp& at, double amount, std::int64_t monthStartMs, const QDate& today)
    {
        if (at.epochMs < monthStartMs)
            before += amount;
        if (at.year != today.year())
            return;
        year += amount;
        if (at.month != today.month())
            return;
        month += amount;
        if (at.day == today.day())
            day += amount;
    }
};

// Items and stamps are parallel lists: stamps[i] is the date of items[i]. Neither pointer may be
// null, and there must be at least as many stamps as items, as nothing is checked here.
template <typename T>
PeriodSums sumsOf(const StampedList<T>& list, std::int64_t monthStartMs, const QDate& today)
{
    PeriodSums sums;
    const std::vector<T>& items = *list.items;
    const std::vector<LocalStamp>& stamps = *list.stamps;
    for (std::size_t i = 0; i < items.size(); ++i)
        sums.add(stamps[i], items[i].amount, monthStartMs, today);
    return sums;
}

}  // namespace

DashboardKpis::Inputs DashboardKpis::Inputs::of(const FinancialProvider& finances, ListView<Shop> shops, QDateTime now)
{
    Inputs in;
    in.ledger = finances.transactionIndex();
    // Each list is taken together with its stamps, so that the two match by position.
    in.incomes = {finances.manualIncomes(), finances.manualIncomeStamps()};
    in.expenses = {finances.expenses(), finances.expenseStamps()};
    in.openingBalance = finances.openingBalance();
    in.openingBalanceDate = finances.openingBalanceDate();
    in.shops = std::move(shops);
    in.now = std::move(now);
    return in;
}

DashboardKpis DashboardKpis::compute(const FinancialProvider& finances, const std::vector<Shop>& shops, const QDateTime& now)
{
    // The shops are copied into a shared list, as Inputs holds shared data and not references.
    return compute(Inputs::of(finances, std::make_shared<const std::vector<Shop>>(shops), now));
}

DashboardKpis DashboardKpis::compute(const Inputs& in)
{
    const QDate today = in.now.date();
    const int year = today.year();
    const int month = today.month();
    // English month names in both languages.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Local midnight on the first of the month; an entry at exactly that time belongs to the month
    // and not to what came before.
    const std::int64_t monthStartMs = LocalStamp::epochMsOf(QDateTime(QDate(year, month, 1), QTime(0, 0)));

    // Money received from the shops: the sales with something paid.
    PeriodSums received;
    for (const ShopLedgerIndex::Entry& e : in.ledger->entries())
        if (e.type == TransactionType::sale && e.amountReceived != 0)
            received.add(e.at, e.amountReceived, monthStartMs, today);
    const PeriodSums incomes = sumsOf(in.incomes, monthStartMs, today);
    const PeriodSums expenses = sumsOf(in.expenses, monthStartMs, today);
    // An opening balance without a date always counts. One dated 1 March at midnight counts in
    // March, but one dated 10 March gives 0 for March and counts from April on.
    const double opening = !in.openingBalanceDate || LocalStamp::epochMsOf(*in.openingBalanceDate) <= monthStartMs
                               ? in.openingBalance
                               : 0.0;

    DashboardKpis k;
    // With 1000 received, 200 other income and 700 spent before the month and an opening balance
    // of 500, the month opens at 1000. Income of 300 and expenses of 120 then give a net of 180
    // and a closing of 1180.
    k.monthOpening = received.before + incomes.before + opening - expenses.before;
    k.monthIncome = received.month + incomes.month;
    k.monthExpenses = expenses.month;
    k.monthNet = k.monthIncome - k.monthExpenses;
    k.monthClosing = k.monthOpening + k.monthIncome - k.monthExpenses;
    k.monthLabel = english.toString(QDate(year, month, 1), QStringLiteral("MMMM yyyy"));
    k.todayLabel = english.toString(today, QStringLiteral("d MMM yyyy"));
    k.annualIncome = received.year + incomes.year;
    k.annualExpenses = expenses.year;
    k.annualNet = k.annualIncome - k.annualExpenses;

    const MonthlyPerformanceMatrix matrix = FinancialCalculationService::getMonthlyPerformanceMatrix(*in.ledger, year, *in.shops);
    // Read by this month's number and not from closingDueYear, whose month the service takes from
    // the clock instead of `in.now`.
    k.monthClosingDue = MonthlyPerformanceMatrix::at(matrix.monthlyClosingDue, month);
    k.monthOpeningDue = MonthlyPerformanceMatrix::at(matrix.monthlyOpeningDue, month);
    // The year's dues are the balance at the end of this month, so they include what was carried
    // in; carriedDues is that earlier part alone.
    k.annualDues = k.monthClosingDue;
    k.carriedDues = matrix.openingDueYear;

    k.todayIncome = received.day + incomes.day;
    k.todayExpenses = expenses.day;
    return k;
}

}  // namespace kiv
