/*
 * Defines the `audit_logs` table and the conversion of its rows to AuditLogRecord and from
 * AuditLogsCompanion. An entry needs just an action and who performed it; the database provides
 * the id and the time, so the complete entry is known once it is read back through the record
 * type.
 */
#include "audit_logs_table.h"

#include "core/data/local/record_codec.h"

namespace kiv {

const TableInfo& AuditLogsTable::info()
{
    // No separate primary key list is passed, since autoIncrementKey() already makes `id` the key.
    // `last_synced_at` is nullable with no default, so a new entry has NULL there until a write
    // sets it.
    static const TableInfo table(QStringLiteral("audit_logs"),
                                 {
                                     autoIncrementKey("id", "id"),
                                     tenantColumn(),
                                     textColumn("action", "action"),
                                     textColumn("performed_by", "performedBy"),
                                     textColumn("details", "details").isNullable(),
                                     dateTimeColumn("timestamp", "timestamp").defaultsToNow(),
                                     dateTimeColumn("last_synced_at", "lastSyncedAt").isNullable()
                                 });
    return table;
}

KIV_DEFINE_RECORD(AuditLogRecord,
                  &AuditLogRecord::id,
                  &AuditLogRecord::tenantId,
                  &AuditLogRecord::action,
                  &AuditLogRecord::performedBy,
                  &AuditLogRecord::details,
                  &AuditLogRecord::timestamp,
                  &AuditLogRecord::lastSyncedAt)

KIV_DEFINE_COMPANION(AuditLogsCompanion,
                     &AuditLogsCompanion::id,
                     &AuditLogsCompanion::tenantId,
                     &AuditLogsCompanion::action,
                     &AuditLogsCompanion::performedBy,
                     &AuditLogsCompanion::details,
                     &AuditLogsCompanion::timestamp,
                     &AuditLogsCompanion::lastSyncedAt)

AuditLogsCompanion AuditLogsCompanion::insert(const QString& action,
                                              const QString& performedBy)
{
    // The id is left absent so that the database assigns it; setting it would ask for that
    // specific key. The timestamp is absent too and falls back to the time of the insert.
    AuditLogsCompanion row;
    row.action = action;
    row.performedBy = performedBy;
    return row;
}

}  // namespace kiv
