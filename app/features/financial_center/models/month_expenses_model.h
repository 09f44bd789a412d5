#pragma once
// The current month's expenses of the financial settings dialog, keyed by expense id: the
// category's label, "Jun 5 • description" (English months in both languages) and the amount
// ("#,##0.##"), with the category colour. Refreshed by diff.

#include "core/domain/finance/expense.h"
#include "core/locale/app_strings.h"
#include "core/models/keyed_rows_model.h"

#include <vector>

namespace kiv {

class MonthExpensesModel : public KeyedListModel<Expense> {
    Q_OBJECT
public:
    enum Role { DateLineRole = Qt::UserRole + 10, AmountTextRole, ColourRole, AmountRole };

    explicit MonthExpensesModel(QObject* parent = nullptr);

    void setExpenses(std::vector<Expense> expenses);
    void setStrings(const AppStrings& strings);
    const std::vector<Expense>& expenses() const { return m_rows; }
    // The row's expense, or none.
    const Expense* expenseOf(const QString& id) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // "Jun 5 • description"; nothing after the separator without one.
    static QString dateLine(const Expense& expense);

private:
    AppStrings m_strings{QStringLiteral("en")};
};

}  // namespace kiv
