#pragma once
// The console's one router session: its link to the router (RouterSession: RouterOS v7 REST over
// HTTPS first, the socket API as fallback), and while connected two loops: telemetry
// (system resources every 3 s, CPU/RAM alerts, offline after ten failures) and state (sessions
// with live speeds, access-point topology, loop-detector counters, capacity alerts, every 15 to
// 60 s by the router's CPU load). Everything runs on the UI event loop; every wait goes through
// WakeableDelay, so the process clock drives it.

#include "core/domain/cards/card_template.h"
#include "core/domain/cards/voucher.h"
#include "core/isolates/session_summary.h"
#include "core/models/active_session.h"
#include "core/network/gateway_result.h"
#include "core/services/i_mikrotik_api_service.h"
#include "core/services/mikrotik_config.h"
#include "core/services/router_status.h"
#include "core/services/router_session.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class RouterGateway;
class UserManagerService;
class WakeableDelay;

class MikroTikApiService : public QObject, public IMikroTikApiService {
    Q_OBJECT
public:
    static inline const QString kTag = RouterSession::kTag;
    static constexpr std::chrono::seconds kConnectTimeout = RouterSession::kConnectTimeout;
    static constexpr std::chrono::seconds kFastInterval{3};
    static constexpr int kOfflineAfterFailures = 10;
    static constexpr std::chrono::seconds kBackfillDelay{15};
    static constexpr std::chrono::seconds kUserManagerMappingCap{3};
    static constexpr std::chrono::milliseconds kTopologyPause{250};
    static constexpr std::int64_t kTopologyEveryMs = 120'000;
    static constexpr std::int64_t kAlertRepeatMs = 300'000;
    static constexpr std::int64_t kThrottleGapMs = 30'000;

    static inline const QString kMaxSessionsKey = QStringLiteral("cfg_alert_max_sessions");
    static inline const QString kEngineKey = QStringLiteral("cfg_provisioning_engine");
    static inline const QString kCpuWarnKey = QStringLiteral("cfg_threshold_cpu_warn");
    static inline const QString kCpuCritKey = QStringLiteral("cfg_threshold_cpu_crit");
    static inline const QString kRamWarnKey = QStringLiteral("cfg_threshold_ram_warn");
    static inline const QString kRamCritKey = QStringLiteral("cfg_threshold_ram_crit");

    enum class AlertLevel { warning, critical, emergency };
    // Where alerts go: the alert dispatcher, unless a test listens instead.
    using AlertSink = std::function<void(AlertLevel level, const QString& category, const QString& message,
                                         const QString& title)>;

    // Builds the gateways of a connect; tests put scripted gateways in their place.
    using GatewayFactory = RouterSession::GatewayFactory;

    // Takes the locator's RouterGateway (a REST client, or the demo gateway) when registered.
    MikroTikApiService();
    ~MikroTikApiService() override;

    std::shared_ptr<RouterGateway> gateway() const override { return m_session->gateway(); }
    UserManagerService* userManager() const { return m_userManager.get(); }
    bool isConnected() const { return m_session->isConnected(); }
    std::optional<int> routerVersion() const { return m_session->routerVersion(); }
    bool usedV6Fallback() const override { return m_session->usedV6Fallback(); }
    std::optional<MikroTikConfig> config() const { return m_session->config(); }

    // True on success; otherwise throws RouterConnectTimeout, SslPinMismatchException (the REST
    // port's pin, or with SSL on the API port's pin of the fallback, refused the certificate) or
    // RouterConnectError with the text for the operator.
    QCoro::Task<bool> connectRouter(MikroTikConfig config) { return m_session->connectRouter(std::move(config)); }
    // Up to three connects with the last good configuration, 2 s and 4 s apart.
    QCoro::Task<bool> tryAutoReconnect() { return m_session->tryAutoReconnect(); }
    // Ends the loops and the router session; returns at once.
    void disconnect();
    // disconnect(), then nothing more is published.
    void dispose();

    // --- loops ---
    bool isPaused() const { return m_isPaused; }
    void pauseMonitoring();
    void resumeMonitoring();
    void setExternalFastTelemetry(bool enabled, std::optional<int> relayedCpuLoad = std::nullopt);
    // The CPU load for batch pacing; a read after more than 30 s wakes a resting telemetry loop.
    int cpuForThrottle();
    int cpuLoad() const { return m_cpuLoad; }
    int maxSessions() const { return m_maxSessions; }
    bool isMonitoring() const { return m_isMonitoring; }
    // Loops alive, and how many of them wait on the clock (tests step the clock when all do).
    int runningLoops() const { return m_runningLoops; }
    int waitingLoops() const { return m_waitingLoops; }
    // State cycles that have reached their wait for the next cycle: from the moment this grows
    // until the next wake, the state loop rests in that wait (not in a pause within a cycle).
    int stateCyclesDone() const { return m_stateCyclesDone; }

    // Latest values for a new listener of the signals below.
    const std::optional<RouterStatus>& lastStatus() const { return m_lastStatus; }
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

    // --- card work on the router ---
    static constexpr int kHoldLimit = 12;
    static constexpr std::chrono::milliseconds kHoldPause{5000};
    // The profile behind a card template (hotspot user profile, or User Manager limitation,
    // profile and link); true when it is in place; never throws.
    QCoro::Task<bool> createHotspotProfile(HotspotProfileRequest request) override;
    // Creates the router users of the cards at the pace the router's CPU allows. A card already
    // on the router counts as created; a card whose name another user holds is left out and
    // reported at the end (CardClashError). Throws RouterOperationError on the first card that
    // fails, when the router is offline, or when the CPU stays above 95 %. `confirmed` is told
    // the index of each card the moment the router has it.
    QCoro::Task<void> batchAddVouchers(std::vector<Voucher> vouchers, QString engine,
                                       std::function<void(std::size_t index)> confirmed = {});
    // The empty text on success (or when not connected), else the failures joined with " | ".
    QCoro::Task<QString> deleteRouterProfile(QString profileName, QString engine);
    // Throws RouterOperationError "<code>:<message>" for a failed result; nothing when offline.
    QCoro::Task<void> purgeUsersByUsernames(QStringList userNames, int chunkSize, QString engine, int pauseMs);
    // Logs one hotspot session off; throws RouterOperationError when the router refuses.
    QCoro::Task<void> disconnectSessionById(QString sessionId);

    // Card templates by lower-cased card name, for the limits of hotspot batch users. Card
    // production sets it; without it hotspot users get no limits.
    using TemplateLookup = std::function<QHash<QString, CardTemplate>()>;
    void setTemplateLookup(TemplateLookup lookup) { m_templateLookup = std::move(lookup); }

    // --- seams ---
    void setGatewayFactory(GatewayFactory factory) { m_session->setGatewayFactory(std::move(factory)); }
    // Where a configured port really is (tests map 443, 80, 8728 and 8729 onto loopback peers).
    void setPortMap(QHash<int, int> map) { m_session->setPortMap(std::move(map)); }
    void setAlertSink(AlertSink sink) { m_alertSink = std::move(sink); }

signals:
    // The tenth failed poll in a row: the session gave the router up and is disconnected; a
    // connect starts it again.
    void routerLost();
    // A session that lost its link to the router (the socket API's connection dropped) has it
    // again, on the same gateway; its loops start anew and the waiting router jobs replay.
    void linkRestored();
    void statusSampled(const kiv::RouterStatus& status);
    void sessionsUpdated(const std::vector<kiv::ActiveSession>& sessions);
    // dispose(): no more samples or session lists will come.
    void sessionStreamClosed();

private:
    void onConnected(const MikroTikConfig& config, bool overSocketApi, const QString& connectedLog);
    // Replays the waiting router jobs, without waiting for them.
    void drainProvisioningQueue();
    void scheduleBackfill(const QString& pathLabel);

    void startMonitoring();
    void stopLoops();
    // Cuts both loops' current waits short, so that they re-check at once.
    void wakeLoops();
    bool loopAlive(int generation) const { return m_isMonitoring && m_monitorGeneration == generation; }
    QCoro::Task<void> runFastTelemetryLoop(int generation);
    QCoro::Task<void> runHeavyStateLoop(int generation);
    // A fresh wake signal in `slot` that completes after `duration`; waits on it.
    QCoro::Task<void> waitOn(std::shared_ptr<WakeableDelay>& slot, std::chrono::milliseconds duration);
    // A pause of a cycle that nothing cuts short.
    QCoro::Task<void> pauseFor(std::chrono::milliseconds duration);
    void takeSample(const RouterRow& record);
    void raiseLevelAlerts(const RouterStatus& status);
    QCoro::Task<void> stateCycle(int generation);
    QCoro::Task<void> pollUserManagerApMapping(std::shared_ptr<RouterGateway> gateway);
    QCoro::Task<void> pollLoopDetector(std::shared_ptr<RouterGateway> gateway);
    std::chrono::seconds heavyInterval() const;
    void raiseAlert(AlertLevel level, const QString& category, const QString& message, const QString& title);

    std::unique_ptr<RouterSession> m_session;
    std::unique_ptr<UserManagerService> m_userManager;
    bool m_streamsClosed = false;
    bool m_isMonitoring = false;
    int m_monitorGeneration = 0;
    bool m_isPaused = true;
    int m_fastFailures = 0;
    struct Counters {
        std::int64_t bytesIn = 0;
        std::int64_t bytesOut = 0;
    };
    QHash<QString, Counters> m_sessionCounters;
    // The session list with speeds against the previous cycle's counters, and the counters for
    // the next; built on a worker from the parser's threshold on.
    struct SessionCycle {
        std::vector<ActiveSession> sessions;
        QHash<QString, Counters> counters;
    };
    static SessionCycle sessionsWithSpeeds(const std::vector<SessionSummary>& parsed,
                                           const QHash<QString, Counters>& previous, const QDateTime& now,
                                           double elapsedSeconds);
    std::int64_t m_lastSampleAtUs;
    int m_maxSessions = 200;
    int m_cpuLoad = 0;
    std::optional<RouterStatus> m_lastStatus;
    std::optional<std::vector<ActiveSession>> m_lastSessions;
    std::shared_ptr<WakeableDelay> m_fastWake;
    std::shared_ptr<WakeableDelay> m_heavyWake;
    std::int64_t m_lastThrottleReadAtUs = 0;
    std::optional<std::int64_t> m_lastTopologyAtUs;
    bool m_externalFastTelemetry = false;
    int m_runningLoops = 0;
    int m_waitingLoops = 0;
    int m_stateCyclesDone = 0;
    std::optional<std::int64_t> m_cpuCriticalAtUs, m_cpuWarningAtUs, m_ramCriticalAtUs, m_ramWarningAtUs;

    AlertSink m_alertSink;
    TemplateLookup m_templateLookup;
};

}  // namespace kiv
