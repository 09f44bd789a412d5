#pragma once
// The operator's expense categories. The order is the index every category list and chart uses.

#include <QString>

#include <array>

namespace kiv {

enum class ExpenseType {
    salaries,
    labour,
    rent,
    internet,
    electricity,
    utilities,
    maintenance,
    hardware,
    development,
    cardProduction,
    promotion,
    cashWithdrawal,
    operational,
    other,
};

inline constexpr std::array<ExpenseType, 14> kAllExpenseTypes = {
    ExpenseType::salaries,    ExpenseType::labour,      ExpenseType::rent,           ExpenseType::internet,
    ExpenseType::electricity, ExpenseType::utilities,   ExpenseType::maintenance,    ExpenseType::hardware,
    ExpenseType::development, ExpenseType::cardProduction, ExpenseType::promotion,   ExpenseType::cashWithdrawal,
    ExpenseType::operational, ExpenseType::other};

// The stored name: the member's name ("cardProduction").
QString expenseTypeName(ExpenseType type);
// A stored name; a name outside the list is `other`.
ExpenseType expenseTypeFromName(const QString& name);
// The fixed English category of lists and exports ("Cards Printing"), in every language.
QString expenseTypeCategory(ExpenseType type);
// "ExpenseType." + the name.
QString expenseTypeToString(ExpenseType type);

}  // namespace kiv
