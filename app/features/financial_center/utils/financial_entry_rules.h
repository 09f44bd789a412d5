#pragma once
// What the financial centre's entry and settings dialogs accept and show: typed amounts (blanks
// around them ignored, no thousands separators), the stored amount as its fields show it, the
// text of an expense correction's request, the fiscal years offered and the month's expenses.

#include "core/domain/finance/expense.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace kiv {

class FinancialEntryRules {
public:
    // An amount to add or to correct to: finite and above 0.
    static std::optional<double> positiveAmount(const QString& text);
    // An opening balance: any finite number, 0 and negatives included; a blank field is none.
    static std::optional<double> openingBalance(const QString& text);
    // The amount in its shortest exact form, without grouping: 12.5, -1500.4, 4500.
    static QString exactAmount(double amount);
    // The opening-balance field's first text: empty for 0, else the exact amount.
    static QString openingBalanceField(double balance);
    // "rent: 5000 -> 4500.4": the category's stored name and both amounts exactly, so that the
    // owner approves what will be applied.
    static QString adjustmentDetails(const Expense& expense, double newAmount);
    // The current year and the five before it, with `selected` added when it is not among them,
    // newest first.
    static std::vector<int> fiscalYears(int currentYear, int selected);
    // The expenses of the calendar month of `reference` (local time), in the holder's order.
    static std::vector<Expense> expensesOfMonth(const std::vector<Expense>& expenses, const QDateTime& reference);
};

}  // namespace kiv
