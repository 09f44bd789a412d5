#include "sql_financial_repository.h"

#include "core/data/local/amount_check.h"
#include "core/data/local/app_database.h"
#include "core/data/local/finance_database.h"

namespace kiv {

namespace {

const QString kLedger = QStringLiteral("ledger_entries");

// The entries of one type, mapped and stamped on the database thread. Every write to the ledger
// reruns it: a rerun that reads the same entries delivers the lists of the one before, and a
// changed list takes over the stamps of the entries it still holds.
template <typename T, typename Map>
WatchedQuery<StampedList<T>>* watchStamped(AppDatabase& db, QString type, Map map, QObject* parent)
{
    // Read and replaced on the database thread only: the runs of one query never overlap.
    auto last = std::make_shared<StampedList<T>>();
    return new WatchedQuery<StampedList<T>>(
        db, {kLedger},
        [type = std::move(type), map, last](DbSession& s) {
            // Mapped row by row: the ledger's records are never held whole (nor freed whole).
            std::vector<T> items;
            items.reserve(last->items->size() + 1);
            FinanceDatabase::forEachLedgerEntryOfType(s, type, [&](LedgerEntryRecord&& row) {
                if (auto item = map(row))
                    items.push_back(std::move(*item));
            });
            if (items != *last->items)
                *last = StampedList<T>::of(std::move(items), *last);
            return *last;
        },
        parent);
}

}  // namespace

std::optional<Expense> SqlFinancialRepository::expenseFromRecord(const LedgerEntryRecord& row)
{
    if (row.type != QLatin1String("expense"))
        return std::nullopt;
    return Expense{row.id, row.date, expenseTypeFromName(row.category), row.amount, row.note};
}

std::optional<ManualIncome> SqlFinancialRepository::incomeFromRecord(const LedgerEntryRecord& row)
{
    if (row.type != QLatin1String("income") || row.category == QLatin1String("opening_balance"))
        return std::nullopt;
    return ManualIncome{row.id, row.date, row.amount, row.category, row.note};
}

QCoro::Task<void> SqlFinancialRepository::saveExpense(Expense expense, QString operatorHash)
{
    return m_db.run([expense = std::move(expense), operatorHash = std::move(operatorHash)](DbSession& s) {
        FinanceDatabase::insertExpense(s, expense, operatorHash);
    });
}

QCoro::Task<void> SqlFinancialRepository::saveIncome(ManualIncome income, QString operatorHash)
{
    return m_db.run([income = std::move(income), operatorHash = std::move(operatorHash)](DbSession& s) {
        requireFiniteAmount(income.amount, "amount");
        LedgerEntriesCompanion row = LedgerEntriesCompanion::insert(income.id, QStringLiteral("income"),
                                                                    income.description, income.amount, income.date);
        row.note = income.note;
        row.operatorHash = operatorHash;
        s.insert(row);
    });
}

QCoro::Task<void> SqlFinancialRepository::updateExpenseAmount(QString id, double amount, QString operatorHash)
{
    return m_db.run([id = std::move(id), amount, operatorHash = std::move(operatorHash)](DbSession& s) {
        requireFiniteAmount(amount, "amount");
        LedgerEntriesCompanion changes;
        changes.amount = amount;
        changes.operatorHash = operatorHash;
        s.update(changes, QStringLiteral("id = ? AND type = 'expense'"), {id});
    });
}

WatchedQuery<StampedList<ManualIncome>>* SqlFinancialRepository::watchIncomes(QObject* parent)
{
    return watchStamped<ManualIncome>(m_db, QStringLiteral("income"), &SqlFinancialRepository::incomeFromRecord, parent);
}

WatchedQuery<StampedList<Expense>>* SqlFinancialRepository::watchExpenses(QObject* parent)
{
    return watchStamped<Expense>(m_db, QStringLiteral("expense"), &SqlFinancialRepository::expenseFromRecord, parent);
}

}  // namespace kiv
