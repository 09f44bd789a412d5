#pragma once
// The base of the list and table models whose rows carry a stable key (the design's row key).
// A new list of rows is applied as a diff against the shown one: removals, moves and inserts by
// key, then dataChanged for the rows whose value differs; never a reset, so a view keeps its
// scroll position, current row and focus across a refresh.

#include <QAbstractTableModel>
#include <QSet>
#include <QString>

#include <algorithm>
#include <vector>

namespace kiv {

class KeyedRowsModel : public QAbstractTableModel {
public:
    // The row's stable key, a string, on every column.
    static constexpr int KeyRole = Qt::UserRole + 2;

protected:
    using QAbstractTableModel::QAbstractTableModel;

    // Brings `current` (the model's rows) to `next`. `identity(row, position)` names a row;
    // two rows of one list never share a name. Rows compare with ==. Returns what is left of
    // `next`: the rows equal to those kept, which a model of long lists may free elsewhere.
    template <class Row, class Identity>
    std::vector<Row> applyRows(std::vector<Row>& current, std::vector<Row> next, Identity identity)
    {
        // Names of the current rows, kept in step with `current` as it changes.
        std::vector<QString> ids;
        ids.reserve(current.size());
        for (std::size_t i = 0; i < current.size(); ++i)
            ids.push_back(identity(current[i], i));

        // The rows named alike at the start and at the end of both lists stay where they are: only
        // the stretch between them can lose, gain or move rows (one row added to a long list
        // hashes no other row's name).
        std::size_t head = 0;
        while (head < ids.size() && head < next.size() && ids[head] == identity(next[head], head))
            ++head;
        std::size_t tail = 0;
        while (tail < ids.size() - head && tail < next.size() - head &&
               ids[ids.size() - 1 - tail] == identity(next[next.size() - 1 - tail], next.size() - 1 - tail))
            ++tail;

        QSet<QString> wanted;
        for (std::size_t i = head; i < next.size() - tail; ++i)
            wanted.insert(identity(next[i], i));

        // 1. Removals within the stretch, from the back so that indexes stay valid, in runs.
        const int low = int(head);
        for (int i = int(current.size() - tail) - 1; i >= low;) {
            if (wanted.contains(ids[std::size_t(i)])) {
                --i;
                continue;
            }
            int first = i;
            while (first > low && !wanted.contains(ids[std::size_t(first - 1)]))
                --first;
            beginRemoveRows({}, first, i);
            current.erase(current.begin() + first, current.begin() + i + 1);
            ids.erase(ids.begin() + first, ids.begin() + i + 1);
            endRemoveRows();
            i = first - 1;
        }

        // 2. Walk the new order: keep, move or insert each row, then update what changed.
        const int columns = columnCount();
        for (std::size_t i = 0; i < next.size(); ++i) {
            const QString id = identity(next[i], i);
            if (i >= ids.size() || ids[i] != id) {
                const auto stretchEnd = ids.end() - qsizetype(tail);
                auto found = std::find(ids.begin() + qsizetype(i), stretchEnd, id);
                if (found == stretchEnd) {
                    beginInsertRows({}, int(i), int(i));
                    current.insert(current.begin() + qsizetype(i), std::move(next[i]));
                    ids.insert(ids.begin() + qsizetype(i), id);
                    endInsertRows();
                    continue;
                }
                const int from = int(found - ids.begin());
                beginMoveRows({}, from, from, {}, int(i));
                Row moved = std::move(current[std::size_t(from)]);
                current.erase(current.begin() + from);
                current.insert(current.begin() + qsizetype(i), std::move(moved));
                ids.erase(ids.begin() + from);
                ids.insert(ids.begin() + qsizetype(i), id);
                endMoveRows();
            }
            if (!(current[i] == next[i])) {
                current[i] = std::move(next[i]);
                if (columns > 0)
                    emit dataChanged(index(int(i), 0), index(int(i), columns - 1));
            }
        }
        return next;
    }

    // Every row's data changed at once (the language changed, say): one dataChanged, no reset.
    void allRowsChanged()
    {
        const int rows = rowCount();
        const int columns = columnCount();
        if (rows > 0 && columns > 0)
            emit dataChanged(index(0, 0), index(rows - 1, columns - 1));
    }
};

// A one-column list whose rows are values with an `id`, their key.
template <class Row>
class KeyedListModel : public KeyedRowsModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }

    // The row showing `id`, or -1.
    int rowOf(const QString& id) const
    {
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].id == id)
                return int(i);
        return -1;
    }

protected:
    using KeyedRowsModel::KeyedRowsModel;

    void setRows(std::vector<Row> rows)
    {
        applyRows(m_rows, std::move(rows), [](const Row& row, std::size_t) { return row.id; });
    }
    // The row of an index of this model, or null.
    const Row* rowAt(const QModelIndex& index) const
    {
        return checkIndex(index, CheckIndexOption::IndexIsValid) ? &m_rows[std::size_t(index.row())] : nullptr;
    }

    std::vector<Row> m_rows;
};

}  // namespace kiv
