#pragma once
// The app-facing router state: owns the router session service, connects it from the credential
// vault or with a given configuration, and keeps the figures that screens show (live CPU, RAM,
// uptime, users, access points, bandwidth, DHCP use, failed logins). While a router is connected
// it polls DHCP leases, IP pools and failed logins every 60 s, runs card retention 120 s after
// the connect and then every 6 h, and hands every live session list to the quota watchdog.
//
// In the device-preview copy it shows the telemetry that the PC copy relays: while that is at
// most 6 s old this copy does no polling, retention or watchdog work of its own. It exports its
// own figures for the LAN sync status reply.
//
// Created once with the root view; registers itself, the session service (also as
// IMikroTikApiService), the quota watchdog it makes and the network operations jump target in the
// service locator, each only when that key is free. Every timer runs on the process clock. UI
// thread only.

#include "core/contracts/router_telemetry_source.h"
#include "core/domain/router_session/router_auto_connect_result.h"
#include "core/network/gateway_result.h"
#include "core/preview/relayed_telemetry_sink.h"
#include "core/services/mikrotik_config.h"
#include "core/services/watchdog_router_access.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class ClockTicker;
class MikroTikApiService;
class NetworkOpsJumpTarget;
class QuotaWatchdogService;
struct ActiveSession;
struct RouterStatus;

class RouterConfigProvider : public QObject,
                             public RelayedTelemetrySink,
                             public WatchdogRouterAccess,
                             public RouterTelemetrySource {
    Q_OBJECT
public:
    static inline const QString kTag = QStringLiteral("RouterConfigProvider");
    static inline const QString kWatchdogTag = QStringLiteral("RouterConfig");
    static constexpr std::chrono::seconds kAutoConnectBackoff{15};
    static constexpr std::chrono::seconds kPollInterval{60};
    static constexpr std::chrono::seconds kRetentionFirst{120};
    static constexpr std::chrono::seconds kRetentionInterval{21'600};
    static constexpr std::chrono::seconds kMetricsInterval{5};
    static constexpr std::int64_t kRelayFreshMs = 6'000;
    // The DHCP total shown when the router reports no pool addresses.
    static constexpr int kDefaultPoolSize = 253;

    explicit RouterConfigProvider(QObject* parent = nullptr);
    ~RouterConfigProvider() override;

    MikroTikApiService* apiService() const { return m_apiService.get(); }
    // The watchdog made with this provider (the locator's may be another one, registered first).
    QuotaWatchdogService* quotaWatchdog() const { return m_watchdog.get(); }
    std::shared_ptr<MikroTikApiService> sharedApiService() const { return m_apiService; }
    const std::optional<MikroTikConfig>& config() const { return m_config; }

    int dhcpActive() const { return m_dhcpActive; }
    int dhcpTotal() const { return m_dhcpTotal; }
    int failedConn() const { return m_failedConn; }
    const RouterRows& failedLoginRows() const { return m_failedLoginRows; }
    bool failedLoginsLoaded() const { return m_failedLoginsLoaded; }
    double cpuPct() const { return m_cpuPct; }
    double ramPct() const { return m_ramPct; }
    std::chrono::seconds uptime() const { return m_uptime; }
    int liveUsers() const { return m_liveUsers; }
    int activeModems() const { return m_activeModems; }
    int totalModems() const { return m_totalModems; }
    double bandwidthMbps() const { return m_bandwidthMbps; }

    // The session gave the router up (it stopped answering) and nobody has connected since.
    bool routerLost() const { return m_routerLost; }
    // Own session connected, or fresh relayed telemetry.
    bool isRouterConnected() const override;
    // Own session connected (relayed telemetry does not count).
    bool isDirectRouterConnected() const;
    // Relayed telemetry in force and at most 6 s old.
    bool isRelayFresh() const;

    // From the vault unless the user disconnected by hand; `failed` without trying for 15 s
    // after a failed attempt.
    QCoro::Task<RouterAutoConnectResult> autoConnectIfNeeded();
    // Never throws: failures become failed, timedOut or certificateChanged (the last two tear
    // the session down).
    QCoro::Task<RouterAutoConnectResult> connectFromVault(bool userInitiated = false);
    // True on success; the session service's connect errors reach the caller.
    QCoro::Task<bool> connectToRouter(MikroTikConfig config);
    // `manual`: the user's own disconnect, which blocks automatic connects and relayed telemetry
    // until a user-initiated connect.
    void disconnectRouter(bool manual = false);
    // Asks for the User Manager profiles and notifies; failures are logged.
    QCoro::Task<void> refreshProfiles();
    QCoro::Task<RowsResult> getFailedLogins();

    // --- used by the network operations view and the quota watchdog ---
    QCoro::Task<void> disconnectSessionById(QString sessionId) override;
    QCoro::Task<void> purgeQuotaExceededUser(QString userName, QString engine) override;

    // --- relayed telemetry ---
    // Throws std::invalid_argument, changing nothing, when a figure is not a finite number within
    // its type's range.
    void applyRelayedTelemetry(std::optional<nlohmann::ordered_json> telemetry) override;
    void clearRelayedTelemetry() override;
    // This copy's figures for the LAN sync status reply, keys in their fixed order.
    nlohmann::ordered_json exportLiveTelemetry() const override;

    // Stops every timer and subscription and disposes the session service; idempotent.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // What is scheduled (tests and diagnostics).
    bool isPolling() const;
    bool isRetentionScheduled() const;
    bool isMetricsRunning() const;
    bool isRetentionRunning() const { return m_retentionRunning; }
    // Session lists whose watchdog evaluation has ended (benchmarks wait on it).
    int watchdogEvaluations() const { return m_watchdogEvaluations; }

signals:
    void changed();

private:
    void registerInLocator();
    void subscribeLiveMetrics();
    void onRouterLost();
    void takeFleetFigures(bool notifyOnChange);
    void onStatus(const RouterStatus& status);
    void onSessions(const std::vector<ActiveSession>& sessions);
    void onMetricsTick();
    void startPolling();
    void startRetention();
    QCoro::Task<void> pollTick();
    QCoro::Task<void> retentionTick();
    QCoro::Task<void> evaluateWatchdogSessions(std::vector<ActiveSession> sessions);
    QCoro::Task<RouterAutoConnectResult> connectFromVaultSteps();

    std::shared_ptr<MikroTikApiService> m_apiService;
    std::shared_ptr<NetworkOpsJumpTarget> m_jumpTarget;
    std::shared_ptr<QuotaWatchdogService> m_watchdog;
    std::optional<MikroTikConfig> m_config;
    int m_dhcpActive = 0;
    int m_dhcpTotal = 0;
    int m_failedConn = 0;
    RouterRows m_failedLoginRows;
    bool m_failedLoginsLoaded = false;
    std::unique_ptr<ClockTicker> m_pollTimer;
    double m_cpuPct = 0;
    double m_ramPct = 0;
    std::chrono::seconds m_uptime{0};
    int m_liveUsers = 0;
    int m_activeModems = 0;
    int m_totalModems = 0;
    double m_bandwidthMbps = 0;
    QMetaObject::Connection m_statusSubscription;
    QMetaObject::Connection m_sessionsSubscription;
    std::unique_ptr<ClockTicker> m_metricsTimer;
    std::unique_ptr<ClockTicker> m_retentionTimer;
    bool m_retentionRunning = false;
    bool m_connecting = false;
    bool m_manualDisconnect = false;
    bool m_routerLost = false;
    std::optional<std::int64_t> m_lastAutoConnectFailureAtMs;
    bool m_relayedActive = false;
    std::optional<std::int64_t> m_relayedAtMs;
    bool m_disposed = false;
    int m_watchdogEvaluations = 0;
};

}  // namespace kiv
