#pragma once
// One of the hotspot sheet's two lists, in router order, keyed by the router's ".id". A reload
// is applied as a diff by id (a view keeps its place); the first fill of an empty list, which
// can be thousands of rows, is one reset. A delete removes its one row.

#include "core/models/keyed_rows_model.h"
#include "features/system_management/models/hotspot_entry.h"

#include <optional>
#include <vector>

namespace kiv {

class HotspotEntryListModel : public KeyedListModel<HotspotEntry> {
    Q_OBJECT
public:
    enum Role {
        MacRole = Qt::UserRole + 10,
        AddressRole,
        DstHostRole,
        CommentRole,
    };

    explicit HotspotEntryListModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setEntries(std::vector<HotspotEntry> entries);
    void removeEntry(const QString& id);
    const std::vector<HotspotEntry>& entries() const { return m_rows; }
    std::optional<HotspotEntry> entry(const QString& id) const;
};

}  // namespace kiv
