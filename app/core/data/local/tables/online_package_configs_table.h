#pragma once
// The `online_package_configs` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct OnlinePackageConfigsTable {
    static const TableInfo& info();
};

struct OnlinePackageConfigRecord {
    QString templateId;
    QString profileName;
    double posPrice = 0.0;
    double onlinePrice = 0.0;
    std::int64_t lowStockThreshold = 0;
    bool isOnlineEnabled = false;
    QDateTime updatedAt;

    KIV_RECORD_MEMBERS(OnlinePackageConfigRecord, OnlinePackageConfigsTable)
};

struct OnlinePackageConfigsCompanion {
    Value<QString> templateId;
    Value<QString> profileName;
    Value<double> posPrice;
    Value<double> onlinePrice;
    Value<std::int64_t> lowStockThreshold;
    Value<bool> isOnlineEnabled;
    Value<QDateTime> updatedAt;
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static OnlinePackageConfigsCompanion insert(const QString& templateId,
                                                const QString& profileName);

    KIV_COMPANION_MEMBERS(OnlinePackageConfigsCompanion, OnlinePackageConfigsTable)
};

}  // namespace kiv
