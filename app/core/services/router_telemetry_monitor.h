#pragma once
// The telemetry loop of the router session: the router's system resources every 3 s while
// connected, published as a RouterStatus, with CPU and RAM alerts (at most one per level every
// five minutes). A failed poll backs off (6, 12, 24, then 30 s); a gateway that lost its link is
// connected anew; after ten failures in a row the router is given up. The CPU load it reads paces
// the batch work; a relayed reading from elsewhere lets it rest until the batch asks again.

#include "core/network/gateway_result.h"
#include "core/services/router_monitor.h"
#include "core/services/router_status.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace kiv {

class RouterSession;

class RouterTelemetryMonitor : public RouterMonitor {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kFastInterval{3};
    static constexpr int kOfflineAfterFailures = 10;
    static constexpr std::int64_t kAlertRepeatMs = 300'000;
    static constexpr std::int64_t kThrottleGapMs = 30'000;

    static inline const QString kCpuWarnKey = QStringLiteral("cfg_threshold_cpu_warn");
    static inline const QString kCpuCritKey = QStringLiteral("cfg_threshold_cpu_crit");
    static inline const QString kRamWarnKey = QStringLiteral("cfg_threshold_ram_warn");
    static inline const QString kRamCritKey = QStringLiteral("cfg_threshold_ram_crit");

    // Polls `session`'s gateway; the session outlives the monitor.
    explicit RouterTelemetryMonitor(RouterSession& session, QObject* parent = nullptr);
    ~RouterTelemetryMonitor() override;

    // A new poll loop, unless one runs; the failures of the last are forgotten.
    void start();

    // While enabled, a reading relayed from elsewhere stands in for the poll until a batch reads
    // the load after a 30 s gap.
    void setExternalFastTelemetry(bool enabled, std::optional<int> relayedCpuLoad = std::nullopt);
    // The CPU load for batch pacing; a read after more than 30 s wakes a resting loop.
    int cpuForThrottle();
    int cpuLoad() const { return m_cpuLoad; }
    // The latest sample, for a new listener of statusSampled().
    const std::optional<RouterStatus>& lastStatus() const { return m_lastStatus; }

signals:
    void statusSampled(const kiv::RouterStatus& status);
    // The router answers again after failed polls: what waited for it may go out now.
    void routerAnswersAgain();
    // The tenth failed poll in a row; the loop has ended.
    void routerGivenUp();
    // The gateway that lost its link has it again; the loop has ended so that a new one polls it.
    void linkRelinked();

private:
    QCoro::Task<void> runLoop(int generation);
    void takeSample(const RouterRow& record);
    void raiseLevelAlerts(const RouterStatus& status);

    RouterSession& m_session;
    int m_failures = 0;
    int m_cpuLoad = 0;
    std::optional<RouterStatus> m_lastStatus;
    std::int64_t m_lastThrottleReadAtUs = 0;
    bool m_externalFastTelemetry = false;
    std::optional<std::int64_t> m_cpuCriticalAtUs, m_cpuWarningAtUs, m_ramCriticalAtUs, m_ramWarningAtUs;
};

}  // namespace kiv
