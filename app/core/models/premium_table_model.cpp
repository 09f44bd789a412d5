/*
 * Feeds a table view from a list of column titles and a list of rows, both replaced whole by the
 * caller but announced to the view as small changes. Columns grow or shrink at the right edge,
 * while rows go through the keyed diff of the base class. The two lists are independent, so reads
 * tolerate a row with fewer cells than there are titles.
 */
#include "premium_table_model.h"

namespace kiv {

PremiumTableModel::PremiumTableModel(QObject* parent) : KeyedRowsModel(parent) {}

void PremiumTableModel::setColumns(const QStringList& columns)
{
    if (columns == m_columns)
        return;
    const int old = int(m_columns.size());
    const int now = int(columns.size());
    if (now < old) {
        beginRemoveColumns({}, now, old - 1);
        // Assigned between the begin and end calls, because columnCount() reads this list and must
        // change only there.
        m_columns = columns;
        endRemoveColumns();
    } else if (now > old) {
        // Going from 3 to 5 columns announces 3 and 4 as new.
        beginInsertColumns({}, old, now - 1);
        m_columns = columns;
        endInsertColumns();
    } else {
        m_columns = columns;
    }
    if (now > 0)
        emit headerDataChanged(Qt::Horizontal, 0, now - 1);
}

void PremiumTableModel::setRows(std::vector<PremiumTableRow> rows)
{
    // Keys and positions never meet: a key is prefixed differently from a position.
    applyRows(m_rows, std::move(rows), [](const PremiumTableRow& row, std::size_t position) {
        // A row keyed "3" is named "k:3" and a keyless fourth row "p:3". Keys must be unique
        // within one list, as the diff requires.
        return row.key ? QStringLiteral("k:") + *row.key : QStringLiteral("p:") + QString::number(position);
    });
}

int PremiumTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int PremiumTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant PremiumTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const PremiumTableRow& row = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return index.column() < row.cells.size() ? row.cells.at(index.column()).toString() : QString();
    case SortRole:
        return index.column() < row.cells.size() ? row.cells.at(index.column()) : QVariant();
    case KeyRole:
        return row.key ? QVariant(*row.key) : QVariant();
    default:
        return {};
    }
}

QVariant PremiumTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section);
    return {};
}

}  // namespace kiv
