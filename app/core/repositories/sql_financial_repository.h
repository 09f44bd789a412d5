#pragma once
// Incomes and expenses over `ledger_entries`.

#include "core/data/local/tables/ledger_entries_table.h"
#include "core/repositories/i_financial_repository.h"

#include <memory>
#include <optional>

namespace kiv {

class AppDatabase;

class SqlFinancialRepository : public IFinancialRepository {
public:
    explicit SqlFinancialRepository(AppDatabase& db) : m_db(db) {}
    // Keeps the database alive for as long as the repository lives.
    explicit SqlFinancialRepository(std::shared_ptr<AppDatabase> db) : m_owner(std::move(db)), m_db(*m_owner) {}

    QCoro::Task<void> saveExpense(Expense expense, QString operatorHash) override;
    QCoro::Task<void> saveIncome(ManualIncome income, QString operatorHash) override;
    QCoro::Task<void> updateExpenseAmount(QString id, double amount, QString operatorHash) override;
    WatchedQuery<StampedList<ManualIncome>>* watchIncomes(QObject* parent = nullptr) override;
    WatchedQuery<StampedList<Expense>>* watchExpenses(QObject* parent = nullptr) override;

    // The row mappings: nothing for a row of the other kind (and for the "opening_balance" income).
    static std::optional<Expense> expenseFromRecord(const LedgerEntryRecord& row);
    static std::optional<ManualIncome> incomeFromRecord(const LedgerEntryRecord& row);

private:
    std::shared_ptr<AppDatabase> m_owner;
    AppDatabase& m_db;
};

}  // namespace kiv
