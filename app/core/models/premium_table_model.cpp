#include "premium_table_model.h"

#include <QHash>

namespace kiv {

PremiumTableModel::PremiumTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void PremiumTableModel::setColumns(const QStringList& columns)
{
    if (columns == m_columns)
        return;
    const int old = int(m_columns.size());
    const int now = int(columns.size());
    if (now < old) {
        beginRemoveColumns({}, now, old - 1);
        m_columns = columns;
        endRemoveColumns();
    } else if (now > old) {
        beginInsertColumns({}, old, now - 1);
        m_columns = columns;
        endInsertColumns();
    } else {
        m_columns = columns;
    }
    if (now > 0)
        emit headerDataChanged(Qt::Horizontal, 0, now - 1);
}

QString PremiumTableModel::identity(const PremiumTableRow& row, std::size_t position) const
{
    // Keys and positions never meet: a key is prefixed differently from a position.
    return row.key ? QStringLiteral("k:") + *row.key : QStringLiteral("p:") + QString::number(position);
}

void PremiumTableModel::setRows(std::vector<PremiumTableRow> rows)
{
    QSet<QString> wanted;
    for (std::size_t i = 0; i < rows.size(); ++i)
        wanted.insert(identity(rows[i], i));

    // Identities of the current rows, kept in step with m_rows as it changes.
    std::vector<QString> ids;
    ids.reserve(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        ids.push_back(identity(m_rows[i], i));

    // 1. Removals, from the back so that indexes stay valid, in runs.
    for (int i = int(m_rows.size()) - 1; i >= 0;) {
        if (wanted.contains(ids[i])) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !wanted.contains(ids[first - 1]))
            --first;
        beginRemoveRows({}, first, i);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + i + 1);
        ids.erase(ids.begin() + first, ids.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }

    // 2. Walk the new order: keep, move or insert each row, then update what changed.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QString id = identity(rows[i], i);
        if (i < ids.size() && ids[i] == id) {
            // in place
        } else {
            auto found = std::find(ids.begin() + qsizetype(i), ids.end(), id);
            if (found != ids.end()) {
                const int from = int(found - ids.begin());
                beginMoveRows({}, from, from, {}, int(i));
                PremiumTableRow moved = std::move(m_rows[from]);
                m_rows.erase(m_rows.begin() + from);
                m_rows.insert(m_rows.begin() + qsizetype(i), std::move(moved));
                ids.erase(ids.begin() + from);
                ids.insert(ids.begin() + qsizetype(i), id);
                endMoveRows();
            } else {
                beginInsertRows({}, int(i), int(i));
                m_rows.insert(m_rows.begin() + qsizetype(i), rows[i]);
                ids.insert(ids.begin() + qsizetype(i), id);
                endInsertRows();
                continue;
            }
        }
        if (!(m_rows[i] == rows[i])) {
            m_rows[i] = rows[i];
            if (!m_columns.isEmpty())
                emit dataChanged(index(int(i), 0), index(int(i), int(m_columns.size()) - 1));
        }
    }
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
