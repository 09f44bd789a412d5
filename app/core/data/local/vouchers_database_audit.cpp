// The audit log: the general writer and the recent-events reader.

#include "vouchers_database.h"

#include "core/data/local/app_database.h"

namespace kiv {

// Appends entries to the audit log and reads the newest ones back for the default tenant; the
// session forms do the work, so another write can log inside its own transaction, and the task
// forms run them through m_db.
void VouchersDatabase::insertAuditLog(DbSession& s,
                                      const QString& action,
                                      const std::optional<QString>& details,
                                      const QString& performedBy,
                                      const std::optional<QDateTime>& at)
{
    // id, timestamp (the database's clock unless given) and last_synced_at take their defaults.
    AuditLogsCompanion row = AuditLogsCompanion::insert(action, performedBy);
    row.tenantId = defaultTenantId();
    row.details = details;
    if (at)
        row.timestamp = *at;
    s.insert(row);
}

QCoro::Task<void> VouchersDatabase::insertAuditLog(QString action, std::optional<QString> details,
                                                  QString performedBy)
{
    // The job owns its strings: this function hands back the task without awaiting it, so its
    // parameters may be gone when the job runs.
    return m_db.run([action = std::move(action), details = std::move(details),
                     performedBy = std::move(performedBy)](DbSession& s) {
        VouchersDatabase::insertAuditLog(s, action, details, performedBy);
    });
}

std::vector<AuditLogRecord> VouchersDatabase::getRecentAuditLogs(DbSession& s)
{
    // Entries with an equal timestamp come back in no fixed order, and the limit may cut between
    // them.
    return s.select<AuditLogRecord>(
        QStringLiteral("SELECT * FROM audit_logs WHERE tenant_id = ? ORDER BY timestamp DESC LIMIT 500"),
        {defaultTenantId()});
}

QCoro::Task<std::vector<AuditLogRecord>> VouchersDatabase::getRecentAuditLogs()
{
    return m_db.run([](DbSession& s) { return VouchersDatabase::getRecentAuditLogs(s); });
}

}  // namespace kiv
