#pragma once
// The ticks of the reports' filter dialog over a copy of the caller's selection: the first row
// ticks or clears everything ("Select All", or "Deselect All" while all are ticked), then one
// row per offered item in order. The copy is handed back only when the dialog is done.

#include <QAbstractListModel>
#include <QSet>
#include <QStringList>

namespace kiv {

class FilterSelectionModel : public QAbstractListModel {
    Q_OBJECT
public:
    // `labels` are the offered items' texts; `selected` the positions ticked at opening.
    FilterSelectionModel(QStringList labels, QSet<int> selected, QString selectAll, QString deselectAll,
                         QObject* parent = nullptr);

    const QSet<int>& selected() const { return m_selected; }
    bool allSelected() const { return m_selected.size() == m_labels.size(); }
    // Ticks or unticks a row (0 = all).
    void toggle(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringList m_labels;
    QSet<int> m_selected;
    QString m_selectAll;
    QString m_deselectAll;
};

}  // namespace kiv
