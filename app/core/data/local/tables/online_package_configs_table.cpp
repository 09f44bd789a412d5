/*
 * Defines the `online_package_configs` table and its row conversions. `template_id` is the primary
 * key, so a template has at most one configuration, and changing its prices means updating or
 * replacing that row instead of adding another.
 */
#include "online_package_configs_table.h"

#include "core/data/local/record_codec.h"

namespace kiv {

const TableInfo& OnlinePackageConfigsTable::info()
{
    // These defaults differ from those of a default-constructed OnlinePackageConfigRecord: a row
    // inserted with only the required fields has a low stock threshold of 10 and is enabled, while
    // the bare C++ record has 0 and false. The boolean default is written as 1 because it is SQL
    // text. The default of `updated_at` applies on insert; a later update keeps the old time
    // unless updatedAt is set as well.
    static const TableInfo table(QStringLiteral("online_package_configs"),
                                 {
                                     textColumn("template_id", "templateId"),
                                     textColumn("profile_name", "profileName"),
                                     realColumn("pos_price", "posPrice").withDefault(QStringLiteral("0.0")),
                                     realColumn("online_price", "onlinePrice").withDefault(QStringLiteral("0.0")),
                                     integerColumn("low_stock_threshold", "lowStockThreshold").withDefault(QStringLiteral("10")),
                                     booleanColumn("is_online_enabled", "isOnlineEnabled").withDefault(QStringLiteral("1")),
                                     dateTimeColumn("updated_at", "updatedAt").defaultsToNow()
                                 },
                                 {QStringLiteral("template_id")});
    return table;
}

KIV_DEFINE_RECORD(OnlinePackageConfigRecord,
                  &OnlinePackageConfigRecord::templateId,
                  &OnlinePackageConfigRecord::profileName,
                  &OnlinePackageConfigRecord::posPrice,
                  &OnlinePackageConfigRecord::onlinePrice,
                  &OnlinePackageConfigRecord::lowStockThreshold,
                  &OnlinePackageConfigRecord::isOnlineEnabled,
                  &OnlinePackageConfigRecord::updatedAt)

KIV_DEFINE_COMPANION(OnlinePackageConfigsCompanion,
                     &OnlinePackageConfigsCompanion::templateId,
                     &OnlinePackageConfigsCompanion::profileName,
                     &OnlinePackageConfigsCompanion::posPrice,
                     &OnlinePackageConfigsCompanion::onlinePrice,
                     &OnlinePackageConfigsCompanion::lowStockThreshold,
                     &OnlinePackageConfigsCompanion::isOnlineEnabled,
                     &OnlinePackageConfigsCompanion::updatedAt,
                     &OnlinePackageConfigsCompanion::rowid)

OnlinePackageConfigsCompanion OnlinePackageConfigsCompanion::insert(const QString& templateId,
                                                                    const QString& profileName)
{
    // Both prices stay absent and become 0.0 while the package starts enabled, so a caller that
    // wants real prices from the start sets them on the returned companion before writing.
    OnlinePackageConfigsCompanion row;
    row.templateId = templateId;
    row.profileName = profileName;
    return row;
}

}  // namespace kiv
