#pragma once
// The free cards dialog's shop picker list: the shops as given (sorted by name, lower-cased) and
// a filter over them by the search text, which matches name, owner or zone, case ignored, the
// text's surrounding blanks ignored. Each row has its name, a subtitle (owner · zone, each left
// out when empty or "No Location") and its shop id under the key role.

#include "core/domain/shops/shop.h"

#include <QAbstractListModel>
#include <QSortFilterProxyModel>

#include <vector>

namespace kiv {

class ShopPickerModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole + 2;
    static constexpr int SubtitleRole = Qt::UserRole + 3;
    static constexpr int SelectedRole = Qt::UserRole + 4;

    ShopPickerModel(std::vector<Shop> shops, QString selectedId, QObject* parent = nullptr);

    // A copy sorted by the lower-cased name, in character-code order.
    static std::vector<Shop> sortedByName(std::vector<Shop> shops);
    static QString subtitleOf(const Shop& shop);
    // q is the search text trimmed and lower-cased; an empty q matches every shop.
    static bool matches(const Shop& shop, const QString& q);

    const Shop& shopAt(int row) const { return m_shops.at(std::size_t(row)); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Shop> m_shops;
    QString m_selectedId;
};

class ShopPickerFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ShopPickerFilter(ShopPickerModel* shops, QObject* parent = nullptr);
    void setQuery(const QString& query);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    ShopPickerModel* m_shops;
    QString m_q;
};

}  // namespace kiv
