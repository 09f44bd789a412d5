/*
 * Gives severities and modules their lower-case names. The switches have no default branch, so a
 * compiler that checks enum switches can point out an added enumerator that has no name yet.
 */
#include "audit_log_entry.h"

namespace kiv {

QString logSeverityName(LogSeverity severity)
{
    switch (severity) {
    case LogSeverity::info: return QStringLiteral("info");
    case LogSeverity::success: return QStringLiteral("success");
    case LogSeverity::warning: return QStringLiteral("warning");
    case LogSeverity::critical: return QStringLiteral("critical");
    }
    return {};
}

QString systemModuleName(SystemModule module)
{
    switch (module) {
    case SystemModule::system: return QStringLiteral("system");
    case SystemModule::clients: return QStringLiteral("clients");
    case SystemModule::financial: return QStringLiteral("financial");
    case SystemModule::auth: return QStringLiteral("auth");
    case SystemModule::inventory: return QStringLiteral("inventory");
    case SystemModule::network: return QStringLiteral("network");
    }
    // A value outside the enum gives a null text, which AuditLogEntry::moduleLabel turns into an
    // empty label.
    return {};
}

}  // namespace kiv
