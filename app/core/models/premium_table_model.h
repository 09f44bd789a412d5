#pragma once
// The rows of a PremiumResponsiveTable: each row has an optional key (the design's row key) and
// one value per column. Display text, a raw value to sort on and the key are separate roles.
// setRows diffs the new rows against the old by key (a row without a key by its position) into
// removals, moves, inserts and dataChanged, never a reset.

#include "core/models/keyed_rows_model.h"

#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace kiv {

struct PremiumTableRow {
    std::optional<QString> key;
    // Shown as text (numbers in their plain form); the raw value is the sort value.
    QVariantList cells;

    bool operator==(const PremiumTableRow&) const = default;
};

class PremiumTableModel : public KeyedRowsModel {
    Q_OBJECT
public:
    static constexpr int SortRole = Qt::UserRole + 1;

    explicit PremiumTableModel(QObject* parent = nullptr);

    void setColumns(const QStringList& columns);
    void setRows(std::vector<PremiumTableRow> rows);
    const std::vector<PremiumTableRow>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_columns;
    std::vector<PremiumTableRow> m_rows;
};

}  // namespace kiv
