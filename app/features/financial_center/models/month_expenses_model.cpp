/*
 * Serves a list of expenses to a view through roles, with the label, date line, money text and
 * colour worked out on each request from the stored expense.
 */
#include "month_expenses_model.h"

#include "core/utils/kiv_format.h"
#include "features/financial_center/utils/financial_tiles.h"

#include <QLocale>

namespace kiv {

MonthExpensesModel::MonthExpensesModel(QObject* parent) : KeyedListModel<Expense>(parent) {}

void MonthExpensesModel::setExpenses(std::vector<Expense> expenses) { setRows(std::move(expenses)); }

void MonthExpensesModel::setStrings(const AppStrings& strings)
{
    if (strings.languageCode() == m_strings.languageCode())
        return;
    m_strings = strings;
    allRowsChanged();
}

const Expense* MonthExpensesModel::expenseOf(const QString& id) const
{
    // A negative row means the id is not in the list. The pointer leads into m_rows, so use it
    // before the rows are next replaced.
    const int row = rowOf(id);
    return row < 0 ? nullptr : &m_rows[std::size_t(row)];
}

QString MonthExpensesModel::dateLine(const Expense& expense)
{
    // The date stays in US English whatever language is set, as in "Mar 5 • Paper". Without a
    // description the line ends after the bullet.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(expense.date.date(), QStringLiteral("MMM d")) +
           QStringLiteral(" • ") + expense.description.value_or(QString());
}

QVariant MonthExpensesModel::data(const QModelIndex& index, int role) const
{
    const Expense* e = rowAt(index);
    if (!e)
        return {};
    switch (role) {
    case Qt::DisplayRole: return m_strings.expenseLabel(expenseTypeName(e->type));
    case KeyRole: return e->id;
    case DateLineRole: return dateLine(*e);
    case AmountTextRole: return KivFormat::money(e->amount);
    case AmountRole: return e->amount;
    case ColourRole: return expenseTypeColor(e->type);
    default: return {};
    }
}

}  // namespace kiv
