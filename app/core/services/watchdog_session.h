#pragma once
// One live hotspot session as the quota watchdog judges it: the session, the limits of its
// card's template and what it has used. Built by the router configuration provider.

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace kiv {

struct WatchdogSession {
    QString sessionId;  // the router's id of the active entry
    QString username;
    QString macAddress;  // empty when the router gives none
    // Sessions whose card template is unknown are left alone.
    bool templateResolved = false;
    double dataLimitMb = 0.0;  // 0: unlimited
    double dataUsedMb = 0.0;   // bytes in + out / 1,048,576
    std::int64_t timeLimitSeconds = 0;  // 0: unlimited
    std::int64_t validitySeconds = 0;   // 0: unlimited
    std::int64_t uptimeSeconds = 0;
    // The validity runs from here; when the router gave no login time, from now less the uptime.
    QDateTime loginTime;
    QString provisioningEngine = QStringLiteral("usermanager");

    bool operator==(const WatchdogSession&) const = default;
};

}  // namespace kiv
