#pragma once
// The persistence of the operator's incomes and expenses (`ledger_entries`).

#include "core/data/local/watched_query.h"
#include "core/domain/finance/expense.h"
#include "core/domain/finance/manual_income.h"
#include "core/utils/stamped_list.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <vector>

namespace kiv {

class IFinancialRepository {
public:
    virtual ~IFinancialRepository() = default;

    // Plain inserts: an id in use fails.
    virtual QCoro::Task<void> saveExpense(Expense expense, QString operatorHash) = 0;
    virtual QCoro::Task<void> saveIncome(ManualIncome income, QString operatorHash) = 0;
    // Sets amount and operator hash of the expense with this id; nothing when there is none.
    virtual QCoro::Task<void> updateExpenseAmount(QString id, double amount, QString operatorHash) = 0;
    // Newest first, stamped where they are read; incomes leave out the "opening_balance" rows. A
    // rerun that reads what the one before it read delivers the very same lists (equal pointers).
    virtual WatchedQuery<StampedList<ManualIncome>>* watchIncomes(QObject* parent = nullptr) = 0;
    virtual WatchedQuery<StampedList<Expense>>* watchExpenses(QObject* parent = nullptr) = 0;
};

}  // namespace kiv
