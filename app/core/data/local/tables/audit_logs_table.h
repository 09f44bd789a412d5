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

    static const TableInfo& table() { return AuditLogsTable::info(); }
    // Reads each column by its SQL name, prefixed by "<alias>." when the query aliases the table.
    static AuditLogRecord fromRow(const SqlRow& row, const QString& alias = {});
    nlohmann::ordered_json toJson() const;
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const AuditLogRecord&) const = default;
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
    static const TableInfo& table() { return AuditLogsTable::info(); }
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const AuditLogsCompanion&) const = default;

    std::uint64_t presentMask() const;
    std::uint64_t nullMask() const;
    void bindPresent(SqlBinder& binder) const;
    SqlValue valueAt(int index) const;
};

}  // namespace kiv
