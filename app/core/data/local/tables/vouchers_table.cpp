/*
 * Maps the `vouchers` table to its C++ shapes. info() lists the columns with their SQL names,
 * defaults and null rules, and the two macro lists name the matching members of the full row and
 * of the insert type. The three lists cover the same fifteen columns in the same order, so a new
 * column has to be added to each of them at the same place. insert() starts an insert row from the
 * four values a new card must bring.
 */
#include "vouchers_table.h"

#include "core/data/local/record_codec.h"

namespace kiv {

// The description is a function-local static: it is built on the first call, which C++ makes
// thread-safe, and later calls return the same object.
const TableInfo& VouchersTable::info()
{
    // Defaults are SQL text, which is why the engine name carries its own single quotes while the
    // numbers stand bare. The unique user name makes an insert fail when that name is already
    // stored. The nullable columns are the ones VoucherRecord holds as std::optional.
    static const TableInfo table(QStringLiteral("vouchers"),
                                 {
                                     autoIncrementKey("id", "id"),
                                     tenantColumn(),
                                     textColumn("batch_id", "batchId"),
                                     textColumn("username", "username").isUnique(),
                                     textColumn("hashed_pin", "hashedPin"),
                                     textColumn("profile_name", "profileName"),
                                     realColumn("price", "price").withDefault(QStringLiteral("0.0")),
                                     integerColumn("status", "status").withDefault(QStringLiteral("0")),
                                     integerColumn("sequence_number", "sequenceNumber").isNullable(),
                                     textColumn("assigned_shop_id", "assignedShopId").isNullable(),
                                     booleanColumn("sync_pending", "syncPending").withDefault(QStringLiteral("0")),
                                     booleanColumn("purged_from_router", "purgedFromRouter").withDefault(QStringLiteral("0")),
                                     textColumn("provisioning_engine", "provisioningEngine").withDefault(QStringLiteral("'usermanager'")),
                                     dateTimeColumn("generated_at", "generatedAt").defaultsToNow(),
                                     dateTimeColumn("last_synced_at", "lastSyncedAt").isNullable()
                                 });
    return table;
}

KIV_DEFINE_RECORD(VoucherRecord,
                  &VoucherRecord::id,
                  &VoucherRecord::tenantId,
                  &VoucherRecord::batchId,
                  &VoucherRecord::username,
                  &VoucherRecord::hashedPin,
                  &VoucherRecord::profileName,
                  &VoucherRecord::price,
                  &VoucherRecord::status,
                  &VoucherRecord::sequenceNumber,
                  &VoucherRecord::assignedShopId,
                  &VoucherRecord::syncPending,
                  &VoucherRecord::purgedFromRouter,
                  &VoucherRecord::provisioningEngine,
                  &VoucherRecord::generatedAt,
                  &VoucherRecord::lastSyncedAt)

KIV_DEFINE_COMPANION(VouchersCompanion,
                     &VouchersCompanion::id,
                     &VouchersCompanion::tenantId,
                     &VouchersCompanion::batchId,
                     &VouchersCompanion::username,
                     &VouchersCompanion::hashedPin,
                     &VouchersCompanion::profileName,
                     &VouchersCompanion::price,
                     &VouchersCompanion::status,
                     &VouchersCompanion::sequenceNumber,
                     &VouchersCompanion::assignedShopId,
                     &VouchersCompanion::syncPending,
                     &VouchersCompanion::purgedFromRouter,
                     &VouchersCompanion::provisioningEngine,
                     &VouchersCompanion::generatedAt,
                     &VouchersCompanion::lastSyncedAt)

VouchersCompanion VouchersCompanion::insert(const QString& batchId,
                                            const QString& username,
                                            const QString& hashedPin,
                                            const QString& profileName)
{
    // A new companion has every field absent, and each assignment makes one present, even with an
    // empty string. With nothing more set, the row is stored with the column defaults, such as
    // price 0.0 and status 0.
    VouchersCompanion row;
    row.batchId = batchId;
    row.username = username;
    row.hashedPin = hashedPin;
    row.profileName = profileName;
    return row;
}

}  // namespace kiv
