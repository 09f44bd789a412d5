// The telemetry and state loops of the router session.

#include "mikrotik_api_service.h"

#include "core/config/preferences.h"
#include "core/isolates/analytics_parser_isolate.h"
#include "core/network/gateway_errors.h"
#include "core/network/router_gateway.h"
#include "core/observability/kiv_logger.h"
#include "core/services/alert_dispatcher.h"
#include "core/services/loop_detector.h"
#include "core/utils/clock.h"
#include "core/utils/dart_format.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "core/utils/kiv_formatters.h"
#include "core/utils/kiv_math.h"
#include "core/utils/wakeable_delay.h"
#include "core/utils/worker_job.h"
#include "core/fleet/modem_fleet_service.h"

#include <QPointer>
#include <QScopeGuard>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace kiv {

namespace {

using std::chrono::milliseconds;

void log(const QString& message, bool isError = false) { KivLogger::log(MikroTikApiService::kTag, message, isError); }

// The whole text has to be a number: "45" gives 45, while "45%" gives 0, the same as a failed read
// of the field.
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

// A failed result of one of the state loop's reads; an error of the request counts as one.
template <typename T>
QCoro::Task<GatewayResult<T>> guarded(QCoro::Task<GatewayResult<T>> request, QString failureMessage)
{
    try {
        co_return co_await std::move(request);
    } catch (...) {
        // The text of the exception is replaced by the caller's message. Turning it into a result
        // lets the state loop carry on with its other reads when one of them throws.
        co_return GatewayResult<T>::err(QStringLiteral("ERR"), failureMessage);
    }
}

// The clock is read in microseconds while the limits in the header are in milliseconds; every
// comparison of the two goes through this factor.
constexpr std::int64_t kUsPerMs = 1000;

}  // namespace

// Starts both loops under a new generation number. The number is raised before they start, so that
// a loop of an earlier pair, still suspended in a wait or a request, can tell on resuming that it
// has been replaced.
void MikroTikApiService::startMonitoring()
{
    if (m_isMonitoring)
        return;
    ++m_monitorGeneration;
    m_isMonitoring = true;
    m_isPaused = false;
    m_lastSampleAtUs = clock().nowUs();
    // With no time of a last topology read, the first cycle reads hotspot servers and the ARP
    // table at once.
    m_lastTopologyAtUs.reset();
    detach(runFastTelemetryLoop(m_monitorGeneration));
    detach(runHeavyStateLoop(m_monitorGeneration));
}

void MikroTikApiService::wakeLoops()
{
    if (m_fastWake)
        m_fastWake->wake();
    if (m_heavyWake)
        m_heavyWake->wake();
}

// Does not end the loops itself: it makes their generation outdated and wakes them, and each one
// ends at its next check. Without the wake a state loop could rest for up to 60 s before it
// noticed. A loop suspended in a router request ends only once that request returns.
void MikroTikApiService::stopLoops()
{
    m_isMonitoring = false;
    ++m_monitorGeneration;
    wakeLoops();
}

// Rests a loop on a delay that others can cut short through the slot. The slot is a member of the
// service, so it is written before the wait and not touched afterwards, when the service may be
// gone. The local pointer keeps the delay alive even if the slot is given another one meanwhile.
QCoro::Task<void> MikroTikApiService::waitOn(std::shared_ptr<WakeableDelay>& slot, std::chrono::milliseconds duration)
{
    std::shared_ptr<WakeableDelay> delay = WakeableDelay::start(duration);
    slot = delay;
    QPointer<MikroTikApiService> self = this;
    ++m_waitingLoops;
    co_await delay->wait();
    if (self)
        --m_waitingLoops;
}

// A pause with no slot, so wakeLoops() cannot shorten it. The caller has to check afterwards
// whether its loop has been superseded.
QCoro::Task<void> MikroTikApiService::pauseFor(std::chrono::milliseconds duration)
{
    QPointer<MikroTikApiService> self = this;
    ++m_waitingLoops;
    co_await WakeableDelay::sleep(duration);
    if (self)
        --m_waitingLoops;
}

// The wake takes resting loops out of a long wait, and they then rest in short ones until resumed.
// A state cycle already under way is not broken off: it looks only at its generation, not at this
// flag.
void MikroTikApiService::pauseMonitoring()
{
    m_isPaused = true;
    wakeLoops();
}

void MikroTikApiService::resumeMonitoring()
{
    m_isPaused = false;
    wakeLoops();
}

// The relayed load is taken over even when the mode stays the same, and is clamped because the
// state loop's pace depends on it. Switching the relay off wakes the telemetry loop to poll at
// once; switching it on needs no wake, as the loop sees it on its next turn.
void MikroTikApiService::setExternalFastTelemetry(bool enabled, std::optional<int> relayedCpuLoad)
{
    if (relayedCpuLoad)
        m_cpuLoad = std::clamp(*relayedCpuLoad, 0, 100);
    if (enabled == m_externalFastTelemetry)
        return;
    m_externalFastTelemetry = enabled;
    if (!enabled && m_fastWake)
        m_fastWake->wake();
}

int MikroTikApiService::cpuForThrottle()
{
    const std::int64_t now = clock().nowUs();
    const std::int64_t gap = now - m_lastThrottleReadAtUs;
    // Stamped before the wake: the telemetry loop compares this time with the clock, and with the
    // old value it would go straight back to rest. The load returned below is the last known one;
    // the poll set off here serves a later read.
    m_lastThrottleReadAtUs = now;
    if (gap > kThrottleGapMs * kUsPerMs && m_fastWake)
        m_fastWake->wake();
    return m_cpuLoad;
}

// Polls the system resources until superseded. A good answer is sampled and followed by the normal
// interval; a failed one is counted, followed by a longer wait and, if the link is gone, by an
// attempt to relink. The service may be destroyed or the loop replaced during any suspension, so
// after each one both are checked before a member is used.
QCoro::Task<void> MikroTikApiService::runFastTelemetryLoop(int generation)
{
    QPointer<MikroTikApiService> self = this;
    ++m_runningLoops;
    // Runs on every way out, so the count of loops stays right. It reads self, which is declared
    // earlier and so still exists when the guard goes.
    const auto ended = qScopeGuard([&] {
        if (self)
            --m_runningLoops;
    });
    const milliseconds interval = std::chrono::duration_cast<milliseconds>(kFastInterval);
    while (self && loopAlive(generation)) {
        // Relayed telemetry replaces the loop's own polls only while nobody paces by the load: a
        // call of cpuForThrottle() within the gap keeps the loop polling even with the relay on.
        const bool relayed =
            m_externalFastTelemetry && clock().nowUs() - m_lastThrottleReadAtUs > kThrottleGapMs * kUsPerMs;
        if (m_isPaused || relayed) {
            co_await waitOn(m_fastWake, interval);
            continue;
        }

        // Carries the error out of the handler, because C++ allows no co_await inside a catch
        // block and the waits below need one.
        std::optional<QString> failure;
        try {
            const std::shared_ptr<RouterGateway> gateway = this->gateway();
            // A gateway that lost its session is asked nothing, and counts as a failed poll.
            if (!gateway || !gateway->isConnected())
                throw std::runtime_error("API polling failure: sys=" + GatewayErrors::kNotConnected.toStdString());
            RowResult resources = co_await gateway->getSystemResources();
            if (!self || !loopAlive(generation))
                co_return;
            if (!resources.ok)
                throw std::runtime_error("API polling failure: sys=" + resources.errorCode.value_or(QStringLiteral("null")).toStdString());
            // Reads and clears the count in one step: after four failed polls missed is 4 and the
            // queue is replayed, while in normal running it is 0 and nothing more happens.
            const int missed = std::exchange(m_fastFailures, 0);
            takeSample(resources.data.value_or(RouterRow::object()));
            // Back after an absence: what waited for the router goes out now.
            if (missed > 0) {
                log(QStringLiteral("Router answers again after %1 failed polls.").arg(missed));
                drainProvisioningQueue();
            }
        } catch (...) {
            failure = exceptionText(std::current_exception());
        }
        if (!self || !loopAlive(generation))
            co_return;
        if (!failure) {
            co_await waitOn(m_fastWake, interval);
            continue;
        }

        const int n = ++m_fastFailures;
        log(QStringLiteral("Fast poll failure #%1: %2").arg(n).arg(*failure), true);
        // On the tenth failure the alert goes out first, then disconnect() makes both loops
        // outdated, and the signal follows when the session is already down. This loop must return
        // at once, as nothing is left to poll.
        if (n >= kOfflineAfterFailures) {
            raiseAlert(AlertLevel::emergency, QStringLiteral("router_offline"),
                QStringLiteral("Router failed to respond after 10 API attempts. SSH/REST interfaces appear dead."),
                       QStringLiteral("Kiv Network Gateway Offline"));
            disconnect();
            emit routerLost();
            co_return;
        }
        // The wait doubles from 6 s up to 30 s: failure 1 gives 6, 2 gives 12, 3 gives 24, and
        // from 4 on the 48 and more are cut to 30. Unless woken, the loop thus waits 222 s in all
        // before the tenth failure. Capping n at 10 keeps the shift within range.
        const std::int64_t backoffSeconds = std::min<std::int64_t>(3LL << std::min(n, 10), 30);
        co_await waitOn(m_fastWake, std::chrono::seconds(backoffSeconds));
        if (!self || !loopAlive(generation))
            co_return;
        // A gateway that lost its link (the socket API's connection dropped) is never asked
        // again by itself: it is connected anew before the next poll.
        const std::shared_ptr<RouterGateway> gateway = this->gateway();
        if (m_isPaused || !gateway || gateway->isConnected())
            continue;
        const bool relinked = co_await m_session->relink(gateway);
        if (!self || !loopAlive(generation))
            co_return;
        if (relinked) {
            log(QStringLiteral("Router link restored after %1 failed polls.").arg(n));
            // Cleared here because startMonitoring() leaves the count alone, and the new loop
            // would otherwise carry on from the old failures. The stop has to come before the
            // start, which does nothing while monitoring is marked as on.
            m_fastFailures = 0;
            stopLoops();  // this loop ends; a new pair polls the restored link
            startMonitoring();
            drainProvisioningQueue();
            emit linkRestored();
            co_return;
        }
    }
}

// Turns one resource record into a status. The load is stored first, since the state loop's
// interval and batch pacing read it, then alerts are raised and the sample is published. The last
// status is kept even when the streams are closed.
void MikroTikApiService::takeSample(const RouterRow& record)
{
    RouterStatus status;
    status.cpuLoad = static_cast<int>(integerOf(record, "cpu-load"));
    status.freeMemory = integerOf(record, "free-memory");
    status.totalMemory = integerOf(record, "total-memory");
    status.uptime = KivFormatters::parseUptimeDuration(rowText(record, "uptime", QStringLiteral("0s")));
    m_cpuLoad = status.cpuLoad;
    raiseLevelAlerts(status);
    m_lastStatus = status;
    if (!m_streamsClosed)
        emit statusSampled(status);
}

// Each resource has one time for its critical and one for its warning alert, and an alert goes out
// when its time is unset or older than the repeat gap. Reaching one level clears the other's time,
// and falling below the warning limit clears both. With the default CPU limits 70 and 85, the
// loads 90, 80, 90 give a critical, a warning and at once another critical alert; a steady 90
// repeats only after the gap.
void MikroTikApiService::raiseLevelAlerts(const RouterStatus& status)
{
    const std::int64_t now = clock().nowUs();
    const auto due = [now](const std::optional<std::int64_t>& last) {
        return !last || now - *last > kAlertRepeatMs * kUsPerMs;
    };
    // The two times are references to the service's members, so what the loop below writes
    // outlasts this call, and CPU and RAM can share one set of rules.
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
        if (l.value >= l.crit) {
            if (due(l.criticalAt)) {
                l.criticalAt = now;
                raiseAlert(AlertLevel::critical, QStringLiteral("router_%1_critical").arg(QLatin1String(l.name)), message,
                           QStringLiteral("Router %1 Critical").arg(label));
            }
            l.warningAt.reset();
        } else if (l.value < l.warn) {
            l.criticalAt.reset();
            l.warningAt.reset();
        } else {
            if (due(l.warningAt)) {
                l.warningAt = now;
                raiseAlert(AlertLevel::warning, QStringLiteral("router_%1_warning").arg(QLatin1String(l.name)), message,
                           QStringLiteral("Router %1 High").arg(label));
            }
            l.criticalAt.reset();
        }
    }
}

// A sink, when set, takes the place of the dispatcher altogether. Dispatching is detached, so a
// slow delivery does not hold up the loop that raised the alert.
void MikroTikApiService::raiseAlert(AlertLevel level, const QString& category, const QString& message,
                                    const QString& title)
{
    if (m_alertSink) {
        m_alertSink(level, category, message, title);
        return;
    }
    AlertDispatcher& dispatcher = AlertDispatcher::instance();
    switch (level) {
    case AlertLevel::warning: detach(dispatcher.warning(category, message, title)); break;
    case AlertLevel::critical: detach(dispatcher.critical(category, message, title)); break;
    case AlertLevel::emergency: detach(dispatcher.emergency(category, message, title)); break;
    }
}

// The busier the router, the longer the rest between state cycles: a load of 40 gives 15 s, 41
// gives 30 s and 66 gives 60 s. It is worked out when a rest begins, so a change of load counts
// from the next rest on.
std::chrono::seconds MikroTikApiService::heavyInterval() const
{
    const int cpu = std::clamp(m_cpuLoad, 0, 100);
    if (cpu >= 66)
        return std::chrono::seconds(60);
    if (cpu >= 41)
        return std::chrono::seconds(30);
    return std::chrono::seconds(15);
}

// Runs state cycles one after another. A cycle rests by itself at its end, so the loop adds a wait
// only when paused or after an error. It also ends when the link is lost; the telemetry loop
// starts a new pair once the link is restored.
QCoro::Task<void> MikroTikApiService::runHeavyStateLoop(int generation)
{
    QPointer<MikroTikApiService> self = this;
    ++m_runningLoops;
    const auto ended = qScopeGuard([&] {
        if (self)
            --m_runningLoops;
    });
    while (self && loopAlive(generation) && isConnected()) {
        if (m_isPaused) {
            co_await waitOn(m_heavyWake, std::chrono::seconds(5));
            continue;
        }
        std::optional<QString> failure;
        try {
            co_await stateCycle(generation);
        } catch (...) {
            failure = exceptionText(std::current_exception());
        }
        if (!self || !loopAlive(generation))
            co_return;
        if (failure) {
            log(QStringLiteral("Heavy poll failure: ") + *failure, true);
            co_await waitOn(m_heavyWake, std::chrono::seconds(10));
        }
    }
}

// One round: read the sessions, work out speeds, publish, read the topology, update the fleet
// model, check capacity, rest. Any return without a wait happens only when the cycle has been
// superseded; an early return in a live loop needs a wait before it, or the loop would ask the
// router again without pause. The gateway is held for the whole round, so it outlives a disconnect
// in the middle of a read.
QCoro::Task<void> MikroTikApiService::stateCycle(int generation)
{
    QPointer<MikroTikApiService> self = this;
    const std::shared_ptr<RouterGateway> gateway = this->gateway();
    // Self is tested first, because the generation check is a member call and needs a living
    // service.
    const auto stillOurs = [&] { return self && loopAlive(generation); };

    RowsResult sessionsRead =
        co_await guarded(gateway->getActiveSessions(), QStringLiteral("Session check failed"));
    if (!stillOurs())
        co_return;
    // A failed read is not taken for an empty list. Counters and sample time stay as they are, so
    // the next good cycle measures speeds over the whole gap: samples at 0 s and 30 s with a
    // failure in between are divided by 30, not 15.
    if (!sessionsRead.ok) {
        log(QStringLiteral("Session fetch failed — preserving trackers, skipping cycle."), true);
        co_await waitOn(m_heavyWake, std::chrono::seconds(10));
        co_return;
    }

    ParsedAnalyticsResult parsed =
        co_await AnalyticsParserIsolate::parseSessions(std::move(sessionsRead.data).value_or(RouterRows{}));
    if (!stillOurs())
        co_return;

    const std::int64_t nowUs = clock().nowUs();
    // Whole milliseconds turned into seconds: 15,250,000 µs give 15.25. The floor of 0.1 s keeps a
    // cycle that follows very closely on the last one from dividing by almost nothing.
    const double elapsed = std::max(0.1, double((nowUs - m_lastSampleAtUs) / kUsPerMs) / 1000.0);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowUs / kUsPerMs);
    // Thousands of sessions take the UI thread too long to turn into the list: a worker builds it
    // from a copy of the counters (shared until written, so the copy is free).
    SessionCycle cycle;
    if (parsed.sessions.size() < AnalyticsParserIsolate::kWorkerThreshold)
        cycle = sessionsWithSpeeds(parsed.sessions, m_sessionCounters, now, elapsed);
    else
        cycle = co_await runWorkerJob([summaries = std::move(parsed.sessions), previous = m_sessionCounters, now, elapsed] {
            return sessionsWithSpeeds(summaries, previous, now, elapsed);
        });
    if (!stillOurs())
        co_return;
    std::vector<ActiveSession>& sessions = cycle.sessions;
    // The map is replaced, not merged, so sessions that have ended drop out. Counters and sample
    // time must change together: the next cycle divides the growth of the one by the time since
    // the other.
    m_sessionCounters = std::move(cycle.counters);
    m_lastSampleAtUs = nowUs;
    m_lastSessions = sessions;
    // Published before the slower topology reads, so listeners need not wait for their pauses.
    if (!m_streamsClosed)
        emit sessionsUpdated(sessions);

    // Decided once for the round, so that servers and ARP table are either both read or both left
    // out.
    const bool topologyDue = !m_lastTopologyAtUs || nowUs - *m_lastTopologyAtUs >= kTopologyEveryMs * kUsPerMs;
    RowsResult wireless = co_await guarded(gateway->getWirelessClients(), QStringLiteral("WLAN check failed"));
    if (!stillOurs())
        co_return;
    // Each topology read comes after a 250 ms pause; none once the loop has been superseded.
    const auto pausedRead = [&](std::function<QCoro::Task<RowsResult>()> request,
                                QString failureMessage) -> QCoro::Task<std::optional<RowsResult>> {
        // The request comes as a function, not as a started task, so the router is asked nothing
        // until the pause is over and the check below has passed.
        co_await pauseFor(kTopologyPause);
        if (!stillOurs())
            co_return std::nullopt;
        RowsResult result = co_await guarded(request(), failureMessage);
        if (!stillOurs())
            co_return std::nullopt;
        co_return result;
    };
    RowsResult servers, interfaces, arp;
    if (topologyDue) {
        std::optional<RowsResult> read =
            co_await pausedRead([&] { return gateway->getHotspotServers(); }, QStringLiteral("Server list failed"));
        if (!read)
            co_return;
        servers = std::move(*read);
    }
    std::optional<RowsResult> interfacesRead =
        co_await pausedRead([&] { return gateway->getInterfaceDetails(); }, QStringLiteral("Interface details failed"));
    if (!interfacesRead)
        co_return;
    interfaces = std::move(*interfacesRead);
    if (topologyDue) {
        std::optional<RowsResult> read =
            co_await pausedRead([&] { return gateway->getArpTable(); }, QStringLiteral("ARP table failed"));
        if (!read)
            co_return;
        arp = std::move(*read);
        // Stamped only when both reads succeeded; after a failure of either, both are due again in
        // the next cycle. Interface details do not count here, as every cycle reads them.
        if (servers.ok && arp.ok)
            m_lastTopologyAtUs = clock().nowUs();
    }

    ModemFleetService& fleet = ModemFleetService::instance();
    // Gives null for a failed or empty read, and the update is then left out, so a bad answer does
    // not replace earlier data with nothing.
    const auto rowsOf = [](const RowsResult& r) -> const RouterRows* {
        return r.ok && r.data && !r.data->empty() ? &*r.data : nullptr;
    };
    if (const RouterRows* rows = rowsOf(servers))
        fleet.updateKnownHotspotServers(*rows);
    if (const RouterRows* rows = rowsOf(interfaces))
        fleet.updateInterfaceDetails(*rows);
    if (const RouterRows* rows = rowsOf(arp))
        fleet.updateArpTable(*rows);
    // Here an empty list is passed on as well: it is a valid answer, saying that no wireless
    // client is connected.
    if (wireless.ok && wireless.data)
        fleet.updateRealWirelessClients(*wireless.data);

    if (!sessions.empty()) {
        // Counted as waiting, since the lookup may use its whole time cap. It comes before the
        // session update so that the fleet model can already have the new access-point mapping
        // when the sessions arrive.
        ++m_waitingLoops;
        co_await runWithin(pollUserManagerApMapping(gateway),
                           std::chrono::duration_cast<milliseconds>(kUserManagerMappingCap));
        if (!self)
            co_return;
        // Taken back before the generation check, so that a superseded cycle also leaves the count
        // balanced.
        --m_waitingLoops;
        if (!stillOurs())
            co_return;
    }
    ModemFleetService::instance().updateRealSessions(sessions);
    // Detached, so a slow answer does not delay the capacity check or the rest; the task holds its
    // own share of the gateway.
    detach(pollLoopDetector(gateway));

    // A capacity of 0 skips the check, which would divide by it. With room for 200, 180 sessions
    // are 90% and critical, 150 are 75% and a warning, and 149 (74.5%) raise nothing.
    if (m_maxSessions != 0) {
        const double p = double(sessions.size()) * 100.0 / double(m_maxSessions);
        const QString message =
            QStringLiteral("%1 sessions active (%2% capacity).").arg(sessions.size()).arg(DartFormat::doubleToString(p));
        if (p >= 90)
            raiseAlert(AlertLevel::critical, QStringLiteral("session_critical"), message,
                       QStringLiteral("Network Bandwidth Overload"));
        else if (p >= 75)
            raiseAlert(AlertLevel::warning, QStringLiteral("session_warning"), message,
                       QStringLiteral("Network Bandwidth Pressure"));
    }

    ++m_stateCyclesDone;
    co_await waitOn(m_heavyWake, heavyInterval());
}

// Works on its arguments alone, because it runs on a worker thread for long lists and on the UI
// thread for short ones. It returns the new counters next to the sessions, and the caller takes
// both over only if its cycle is still current.
MikroTikApiService::SessionCycle MikroTikApiService::sessionsWithSpeeds(const std::vector<SessionSummary>& parsed,
                                                                       const QHash<QString, Counters>& previous,
                                                                       const QDateTime& now, double elapsedSeconds)
{
    const auto orNone = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
    SessionCycle cycle;
    cycle.sessions.reserve(parsed.size());
    cycle.counters.reserve(static_cast<qsizetype>(parsed.size()));
    for (const SessionSummary& s : parsed) {
        ActiveSession a;
        a.id = s.id;
        a.username = s.username;
        a.ipAddress = s.address;
        a.macAddress = s.macAddress;
        // Derived from the uptime: a session up for 600 s at 12:10 is given 12:00 as its login
        // time.
        a.loginTime = now.addSecs(-s.uptimeSeconds);
        a.uptime = std::chrono::seconds(s.uptimeSeconds);
        a.bytesIn = s.bytesIn;
        a.bytesOut = s.bytesOut;
        a.profile = orNone(s.profile);
        a.server = orNone(s.server);
        a.nasPortId = orNone(s.nasPortId);
        double down = 0, up = 0;
        // A session with no earlier counters keeps both speeds at 0, since its total so far says
        // nothing about the current rate.
        if (const auto prev = previous.constFind(a.id); prev != previous.cend()) {
            // A counter that went back (the router reset it) shows no speed.
            const std::int64_t dIn = a.bytesIn - prev->bytesIn;
            const std::int64_t dOut = a.bytesOut - prev->bytesOut;
            // Bytes become bits per second: a counter that grew by 1,500,000 bytes in 15 s gives 8
            // × 1,500,000 / 15 = 800,000.
            down = dIn < 0 ? 0 : KivMath::safeDivide(8.0 * double(dIn), elapsedSeconds);
            up = dOut < 0 ? 0 : KivMath::safeDivide(8.0 * double(dOut), elapsedSeconds);
        }
        cycle.counters.insert(a.id, Counters{a.bytesIn, a.bytesOut});
        cycle.sessions.push_back(a.withSpeeds(down, up));
    }
    return cycle;
}

// Builds both maps from the User Manager rows. When several rows name the same client or user, the
// last one wins, as an insert replaces the earlier value.
MikroTikApiService::ApMapping MikroTikApiService::userManagerApMapping(const RouterRows& rows)
{
    // Accepts six pairs of hex digits separated by colons or dashes. Addresses are later only put
    // in upper case; their separators stay as the router sent them.
    static const QRegularExpression kMac(QStringLiteral("^([0-9A-Fa-f]{2}[:\\-]){5}[0-9A-Fa-f]{2}$"));
    const auto isMac = [](const QString& text) { return kMac.match(text).hasMatch(); };
    ApMapping mapping;
    for (const RouterRow& row : rows) {
        const QString user = rowText(row, "user").trimmed();
        const QString called = rowText(row, "called-station-id").trimmed();
        const QString calling = rowText(row, "calling-station-id").trimmed();
        const QString nasPort = rowText(row, "nas-port-id").trimmed();
        // A called station that is a MAC names the access point, so "aa:bb:cc:00:11:22" becomes
        // "AA:BB:CC:00:11:22"; with any other text there, the port id is used, for instance
        // "ether2". A row with neither is skipped.
        const QString apKey = isMac(called) ? called.toUpper() : nasPort;
        if (apKey.isEmpty())
            continue;
        const QString clientMac = isMac(calling) ? calling.toUpper() : isMac(called) ? called.toUpper() : QString();
        if (!clientMac.isEmpty())
            mapping.macToAp.insert(clientMac, apKey);
        if (!user.isEmpty())
            mapping.userToAp.insert(user, apKey);
    }
    return mapping;
}

// Uses no member of the service, so it needs no check after its wait. A failed, empty or unusable
// answer makes no update, and errors end here because the cycle can do without the mapping.
QCoro::Task<void> MikroTikApiService::pollUserManagerApMapping(std::shared_ptr<RouterGateway> gateway)
{
    try {
        RowsResult rows = co_await gateway->getActiveUserManagerSessions();
        if (!rows.ok || !rows.data || rows.data->empty())
            co_return;
        ApMapping mapping = userManagerApMapping(*rows.data);
        if (!mapping.macToAp.isEmpty() || !mapping.userToAp.isEmpty())
            ModemFleetService::instance().updateUserToApMapping(std::move(mapping.macToAp), std::move(mapping.userToAp));
    } catch (...) {
    }
}

// Feeds the interface counters to the loop detector. It runs detached with no caller to receive an
// error, so a failure just leaves out this round's poll.
QCoro::Task<void> MikroTikApiService::pollLoopDetector(std::shared_ptr<RouterGateway> gateway)
{
    try {
        RowsResult rows = co_await gateway->getInterfaceBroadcastStats(QString());
        if (rows.ok && rows.data && !rows.data->empty())
            LoopDetector::instance().poll(*rows.data);
    } catch (...) {
    }
}

}  // namespace kiv
