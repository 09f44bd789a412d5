#pragma once
// The rows of the shop performance table of the risk dashboard, one per shop in the order given
// (the rank is the position from 1). Each cell has its text, a raw value to sort on, its colour
// and weight; the month cells carry the month's sales as a second line. A new list is applied
// as a diff by shop id, never a reset.

#include "core/locale/app_strings.h"
#include "core/models/keyed_rows_model.h"
#include "features/clients_registry/utils/risk_classification_engine.h"

#include <QStringList>

#include <vector>

namespace kiv {

class RiskTableModel : public KeyedRowsModel {
    Q_OBJECT
public:
    enum Column {
        rank,
        shop,
        location,
        avgMonthly,
        totalSales,
        totalDue,
        repaymentPct,
        freeCardsCost,
        freeCardsPct,
        bestMonth,
        worstMonth,
        columnCount_
    };
    static constexpr int SortRole = Qt::UserRole + 1;
    // The month cells' second line (the month's sales), painted small in the cell's colour.
    static constexpr int SecondLineRole = Qt::UserRole + 3;
    // The row's heights: the heading row, and the data rows (two-line month cells fit).
    static constexpr int kHeadingHeight = 48;
    static constexpr int kRowHeight = 52;

    explicit RiskTableModel(QObject* parent = nullptr);

    void setStrings(const AppStrings& strings);
    void setRows(std::vector<ShopRiskRow> rows);
    // The shop ids in row order.
    QStringList keys() const;

    // The repayment colour: good from 85 %, fair from 60 %, poor below.
    static QColor repaymentColour(double percent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row;
    // Puts the rows in the order of `next` when it holds the same shops.
    void reorderLike(const std::vector<Row>& next);
    QVariant display(const ShopRiskRow& r, int position, int column) const;
    QVariant sortValue(const ShopRiskRow& r, int position, int column) const;
    QColor foreground(const ShopRiskRow& r, int position, int column) const;
    QVariant font(const ShopRiskRow& r, int column) const;

    // A row with its position, which its rank shows: a row that moves changes its data.
    struct Row {
        ShopRiskRow row;
        int position = 0;
        bool operator==(const Row&) const = default;
    };

    QStringList m_headers;
    std::vector<Row> m_rows;
};

}  // namespace kiv
