#pragma once
// What the quota watchdog needs of the router: whether one is reachable, and the two
// operations of a kick. The router configuration provider implements it; tests put a small
// implementation over the session service in its place.

#include <QCoro/QCoroTask>
#include <QString>

namespace kiv {

class WatchdogRouterAccess {
public:
    virtual ~WatchdogRouterAccess() = default;
    // A router is connected, directly or through relayed telemetry.
    virtual bool isRouterConnected() const = 0;
    // Logs one hotspot session off; throws when the router refuses.
    virtual QCoro::Task<void> disconnectSessionById(QString sessionId) = 0;
    // Removes the card's router user so that it cannot log in again; throws on failure.
    virtual QCoro::Task<void> purgeQuotaExceededUser(QString userName, QString engine) = 0;
};

}  // namespace kiv
