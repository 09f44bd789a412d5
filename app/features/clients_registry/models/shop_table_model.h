#pragma once
// The registered shops table of the registry screen: one row per listed shop, keyed by shop id,
// with its figures (sold, collected, due, collect rate), its star and idle mark, whether its
// Transact button may be pressed, and the first ten card types it holds. Each cell has its text,
// a raw value to sort on and its colour; the badge, star, idle mark, button and pills are read
// from their own roles by the view's delegates. A new list is applied as a diff by shop id,
// never a reset.

#include "core/data/local/voucher_inventory.h"
#include "core/models/keyed_rows_model.h"
#include "features/clients_registry/utils/shop_row_figures.h"

#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace kiv {

struct ShopTableRow {
    static constexpr int kPillsShown = 10;

    QString id;
    QString name;
    QString ownerPhone;
    QString serial;
    ShopRowFigures figures;
    // The first kPillsShown card types the shop holds, in ascending name order, with counts.
    std::vector<std::pair<QString, std::int64_t>> pills;
    bool canSell = false;

    bool operator==(const ShopTableRow&) const = default;
};

class ShopTableModel : public KeyedRowsModel {
    Q_OBJECT
public:
    enum Column { details, totalSold, collected, dueAmount, collectRate, action, liveInventory, columnCount_ };
    static constexpr int SortRole = Qt::UserRole + 1;
    static constexpr int SerialRole = Qt::UserRole + 3;
    static constexpr int StarRole = Qt::UserRole + 4;
    static constexpr int InactiveRole = Qt::UserRole + 5;
    static constexpr int PhoneRole = Qt::UserRole + 6;
    // QVariantList of {"type", "count"} maps, the live inventory cell's pills.
    static constexpr int PillsRole = Qt::UserRole + 7;
    // Whether the row's Transact button may be pressed.
    static constexpr int EnabledRole = Qt::UserRole + 8;

    explicit ShopTableModel(QObject* parent = nullptr);

    // The rows of the listed shops, in their order. `figuresOf` gives a shop's figures, or null
    // for a shop without ledger entries.
    static std::vector<ShopTableRow> rowsFor(const std::vector<Shop>& listed,
                                             const std::function<const ShopFinancials*(const QString& shopId)>& figuresOf,
                                             const ShopHoldingsByShop& holdings, const QDateTime& now, bool canSell);

    void setHeadings(QStringList headings);
    void setRows(std::vector<ShopTableRow> rows);
    const std::vector<ShopTableRow>& rows() const { return m_rows; }
    // The shop ids in row order.
    QStringList keys() const;
    // The row of that shop, or -1.
    int rowOf(const QString& shopId) const;

    // "T-500 · 3" for one pill.
    static QString pillText(const QString& type, std::int64_t count);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVariant display(const ShopTableRow& row, int column) const;
    QVariant sortValue(const ShopTableRow& row, int column) const;
    QVariant foreground(const ShopTableRow& row, int column) const;

    QStringList m_headings;
    std::vector<ShopTableRow> m_rows;
};

}  // namespace kiv
