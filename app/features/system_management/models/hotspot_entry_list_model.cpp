/*
 * Presents hotspot entries of both kinds through one set of roles and finds single rows by their
 * id. A filled list is updated through the keyed base model, an empty one by a reset.
 */
#include "hotspot_entry_list_model.h"

namespace kiv {

HotspotEntryListModel::HotspotEntryListModel(QObject* parent) : KeyedListModel<HotspotEntry>(parent) {}

QVariant HotspotEntryListModel::data(const QModelIndex& index, int role) const
{
    const HotspotEntry* e = rowAt(index);
    if (!e)
        return {};
    switch (role) {
    // The MAC address tells the kinds apart: a walled-garden entry has none and shows its
    // destination host.
    case Qt::DisplayRole: return e->macAddress.isEmpty() ? e->dstHost : e->macAddress;
    case KeyRole: return e->id;
    case MacRole: return e->macAddress;
    case AddressRole: return e->address;
    case DstHostRole: return e->dstHost;
    case CommentRole: return e->comment;
    default: return {};
    }
}

void HotspotEntryListModel::setEntries(std::vector<HotspotEntry> entries)
{
    if (m_rows.empty()) {
        beginResetModel();
        m_rows = std::move(entries);
        endResetModel();
        return;
    }
    setRows(std::move(entries));
}

// Takes out one row without a new list; an unknown id changes nothing.
void HotspotEntryListModel::removeEntry(const QString& id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

std::optional<HotspotEntry> HotspotEntryListModel::entry(const QString& id) const
{
    const int row = rowOf(id);
    if (row < 0)
        return std::nullopt;
    // Returns a copy, which stays valid after the rows change.
    return m_rows[std::size_t(row)];
}

}  // namespace kiv
