/*
 * Describes a table of requested shop changes and ties it to two C++ shapes: a record that holds a
 * full row as plain values, and a companion whose fields may each be absent. The column list in
 * info() and the member lists of both shapes follow one order, so a new column has to be added at
 * the same place in all three. insert() asks for every declared column, because none of them is
 * marked nullable or given a default.
 */
#include "pending_shop_adjustments_table_table.h"

#include "core/data/local/record_codec.h"

namespace kiv {

const TableInfo& PendingShopAdjustmentsTableTable::info()
{
    // Built on the first call and kept until the program ends, so callers share one description
    // and may hold on to the reference. The closing list names the key column. shop_id is plain
    // text here, with no reference to the shops table declared.
    static const TableInfo table(QStringLiteral("pending_shop_adjustments_table"),
                                 {
                                     textColumn("id", "id"),
                                     textColumn("shop_id", "shopId"),
                                     textColumn("requested_by", "requestedBy"),
                                     dateTimeColumn("timestamp", "timestamp"),
                                     textColumn("changes_json", "changesJson")
                                 },
                                 {QStringLiteral("id")});
    return table;
}

KIV_DEFINE_RECORD(PendingShopAdjustmentRecord,
                  &PendingShopAdjustmentRecord::id,
                  &PendingShopAdjustmentRecord::shopId,
                  &PendingShopAdjustmentRecord::requestedBy,
                  &PendingShopAdjustmentRecord::timestamp,
                  &PendingShopAdjustmentRecord::changesJson)

KIV_DEFINE_COMPANION(PendingShopAdjustmentsTableCompanion,
                     &PendingShopAdjustmentsTableCompanion::id,
                     &PendingShopAdjustmentsTableCompanion::shopId,
                     &PendingShopAdjustmentsTableCompanion::requestedBy,
                     &PendingShopAdjustmentsTableCompanion::timestamp,
                     &PendingShopAdjustmentsTableCompanion::changesJson,
                     &PendingShopAdjustmentsTableCompanion::rowid)

PendingShopAdjustmentsTableCompanion PendingShopAdjustmentsTableCompanion::insert(const QString& id,
                                                                                  const QString& shopId,
                                                                                  const QString& requestedBy,
                                                                                  const QDateTime& timestamp,
                                                                                  const QString& changesJson)
{
    // Only rowid stays absent, as it has no column in info().
    PendingShopAdjustmentsTableCompanion row;
    row.id = id;
    row.shopId = shopId;
    row.requestedBy = requestedBy;
    row.timestamp = timestamp;
    row.changesJson = changesJson;
    return row;
}

}  // namespace kiv
