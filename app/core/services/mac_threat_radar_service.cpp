/*
 * Watches active router sessions for one card being used from several devices. Session lists
 * arrive from the session's signal or, when that does not feed scans, from a timer that reads them
 * from the gateway; both lead through startScan, which lets one scan run at a time. A scan queues
 * a device binding for users with a single session, and for cards seen on several MAC addresses it
 * disconnects the later sessions, writes an audit entry and raises an alert. Coroutines check a
 * weak pointer after waits, and several also compare the generation number, which changes on every
 * stop.
 */
#include "mac_threat_radar_service.h"

#include "core/data/local/app_database.h"
#include "core/data/local/table_info.h"
#include "core/data/local/vouchers_database.h"
#include "core/di/service_locator.h"
#include "core/network/gateway_errors.h"
#include "core/network/router_gateway.h"
#include "core/observability/debug_log.h"
#include "core/services/alert_dispatcher.h"
#include "core/services/mikrotik_api_service.h"
#include "core/utils/clock.h"
#include "core/utils/dart_date_time.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "core/utils/wakeable_delay.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace kiv {

namespace {

void radarServiceLog(const QString& message) { debugPrint(QStringLiteral("[RADAR] ") + message); }

// Router-side and test accounts that share a login by design.
bool isExcluded(const QString& username)
{
    // Lower-cased first, so "Admin" and "ADMIN" are excluded as well.
    const QString lower = username.toLower();
    return lower == QLatin1String("admin") || lower == QLatin1String("test") || lower == QLatin1String("hotspot-admin");
}

constexpr std::chrono::milliseconds ms(std::chrono::seconds s) { return std::chrono::duration_cast<std::chrono::milliseconds>(s); }

QString timeoutText(std::chrono::seconds limit)
{
    return QStringLiteral("no answer within %1 s").arg(limit.count());
}

}  // namespace

MacThreatRadarService::MacThreatRadarService() = default;

// Raises the generation and wakes the timer, so its coroutine need not sleep out the interval; the
// weak pointers held by the coroutines are null once the object is gone.
MacThreatRadarService::~MacThreatRadarService()
{
    cutOff();
}

// Calling this again is a restart: stop comes first, so there are never two sets of connections
// and the old timer loop ends. A null session is accepted; the timer then runs alone, and its
// scans are skipped for want of a gateway.
void MacThreatRadarService::start(MikroTikApiService* session)
{
    stop();
    m_session = session;
    m_streaming = true;
    if (session) {
        m_sessionsConnection = connect(session, &MikroTikApiService::sessionsUpdated, this, &MacThreatRadarService::onSessions);
        m_endConnection = connect(session, &MikroTikApiService::sessionStreamClosed, this, &MacThreatRadarService::onStreamEnded);
        // A destroyed session counts as the end of the stream, so the timer takes over in that
        // case too.
        m_destroyedConnection = connect(session, &QObject::destroyed, this, &MacThreatRadarService::onStreamEnded);
    } else {
        m_streaming = false;
    }
    // Hands over the generation of this run. The loop ends as soon as the member no longer matches
    // it.
    detach(runFallbackTimer(m_generation));
    radarServiceLog(QStringLiteral("Radar started \u2014 stream-first + 3-min fallback timer."));
}

void MacThreatRadarService::cutOff()
{
    // Raised before the wake below, so the woken timer loop finds a different number and ends
    // instead of starting a scan.
    ++m_generation;
    QObject::disconnect(m_sessionsConnection);
    QObject::disconnect(m_endConnection);
    QObject::disconnect(m_destroyedConnection);
    if (m_timerWake)
        m_timerWake->wake();
}

// Ends the run and empties its state. m_bindRunning is left alone on purpose: a bind loop that is
// still waiting for the router clears it itself, and clearing it here would allow a second loop
// beside it.
void MacThreatRadarService::stop()
{
    cutOff();
    m_timerWake.reset();
    m_streaming = false;
    m_scanning = false;
    m_breachCache.clear();
    m_bindQueue.clear();
    m_bindQueued.clear();
    m_boundTo.clear();
    radarServiceLog(QStringLiteral("Radar stopped and breach cache cleared."));
}

void MacThreatRadarService::onStreamEnded()
{
    // Only the flag changes. The timer loop is already running and reads it at its next tick.
    m_streaming = false;
}

void MacThreatRadarService::onSessions(const std::vector<ActiveSession>& sessions)
{
    // The interval counts from the start of the last scan. Lists that arrive sooner are dropped,
    // not kept for later.
    if (clock().nowMs() - m_lastScanMs < ms(kScanInterval).count())
        return;
    detach(startScan(sessions));
}

// One loop belongs to each start. A tick starts a scan when the stream is closed, or when no scan
// has run yet and m_lastScanMs is still 0.
QCoro::Task<void> MacThreatRadarService::runFallbackTimer(int generation)
{
    QPointer<MacThreatRadarService> self = this;
    while (self && m_generation == generation) {
        std::shared_ptr<WakeableDelay> wake = WakeableDelay::start(ms(kScanInterval));
        // Shared with cutOff, which uses it to end the wait early. The local pointer keeps the
        // delay alive when stop resets the member.
        m_timerWake = wake;
        co_await wake->wait();
        if (!self || m_generation != generation)
            co_return;
        // While the stream feeds scans, the timer has nothing to do.
        if (m_streaming && m_lastScanMs != 0)
            continue;
        // Detached, so a slow router does not hold up the next tick.
        detach(fallbackScan());
    }
}

QCoro::Task<void> MacThreatRadarService::fallbackScan()
{
    QPointer<MacThreatRadarService> self = this;
    const std::shared_ptr<RouterGateway> gateway = m_session ? m_session->gateway() : nullptr;
    if (!gateway || !gateway->isConnected()) {
        radarServiceLog(QStringLiteral("Fallback scan skipped \u2014 router offline."));
        co_return;
    }
    std::vector<ActiveSession> sessions;
    try {
        // An empty optional means that the time limit passed. It is thrown as an error so that it
        // ends in the same log line as other failures.
        const std::optional<RowsResult> read = co_await runWithin(gateway->getActiveSessions(), ms(kRouterCallLimit));
        if (!read)
            throw StateError(timeoutText(kRouterCallLimit));
        if (!read->ok || !read->data) {
            radarServiceLog(QStringLiteral("Fallback scan: API returned no data (%1) \u2014 skipping.")
                    .arg(read->errorCode.value_or(QStringLiteral("null"))));
            co_return;
        }
        // Conversion stays inside the try block, so an exception from one row drops this scan and
        // does not leave the coroutine.
        for (const RouterRow& row : *read->data)
            sessions.push_back(ActiveSession::fromJson(row));
    } catch (...) {
        radarServiceLog(QStringLiteral("Fallback scan error (ignored): ") + exceptionText(std::current_exception()));
        co_return;
    }
    // The service may have been destroyed during the router call, so this is checked before any
    // member is used again.
    if (!self)
        co_return;
    co_await startScan(std::move(sessions));
}

QCoro::Task<void> MacThreatRadarService::startScan(std::vector<ActiveSession> sessions)
{
    if (m_scanning) {
        radarServiceLog(QStringLiteral("Scan already in progress \u2014 skipping this pulse."));
        co_return;
    }
    QPointer<MacThreatRadarService> self = this;
    // Remembered so that the end of the scan can tell whether stop was called in the meantime.
    const int generation = m_generation;
    m_scanning = true;
    // Set before the first wait, so session updates arriving during a long scan are already held
    // back by onSessions.
    m_lastScanMs = clock().nowMs();
    try {
        co_await doScan(std::move(sessions));
    } catch (...) {
        if (self)
            radarServiceLog(QStringLiteral("_doScan unexpected error: ") + exceptionText(std::current_exception()));
    }
    if (!self)
        co_return;
    // After a stop the flag may belong to a scan of the new run. Clearing it from here would let
    // two scans overlap.
    if (m_generation == generation)
        m_scanning = false;
    // Counts scans that ended with an exception too.
    ++m_scansCompleted;
}

// Works in four steps: drop old cooldown entries, group the sessions by user, queue binds for
// users with one session, then check the rest for several devices. Breaches are collected first
// and handled one after another when all users have been examined.
QCoro::Task<void> MacThreatRadarService::doScan(std::vector<ActiveSession> sessions)
{
    QPointer<MacThreatRadarService> self = this;
    const std::int64_t now = clock().nowMs();
    for (auto it = m_breachCache.begin(); it != m_breachCache.end();) {
        // An entry whose age equals the cooldown exactly is still kept; it goes once it is older.
        if (now - it.value() > ms(kBreachCooldown).count())
            it = m_breachCache.erase(it);
        else
            ++it;
    }

    // Users in the order first met, each with its sessions.
    QStringList order;
    QHash<QString, std::vector<SessionEntry>> byUser;
    for (const ActiveSession& s : sessions) {
        // Trimmed and lower-cased, so "AA:BB" and "aa:bb" count as the same device in the set
        // below and in the bind cache.
        const QString mac = s.macAddress.value_or(QString()).trimmed().toLower();
        if (mac.isEmpty() || isExcluded(s.username))
            continue;
        auto found = byUser.find(s.username);
        if (found == byUser.end()) {
            order << s.username;
            found = byUser.insert(s.username, {});
        }
        found->push_back(SessionEntry{s.id, s.username, mac, s.loginTime});
    }

    for (const QString& user : order) {
        const std::vector<SessionEntry>& entries = byUser[user];
        // Exactly one session is required. With two or more it is not clear which device the card
        // should be tied to, so no bind is queued, even when they share a MAC address.
        if (entries.size() == 1)
            queueBind(entries.front());
    }

    std::vector<BreachEvent> breaches;
    for (const QString& user : order) {
        // A copy, because the sort below reorders it.
        std::vector<SessionEntry> entries = byUser[user];
        if (entries.size() < 2)
            continue;
        QSet<QString> macs;
        for (const SessionEntry& e : entries)
            macs.insert(e.macAddress);
        // Several sessions from one device are no breach: the addresses a, a give a set of one,
        // while a, a, b give two and go on.
        if (macs.size() < 2)
            continue;
        // Log lines name sessions, never the user: a card's user name is its PIN.
        const QString firstId = entries.front().sessionId;
        const bool isCard = co_await isKivVoucher(user, firstId);
        if (!self)
            co_return;
        // A failed database lookup also gives false, so without a confirmed card nobody is
        // disconnected.
        if (!isCard) {
            radarServiceLog(QStringLiteral("Session %1 \u2014 multi-MAC but NOT an Kiv voucher. Skipping (RADIUS/admin account).")
                    .arg(firstId));
            continue;
        }
        // The entry is made by remediate. Until it expires, further sessions of this user are only
        // logged, not disconnected or alerted again.
        if (m_breachCache.contains(user)) {
            radarServiceLog(QStringLiteral("Session %1 \u2014 in cooldown window. Last breach: %2")
                    .arg(firstId, DartDateTime::fromQDateTime(QDateTime::fromMSecsSinceEpoch(m_breachCache.value(user)))
                                      .toIso8601String()));
            continue;
        }
        // Puts the earliest login first; sessions without a login time go last and keep their
        // order among themselves. Logins at 10:00, unknown and 09:00 become 09:00, 10:00, unknown:
        // the first is treated as the legitimate one, and the other two become clones.
        std::stable_sort(entries.begin(), entries.end(), [](const SessionEntry& a, const SessionEntry& b) {
            if (!a.loginTime || !b.loginTime)
                return a.loginTime.has_value() && !b.loginTime.has_value();
            return *a.loginTime < *b.loginTime;
        });
        // At least two entries are present here, so front() is valid and the list of clones is not
        // empty.
        BreachEvent breach{user, entries.front().macAddress, entries.front().sessionId,
                           std::vector<SessionEntry>(entries.begin() + 1, entries.end())};
        QStringList cloneMacs;
        for (const SessionEntry& c : breach.clones)
            cloneMacs << c.macAddress;
        radarServiceLog(QStringLiteral("\U0001F6A8 BREACH DETECTED: session %1").arg(breach.legitimateSessionId));
        radarServiceLog(QStringLiteral("  Legitimate MAC : %1 (session %2)").arg(breach.legitimateMac, breach.legitimateSessionId));
        radarServiceLog(QStringLiteral("  Clone MACs     : %1").arg(cloneMacs.join(QStringLiteral(", "))));
        breaches.push_back(std::move(breach));
    }

    if (breaches.empty()) {
        radarServiceLog(QStringLiteral("Scan complete \u2014 no threats detected (%1 sessions, %2 users).")
                .arg(sessions.size())
                .arg(order.size()));
        co_return;
    }
    for (BreachEvent& breach : breaches) {
        co_await remediate(std::move(breach));
        // Destruction during a disconnect ends the loop; the remaining breaches are then not
        // handled.
        if (!self)
            co_return;
    }
}

// Looks the name up among the current tenant's cards. Parameters are taken by value because the
// coroutine outlives the caller's expression while it waits for the database.
QCoro::Task<bool> MacThreatRadarService::isKivVoucher(QString username, QString sessionId)
{
    try {
        const std::shared_ptr<AppDatabase> db = getIt().getShared<AppDatabase>();
        const bool found = co_await db->run([username](DbSession& s) {
            return s.customSelect(QStringLiteral("SELECT 1 FROM vouchers WHERE tenant_id = ? AND username = ? LIMIT 1"),
                                  {defaultTenantId(), username})
                       .size() == 1;
        });
        co_return found;
    } catch (...) {
        QString error = exceptionText(std::current_exception());
        // The error text may quote the user name, which for a card is its PIN, so it is masked
        // before logging.
        error.replace(username, QStringLiteral("<card>"));
        radarServiceLog(QStringLiteral("DB voucher check failed for session %1: %2").arg(sessionId, error));
        co_return false;
    }
}

// Goes through the clones one by one: disconnect, audit entry, alert. A failed disconnect does not
// end the sequence; its result text is carried into both the entry and the alert. A breach with
// two clones therefore gives two of each.
QCoro::Task<void> MacThreatRadarService::remediate(BreachEvent breach)
{
    QPointer<MacThreatRadarService> self = this;
    // Set before the first wait and whatever the outcome, so a failed disconnect is also not
    // repeated until the cooldown has passed.
    m_breachCache.insert(breach.username, clock().nowMs());
    for (const SessionEntry& clone : breach.clones) {
        QString result = QStringLiteral("pending");
        try {
            // Read again for each clone, because a reconnect between two of them replaces the
            // gateway.
            const std::shared_ptr<RouterGateway> gateway = m_session ? m_session->gateway() : nullptr;
            if (!gateway)
                throw StateError(QStringLiteral("no router session"));
            const std::optional<EmptyResult> kicked =
                co_await runWithin(gateway->disconnectSessionById(clone.sessionId), ms(kRouterCallLimit));
            if (!kicked)
                throw StateError(timeoutText(kRouterCallLimit));
            result = kicked->ok ? QStringLiteral("kicked_ok")
                                : QStringLiteral("kick_failed:") + kicked->errorCode.value_or(QStringLiteral("null"));
            radarServiceLog(QStringLiteral("Kick clone %1 (MAC %2): %3").arg(clone.sessionId, clone.macAddress, result));
        } catch (...) {
            const QString error = exceptionText(std::current_exception());
            // Every exception ends here, a missing router session included, so this prefix is not
            // limited to real timeouts.
            result = QStringLiteral("kick_timeout:") + error;
            radarServiceLog(QStringLiteral("Kick timeout for clone %1: %2").arg(clone.sessionId, error));
        }
        if (!self)
            co_return;

        // The ordered variant writes the keys in the order they are set below.
        nlohmann::ordered_json details;
        details["username"] = breach.username.toStdString();
        details["legitimateMac"] = breach.legitimateMac.toStdString();
        details["cloneMac"] = clone.macAddress.toStdString();
        details["cloneSessionId"] = clone.sessionId.toStdString();
        details["kickResult"] = result.toStdString();
        details["detectedAt"] = DartDateTime::now().toIso8601String().toStdString();
        try {
            const std::shared_ptr<AppDatabase> db = getIt().getShared<AppDatabase>();
            // The text is built once and owned by the lambda, so it stays valid for as long as the
            // transaction needs it.
            co_await db->transaction([text = QString::fromStdString(details.dump())](DbSession& s) {
                VouchersDatabase::insertAuditLog(s, kAuditAction, text, kAuditActor);
            });
        } catch (...) {
            // A failed audit entry is only logged; the alert below is still raised.
            radarServiceLog(QStringLiteral("Audit log write failed: ") + exceptionText(std::current_exception()));
        }
        if (!self)
            co_return;
        alert(QStringLiteral("mac_spoofing"),
              QStringLiteral("Voucher [%1] detected on 2+ devices.\nLegitimate: %2\nClone kicked: %3\nResult: %4")
                  .arg(breach.username, breach.legitimateMac, clone.macAddress, result),
              QStringLiteral("\U0001F6A8 MAC Cloning Detected"));
    }
}

// Keeps at most one waiting request per user and skips a device that is already settled. The same
// card on another MAC address is queued again, which is how a mismatch comes to light.
void MacThreatRadarService::queueBind(const SessionEntry& entry)
{
    const auto bound = m_boundTo.constFind(entry.username);
    if ((bound != m_boundTo.constEnd() && *bound == entry.macAddress) || m_bindQueued.contains(entry.username))
        return;
    m_bindQueue.push_back(BindRequest{entry.username, entry.macAddress, entry.sessionId});
    m_bindQueued.insert(entry.username);
    // A loop that is already running takes the new entry itself, so binds reach the router one at
    // a time.
    if (!m_bindRunning)
        detach(runBinds(m_generation));
}

QCoro::Task<void> MacThreatRadarService::runBinds(int generation)
{
    QPointer<MacThreatRadarService> self = this;
    m_bindRunning = true;
    while (!m_bindQueue.empty()) {
        BindRequest request = std::move(m_bindQueue.front());
        m_bindQueue.pop_front();
        // Copied before the request is moved away, since the name is needed after the bind.
        const QString username = request.username;
        co_await bindOne(std::move(request));
        if (!self)
            co_return;
        // After a stop the queue and the name set belong to the next run. Removing the name here
        // could drop the mark of a request that run has queued for the same user.
        if (m_generation != generation)
            break;
        // Removed only after the bind has ended, so a scan during the call cannot queue the same
        // user twice.
        m_bindQueued.remove(username);
    }
    m_bindRunning = false;
    // A stop and start during the last bind may have queued binds for the new run.
    if (!m_bindQueue.empty())
        detach(runBinds(m_generation));
}

// Asks the router to tie the card to the device. Success and an unknown user are remembered and
// not asked again for this device. An existing tie to another device raises an alert, and other
// errors are only logged; neither is remembered, so a later scan can queue the user again.
QCoro::Task<void> MacThreatRadarService::bindOne(BindRequest request)
{
    QPointer<MacThreatRadarService> self = this;
    const int generation = m_generation;
    const std::shared_ptr<RouterGateway> gateway = m_session ? m_session->gateway() : nullptr;
    // Nothing is recorded without a gateway, and runBinds frees the name, so a later scan can try
    // again.
    if (!gateway)
        co_return;
    try {
        const EmptyResult r = co_await gateway->bindVoucherToDevice(request.macAddress, request.username);
        // A late answer from before a stop must not write into the cache that the stop emptied.
        if (!self || m_generation != generation)
            co_return;
        const QString code = r.errorCode.value_or(QString());
        if (r.ok || code == GatewayErrors::kUserNotFound) {
            // Settled for this device: a later scan does not ask again.
            m_boundTo.insert(request.username, request.macAddress);
        } else if (code == GatewayErrors::kAlreadyBound) {
            const QString message = r.message.value_or(QString());
            radarServiceLog(QStringLiteral("\u26A0\uFE0F DEVICE MISMATCH: session %1 \u2014 %2").arg(request.sessionId, message));
            alert(QStringLiteral("device_binding"),
                  QStringLiteral("Voucher [%1] was attempted from MAC %2 but is already locked to a different device.\n%3")
                      .arg(request.username, request.macAddress, message),
                  QStringLiteral("\u26A0\uFE0F Voucher Device Mismatch"));
        } else {
            radarServiceLog(QStringLiteral("bindVoucherToDevice failed (session %1): %2 \u2014 %3")
                    .arg(request.sessionId, code, r.message.value_or(QString())));
        }
    } catch (...) {
        if (self)
            radarServiceLog(QStringLiteral("bindVoucherToDevice exception (session %1): %2")
                    .arg(request.sessionId, exceptionText(std::current_exception())));
    }
}

void MacThreatRadarService::alert(const QString& category, const QString& message, const QString& title)
{
    // A sink that has been set replaces the dispatcher completely and is called at once. The
    // dispatcher's task is detached instead, so scans and binds do not wait for the alert to be
    // delivered.
    if (m_alertSink) {
        m_alertSink(category, message, title);
        return;
    }
    detach(AlertDispatcher::instance().emergency(category, message, title));
}

}  // namespace kiv
