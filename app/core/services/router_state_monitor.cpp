/*
 * Polls the connected router in a coroutine loop and turns its replies into a session list with
 * speeds, updates of the fleet model and capacity alerts. start() launches runLoop(), which
 * repeats stateCycle() while its generation is alive and the session is connected. A cycle reads
 * sessions, derives speeds from the byte counters kept since the last good cycle, publishes the
 * list, then reads the topology and feeds the fleet. The counters and the sample time form one
 * baseline and change together. Since the monitor may be stopped or destroyed during a suspension,
 * the loop and the cycle check that they are still current before touching members again.
 */
#include "router_state_monitor.h"

#include "core/config/preferences.h"
#include "core/isolates/analytics_parser_isolate.h"
#include "core/network/router_gateway.h"
#include "core/observability/kiv_logger.h"
#include "core/services/loop_detector.h"
#include "core/services/router_session.h"
#include "core/services/router_telemetry_monitor.h"
#include "core/utils/clock.h"
#include "core/utils/dart_format.h"
#include "core/utils/detach.h"
#include "core/utils/kiv_math.h"
#include "core/utils/state_error.h"
#include "core/utils/wakeable_delay.h"
#include "core/utils/worker_job.h"
#include "core/fleet/modem_fleet_service.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace kiv {

namespace {

using std::chrono::milliseconds;

// The clock counts microseconds, while the topology interval and QDateTime use milliseconds.
constexpr std::int64_t kUsPerMs = 1000;

void stateMonitorLog(const QString& message, bool isError = false) { KivLogger::log(RouterSession::kTag, message, isError); }

// A failed result of one of the loop's reads; an error of the request counts as one.
template <typename T>
QCoro::Task<GatewayResult<T>> guarded(QCoro::Task<GatewayResult<T>> request, QString failureMessage)
{
    try {
        // The await has to sit inside the try: an exception of the request surfaces here, and
        // becomes a failed result the caller can test with ok.
        co_return co_await std::move(request);
    } catch (...) {
        co_return GatewayResult<T>::err(QStringLiteral("ERR"), failureMessage);
    }
}

}  // namespace

RouterStateMonitor::RouterStateMonitor(RouterSession& session, const RouterTelemetryMonitor& telemetry, QObject* parent)
    : RouterMonitor(parent), m_session(session), m_telemetry(telemetry), m_lastSampleAtUs(clock().nowUs())
{
}

RouterStateMonitor::~RouterStateMonitor() { stop(); }

void RouterStateMonitor::start()
{
    if (isActive())
        return;
    // The number ties this loop to this start; the loop compares it after its waits and ends once
    // it is no longer the live one.
    const int generation = beginGeneration();
    m_lastSampleAtUs = clock().nowUs();
    m_lastTopologyAtUs.reset();
    detach(runLoop(generation));
}

void RouterStateMonitor::readCapacity()
{
    m_maxSessions = static_cast<int>(Preferences::instance().getInt(kMaxSessionsKey).value_or(200));
}

std::vector<ActiveSession> RouterStateMonitor::initialSessions() const
{
    if (m_lastSessions && !m_lastSessions->empty())
        return *m_lastSessions;
    return ModemFleetService::instance().liveSessions();
}

std::chrono::seconds RouterStateMonitor::heavyInterval() const
{
    // The bounds are inclusive: a load of 40 gives 15 s, 41 to 65 gives 30 s, and 66 or more gives
    // 60 s.
    const int cpu = std::clamp(m_telemetry.cpuLoad(), 0, 100);
    if (cpu >= 66)
        return std::chrono::seconds(60);
    if (cpu >= 41)
        return std::chrono::seconds(30);
    return std::chrono::seconds(15);
}

QCoro::Task<void> RouterStateMonitor::runLoop(int generation)
{
    // The QPointer turns null when the monitor is destroyed, so it is tested before alive(), which
    // is itself a member call.
    QPointer<RouterStateMonitor> self = this;
    const RunningLoop running(this);
    while (self && alive(generation) && m_session.isConnected()) {
        if (isPaused()) {
            // A paused loop keeps running but sends no reads; it looks at the pause again after
            // this wait.
            co_await waitOn(std::chrono::seconds(5));
            continue;
        }
        // C++ does not allow co_await in a catch block, so the text is carried out of the handler
        // and the back-off happens below.
        std::optional<QString> failure;
        try {
            co_await stateCycle(generation);
        } catch (...) {
            failure = exceptionText(std::current_exception());
        }
        if (!self || !alive(generation))
            co_return;
        if (failure) {
            stateMonitorLog(QStringLiteral("Heavy poll failure: ") + *failure, true);
            // A cycle that succeeds has already waited at its own end. One that threw skipped that
            // wait, and without this one a lasting error would make the loop spin.
            co_await waitOn(std::chrono::seconds(10));
        }
    }
}

QCoro::Task<void> RouterStateMonitor::stateCycle(int generation)
{
    QPointer<RouterStateMonitor> self = this;
    // A connect can replace the session's gateway in the middle of a cycle; this copy keeps the
    // old one alive and lets all reads of the cycle come from the same router link.
    const std::shared_ptr<RouterGateway> gateway = m_session.gateway();
    const auto stillOurs = [&] { return self && alive(generation); };

    RowsResult sessionsRead =
        co_await guarded(gateway->getActiveSessions(), QStringLiteral("Session check failed"));
    if (!stillOurs())
        co_return;
    if (!sessionsRead.ok) {
        // Returning here leaves the counters, the sample time and the last list as they were, so
        // the next good cycle divides the larger byte difference by the equally longer time.
        stateMonitorLog(QStringLiteral("Session fetch failed — preserving trackers, skipping cycle."), true);
        co_await waitOn(std::chrono::seconds(10));
        co_return;
    }

    ParsedAnalyticsResult parsed =
        co_await AnalyticsParserIsolate::parseSessions(std::move(sessionsRead.data).value_or(RouterRows{}));
    if (!stillOurs())
        co_return;

    const std::int64_t nowUs = clock().nowUs();
    // The difference is cut to whole milliseconds first: 2,500,900 µs becomes 2500 ms, then 2.5 s.
    // The floor of 0.1 s keeps two samples close together, or a clock that stepped back, from
    // giving huge or negative speeds.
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
    // The whole table is replaced, not merged, so sessions that have left the router drop out of
    // it.
    m_sessionCounters = std::move(cycle.counters);
    m_lastSampleAtUs = nowUs;
    m_lastSessions = sessions;
    emit sessionsUpdated(sessions);

    // Due when no full read has succeeded since the start, or when 120,000 ms, that is 120,000,000
    // µs, have passed.
    const bool topologyDue = !m_lastTopologyAtUs || nowUs - *m_lastTopologyAtUs >= kTopologyEveryMs * kUsPerMs;
    RowsResult wireless = co_await guarded(gateway->getWirelessClients(), QStringLiteral("WLAN check failed"));
    if (!stillOurs())
        co_return;
    // Each topology read comes after a 250 ms pause; none once the loop has been superseded.
    const auto pausedRead = [&](std::function<QCoro::Task<RowsResult>()> request,
                                QString failureMessage) -> QCoro::Task<std::optional<RowsResult>> {
        // The request is passed as a function and called after the pause, so nothing is sent to
        // the router before then. The captured references stay valid because stateCycle() awaits
        // this coroutine directly.
        co_await pauseFor(kTopologyPause);
        // An empty optional means the cycle must end; a read that merely failed comes back as a
        // result whose ok is false, and the cycle goes on.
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
        // The time moves on only when both reads succeeded; otherwise the next cycle tries them
        // again instead of waiting two minutes.
        if (servers.ok && arp.ok)
            m_lastTopologyAtUs = clock().nowUs();
    }

    ModemFleetService& fleet = ModemFleetService::instance();
    const auto rowsOf = [](const RowsResult& r) -> const RouterRows* {
        // Failed and empty reads both give null, so the fleet keeps what it knew. The pointer
        // refers into the result held by this cycle.
        return r.ok && r.data && !r.data->empty() ? &*r.data : nullptr;
    };
    if (const RouterRows* rows = rowsOf(servers))
        fleet.updateKnownHotspotServers(*rows);
    if (const RouterRows* rows = rowsOf(interfaces))
        fleet.updateInterfaceDetails(*rows);
    if (const RouterRows* rows = rowsOf(arp))
        fleet.updateArpTable(*rows);
    // Unlike the tables above, an empty list is passed on here, so the fleet also hears that no
    // wireless client is left.
    if (wireless.ok && wireless.data)
        fleet.updateRealWirelessClients(*wireless.data);

    if (!sessions.empty()) {
        // Awaited before the sessions are handed over, so a mapping that arrives in time reaches
        // the fleet ahead of them.
        co_await restWithin(pollUserManagerApMapping(gateway),
                            std::chrono::duration_cast<milliseconds>(kUserManagerMappingCap));
        if (!stillOurs())
            co_return;
    }
    ModemFleetService::instance().updateRealSessions(sessions);
    // Detached, so the cycle does not wait for the counters; the coroutine holds its own reference
    // to the gateway.
    detach(pollLoopDetector(gateway));

    // A capacity of 0 turns the alerts off and avoids a division by zero. With 200, 150 sessions
    // are 75% and raise the warning, 180 are 90% and raise only the critical alert.
    if (m_maxSessions != 0) {
        const double p = double(sessions.size()) * 100.0 / double(m_maxSessions);
        const QString message =
            QStringLiteral("%1 sessions active (%2% capacity).").arg(sessions.size()).arg(DartFormat::doubleToString(p));
        if (p >= 90)
            raiseAlert(RouterAlertLevel::critical, QStringLiteral("session_critical"), message,
                       QStringLiteral("Network Bandwidth Overload"));
        else if (p >= 75)
            raiseAlert(RouterAlertLevel::warning, QStringLiteral("session_warning"), message,
                       QStringLiteral("Network Bandwidth Pressure"));
    }

    ++m_stateCyclesDone;
    // The interval is chosen from the load after the work and counts from here, so the time the
    // reads took comes on top of it.
    co_await waitOn(heavyInterval());
}

// Static and working only on its arguments, so it can run on a worker without touching the
// monitor.
RouterStateMonitor::SessionCycle RouterStateMonitor::sessionsWithSpeeds(const std::vector<SessionSummary>& parsed,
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
        a.loginTime = now.addSecs(-s.uptimeSeconds);
        a.uptime = std::chrono::seconds(s.uptimeSeconds);
        a.bytesIn = s.bytesIn;
        a.bytesOut = s.bytesOut;
        a.profile = orNone(s.profile);
        a.server = orNone(s.server);
        a.nasPortId = orNone(s.nasPortId);
        double down = 0, up = 0;
        // A session seen for the first time has no earlier counters and shows 0 in both
        // directions.
        if (const auto prev = previous.constFind(a.id); prev != previous.cend()) {
            // A counter that went back (the router reset it) shows no speed.
            const std::int64_t dIn = a.bytesIn - prev->bytesIn;
            const std::int64_t dOut = a.bytesOut - prev->bytesOut;
            // Bytes become bits per second: 1,250,000 more bytes in 10 s give 1,000,000.
            down = dIn < 0 ? 0 : KivMath::safeDivide(8.0 * double(dIn), elapsedSeconds);
            up = dOut < 0 ? 0 : KivMath::safeDivide(8.0 * double(dOut), elapsedSeconds);
        }
        // Stored even after a reset, so the next cycle measures from the new, lower value.
        cycle.counters.insert(a.id, Counters{a.bytesIn, a.bytesOut});
        cycle.sessions.push_back(a.withSpeeds(down, up));
    }
    return cycle;
}

RouterStateMonitor::ApMapping RouterStateMonitor::userManagerApMapping(const RouterRows& rows)
{
    static const QRegularExpression kMac(QStringLiteral("^([0-9A-Fa-f]{2}[:\\-]){5}[0-9A-Fa-f]{2}$"));
    const auto isMac = [](const QString& text) { return kMac.match(text).hasMatch(); };
    ApMapping mapping;
    for (const RouterRow& row : rows) {
        const QString user = rowText(row, "user").trimmed();
        const QString called = rowText(row, "called-station-id").trimmed();
        const QString calling = rowText(row, "calling-station-id").trimmed();
        const QString nasPort = rowText(row, "nas-port-id").trimmed();
        // The access point is keyed by the called station when that is a MAC, in upper case so
        // that spellings match, and otherwise by the NAS port; a row with neither is skipped.
        // Colons and hyphens are kept as they came.
        const QString apKey = isMac(called) ? called.toUpper() : nasPort;
        if (apKey.isEmpty())
            continue;
        const QString clientMac = isMac(calling) ? calling.toUpper() : isMac(called) ? called.toUpper() : QString();
        if (!clientMac.isEmpty())
            mapping.macToAp.insert(clientMac, apKey);
        // Insert replaces, so for a user with several rows the last row decides.
        if (!user.isEmpty())
            mapping.userToAp.insert(user, apKey);
    }
    return mapping;
}

QCoro::Task<void> RouterStateMonitor::pollUserManagerApMapping(std::shared_ptr<RouterGateway> gateway)
{
    try {
        RowsResult rows = co_await gateway->getActiveUserManagerSessions();
        if (!rows.ok || !rows.data || rows.data->empty())
            co_return;
        ApMapping mapping = userManagerApMapping(*rows.data);
        // When no row gave a mapping, the fleet is not called and keeps its earlier one.
        if (!mapping.macToAp.isEmpty() || !mapping.userToAp.isEmpty())
            ModemFleetService::instance().updateUserToApMapping(std::move(mapping.macToAp), std::move(mapping.userToAp));
    } catch (...) {
    }
}

// Uses no member of the monitor, so a read that finishes after the monitor is gone does no harm.
QCoro::Task<void> RouterStateMonitor::pollLoopDetector(std::shared_ptr<RouterGateway> gateway)
{
    try {
        RowsResult rows = co_await gateway->getInterfaceBroadcastStats(QString());
        if (rows.ok && rows.data && !rows.data->empty())
            LoopDetector::instance().poll(*rows.data);
    } catch (...) {
    }
}

}  // namespace kiv
