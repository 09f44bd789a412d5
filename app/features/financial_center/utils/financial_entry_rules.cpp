/*
 * Reads typed amounts, writes stored ones back as text, and picks the years and expenses the
 * dialogs offer. Input that is not acceptable comes back as an empty optional, not as an error.
 * Amounts are written through exactAmount throughout, so a field and a correction's text show the
 * same digits.
 */
#include "financial_entry_rules.h"

#include "core/utils/number_text.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kiv {

std::optional<double> FinancialEntryRules::positiveAmount(const QString& text)
{
    const std::optional<double> value = NumberText::number(text.trimmed());
    // Infinity is above 0, so the finite test is needed beside the comparison.
    if (!value || !std::isfinite(*value) || !(*value > 0))
        return std::nullopt;
    return value;
}

// "0" gives 0, while a blank field and unreadable text both give no value, so the result alone
// does not tell those two apart.
std::optional<double> FinancialEntryRules::openingBalance(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const std::optional<double> value = NumberText::number(trimmed);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

QString FinancialEntryRules::exactAmount(double amount)
{
    // Catches -0.0 as well, which would otherwise be written "-0".
    if (amount == 0.0)
        return QStringLiteral("0");
    return QString::number(amount, 'f', QLocale::FloatingPointShortest);
}

QString FinancialEntryRules::openingBalanceField(double balance)
{
    return balance == 0.0 ? QString() : exactAmount(balance);
}

QString FinancialEntryRules::adjustmentDetails(const Expense& expense, double newAmount)
{
    return expenseTypeName(expense.type) + QStringLiteral(": ") + exactAmount(expense.amount) + QStringLiteral(" -> ") +
           exactAmount(newAmount);
}

std::vector<int> FinancialEntryRules::fiscalYears(int currentYear, int selected)
{
    std::vector<int> years;
    // For 2025 this gives 2025 down to 2020. A selected 2018 is added after them and a selected
    // 2027 is sorted to the front, so the selection is always in the list.
    for (int y = currentYear; y > currentYear - 6; --y)
        years.push_back(y);
    if (std::find(years.begin(), years.end(), selected) == years.end())
        years.push_back(selected);
    std::sort(years.begin(), years.end(), std::greater<>());
    return years;
}

std::vector<Expense> FinancialEntryRules::expensesOfMonth(const std::vector<Expense>& expenses, const QDateTime& reference)
{
    const QDate month = reference.toLocalTime().date();
    std::vector<Expense> out;
    for (const Expense& e : expenses) {
        const QDate d = e.date.toLocalTime().date();
        if (d.year() == month.year() && d.month() == month.month())
            out.push_back(e);
    }
    return out;
}

}  // namespace kiv
