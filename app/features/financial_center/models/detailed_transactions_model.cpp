/*
 * Turns analytics rows into the cells and headers of a flat table. New rows are merged into the
 * held ones by id, and the rows keep their raw values: dates, categories, badges and amounts
 * become text only when a view asks for them. A change of language therefore needs no new rows,
 * just a signal that makes the views read the texts again.
 */
#include "detailed_transactions_model.h"

#include "core/utils/release_off_thread.h"
#include "features/financial_center/utils/detailed_transactions.h"

namespace kiv {

DetailedTransactionsModel::DetailedTransactionsModel(QObject* parent) : KeyedRowsModel(parent) {}

void DetailedTransactionsModel::setRows(std::vector<AnalyticsRow> rows)
{
    // A month holds thousands of rows; the copies of those that stay are freed on a worker.
    releaseOffThread(std::make_shared<std::vector<AnalyticsRow>>(
        applyRows(m_rows, std::move(rows), [](const AnalyticsRow& row, std::size_t) { return row.id; })));
}

void DetailedTransactionsModel::setStrings(const AppStrings& strings)
{
    // Strings are compared by language code alone. The model starts with "en", so setting English
    // first changes nothing and emits nothing.
    if (strings.languageCode() == m_strings.languageCode())
        return;
    m_strings = strings;
    allRowsChanged();
    // Header texts are not part of the rows, so views have to be told about them separately.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
}

int DetailedTransactionsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DetailedTransactionsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant DetailedTransactionsModel::data(const QModelIndex& index, int role) const
{
    // Rejects an index that is invalid, out of range or from another model, which keeps the access
    // to m_rows below within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const AnalyticsRow& row = m_rows[std::size_t(index.row())];
    // The text must match the type given to the rows where they are built. Any other type is shown
    // as an expense.
    const bool income = row.type == QLatin1String("income");
    switch (role) {
    case KeyRole: return row.id;
    case IncomeRole: return income;
    case AmountRole: return row.amount;
    case Qt::TextAlignmentRole:
        // Here amount is the column enumerator, not the row's field of that name.
        return index.column() == amount ? QVariant(Qt::AlignVCenter | Qt::AlignTrailing)
                                        : QVariant(Qt::AlignVCenter | Qt::AlignLeading);
    case Qt::DisplayRole:
        switch (Column(index.column())) {
        case date: return DetailedTransactions::dateText(row.date, m_strings);
        case time: return row.time;
        case type: return income ? m_strings.typeIncomeBadge() : m_strings.typeExpenseBadge();
        case category: return DetailedTransactions::localizedCategory(row.category, m_strings);
        case description: return DetailedTransactions::descriptionText(row);
        case amount: return DetailedTransactions::amountText(row);
        case columnCount_: break;
        }
        return {};
    default: return {};
    }
}

QVariant DetailedTransactionsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Uses the same alignment as the cells in data(), so that each title lines up with its column.
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return section == amount ? QVariant(Qt::AlignVCenter | Qt::AlignTrailing)
                                 : QVariant(Qt::AlignVCenter | Qt::AlignLeading);
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (Column(section)) {
    case date: return m_strings.colDate();
    case time: return m_strings.colTime();
    case type: return m_strings.colType();
    case category: return m_strings.colCategory();
    case description: return m_strings.colDescSource();
    case amount: return m_strings.colAmount();
    case columnCount_: break;
    }
    return {};
}

}  // namespace kiv
