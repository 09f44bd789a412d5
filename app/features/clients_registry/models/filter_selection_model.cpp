/*
 * Keeps a set of ticked item positions behind a list with one extra row on top. Item i sits at row
 * i + 1, so the methods shift by one between rows and positions. Row 0 stores no tick of its own:
 * its state and wording follow from comparing the set's size with the number of labels. After
 * construction the set changes only in toggle, which setData also uses.
 */
#include "filter_selection_model.h"

namespace kiv {

FilterSelectionModel::FilterSelectionModel(QStringList labels, QSet<int> selected, QString selectAll,
                                           QString deselectAll, QObject* parent)
    : QAbstractListModel(parent),
      m_labels(std::move(labels)),
      m_selectAll(std::move(selectAll)),
      m_deselectAll(std::move(deselectAll))
{
    // Positions without a label are dropped because allSelected compares sizes: with three labels,
    // {0, 1, 7} would otherwise count as all ticked.
    for (int i : selected)
        if (i >= 0 && i < m_labels.size())
            m_selected.insert(i);
}

void FilterSelectionModel::toggle(int row)
{
    if (row < 0 || row > m_labels.size())
        return;
    if (row == 0) {
        // Read before the clear, which would change the answer.
        const bool all = allSelected();
        m_selected.clear();
        if (!all)
            for (int i = 0; i < m_labels.size(); ++i)
                m_selected.insert(i);
    } else if (!m_selected.remove(row - 1)) {
        m_selected.insert(row - 1);
    }
    // The first row's tick and word follow every change.
    emit dataChanged(index(0), index(int(m_labels.size())));
}

int FilterSelectionModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_labels.size()) + 1;
}

QVariant FilterSelectionModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const int row = index.row();
    if (role == Qt::DisplayRole)
        return row == 0 ? (allSelected() ? m_deselectAll : m_selectAll) : m_labels[row - 1];
    if (role == Qt::CheckStateRole)
        return (row == 0 ? allSelected() : m_selected.contains(row - 1)) ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool FilterSelectionModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const bool want = value.toInt() == Qt::Checked;
    const bool has = index.row() == 0 ? allSelected() : m_selected.contains(index.row() - 1);
    // Setting the state a row already has changes nothing and still counts as success.
    if (want != has)
        toggle(index.row());
    return true;
}

Qt::ItemFlags FilterSelectionModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The view ticks a row on a click anywhere in it or on Space (not only on the box).
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace kiv
