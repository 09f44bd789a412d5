#pragma once
// One line of the in-memory audit trail, with its severity and the area of the console it
// concerns.

#include "core/utils/dart_date_time.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kiv {

enum class LogSeverity { info, success, warning, critical };
enum class SystemModule { system, clients, financial, auth, inventory, network };

QString logSeverityName(LogSeverity severity);  // "info"
QString systemModuleName(SystemModule module);  // "system"

struct AuditLogEntry {
    QString user;  // actor name as shown
    QString action;
    QString details;
    DartDateTime timestamp;  // local
    std::optional<QString> ipAddress;  // set for console commands only
    LogSeverity severity = LogSeverity::info;
    SystemModule module = SystemModule::system;
    // Given by the trail: rises from the oldest entry to the newest, so that a view can tell a
    // new entry from one it already shows.
    std::int64_t sequence = 0;

    // "SYSTEM", "CLIENTS", …
    QString moduleLabel() const { return systemModuleName(module).toUpper(); }
};

}  // namespace kiv
