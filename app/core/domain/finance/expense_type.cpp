/*
 * Gives each expense type a stored-style name and an English category, and finds a type by its
 * name. The two texts are not interchangeable: only the name can be turned back into a type.
 * Values without a case of their own end up as "other" or "Other".
 */
#include "expense_type.h"

namespace kiv {

QString expenseTypeName(ExpenseType type)
{
    switch (type) {
    case ExpenseType::salaries: return QStringLiteral("salaries");
    case ExpenseType::labour: return QStringLiteral("labour");
    case ExpenseType::rent: return QStringLiteral("rent");
    case ExpenseType::internet: return QStringLiteral("internet");
    case ExpenseType::electricity: return QStringLiteral("electricity");
    case ExpenseType::utilities: return QStringLiteral("utilities");
    case ExpenseType::maintenance: return QStringLiteral("maintenance");
    case ExpenseType::hardware: return QStringLiteral("hardware");
    case ExpenseType::development: return QStringLiteral("development");
    case ExpenseType::cardProduction: return QStringLiteral("cardProduction");
    case ExpenseType::promotion: return QStringLiteral("promotion");
    case ExpenseType::cashWithdrawal: return QStringLiteral("cashWithdrawal");
    case ExpenseType::operational: return QStringLiteral("operational");
    // Leaves the switch so that this member and any value outside the enumerators share the return
    // below.
    case ExpenseType::other: break;
    }
    return QStringLiteral("other");
}

// Compares exactly with each name in kAllExpenseTypes, so "rent" is found while "Rent", an empty
// text or an unknown name gives other without any error.
ExpenseType expenseTypeFromName(const QString& name)
{
    for (ExpenseType type : kAllExpenseTypes)
        if (expenseTypeName(type) == name)
            return type;
    return ExpenseType::other;
}

// Not always the capitalised name: cardProduction reads "Cards Printing" and promotion "Cards
// Promotion".
QString expenseTypeCategory(ExpenseType type)
{
    switch (type) {
    case ExpenseType::salaries: return QStringLiteral("Salaries");
    case ExpenseType::labour: return QStringLiteral("Labour");
    case ExpenseType::rent: return QStringLiteral("Rent");
    case ExpenseType::internet: return QStringLiteral("Internet");
    case ExpenseType::electricity: return QStringLiteral("Electricity");
    case ExpenseType::utilities: return QStringLiteral("Utilities");
    case ExpenseType::maintenance: return QStringLiteral("Maintenance");
    case ExpenseType::hardware: return QStringLiteral("Hardware");
    case ExpenseType::development: return QStringLiteral("Development");
    case ExpenseType::cardProduction: return QStringLiteral("Cards Printing");
    case ExpenseType::promotion: return QStringLiteral("Cards Promotion");
    case ExpenseType::cashWithdrawal: return QStringLiteral("Cash Withdrawal");
    case ExpenseType::operational: return QStringLiteral("Operational");
    case ExpenseType::other: break;
    }
    return QStringLiteral("Other");
}

// Gives, for example, "ExpenseType.rent". The prefix must be removed before expenseTypeFromName
// can recognise the text.
QString expenseTypeToString(ExpenseType type)
{
    return QStringLiteral("ExpenseType.") + expenseTypeName(type);
}

}  // namespace kiv
