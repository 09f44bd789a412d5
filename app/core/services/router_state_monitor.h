#pragma once
// The state loop of the router session: every 15, 30 or 60 s by the router's CPU load, the active
// sessions with live speeds (published), the access-point topology (wireless clients, interfaces,
// and every two minutes the hotspot servers and the ARP table, each read after a 250 ms pause),
// the User Manager's access points of the users, the loop detector's counters, and the capacity
// alerts. The topology goes to the fleet model.

#include "core/isolates/session_summary.h"
#include "core/models/active_session.h"
#include "core/network/gateway_result.h"
#include "core/services/router_monitor.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class RouterGateway;
class RouterSession;
class RouterTelemetryMonitor;

class RouterStateMonitor : public RouterMonitor {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kUserManagerMappingCap{3};
    static constexpr std::chrono::milliseconds kTopologyPause{250};
    static constexpr std::int64_t kTopologyEveryMs = 120'000;
    static inline const QString kMaxSessionsKey = QStringLiteral("cfg_alert_max_sessions");

    // Reads `session`'s gateway, paced by `telemetry`'s CPU load; both outlive the monitor.
    RouterStateMonitor(RouterSession& session, const RouterTelemetryMonitor& telemetry, QObject* parent = nullptr);
    ~RouterStateMonitor() override;

    // A new state loop, unless one runs; the next speeds are taken against the time of the start,
    // and the topology is read in full on the first cycle.
    void start();
    // The capacity the session alerts against, from the settings (200 when unset).
    void readCapacity();
    int maxSessions() const { return m_maxSessions; }
    // State cycles that have reached their wait for the next cycle: from the moment this grows
    // until the next wake, the loop rests in that wait (not in a pause within a cycle).
    int stateCyclesDone() const { return m_stateCyclesDone; }

    // The latest list, for a new listener of sessionsUpdated().
    const std::optional<std::vector<ActiveSession>>& lastSessions() const { return m_lastSessions; }
    // What a new session listener is shown first: the latest list, else the fleet model's; empty
    // when neither has sessions (the listener then waits for the next cycle).
    std::vector<ActiveSession> initialSessions() const;

    // Client MAC → access point and user → access point from the User Manager sessions.
    struct ApMapping {
        QHash<QString, QString> macToAp;
        QHash<QString, QString> userToAp;
    };
    static ApMapping userManagerApMapping(const RouterRows& rows);

signals:
    void sessionsUpdated(const std::vector<kiv::ActiveSession>& sessions);

private:
    struct Counters {
        std::int64_t bytesIn = 0;
        std::int64_t bytesOut = 0;
    };
    // The session list with speeds against the previous cycle's counters, and the counters for
    // the next; built on a worker from the parser's threshold on.
    struct SessionCycle {
        std::vector<ActiveSession> sessions;
        QHash<QString, Counters> counters;
    };
    static SessionCycle sessionsWithSpeeds(const std::vector<SessionSummary>& parsed,
                                           const QHash<QString, Counters>& previous, const QDateTime& now,
                                           double elapsedSeconds);

    QCoro::Task<void> runLoop(int generation);
    QCoro::Task<void> stateCycle(int generation);
    QCoro::Task<void> pollUserManagerApMapping(std::shared_ptr<RouterGateway> gateway);
    QCoro::Task<void> pollLoopDetector(std::shared_ptr<RouterGateway> gateway);
    std::chrono::seconds heavyInterval() const;

    RouterSession& m_session;
    const RouterTelemetryMonitor& m_telemetry;
    QHash<QString, Counters> m_sessionCounters;
    std::int64_t m_lastSampleAtUs;
    std::optional<std::int64_t> m_lastTopologyAtUs;
    int m_maxSessions = 200;
    int m_stateCyclesDone = 0;
    std::optional<std::vector<ActiveSession>> m_lastSessions;
};

}  // namespace kiv
