/*
 * Describes credit settings with at most one row per shop, because the shop identifier is itself
 * the key. insert() needs nothing else: a row written from it takes a limit of 0.0, a threshold of
 * 0.8, the disabled state and the current time from the column defaults.
 */
#include "shop_credit_limits_table.h"

#include "core/data/local/record_codec.h"

namespace kiv {

const TableInfo& ShopCreditLimitsTable::info()
{
    // shop_id is both key and reference to shops (id), so a second row for the same shop collides
    // on the key. The updated_at default applies only when a row is inserted; a later update has
    // to set the time itself.
    static const TableInfo table(QStringLiteral("shop_credit_limits"),
                                 {
                                     textColumn("shop_id", "shopId").referencing(QStringLiteral("shops (id)")),
                                     realColumn("credit_limit", "creditLimit").withDefault(QStringLiteral("0.0")),
                                     realColumn("warning_threshold", "warningThreshold").withDefault(QStringLiteral("0.8")),
                                     booleanColumn("is_enabled", "isEnabled").withDefault(QStringLiteral("0")),
                                     dateTimeColumn("updated_at", "updatedAt").defaultsToNow()
                                 },
                                 {QStringLiteral("shop_id")});
    return table;
}

KIV_DEFINE_RECORD(ShopCreditLimitRecord,
                  &ShopCreditLimitRecord::shopId,
                  &ShopCreditLimitRecord::creditLimit,
                  &ShopCreditLimitRecord::warningThreshold,
                  &ShopCreditLimitRecord::isEnabled,
                  &ShopCreditLimitRecord::updatedAt)

KIV_DEFINE_COMPANION(ShopCreditLimitsCompanion,
                     &ShopCreditLimitsCompanion::shopId,
                     &ShopCreditLimitsCompanion::creditLimit,
                     &ShopCreditLimitsCompanion::warningThreshold,
                     &ShopCreditLimitsCompanion::isEnabled,
                     &ShopCreditLimitsCompanion::updatedAt,
                     &ShopCreditLimitsCompanion::rowid)

ShopCreditLimitsCompanion ShopCreditLimitsCompanion::insert(const QString& shopId)
{
    ShopCreditLimitsCompanion row;
    row.shopId = shopId;
    return row;
}

}  // namespace kiv
