#pragma once
// The `clients` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct ClientsTable {
    static const TableInfo& info();
};

struct ClientRecord {
    std::int64_t id = 0;
    QString tenantId;
    std::optional<QString> mikrotikId;
    QString username;
    std::optional<QString> macAddress;
    QString assignedProfile;
    QDateTime createdAt;
    std::optional<QDateTime> lastSyncedAt;
    double openingBalance = 0.0;

    KIV_RECORD_MEMBERS(ClientRecord, ClientsTable)
};

struct ClientsCompanion {
    Value<std::int64_t> id;
    Value<QString> tenantId;
    Value<std::optional<QString>> mikrotikId;
    Value<QString> username;
    Value<std::optional<QString>> macAddress;
    Value<QString> assignedProfile;
    Value<QDateTime> createdAt;
    Value<std::optional<QDateTime>> lastSyncedAt;
    Value<double> openingBalance;

    // The insert form: the required columns present, every other field absent until set.
    static ClientsCompanion insert(const QString& username,
                                   const QString& assignedProfile);

    KIV_COMPANION_MEMBERS(ClientsCompanion, ClientsTable)
};

}  // namespace kiv
