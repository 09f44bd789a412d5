#pragma once
// The `pending_shop_adjustments_table` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct PendingShopAdjustmentsTableTable {
    static const TableInfo& info();
};

struct PendingShopAdjustmentRecord {
    QString id;
    QString shopId;
    QString requestedBy;
    QDateTime timestamp;
    QString changesJson;

    KIV_RECORD_MEMBERS(PendingShopAdjustmentRecord, PendingShopAdjustmentsTableTable)
};

struct PendingShopAdjustmentsTableCompanion {
    Value<QString> id;
    Value<QString> shopId;
    Value<QString> requestedBy;
    Value<QDateTime> timestamp;
    Value<QString> changesJson;
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static PendingShopAdjustmentsTableCompanion insert(const QString& id,
                                                       const QString& shopId,
                                                       const QString& requestedBy,
                                                       const QDateTime& timestamp,
                                                       const QString& changesJson);

    KIV_COMPANION_MEMBERS(PendingShopAdjustmentsTableCompanion, PendingShopAdjustmentsTableTable)
};

}  // namespace kiv
