/*
 * Carries out the operator's kick, block and unblock on the router and reports each as an Outcome
 * instead of throwing. All three follow one path: check the permission, make the router call, ask
 * alive() whether the view still wants the result, and only then touch the watchdog's log or
 * report success or failure. Block adds a log entry after its router calls, and unblock rewrites
 * the one it is given.
 */
#include "network_ops_actions.h"

#include "core/domain/accounts/system_permission.h"
#include "core/security/rbac_session.h"
#include "core/services/mikrotik_api_service.h"
#include "core/services/quota_watchdog_service.h"
#include "core/services/watchdog_router_access.h"
#include "core/utils/clock.h"
#include "core/utils/state_error.h"

namespace kiv {

namespace {

using Kind = NetworkOpsActions::Outcome::Kind;

NetworkOpsActions::Outcome outcome(Kind kind, QString error = {})
{
    return {kind, std::move(error)};
}

// Prefers the router's message, then its error code, then a fixed text. An empty message counts as
// missing, so the operator does not get a blank reason while a code is available.
QString resultError(const EmptyResult& r)
{
    if (r.message && !r.message->isEmpty())
        return *r.message;
    return r.errorCode.value_or(QStringLiteral("unknown error"));
}

}  // namespace

NetworkOpsActions::NetworkOpsActions(WatchdogRouterAccess& router, MikroTikApiService& session,
                                     QuotaWatchdogService& watchdog)
    : m_router(router), m_session(session), m_watchdog(watchdog)
{
}

bool NetworkOpsActions::mayControlSessions()
{
    return RbacSession::canAct(SystemPermission::canKickSessions);
}

QString NetworkOpsActions::blockComment(const QString& username, const QDateTime& now)
{
    return QStringLiteral("Kiv Blocked · ") + username + QStringLiteral(" · ") +
           now.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
}

QCoro::Task<NetworkOpsActions::Outcome> NetworkOpsActions::kick(NetworkOpsSession row, Alive alive)
{
    if (!mayControlSessions())
        co_return outcome(Kind::refused);
    // The services outlive a view; this object may not, so nothing below reads it after a wait.
    WatchdogRouterAccess& router = m_router;
    // The error is kept rather than returned from the catch block, so the alive() check below
    // covers success and failure alike.
    std::optional<QString> error;
    try {
        co_await router.disconnectSessionById(row.sessionId);
    } catch (...) {
        error = exceptionText(std::current_exception());
    }
    if (!alive())
        co_return outcome(Kind::gone);
    co_return error ? outcome(Kind::failed, *error) : outcome(Kind::done);
}

QCoro::Task<NetworkOpsActions::Outcome> NetworkOpsActions::block(NetworkOpsSession row, Alive alive)
{
    if (!mayControlSessions())
        co_return outcome(Kind::refused);
    // Without a MAC there is nothing to bind, so the router is not called and the session stays
    // up. The outcome carries no error text.
    if (row.mac.isEmpty())
        co_return outcome(Kind::failed);
    WatchdogRouterAccess& router = m_router;
    MikroTikApiService& session = m_session;
    QuotaWatchdogService& watchdog = m_watchdog;
    EmptyResult blocked;
    try {
        blocked = co_await session.blockMacAddress(row.mac, blockComment(row.username, clock().now()));
    } catch (...) {
        // An exception also ends a wait, so the view may have closed here too; gone takes
        // precedence over the error.
        if (!alive())
            co_return outcome(Kind::gone);
        co_return outcome(Kind::failed, exceptionText(std::current_exception()));
    }
    if (!alive())
        co_return outcome(Kind::gone);
    // If the router refuses the binding, the action stops before the disconnect: the session is
    // neither dropped nor logged.
    if (!blocked.ok)
        co_return outcome(Kind::failed, resultError(blocked));

    std::optional<QString> disconnectError;
    // The binding is already in place when the session is dropped, so a device that reconnects at
    // once meets the block. A failure here does not undo the binding; it only turns the outcome
    // into stillConnected.
    try {
        co_await router.disconnectSessionById(row.sessionId);
    } catch (...) {
        disconnectError = exceptionText(std::current_exception());
    }
    // Going gone at this point does not lift the block: the binding stays on the router.
    if (!alive())
        co_return outcome(Kind::gone);
    // The MAC is blocked either way: the log says so.
    watchdog.pushKick(WatchdogKick{row.username, row.mac, WatchdogKick::kBlock,
                                     QStringLiteral("MAC permanently blocked by operator (Kiv Blocked · ") + row.mac +
                                         QLatin1Char(')'),
                                     clock().now()});
    co_return disconnectError ? outcome(Kind::stillConnected, *disconnectError) : outcome(Kind::done);
}

QCoro::Task<NetworkOpsActions::Outcome> NetworkOpsActions::unblock(QString mac, WatchdogKickRef entry, Alive alive)
{
    if (!mayControlSessions())
        co_return outcome(Kind::refused);
    if (mac.isEmpty())
        co_return outcome(Kind::failed);
    MikroTikApiService& session = m_session;
    QuotaWatchdogService& watchdog = m_watchdog;
    EmptyResult removed;
    try {
        removed = co_await session.unblockMacAddress(mac);
    } catch (...) {
        if (!alive())
            co_return outcome(Kind::gone);
        co_return outcome(Kind::failed, exceptionText(std::current_exception()));
    }
    if (!alive())
        co_return outcome(Kind::gone);
    if (!removed.ok)
        co_return outcome(Kind::failed, resultError(removed));
    // The entry is optional; without one the unblock still counts as done. The old text is kept
    // inside the new one: "X" becomes "MAC unblocked by operator (was: X)".
    if (entry)
        watchdog.replaceLogEntry(entry, entry->copyWith(QStringLiteral("MAC unblocked by operator (was: ") +
                                                              entry->text + QLatin1Char(')'),
                                                          clock().now()));
    co_return outcome(Kind::done);
}

}  // namespace kiv
