#pragma once
// The `tenants` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct TenantsTable {
    static const TableInfo& info();
};

struct TenantRecord {
    QString id;
    QString name;
    std::optional<QString> contactEmail;
    QString status;
    QDateTime createdAt;
    std::optional<QString> customLogo;
    std::optional<QString> primaryColor;

    KIV_RECORD_MEMBERS(TenantRecord, TenantsTable)
};

struct TenantsCompanion {
    Value<QString> id;
    Value<QString> name;
    Value<std::optional<QString>> contactEmail;
    Value<QString> status;
    Value<QDateTime> createdAt;
    Value<std::optional<QString>> customLogo;
    Value<std::optional<QString>> primaryColor;
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static TenantsCompanion insert(const QString& id,
                                   const QString& name);

    KIV_COMPANION_MEMBERS(TenantsCompanion, TenantsTable)
};

}  // namespace kiv
