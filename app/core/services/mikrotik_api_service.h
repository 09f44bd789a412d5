#pragma once
// The console's one router session, as the console sees it: the link to the router
// (RouterSession: RouterOS v7 REST over HTTPS first, the socket API as fallback), and while
// connected two loops, telemetry (RouterTelemetryMonitor: system resources every 3 s, CPU/RAM
// alerts, offline after ten failures) and state (RouterStateMonitor: sessions with live speeds,
// access-point topology, loop-detector counters, capacity alerts, every 15 to 60 s by the
// router's CPU load), and the card work (RouterCardOperations). This class ties them together:
// what a connect, a lost router and a restored link set going. Everything runs on the UI event
// loop; every wait goes through WakeableDelay, so the process clock drives it.

#include "core/isolates/session_summary.h"
#include "core/models/active_session.h"
#include "core/network/gateway_result.h"
#include "core/services/i_mikrotik_api_service.h"
#include "core/services/mikrotik_config.h"
#include "core/services/router_alert.h"
#include "core/services/router_card_operations.h"
#include "core/services/router_session.h"
#include "core/services/router_state_monitor.h"
#include "core/services/router_status.h"
#include "core/services/router_telemetry_monitor.h"
#include "core/domain/cards/card_template.h"
#include "core/domain/cards/voucher.h"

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

class MikroTikApiService : public QObject, public IMikroTikApiService {
    Q_OBJECT
public:
    static inline const QString kTag = RouterSession::kTag;
    static constexpr std::chrono::seconds kConnectTimeout = RouterSession::kConnectTimeout;
    static constexpr std::chrono::seconds kFastInterval = RouterTelemetryMonitor::kFastInterval;
    static constexpr int kOfflineAfterFailures = RouterTelemetryMonitor::kOfflineAfterFailures;
    static constexpr std::chrono::seconds kBackfillDelay{15};
    static constexpr std::chrono::seconds kUserManagerMappingCap = RouterStateMonitor::kUserManagerMappingCap;
    static constexpr std::chrono::milliseconds kTopologyPause = RouterStateMonitor::kTopologyPause;
    static constexpr std::int64_t kTopologyEveryMs = RouterStateMonitor::kTopologyEveryMs;
    static constexpr std::int64_t kAlertRepeatMs = RouterTelemetryMonitor::kAlertRepeatMs;
    static constexpr std::int64_t kThrottleGapMs = RouterTelemetryMonitor::kThrottleGapMs;

    static inline const QString kMaxSessionsKey = RouterStateMonitor::kMaxSessionsKey;
    static inline const QString kEngineKey = QStringLiteral("cfg_provisioning_engine");
    static inline const QString kCpuWarnKey = RouterTelemetryMonitor::kCpuWarnKey;
    static inline const QString kCpuCritKey = RouterTelemetryMonitor::kCpuCritKey;
    static inline const QString kRamWarnKey = RouterTelemetryMonitor::kRamWarnKey;
    static inline const QString kRamCritKey = RouterTelemetryMonitor::kRamCritKey;

    using AlertLevel = RouterAlertLevel;
    // Where alerts go: the alert dispatcher, unless a test listens instead.
    using AlertSink = RouterAlertSink;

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
    bool isPaused() const { return m_telemetry->isPaused(); }
    void pauseMonitoring();
    void resumeMonitoring();
    void setExternalFastTelemetry(bool enabled, std::optional<int> relayedCpuLoad = std::nullopt)
    {
        m_telemetry->setExternalFastTelemetry(enabled, relayedCpuLoad);
    }
    // The CPU load for batch pacing; a read after more than 30 s wakes a resting telemetry loop.
    int cpuForThrottle() { return m_telemetry->cpuForThrottle(); }
    int cpuLoad() const { return m_telemetry->cpuLoad(); }
    int maxSessions() const { return m_state->maxSessions(); }
    bool isMonitoring() const { return m_telemetry->isActive(); }
    // Loops alive, and how many of them wait on the clock (tests step the clock when all do).
    int runningLoops() const { return m_telemetry->runningLoops() + m_state->runningLoops(); }
    int waitingLoops() const { return m_telemetry->waitingLoops() + m_state->waitingLoops(); }
    // State cycles that have reached their wait for the next cycle: from the moment this grows
    // until the next wake, the state loop rests in that wait (not in a pause within a cycle).
    int stateCyclesDone() const { return m_state->stateCyclesDone(); }

    // Latest values for a new listener of the signals below.
    const std::optional<RouterStatus>& lastStatus() const { return m_telemetry->lastStatus(); }
    const std::optional<std::vector<ActiveSession>>& lastSessions() const { return m_state->lastSessions(); }
    // What a new session listener is shown first: the latest list, else the fleet model's; empty
    // when neither has sessions (the listener then waits for the next cycle).
    std::vector<ActiveSession> initialSessions() const { return m_state->initialSessions(); }

    // Client MAC → access point and user → access point from the User Manager sessions.
    using ApMapping = RouterStateMonitor::ApMapping;
    static ApMapping userManagerApMapping(const RouterRows& rows) { return RouterStateMonitor::userManagerApMapping(rows); }

    // --- card work on the router (RouterCardOperations says what each does) ---
    static constexpr int kHoldLimit = RouterCardOperations::kHoldLimit;
    static constexpr std::chrono::milliseconds kHoldPause = RouterCardOperations::kHoldPause;
    QCoro::Task<bool> createHotspotProfile(HotspotProfileRequest request) override
    {
        return m_cards->createHotspotProfile(std::move(request));
    }
    QCoro::Task<void> batchAddVouchers(std::vector<Voucher> vouchers, QString engine,
                                       std::function<void(std::size_t index)> confirmed = {})
    {
        return m_cards->batchAddVouchers(std::move(vouchers), std::move(engine), std::move(confirmed));
    }
    QCoro::Task<QString> deleteRouterProfile(QString profileName, QString engine)
    {
        return m_cards->deleteRouterProfile(std::move(profileName), std::move(engine));
    }
    QCoro::Task<void> purgeUsersByUsernames(QStringList userNames, int chunkSize, QString engine, int pauseMs)
    {
        return m_cards->purgeUsersByUsernames(std::move(userNames), chunkSize, std::move(engine), pauseMs);
    }
    QCoro::Task<void> disconnectSessionById(QString sessionId) { return m_cards->disconnectSessionById(std::move(sessionId)); }
    QCoro::Task<EmptyResult> blockMacAddress(QString macAddress, QString comment)
    {
        return m_cards->blockMacAddress(std::move(macAddress), std::move(comment));
    }
    QCoro::Task<EmptyResult> unblockMacAddress(QString macAddress) { return m_cards->unblockMacAddress(std::move(macAddress)); }

    using TemplateLookup = RouterCardOperations::TemplateLookup;
    void setTemplateLookup(TemplateLookup lookup) { m_cards->setTemplateLookup(std::move(lookup)); }

    // --- seams ---
    void setGatewayFactory(GatewayFactory factory) { m_session->setGatewayFactory(std::move(factory)); }
    // Where a configured port really is (tests map 443, 80, 8728 and 8729 onto loopback peers).
    void setPortMap(QHash<int, int> map) { m_session->setPortMap(std::move(map)); }
    void setAlertSink(AlertSink sink);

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
    void onConnected(bool overSocketApi, const QString& connectedLog);
    void onRouterGivenUp();
    void onLinkRelinked();
    // Replays the waiting router jobs, without waiting for them.
    void drainProvisioningQueue();
    void scheduleBackfill(const QString& pathLabel);
    // A new pair of loops, unless one runs.
    void startMonitoring();
    void stopLoops();

    // Destroyed in reverse: the card work and the monitors go before the session they use.
    std::unique_ptr<RouterSession> m_session;
    std::unique_ptr<RouterTelemetryMonitor> m_telemetry;
    std::unique_ptr<RouterStateMonitor> m_state;
    std::unique_ptr<RouterCardOperations> m_cards;
    std::unique_ptr<UserManagerService> m_userManager;
    bool m_streamsClosed = false;
};

}  // namespace kiv
