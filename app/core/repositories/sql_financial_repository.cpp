#include "sql_financial_repository.h"

#include "core/data/local/amount_check.h"
#include "core/data/local/app_database.h"
#include "core/data/local/finance_database.h"

namespace kiv {

namespace {

const QString kLedger = QStringLiteral("ledger_entries");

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
        requireFiniteAmount(expense.amount, "amount");
        LedgerEntriesCompanion row = LedgerEntriesCompanion::insert(
            expense.id, QStringLiteral("expense"), expenseTypeName(expense.type), expense.amount, expense.date);
        row.note = expense.description;
        row.operatorHash = operatorHash;
        s.insert(row);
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

WatchedQuery<std::vector<ManualIncome>>* SqlFinancialRepository::watchIncomes(QObject* parent)
{
    return watchMapped<ManualIncome>(m_db, {kLedger}, &FinanceDatabase::getAllLedgerEntries,
                                     &SqlFinancialRepository::incomeFromRecord, parent);
}

WatchedQuery<std::vector<Expense>>* SqlFinancialRepository::watchExpenses(QObject* parent)
{
    return watchMapped<Expense>(m_db, {kLedger}, &FinanceDatabase::getAllLedgerEntries,
                                &SqlFinancialRepository::expenseFromRecord, parent);
}

}  // namespace kiv
