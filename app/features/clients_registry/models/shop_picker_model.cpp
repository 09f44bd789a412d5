/*
 * Keeps a list of shops for a picker and narrows it by typed text. The model answers its roles
 * straight from the vector it was built with, and the filter is a proxy over it that passes each
 * source row's shop to the model's matches(). The shops stay as given at construction, so a
 * changed query is what makes the filter run again.
 */
#include "shop_picker_model.h"

#include "features/clients_registry/data/clients_provider.h"

#include <algorithm>

namespace kiv {

ShopPickerModel::ShopPickerModel(std::vector<Shop> shops, QString selectedId, QObject* parent)
    : QAbstractListModel(parent), m_shops(std::move(shops)), m_selectedId(std::move(selectedId))
{
}

std::vector<Shop> ShopPickerModel::sortedByName(std::vector<Shop> shops)
{
    // The sort is stable, so names that differ in case alone keep the order they were given in.
    std::stable_sort(shops.begin(), shops.end(),
                     [](const Shop& a, const Shop& b) { return a.name.toLower().compare(b.name.toLower()) < 0; });
    return shops;
}

QString ShopPickerModel::subtitleOf(const Shop& shop)
{
    QStringList parts;
    for (const QString& part : {shop.ownerName, shop.location})
        if (!part.isEmpty() && part != ClientsProvider::kNoLocation)
            parts << part;
    return parts.join(QStringLiteral(" · "));
}

bool ShopPickerModel::matches(const Shop& shop, const QString& q)
{
    // Lower-cases the shop's side and takes q as it is: a q with a capital letter would miss.
    return q.isEmpty() || shop.name.toLower().contains(q) || shop.ownerName.toLower().contains(q) ||
           shop.location.toLower().contains(q);
}

int ShopPickerModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_shops.size()); }

QVariant ShopPickerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Shop& shop = m_shops[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shop.name;
    case SubtitleRole:
        return subtitleOf(shop);
    case KeyRole:
        return shop.id;
    case SelectedRole:
        return !m_selectedId.isEmpty() && shop.id == m_selectedId;
    default:
        return {};
    }
}

ShopPickerFilter::ShopPickerFilter(ShopPickerModel* shops, QObject* parent) : QSortFilterProxyModel(parent), m_shops(shops)
{
    setSourceModel(shops);
}

void ShopPickerFilter::setQuery(const QString& query)
{
    // Normalised before the comparison, so typing a trailing blank does not filter again.
    const QString q = query.trimmed().toLower();
    if (q == m_q)
        return;
    m_q = q;
    invalidateFilter();
}

bool ShopPickerFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    return ShopPickerModel::matches(m_shops->shopAt(sourceRow), m_q);
}

}  // namespace kiv
