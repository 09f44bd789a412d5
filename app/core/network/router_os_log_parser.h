#pragma once
// Reads the time stamps of RouterOS log lines (which leave out the year, and on RouterOS 6 the
// date of today's lines) and folds failed hotspot logins per user.

#include "core/network/gateway_result.h"
#include "core/utils/indexed_map.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kiv {

struct FailedLoginEntry {
    int count = 0;
    QString modem;  // where the attempt came from
    QDateTime ts;   // the latest attempt
    bool operator==(const FailedLoginEntry&) const = default;
};

class RouterOsLogParser {
public:
    // "2024-01-05 10:20:30", "01-05 10:20:30", "jan/05 10:20:30", "jan/05/2024 10:20:30" or
    // "10:20:30", read in local time against the process clock; none for anything else. A date
    // without a year that would lie more than a day ahead is last year's, a bare time more than
    // 300 s ahead is yesterday's.
    static std::optional<QDateTime> parseLogTime(const QString& text);
    // The word before "login failed", or "Unknown".
    static QString extractUser(const QString& message);
    // Failed logins of the last 24 hours per user, in the order the users were first met.
    static IndexedMap<FailedLoginEntry> dedupeFailedLogins(const RouterRows& rows);
};

}  // namespace kiv
