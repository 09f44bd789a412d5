/*
 * Polls the router's resources in a coroutine loop, turns each answer into a sample and raises
 * alerts on high load and on lost contact. start() opens a generation, and after its waits the
 * loop checks that this generation is still alive, so an outdated loop ends by itself. The public
 * methods steer the loop through the shared flag and read time and through wake(). The loop also
 * ends when it gives up or relinks, and polling then needs another start().
 */
#include "router_telemetry_monitor.h"

#include "core/config/preferences.h"
#include "core/network/gateway_errors.h"
#include "core/network/router_gateway.h"
#include "core/observability/kiv_logger.h"
#include "core/services/router_session.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "core/utils/kiv_formatters.h"
#include "core/utils/state_error.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace kiv {

namespace {

using std::chrono::milliseconds;

constexpr std::int64_t kTelemetryMonitorUsPerMs = 1000;

void telemetryMonitorLog(const QString& message, bool isError = false) { KivLogger::log(RouterSession::kTag, message, isError); }

std::int64_t integerOf(const RouterRow& row, const char* key)
{
    bool ok = false;
    const qlonglong n = rowText(row, key).toLongLong(&ok);
    return ok ? n : 0;
}

int threshold(const QString& key, int fallback)
{
    return static_cast<int>(Preferences::instance().getInt(key).value_or(fallback));
}

}  // namespace

RouterTelemetryMonitor::RouterTelemetryMonitor(RouterSession& session, QObject* parent)
    : RouterMonitor(parent), m_session(session)
{
}

RouterTelemetryMonitor::~RouterTelemetryMonitor() { stop(); }

void RouterTelemetryMonitor::start()
{
    if (isActive())
        return;
    m_failures = 0;
    detach(runLoop(beginGeneration()));
}

void RouterTelemetryMonitor::setExternalFastTelemetry(bool enabled, std::optional<int> relayedCpuLoad)
{
    // Stored even when the flag does not change, and clamped, so a relayed 130 is kept as 100.
    if (relayedCpuLoad)
        m_cpuLoad = std::clamp(*relayedCpuLoad, 0, 100);
    if (enabled == m_externalFastTelemetry)
        return;
    // Only switching off needs a wake, so that a loop resting on relayed readings polls again at
    // once; switching on is noticed at the loop's next turn.
    m_externalFastTelemetry = enabled;
    if (!enabled)
        wake();
}

int RouterTelemetryMonitor::cpuForThrottle()
{
    // The read time is stored before the wake, so the woken loop finds a fresh read and polls
    // instead of resting again. The caller still gets the load known now, not the one that poll
    // will bring.
    const std::int64_t now = clock().nowUs();
    const std::int64_t gap = now - m_lastThrottleReadAtUs;
    m_lastThrottleReadAtUs = now;
    if (gap > kThrottleGapMs * kTelemetryMonitorUsPerMs)
        wake();
    return m_cpuLoad;
}

QCoro::Task<void> RouterTelemetryMonitor::runLoop(int generation)
{
    QPointer<RouterTelemetryMonitor> self = this;
    const RunningLoop running(this);
    const milliseconds interval = std::chrono::duration_cast<milliseconds>(kFastInterval);
    while (self && alive(generation)) {
        // Relayed readings replace the poll only while no batch has read the load for over 30 s; a
        // read 10 s ago keeps the loop polling even with the flag set.
        const bool relayed =
            m_externalFastTelemetry && clock().nowUs() - m_lastThrottleReadAtUs > kThrottleGapMs * kTelemetryMonitorUsPerMs;
        if (isPaused() || relayed) {
            co_await waitOn(interval);
            continue;
        }

        // Carries the error out of the handler, since co_await is not allowed inside a catch block
        // and the back-off has to wait.
        std::optional<QString> failure;
        try {
            // The local reference keeps this gateway alive through the request even if the session
            // drops it.
            const std::shared_ptr<RouterGateway> gateway = m_session.gateway();
            // A gateway that lost its session is asked nothing, and counts as a failed poll.
            if (!gateway || !gateway->isConnected())
                throw std::runtime_error("API polling failure: sys=" + GatewayErrors::kNotConnected.toStdString());
            RowResult resources = co_await gateway->getSystemResources();
            if (!self || !alive(generation))
                co_return;
            if (!resources.ok)
                throw std::runtime_error("API polling failure: sys=" + resources.errorCode.value_or(QStringLiteral("null")).toStdString());
            // Clears the count but keeps the old value, so the recovery signal goes out once,
            // after the new sample is published.
            const int missed = std::exchange(m_failures, 0);
            takeSample(resources.data.value_or(RouterRow::object()));
            // Back after an absence: what waited for the router goes out now.
            if (missed > 0) {
                telemetryMonitorLog(QStringLiteral("Router answers again after %1 failed polls.").arg(missed));
                emit routerAnswersAgain();
            }
        } catch (...) {
            failure = exceptionText(std::current_exception());
        }
        if (!self || !alive(generation))
            co_return;
        if (!failure) {
            co_await waitOn(interval);
            continue;
        }

        const int n = ++m_failures;
        telemetryMonitorLog(QStringLiteral("Fast poll failure #%1: %2").arg(n).arg(*failure), true);
        if (n >= kOfflineAfterFailures) {
            raiseAlert(RouterAlertLevel::emergency, QStringLiteral("router_offline"),
                       QStringLiteral("Router failed to respond after 10 API attempts. SSH/REST interfaces appear dead."),
                       QStringLiteral("Kiv Network Gateway Offline"));
            emit routerGivenUp();
            co_return;
        }
        // Failure 1 gives 3 << 1 = 6 s, failure 3 gives 24 s, and failure 4 gives 48, cut to 30 s.
        const std::int64_t backoffSeconds = std::min<std::int64_t>(3LL << std::min(n, 10), 30);
        co_await waitOn(std::chrono::seconds(backoffSeconds));
        if (!self || !alive(generation))
            co_return;
        // A gateway that lost its link (the socket API's connection dropped) is never asked
        // again by itself: it is connected anew before the next poll.
        const std::shared_ptr<RouterGateway> gateway = m_session.gateway();
        // Only a gateway that exists but is disconnected is relinked; otherwise the next turn
        // decides, and the failure count stands.
        if (isPaused() || !gateway || gateway->isConnected())
            continue;
        const bool relinked = co_await m_session.relink(gateway);
        if (!self || !alive(generation))
            co_return;
        if (relinked) {
            telemetryMonitorLog(QStringLiteral("Router link restored after %1 failed polls.").arg(n));
            m_failures = 0;
            emit linkRelinked();
            co_return;
        }
    }
}

void RouterTelemetryMonitor::takeSample(const RouterRow& record)
{
    RouterStatus status;
    status.cpuLoad = static_cast<int>(integerOf(record, "cpu-load"));
    status.freeMemory = integerOf(record, "free-memory");
    status.totalMemory = integerOf(record, "total-memory");
    status.uptime = KivFormatters::parseUptimeDuration(rowText(record, "uptime", QStringLiteral("0s")));
    m_cpuLoad = status.cpuLoad;
    raiseLevelAlerts(status);
    // Stored before the signal, so that a slot calling lastStatus() sees this same sample.
    m_lastStatus = status;
    emit statusSampled(status);
}

void RouterTelemetryMonitor::raiseLevelAlerts(const RouterStatus& status)
{
    const std::int64_t now = clock().nowUs();
    const auto due = [now](const std::optional<std::int64_t>& last) {
        return !last || now - *last > kAlertRepeatMs * kTelemetryMonitorUsPerMs;
    };
    struct Level {
        int value;
        int warn, crit;
        std::optional<std::int64_t>& criticalAt;
        std::optional<std::int64_t>& warningAt;
        const char* name;
        const char* label;
    };
    Level levels[] = {
        {status.cpuLoad, threshold(kCpuWarnKey, 70), threshold(kCpuCritKey, 85), m_cpuCriticalAtUs, m_cpuWarningAtUs, "cpu", "CPU"},
        {status.memoryUsagePercent(), threshold(kRamWarnKey, 75), threshold(kRamCritKey, 88), m_ramCriticalAtUs,
         m_ramWarningAtUs, "ram", "RAM"},
    };
    for (Level& l : levels) {
        const QString label = QString::fromLatin1(l.label);
        const QString message = QStringLiteral("%1 at %2%.").arg(label).arg(l.value);
        // Critical is tested first, so it wins even if the warning threshold is set higher. With
        // the default CPU limits 70 and 85, a load of 90 is critical, 75 is a warning and 60
        // clears both stamps.
        if (l.value >= l.crit) {
            if (due(l.criticalAt)) {
                l.criticalAt = now;
                raiseAlert(RouterAlertLevel::critical, QStringLiteral("router_%1_critical").arg(QLatin1String(l.name)), message,
                           QStringLiteral("Router %1 Critical").arg(label));
            }
            // Leaving a level clears its stamp, so coming back to it alerts at once: 90, 80, 90
            // within a minute gives critical, warning, critical.
            l.warningAt.reset();
        } else if (l.value < l.warn) {
            l.criticalAt.reset();
            l.warningAt.reset();
        } else {
            if (due(l.warningAt)) {
                l.warningAt = now;
                raiseAlert(RouterAlertLevel::warning, QStringLiteral("router_%1_warning").arg(QLatin1String(l.name)), message,
                           QStringLiteral("Router %1 High").arg(label));
            }
            l.criticalAt.reset();
        }
    }
}

}  // namespace kiv
