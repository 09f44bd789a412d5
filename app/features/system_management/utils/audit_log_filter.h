#pragma once
// What the logs screen shows of the audit trail: the entries that pass its filters (newest
// first), the four severity counts over the whole trail, the colour of an action and the cells
// of an exported row. Plain passes over the trail, repeated at every change.

#include "core/domain/accounts/audit_log_entry.h"

#include <QColor>
#include <QDate>
#include <QStringList>

#include <optional>
#include <vector>

namespace kiv {

// Whole local days, both included.
struct AuditDateRange {
    QDate start;
    QDate end;
};

struct AuditLogFilter {
    QString search;  // matched as typed, blanks included, ignoring case
    std::optional<LogSeverity> severity;
    std::optional<SystemModule> module;
    std::optional<AuditDateRange> range;

    // Whether anything narrows the trail (the screen then offers "Clear filters").
    bool isActive() const { return !search.isEmpty() || severity || module || range; }
};

struct AuditSeverityCounts {
    int critical = 0;
    int warning = 0;
    int success = 0;
    int info = 0;
};

// The range's bounds in microseconds since the epoch: the start of the first day and the start
// of the local day after the last (itself included), so that a day of a clock change counts as
// the hours it really has.
std::pair<std::int64_t, std::int64_t> auditRangeBounds(const AuditDateRange& range);

bool auditEntryPasses(const AuditLogEntry& entry, const AuditLogFilter& filter);
// `trail` oldest first, as the trail gives it; the result newest first.
std::vector<AuditLogEntry> filterAuditTrail(const std::vector<AuditLogEntry>& trail, const AuditLogFilter& filter);
AuditSeverityCounts countAuditSeverities(const std::vector<AuditLogEntry>& trail);

// The first of DELETE, FAIL (red), ADD, CREATE (green), UPDATE, EDIT (blue), WARN (amber) found
// in the action, ignoring case; slate for none.
QColor auditActionColour(const QString& action);
// "INFO", "SUCCESS", "WARNING", "CRITICAL" in every language.
QString auditSeverityLabel(LogSeverity severity);
// The detail line of a list row: the module label, " · " and the details.
QString auditDetailLine(const AuditLogEntry& entry);

// The export's columns, and one entry's cells in their order: local ISO 8601 time without a
// zone, user, IP address (empty when none), module, action, severity, details.
QStringList auditExportHeaders();
QStringList auditExportCells(const AuditLogEntry& entry);

}  // namespace kiv
