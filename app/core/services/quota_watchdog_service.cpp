/*
 * Turns a snapshot of live sessions into disconnects. enforce tests each session with breachOf,
 * awaits the kick, logs it and hands the session to a detached purge that the pass does not wait
 * for. Overlapping passes share m_inFlight: an id is in it from just before its disconnect is
 * awaited until the result is known, so another pass steps over it. The coroutines can outlive the
 * service, so a QPointer is checked after an await before members are used again. A failed
 * disconnect is logged and the pass goes on to the next session.
 */
#include "quota_watchdog_service.h"

#include "core/di/service_locator.h"
#include "core/observability/debug_log.h"
#include "core/repositories/local_data_repository.h"
#include "core/services/watchdog_router_access.h"
#include "core/utils/clock.h"
#include "core/utils/dart_format.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"

#include <QPointer>

namespace kiv {

namespace {

const QString kWatchdogServiceTag = QStringLiteral("[QUOTA ENFORCE] ");

void watchdogServiceLog(const QString& message) { debugPrint(kWatchdogServiceTag + message); }

// A card's user name is its PIN: log lines name the session, and an error text that quotes the
// user name loses it.
QString scrubbed(QString error, const QString& username)
{
    // With an empty search string, QString::replace would insert the marker around every
    // character.
    if (!username.isEmpty())
        error.replace(username, QStringLiteral("<card>"));
    return error;
}

}  // namespace

QuotaWatchdogService::QuotaWatchdogService(WatchdogRouterAccess* router, QObject* parent)
    : QObject(parent), m_router(router)
{
}

// Depends on its arguments alone. A limit of zero or less means no limit, and a value that just
// reaches its limit is already a breach.
std::optional<QuotaWatchdogService::Breach> QuotaWatchdogService::breachOf(const WatchdogSession& session,
                                                                           const QDateTime& now)
{
    // Without a resolved template there are no limits to judge by, so the session is left alone.
    if (!session.templateResolved)
        return std::nullopt;
    const bool dataExceeded = session.dataLimitMb > 0 && session.dataUsedMb >= session.dataLimitMb;
    // Without a valid login time, the login is worked back from the uptime: at 12:00 with 5400 s
    // of uptime it becomes 10:30, which breaches a validity of 3600 s.
    const QDateTime login = session.loginTime.isValid() ? session.loginTime : now.addSecs(-session.uptimeSeconds);
    const std::int64_t sinceLogin = login.secsTo(now);
    const bool validityExceeded = session.validitySeconds > 0 && sinceLogin >= session.validitySeconds;
    const bool timeExceeded = session.timeLimitSeconds > 0 && session.uptimeSeconds >= session.timeLimitSeconds;
    if (dataExceeded)
        return Breach{WatchdogKick::kData, QStringLiteral("data limit (%1 MB / %2 MB)")
                                               .arg(DartFormat::toStringAsFixed(session.dataUsedMb, 1),
                                                    DartFormat::toStringAsFixed(session.dataLimitMb, 1))};
    // The text shows whole hours, rounded down: 95000 s since login against a validity of 86400 s
    // reads "26h" and "24h".
    if (validityExceeded)
        return Breach{WatchdogKick::kValidity,
                      QStringLiteral("card expired (%1h since first login >= validity %2h)")
                          .arg(sinceLogin / 3600)
                          .arg(session.validitySeconds / 3600)};
    if (timeExceeded)
        return Breach{WatchdogKick::kTime, QStringLiteral("active-period limit (%1m / %2m)")
                                               .arg(session.uptimeSeconds / 60)
                                               .arg(session.timeLimitSeconds / 60)};
    return std::nullopt;
}

void QuotaWatchdogService::evaluateSessions(QList<WatchdogSession> sessions)
{
    // The list moves into the coroutine's own parameter, so it stays alive across the awaits after
    // this call has returned.
    detach(enforce(std::move(sessions)));
}

QCoro::Task<int> QuotaWatchdogService::enforce(QList<WatchdogSession> sessions)
{
    if (!m_router || !m_router->isRouterConnected())
        co_return 0;
    QPointer<QuotaWatchdogService> self = this;
    int kicked = 0;
    for (const WatchdogSession& session : sessions) {
        // The clock is read anew for each session, since the disconnects before it may have taken
        // time.
        const std::optional<Breach> breach = breachOf(session, clock().now());
        if (!breach || m_inFlight.contains(session.sessionId))
            continue;
        // Read again on each round, because setRouterAccess(nullptr) may have been called during
        // an earlier await.
        WatchdogRouterAccess* router = m_router;
        if (!router)
            break;
        // Nothing suspends between the test above and this insert, so two passes on the event loop
        // cannot both take the same session.
        m_inFlight.insert(session.sessionId);
        watchdogServiceLog(QStringLiteral("Auto-kicking session %1 \u2014 exceeded %2").arg(session.sessionId, breach->text));
        std::optional<QString> failure;
        try {
            co_await router->disconnectSessionById(session.sessionId);
        } catch (...) {
            // The text is only stored here; members are left alone until self has been checked.
            failure = scrubbed(exceptionText(std::current_exception()), session.username);
        }
        if (!self)
            co_return kicked;
        if (failure) {
            watchdogServiceLog(QStringLiteral("Failed to disconnect session %1: %2").arg(session.sessionId, *failure));
            // Releasing the id lets a later pass try this session again. It is neither counted nor
            // entered in the log.
            m_inFlight.remove(session.sessionId);
            continue;
        }
        watchdogServiceLog(QStringLiteral("session %1 disconnected OK.").arg(session.sessionId));
        // The kick goes into the log before the purge can report, so that a failed purge is
        // always the newer entry.
        pushEntry(WatchdogKick{session.username, session.macAddress, breach->reason, breach->text, clock().now()});
        ++kicked;
        m_inFlight.remove(session.sessionId);
        purgeInBackground(session, breach->reason);
    }
    co_return kicked;
}

void QuotaWatchdogService::purgeInBackground(WatchdogSession session, QString reason)
{
    // The lambda captures nothing: parameters are copied into the coroutine frame, while captures
    // would die with the temporary lambda at the first suspension.
    detach([](QPointer<QuotaWatchdogService> self, WatchdogSession s, QString why) -> QCoro::Task<void> {
        if (!self || !self->m_router)
            co_return;
        std::optional<QString> failure;
        try {
            co_await self->m_router->purgeQuotaExceededUser(s.username, s.provisioningEngine);
        } catch (...) {
            failure = exceptionText(std::current_exception());
        }
        if (!self)
            co_return;
        if (failure) {
            watchdogServiceLog(QStringLiteral("purgeQuotaExceededUser failed for session %1: %2 \u2014 user may reconnect; manual "
                               "router cleanup needed.")
                    .arg(s.sessionId, scrubbed(*failure, s.username)));
            // A failed purge adds a second entry beside the kick and ends here, so the card's life
            // is not recorded as ended.
            self->pushEntry(WatchdogKick{s.username, s.macAddress, WatchdogKick::kPurgeFailed,
                                         QStringLiteral("Router account NOT deleted: ") + *failure, clock().now()});
            co_return;
        }
        // With the router gone or offline by now, the end of life is not recorded either, even
        // though the purge raised no error.
        if (!self->m_router || !self->m_router->isRouterConnected())
            co_return;
        try {
            std::shared_ptr<LocalDataRepository> repository = getIt().getShared<LocalDataRepository>();
            // The flag is false for a data breach and true for validity and time.
            co_await repository->markVoucherLifecycleEnded(s.username, why != WatchdogKick::kData);
        } catch (...) {
            watchdogServiceLog(QStringLiteral("lifecycle record failed for session %1: %2")
                    .arg(s.sessionId, scrubbed(exceptionText(std::current_exception()), s.username)));
        }
    }(this, std::move(session), std::move(reason)));
}

void QuotaWatchdogService::pushEntry(WatchdogKick entry)
{
    // Each entry is its own shared, constant object, so its pointer serves as the identity that
    // replaceLogEntry looks for.
    m_log.prepend(std::make_shared<const WatchdogKick>(std::move(entry)));
    while (m_log.size() > kMaxLogEntries)
        m_log.removeLast();
    emit changed();
}

void QuotaWatchdogService::replaceLogEntry(const WatchdogKickRef& old, WatchdogKick replacement)
{
    // Compares pointers, not contents: an equal copy of an entry is not found. An entry already
    // pushed out by newer ones gives -1, and no signal is sent.
    const qsizetype at = m_log.indexOf(old);
    if (at < 0 || !old)
        return;
    m_log[at] = std::make_shared<const WatchdogKick>(std::move(replacement));
    emit changed();
}

}  // namespace kiv
