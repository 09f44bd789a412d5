#pragma once
// The `audit_logs` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct AuditLogsTable {
    static const TableInfo& info();
};

struct AuditLogRecord {
    std::int64_t id = 0;
    QString tenantId;
    QString action;
    QString performedBy;
    std::optional<QString> details;
    QDateTime timestamp;
    std::optional<QDateTime> lastSyncedAt;

    KIV_RECORD_MEMBERS(AuditLogRecord, AuditLogsTable)
};

struct AuditLogsCompanion {
    Value<std::int64_t> id;
    Value<QString> tenantId;
    Value<QString> action;
    Value<QString> performedBy;
    Value<std::optional<QString>> details;
    Value<QDateTime> timestamp;
    Value<std::optional<QDateTime>> lastSyncedAt;

    // The insert form: the required columns present, every other field absent until set.
    static AuditLogsCompanion insert(const QString& action,
                                     const QString& performedBy);

    KIV_COMPANION_MEMBERS(AuditLogsCompanion, AuditLogsTable)
};

}  // namespace kiv
