#pragma once
// The zones tab's list: one row per custom zone in stored order, keyed by the zone's name, with
// its number counted from 1 (numbers close up after a deletion).

#include "core/models/keyed_rows_model.h"

#include <QStringList>

namespace kiv {

struct ZoneRow {
    QString id;  // the zone's name
    int number = 0;

    bool operator==(const ZoneRow&) const = default;
};

class ZoneListModel : public KeyedListModel<ZoneRow> {
    Q_OBJECT
public:
    static constexpr int NumberRole = Qt::UserRole + 3;

    using KeyedListModel::KeyedListModel;
    void setZones(const QStringList& zones);
    QVariant data(const QModelIndex& index, int role) const override;
};

}  // namespace kiv
