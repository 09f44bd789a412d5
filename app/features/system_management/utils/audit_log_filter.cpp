/*
 * Filters, counts, colours and formats audit entries without changing the trail or keeping state
 * between calls. auditEntryPasses() and filterAuditTrail() share passes(), which expects the
 * search text already in lower case and the date range already turned into bounds. The filter over
 * the whole trail therefore prepares both once instead of for each entry.
 */
#include "audit_log_filter.h"

#include "core/theme/app_colors.h"

#include <QDateTime>

#include <array>
#include <utility>

namespace kiv {

std::pair<std::int64_t, std::int64_t> auditRangeBounds(const AuditDateRange& range)
{
    // startOfDay() knows the days whose midnight a clock change skips.
    const std::int64_t from = range.start.startOfDay(Qt::LocalTime).toMSecsSinceEpoch() * 1000;
    // Steps by a calendar day, not by 24 hours: on a day shortened to 23 hours, a one-day range
    // spans 82,800,000,000 microseconds. The factor 1000 brings milliseconds to the unit of the
    // entries' timestamps.
    const std::int64_t to = range.end.addDays(1).startOfDay(Qt::LocalTime).toMSecsSinceEpoch() * 1000;
    return {from, to};
}

namespace {

// The needle must be in lower case, as only the entry's texts are lowered here. A hit in one of
// the three is enough.
bool matchesSearch(const AuditLogEntry& entry, const QString& needle)
{
    return entry.action.toLower().contains(needle) || entry.user.toLower().contains(needle) ||
           entry.details.toLower().contains(needle);
}

// The conditions add up: an entry must meet each filter that is set, and an unset one lets it
// through.
bool passes(const AuditLogEntry& entry, const AuditLogFilter& filter, const QString& needle,
            const std::optional<std::pair<std::int64_t, std::int64_t>>& bounds)
{
    if (!needle.isEmpty() && !matchesSearch(entry, needle))
        return false;
    if (filter.severity && entry.severity != *filter.severity)
        return false;
    if (filter.module && entry.module != *filter.module)
        return false;
    if (bounds) {
        const std::int64_t at = entry.timestamp.microsecondsSinceEpoch();
        // Both ends are included. For a range of 3 to 4 May, an entry at exactly 00:00 on 5 May
        // passes and one a microsecond later does not.
        if (at < bounds->first || at > bounds->second)
            return false;
    }
    return true;
}

std::optional<std::pair<std::int64_t, std::int64_t>> boundsOf(const AuditLogFilter& filter)
{
    if (!filter.range)
        return std::nullopt;
    return auditRangeBounds(*filter.range);
}

}  // namespace

bool auditEntryPasses(const AuditLogEntry& entry, const AuditLogFilter& filter)
{
    // Prepares the search text and bounds for this one entry; filterAuditTrail() avoids that
    // repetition for a list.
    return passes(entry, filter, filter.search.toLower(), boundsOf(filter));
}

std::vector<AuditLogEntry> filterAuditTrail(const std::vector<AuditLogEntry>& trail, const AuditLogFilter& filter)
{
    const QString needle = filter.search.toLower();
    const auto bounds = boundsOf(filter);
    std::vector<AuditLogEntry> out;
    // Walking backwards gives newest first without a sort, provided the trail is oldest first.
    for (auto it = trail.rbegin(); it != trail.rend(); ++it)
        if (passes(*it, filter, needle, bounds))
            out.push_back(*it);
    return out;
}

AuditSeverityCounts countAuditSeverities(const std::vector<AuditLogEntry>& trail)
{
    AuditSeverityCounts counts;
    for (const AuditLogEntry& entry : trail) {
        // There is no default case, so a severity added to the enum is counted nowhere until it
        // gets its own.
        switch (entry.severity) {
        case LogSeverity::critical: ++counts.critical; break;
        case LogSeverity::warning: ++counts.warning; break;
        case LogSeverity::success: ++counts.success; break;
        case LogSeverity::info: ++counts.info; break;
        }
    }
    return counts;
}

QColor auditActionColour(const QString& action)
{
    // The order decides when several words occur: "UPDATE_FAILED" takes the colour of FAIL, which
    // stands before UPDATE.
    static const std::array<std::pair<QLatin1String, QColor>, 7> kWords{{
        {QLatin1String("DELETE"), AppColors::auditRemoved},
        {QLatin1String("FAIL"), AppColors::auditRemoved},
        {QLatin1String("ADD"), AppColors::auditAdded},
        {QLatin1String("CREATE"), AppColors::auditAdded},
        {QLatin1String("UPDATE"), AppColors::auditChanged},
        {QLatin1String("EDIT"), AppColors::auditChanged},
        {QLatin1String("WARN"), AppColors::auditWarned},
    }};
    const QString upper = action.toUpper();
    for (const auto& [word, colour] : kWords)
        if (upper.contains(word))
            return colour;
    return AppColors::auditOther;
}

QString auditSeverityLabel(LogSeverity severity)
{
    return logSeverityName(severity).toUpper();
}

QString auditDetailLine(const AuditLogEntry& entry)
{
    return entry.moduleLabel() + QStringLiteral(" \u00B7 ") + entry.details;
}

QStringList auditExportHeaders()
{
    // Matched with auditExportCells() by position alone, so a column added or moved here must
    // change there too.
    return {QStringLiteral("Timestamp"), QStringLiteral("User"),     QStringLiteral("IP Address"),
            QStringLiteral("Module"),    QStringLiteral("Action"),   QStringLiteral("Severity"),
            QStringLiteral("Details")};
}

QStringList auditExportCells(const AuditLogEntry& entry)
{
    // The trail keeps local times; a UTC one is shown in local time too, without a zone.
    const DartDateTime local(entry.timestamp.microsecondsSinceEpoch(), false);
    // A missing IP address still fills its cell with empty text, which keeps the later columns in
    // place.
    return {local.toIso8601String(), entry.user,   entry.ipAddress.value_or(QString()),
            entry.moduleLabel(),     entry.action, auditSeverityLabel(entry.severity),
            entry.details};
}

}  // namespace kiv
