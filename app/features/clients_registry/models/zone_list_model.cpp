/*
 * Turns zone names into numbered rows and serves them by role; the number is part of the row, so
 * removing an earlier zone changes the rows after it.
 */
#include "zone_list_model.h"

namespace kiv {

void ZoneListModel::setZones(const QStringList& zones)
{
    std::vector<ZoneRow> rows;
    for (int i = 0; i < zones.size(); ++i)
        rows.push_back({zones[i], i + 1});
    setRows(std::move(rows));
}

QVariant ZoneListModel::data(const QModelIndex& index, int role) const
{
    const ZoneRow* row = rowAt(index);
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case KeyRole:
        return row->id;
    case NumberRole:
        return row->number;
    default:
        return {};
    }
}

}  // namespace kiv
