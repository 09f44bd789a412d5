// The read-only figures of FinancialProvider over its current lists: one or a few passes each,
// on the instants and calendar fields read when the lists arrived.

#include "financial_provider.h"

#include <algorithm>

namespace kiv {

namespace {

const QString kIncome = QStringLiteral("income");
const QString kExpense = QStringLiteral("expense");
const QString kPromoAnonPrefix = QStringLiteral("PROMO_ANON_");

// A calendar period: the year, and the month and day when they are above 0.
struct Period {
    // Zero means any month or day: {2024, 0, 0} is the whole year, {2024, 3, 0} is March. A day
    // above 0 needs its month too, or it would match that day in each month.
    int year = 0;
    int month = 0;
    int day = 0;
    bool contains(const LocalStamp& at) const
    {
        return at.year == year && (month == 0 || at.month == month) && (day == 0 || at.day == day);
    }
};

// A sale with nothing received brings in no money, so it gets no income row. The test is for
// unequal to 0, so a negative amount passes and lowers the sums.
bool isReceivedSale(const ShopLedgerIndex::Entry& e)
{
    return e.type == TransactionType::sale && e.amountReceived != 0;
}

// The two lists run in parallel: stamps[i] belongs to items[i], so both must come from the same
// delivery. The test sees only the stamp, and a list without a match gives 0.
template <typename T, typename Test>
double sumAmounts(const std::vector<T>& items, const std::vector<LocalStamp>& stamps, Test test)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (test(stamps[i]))
            sum += items[i].amount;
    return sum;
}

// QDateTime without a time zone argument is local time, so the cutoff is local midnight. The month
// must be 1 to 12, since QDate is invalid otherwise.
std::int64_t startOfMonthMs(int year, int month)
{
    return LocalStamp::epochMsOf(QDateTime(QDate(year, month, 1), QTime(0, 0)));
}

QString hourMinute(const LocalStamp& at)
{
    const QChar text[5] = {QChar(u'0' + at.hour / 10), QChar(u'0' + at.hour % 10), QChar(u':'),
                           QChar(u'0' + at.minute / 10), QChar(u'0' + at.minute % 10)};
    return QString(text, 5);
}

}  // namespace

struct FinancialProvider::Sums {
    double received = 0.0;
    double incomes = 0.0;
    double expenses = 0.0;
};

// The ledger is read for sales only. Promotions in it are not counted here, since expenses are
// summed from the expense list alone.
FinancialProvider::Sums FinancialProvider::sumsOf(int year, int month, int day) const
{
    const Period period{year, month, day};
    Sums sums;
    for (const ShopLedgerIndex::Entry& e : m_ledger->index().entries())
        if (isReceivedSale(e) && period.contains(e.at))
            sums.received += e.amountReceived;
    auto inPeriod = [&](const LocalStamp& at) { return period.contains(at); };
    sums.incomes = sumAmounts(*m_incomes.items, *m_incomes.stamps, inPeriod);
    sums.expenses = sumAmounts(*m_expenses.items, *m_expenses.stamps, inPeriod);
    return sums;
}

double FinancialProvider::getAnnualIncome(int year) const
{
    const Sums s = sumsOf(year, 0, 0);
    return s.received + s.incomes;
}

double FinancialProvider::getAnnualExpenses(int year) const
{
    return sumAmounts(*m_expenses.items, *m_expenses.stamps, [&](const LocalStamp& at) { return at.year == year; });
}

double FinancialProvider::getMonthlyIncome(int year, int month) const
{
    const Sums s = sumsOf(year, month, 0);
    return s.received + s.incomes;
}

double FinancialProvider::getMonthlyExpenses(int year, int month) const
{
    const Period period{year, month, 0};
    return sumAmounts(*m_expenses.items, *m_expenses.stamps, [&](const LocalStamp& at) { return period.contains(at); });
}

double FinancialProvider::getDailyIncome(const QDateTime& day) const
{
    const QDate d = day.date();
    const Sums s = sumsOf(d.year(), d.month(), d.day());
    return s.received + s.incomes;
}

double FinancialProvider::getDailyExpenses(const QDateTime& day) const
{
    const QDate d = day.date();
    const Period period{d.year(), d.month(), d.day()};
    return sumAmounts(*m_expenses.items, *m_expenses.stamps, [&](const LocalStamp& at) { return period.contains(at); });
}

double FinancialProvider::getPreMonthBalance(int year, int month) const
{
    return calculateNetBalanceBefore(startOfMonthMs(year, month));
}

double FinancialProvider::calculateNetBalanceBefore(std::int64_t epochMs) const
{
    return netBalanceBefore(analyticsSource(), epochMs);
}

// Entries count when strictly before the cutoff, but an opening balance dated exactly at it counts
// already. For a cutoff of 1 March 00:00, an opening of 1000 set at that instant gives 1000, while
// an expense of 50 at the same instant belongs to March and is left out. An opening without a date
// counts at every cutoff; one dated later adds 0.
double FinancialProvider::netBalanceBefore(const AnalyticsSource& source, std::int64_t epochMs)
{
    double sales = 0.0;
    for (const ShopLedgerIndex::Entry& e : source.ledger->index().entries())
        if (isReceivedSale(e) && e.at.epochMs < epochMs)
            sales += e.amountReceived;
    auto before = [&](const LocalStamp& at) { return at.epochMs < epochMs; };
    const double incomes = sumAmounts(*source.incomes, *source.incomeStamps, before);
    const double opening = !source.openingBalanceDate || LocalStamp::epochMsOf(*source.openingBalanceDate) <= epochMs
                               ? source.openingBalance
                               : 0.0;
    const double expenses = sumAmounts(*source.expenses, *source.expenseStamps, before);
    return sales + incomes + opening - expenses;
}

std::vector<AnnualLedgerRow> FinancialProvider::getAnnualLedger(int year) const
{
    return annualLedgerOf(analyticsSource(), year);
}

std::vector<AnnualLedgerRow> FinancialProvider::annualLedgerOf(const AnalyticsSource& source, int year)
{
    std::array<double, 12> received{}, incomes{}, expenses{}, dues{};
    for (const ShopLedgerIndex::Entry& e : source.ledger->index().entries()) {
        if (e.type != TransactionType::sale || e.at.year != year)
            continue;
        const std::size_t m = std::size_t(e.at.month - 1);
        if (e.amountReceived != 0)
            received[m] += e.amountReceived;
        // Dues include sales with nothing received, so this stays outside the test above: a sale
        // of 100 with 30 received leaves 70, one with 0 received leaves 100.
        dues[m] += e.totalAmount - e.amountReceived;
    }
    for (std::size_t i = 0; i < source.incomes->size(); ++i)
        if ((*source.incomeStamps)[i].year == year)
            incomes[std::size_t((*source.incomeStamps)[i].month - 1)] += (*source.incomes)[i].amount;
    for (std::size_t i = 0; i < source.expenses->size(); ++i)
        if ((*source.expenseStamps)[i].year == year)
            expenses[std::size_t((*source.expenseStamps)[i].month - 1)] += (*source.expenses)[i].amount;

    std::vector<AnnualLedgerRow> rows;
    rows.reserve(12);
    // Only January's opening looks at earlier history; from there each closing becomes the next
    // opening. With 1000 before January, 300 in and 120 out, January closes at 1180 and February
    // opens with it. Dues stay out of the balance.
    double running = netBalanceBefore(source, startOfMonthMs(year, 1));
    for (int m = 1; m <= 12; ++m) {
        const std::size_t i = std::size_t(m - 1);
        AnnualLedgerRow row;
        row.month = m;
        row.opening = running;
        row.income = received[i] + incomes[i];
        row.expense = expenses[i];
        row.dues = dues[i];
        row.closing = running + row.income - row.expense;
        // The key has to match the YYYY-MM form of monthLocks, so the month is padded to two
        // digits: March 2024 is 2024-03. A missing key reads as unlocked.
        row.isLocked =
            source.monthLocks.value(QStringLiteral("%1-%2").arg(year).arg(m, 2, 10, QLatin1Char('0')), false);
        running = row.closing;
        rows.push_back(row);
    }
    return rows;
}

std::vector<AnalyticsRow> FinancialProvider::getAnalyticsTransactions(int year,
                                                                      const QHash<QString, QString>& shopNames) const
{
    return analyticsTransactionsOf(analyticsSource(), year, shopNames);
}

FinancialProvider::AnalyticsSource FinancialProvider::analyticsSource() const
{
    // The order must follow the fields of AnalyticsSource. Both stamp lists have the same type, so
    // swapping them would compile and pair amounts with the wrong dates.
    return {m_ledger,         m_expenses.items,       m_expenses.stamps, m_incomes.items,
            m_incomes.stamps, m_openingBalance, m_openingBalanceDate, m_monthLocks};
}

std::vector<AnalyticsRow> FinancialProvider::analyticsTransactionsOf(const AnalyticsSource& source, int year,
                                                                     const QHash<QString, QString>& shopNames,
                                                                     std::vector<int>* months)
{
    struct Keyed {
        std::int64_t at;
        int month;
        AnalyticsRow row;
    };
    std::vector<Keyed> keyed;

    const std::vector<ShopLedgerIndex::Entry>& entries = source.ledger->index().entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ShopLedgerIndex::Entry& e = entries[i];
        if (e.at.year != year)
            continue;
        const bool received = isReceivedSale(e);
        // A promotion is listed at its cost of goods, and only when that is above 0. An entry has
        // one type, so received and promotion are never both true and the else branch below is a
        // promotion.
        const bool promotion = e.type == TransactionType::promotion && e.costOfGoodsSold > 0;
        if (!received && !promotion)
            continue;
        // Index entry i describes transaction i, which is why the loop runs by position.
        const ShopTransaction& t = source.ledger->transactions()[i];
        const auto name = shopNames.constFind(t.shopId);
        const bool named = name != shopNames.constEnd();
        AnalyticsRow row;
        row.id = t.id;
        row.date = t.date;
        row.time = hourMinute(e.at);
        if (received) {
            row.type = kIncome;
            row.category = QStringLiteral("Shop Sale");
            // A shop missing from shopNames shows its id on a sale, whereas a promotion falls back
            // to Other and is not marked as shop linked.
            row.description = named ? *name : t.shopId;
            row.amount = e.amountReceived;
            row.shopLinked = true;
        } else {
            row.type = kExpense;
            row.category = QStringLiteral("Cards Promotion");
            row.description = named ? *name : QStringLiteral("Other");
            row.amount = e.costOfGoodsSold;
            row.shopLinked = named;
        }
        keyed.push_back({e.at.epochMs, e.at.month, std::move(row)});
    }
    for (std::size_t i = 0; i < source.incomes->size(); ++i) {
        const LocalStamp& at = (*source.incomeStamps)[i];
        if (at.year != year)
            continue;
        const ManualIncome& income = (*source.incomes)[i];
        keyed.push_back({at.epochMs, at.month,
                         {income.id, income.date, hourMinute(at), kIncome, QStringLiteral("Manual Income"),
                          income.description, income.note, income.amount, false}});
    }
    for (std::size_t i = 0; i < source.expenses->size(); ++i) {
        const LocalStamp& at = (*source.expenseStamps)[i];
        if (at.year != year)
            continue;
        // The skip below concerns this listing alone: the sums and the annual ledger take the same
        // expense from the expense list and leave promotion transactions out.
        const Expense& expense = (*source.expenses)[i];
        // A free-card expense of a shop is listed through the shop's promotion transaction.
        if (expense.type == ExpenseType::promotion && !expense.id.startsWith(kPromoAnonPrefix))
            continue;
        const QString description =
            expense.description && !expense.description->isEmpty() ? *expense.description : QStringLiteral("Other");
        keyed.push_back({at.epochMs, at.month,
                         {expense.id, expense.date, hourMinute(at), kExpense, expenseTypeCategory(expense.type),
                          description, std::nullopt, expense.amount, false}});
    }

    // The sort is stable, so rows of the same millisecond keep the order they were added in: shop
    // transactions, then incomes, then expenses.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.at > b.at; });
    std::vector<AnalyticsRow> rows;
    rows.reserve(keyed.size());
    if (months) {
        // A reused vector is emptied first, so that months[i] belongs to rows[i].
        months->clear();
        months->reserve(keyed.size());
    }
    for (Keyed& k : keyed) {
        rows.push_back(std::move(k.row));
        if (months)
            months->push_back(k.month);
    }
    return rows;
}

OrderedMap<ExpenseType, double> FinancialProvider::getExpenseDistribution(int year) const
{
    // Indexed by the enum's value, which therefore has to stay below the size of kAllExpenseTypes.
    std::array<double, kAllExpenseTypes.size()> sums{};
    std::vector<ExpenseType> order;
    for (std::size_t i = 0; i < m_expenses.items->size(); ++i) {
        if ((*m_expenses.stamps)[i].year != year)
            continue;
        const Expense& expense = (*m_expenses.items)[i];
        const std::size_t type = std::size_t(expense.type);
        // Each type enters the order once, at its first expense. Amounts of 10 for one type, 5 for
        // a second and 20 for the first again give 30 and 5, in that order. A type whose amounts
        // sum to 0 still gets an entry.
        if (std::find(order.begin(), order.end(), expense.type) == order.end())
            order.push_back(expense.type);
        sums[type] += expense.amount;
    }
    OrderedMap<ExpenseType, double> split;
    for (ExpenseType type : order)
        split.set(type, sums[std::size_t(type)]);
    return split;
}

}  // namespace kiv
