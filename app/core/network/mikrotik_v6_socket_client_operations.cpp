/*
 * Lists, adds, binds and removes hotspot users, handles their profiles and running sessions, and
 * reads past sessions. Requests run as queued jobs of runOperation, directly or by way of
 * printRows or command; where an item's id has to be looked up first, the look-up and the change
 * share one job, so no other operation of this client slips in between. purgeUsersByUsernames does
 * the same for many users and holds the queue throughout. getSessionHistory opens a second client
 * for its long dump and falls back to this one. The User Manager methods end without asking the
 * router or pass the call on to a hotspot counterpart.
 */
#include "mikrotik_v6_socket_client.h"

#include "core/network/gateway_errors.h"
#include "core/network/mikrotik_api_client.h"
#include "core/network/router_os_text.h"
#include "core/network/router_row_rules.h"
#include "core/network/user_purge_plan.h"
#include "core/utils/wakeable_delay.h"

#include <QCoro/QCoroTimer>
#include <QSet>

#include <stdexcept>

// The RouterOS v6 API client's hotspot user, profile and session operations, the bulk purge, the
// session history and the User Manager operations (RouterOS v6 has no User Manager: some are
// refused at once, the others run on the hotspot's own users and profiles).

namespace kiv {

namespace {
const QString kUserPrint = QStringLiteral("/ip/hotspot/user/print");
const QString kUserRemove = QStringLiteral("/ip/hotspot/user/remove");
const QString kProfileMenu = QStringLiteral("/ip/hotspot/user/profile");
const QString kIdWord = QStringLiteral(".id");

// Takes names, counts and router messages. Request words must stay out of it, since those of
// addHotspotUser carry a password.
void log(const QString& message, bool isError = false)
{
    MikrotikApiClient::mtLog(MikrotikV6SocketClient::kTag, message, isError);
}

// Answers alike whether connected or not, because no request is involved; the error kind lets
// callers tell an absent feature from a failed call.
template <typename T>
GatewayResult<T> noUserManager()
{
    return GatewayResult<T>::err(GatewayErrors::kUnsupported, GatewayErrors::kUnsupportedUserManager,
                                 GatewayErrorKind::unsupported);
}

// A refused "add" of an item whose name exists already.
bool isDuplicateRefusal(const QString& message)
{
    // The decision rests on the router's wording, compared in lower case: "failure: already have
    // user with this name" matches the first test. addHotspotUser and createHotspotUserProfile
    // draw opposite results from it, so a change here affects both.
    const QString lower = message.toLower();
    return lower.contains(QLatin1String("already have")) || lower.contains(QLatin1String("failure: already")) ||
           lower.contains(QLatin1String("duplicate"));
}
}  // namespace

// --- what the operations share ---

QCoro::Task<RowsResult> MikrotikV6SocketClient::printRows(QStringList words, QString failureCode)
{
    // The words are copied into the job, and runOperation keeps both the job and the client alive
    // until it ends, so the lambda may suspend in talk and still use them. A refusal is a normal
    // reply and becomes kApiError; failureCode stands for what the job throws.
    return runOperation<RouterRows>(std::move(failureCode), [this, words]() -> QCoro::Task<RowsResult> {
        const ApiReply reply = co_await talk(words);
        if (RouterOsApiCodec::isError(reply))
            co_return refused<RouterRows>(GatewayErrors::kApiError, reply);
        co_return RowsResult::success(RouterOsApiCodec::rows(reply));
    });
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::command(QStringList words, QString refusedCode, QString failureCode)
{
    // Two codes let a caller tell a router that said no from one that gave no usable answer.
    return runOperation<Nothing>(std::move(failureCode), [this, words, refusedCode]() -> QCoro::Task<EmptyResult> {
        const ApiReply reply = co_await talk(words);
        if (RouterOsApiCodec::isError(reply))
            co_return refused<Nothing>(refusedCode, reply);
        co_return EmptyResult::success();
    });
}

QCoro::Task<IdResult> MikrotikV6SocketClient::addItem(QStringList words, QString errorCode)
{
    // errorCode is passed as a copy, not moved: the lambda beside it captures the same string, and
    // the order in which the two arguments are evaluated is not fixed.
    return runOperation<QString>(errorCode, [this, words, errorCode]() -> QCoro::Task<IdResult> {
        const ApiReply reply = co_await talk(words);
        if (RouterOsApiCodec::isError(reply))
            co_return refused<QString>(errorCode, reply);
        // An add can succeed and still give an empty id, so callers have to test it before using
        // it to address the item.
        co_return IdResult::success(RouterOsApiCodec::attr(reply, QStringLiteral("ret")).value_or(QString()));
    });
}

// --- hotspot users, profiles and sessions ---

QCoro::Task<RowsResult> MikrotikV6SocketClient::getHotspotUsers()
{
    return printRows({kUserPrint}, QStringLiteral("USER_LIST_ERROR"));
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::addHotspotUser(QString username, QString password, QString profile,
                                                                std::optional<QString> comment,
                                                                std::optional<qint64> limitBytesTotal,
                                                                std::optional<QString> limitUptime)
{
    // These words go out with every add, the ones below only when they carry a value. A limit of 0
    // or less sends no limit word, while 1048576 sends "=limit-bytes-total=1048576".
    QStringList words{QStringLiteral("/ip/hotspot/user/add"), attribute(QStringLiteral("name"), username),
                      attribute(QStringLiteral("password"), password), attribute(QStringLiteral("profile"), profile),
                      QStringLiteral("=server=all")};
    if (limitBytesTotal && *limitBytesTotal > 0)
        words << attribute(QStringLiteral("limit-bytes-total"), QString::number(*limitBytesTotal));
    if (limitUptime && !limitUptime->isEmpty())
        words << attribute(QStringLiteral("limit-uptime"), *limitUptime);
    if (comment && !comment->isEmpty())
        words << attribute(QStringLiteral("comment"), *comment);
    const QString code = QStringLiteral("ADD_USER_ERROR");
    return runOperation<Nothing>(code, [this, words, code]() -> QCoro::Task<EmptyResult> {
        const ApiReply reply = co_await talk(words);
        if (!RouterOsApiCodec::isError(reply))
            co_return EmptyResult::success();
        // A user of that name keeps its own password and profile: not this card.
        if (isDuplicateRefusal(RouterOsApiCodec::errorMessage(reply)))
            co_return refused<Nothing>(GatewayErrors::kAlreadyExists, reply);
        co_return refused<Nothing>(code, reply);
    });
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::removeHotspotUser(QString username)
{
    // A user that is not there counts as removed, so the call can be repeated. A refused look-up
    // gives kApiError; a refused removal, or a time-out in either step, gives REMOVE_ERROR.
    return runOperation<Nothing>(QStringLiteral("REMOVE_ERROR"), [this, username]() -> QCoro::Task<EmptyResult> {
        const ApiReply found = co_await talk({kUserPrint, query(QStringLiteral("name"), username)});
        if (RouterOsApiCodec::isError(found))
            co_return refused<Nothing>(GatewayErrors::kApiError, found);
        const RouterRows rows = RouterOsApiCodec::rows(found);
        if (rows.empty())
            co_return EmptyResult::success();  // already gone
        const QString id = RouterRowRules::firstItemId(rows);
        // Rows without an id mean that the user exists but cannot be addressed, which is an error;
        // the test for no rows has to come first to keep the two cases apart.
        if (id.isEmpty())
            co_return EmptyResult::err(QStringLiteral("NOT_FOUND"), QStringLiteral("User .id not found"));
        const ApiReply removed = co_await talk({kUserRemove, attribute(kIdWord, id)});
        if (RouterOsApiCodec::isError(removed))
            co_return refused<Nothing>(QStringLiteral("REMOVE_ERROR"), removed);
        co_return EmptyResult::success();
    });
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::bindVoucherToDevice(QString macAddress, QString username)
{
    // Look-up, check and write form one job, so two binds queued for one voucher cannot both find
    // it free: the second reads what the first wrote.
    return runOperation<Nothing>(
        QStringLiteral("BIND_ERROR"), [this, macAddress, username]() -> QCoro::Task<EmptyResult> {
            const ApiReply found = co_await talk({kUserPrint, query(QStringLiteral("name"), username)});
            if (RouterOsApiCodec::isError(found))
                co_return refused<Nothing>(GatewayErrors::kApiError, found);
            const RouterRows rows = RouterOsApiCodec::rows(found);
            if (rows.empty())
                co_return EmptyResult::err(GatewayErrors::kUserNotFound, QStringLiteral("User not found on router"));
            const QString id = RouterRowRules::firstItemId(rows);
            if (id.isEmpty())
                co_return EmptyResult::err(GatewayErrors::kUserNotFound, QStringLiteral("Cannot resolve user .id"));
            const QString bound = rowText(rows.front(), "mac-address");
            // Blank text counts as unbound. For a voucher bound to this same device the call
            // succeeds without a write, so it can be repeated; with another device's address the
            // stored binding stays and kAlreadyBound is returned.
            if (!bound.trimmed().isEmpty()) {
                if (RouterOsText::sameMac(bound, macAddress))
                    co_return EmptyResult::success();  // already bound to this device
                co_return EmptyResult::err(GatewayErrors::kAlreadyBound,
                                           QStringLiteral("Voucher is already bound to a different MAC address."));
            }
            const ApiReply set = co_await talk({QStringLiteral("/ip/hotspot/user/set"), attribute(kIdWord, id),
                                                attribute(QStringLiteral("mac-address"),
                                                          RouterOsText::normalizeMac(macAddress))});
            if (RouterOsApiCodec::isError(set))
                co_return refused<Nothing>(QStringLiteral("BIND_ERROR"), set);
            co_return EmptyResult::success();
        });
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getActiveSessions()
{
    // ".id" is among the properties because disconnectSessionById takes it; without it a session
    // could be shown but not ended.
    return printRows({QStringLiteral("/ip/hotspot/active/print"),
                      QStringLiteral("=.proplist=.id,user,address,mac-address,login-time,uptime,bytes-in,bytes-out,"
                                     "server,nas-port-id,profile")},
                     QStringLiteral("SESSION_ERROR"));
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::disconnectSessionById(QString sessionId)
{
    // An empty id is sent as it is: the router refuses it.
    return command({QStringLiteral("/ip/hotspot/active/remove"), attribute(kIdWord, sessionId)},
                   QStringLiteral("REMOVE_ERROR"), QStringLiteral("DISCONNECT_ERROR"));
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::createHotspotUserProfile(QString profileName, QString rateLimit,
                                                                          std::optional<QString> sessionTimeout)
{
    // The rate limit is sent even when empty, the session timeout only when it holds text.
    // "shared-users=1" lets one device at a time use a login of this profile.
    QStringList words{kProfileMenu + QStringLiteral("/add"), attribute(QStringLiteral("name"), profileName),
                      attribute(QStringLiteral("rate-limit"), rateLimit), QStringLiteral("=shared-users=1")};
    if (sessionTimeout && !sessionTimeout->isEmpty())
        words << attribute(QStringLiteral("session-timeout"), *sessionTimeout);
    return runOperation<Nothing>(QStringLiteral("PROFILE_ERROR"),
                                 [this, words, profileName]() -> QCoro::Task<EmptyResult> {
                                     const ApiReply reply = co_await talk(words);
                                     if (!RouterOsApiCodec::isError(reply))
                                         co_return EmptyResult::success();
                                     // Success here means that a profile of that name exists, not
                                     // that it has these values: an existing one keeps its rate
                                     // limit and timeout. addHotspotUser treats the same refusal
                                     // as an error.
                                     if (isDuplicateRefusal(RouterOsApiCodec::errorMessage(reply))) {
                                         log(QStringLiteral("createHotspotUserProfile: profile \"") + profileName +
                                             QStringLiteral("\" already exists, skipping."));
                                         co_return EmptyResult::success();
                                     }
                                     co_return refused<Nothing>(QStringLiteral("PROFILE_ERROR"), reply);
                                 });
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::removeHotspotUserProfile(QString profileName)
{
    return runOperation<Nothing>(QStringLiteral("REMOVE_ERROR"), [this, profileName]() -> QCoro::Task<EmptyResult> {
        const ApiReply found = co_await talk({kProfileMenu + QStringLiteral("/print"),
                                              query(QStringLiteral("name"), profileName),
                                              QStringLiteral("=.proplist=.id,name")});
        if (RouterOsApiCodec::isError(found))
            co_return refused<Nothing>(GatewayErrors::kApiError, found);
        // One test covers both no profile and a row without an id; removeHotspotUser keeps the two
        // apart.
        const QString id = RouterRowRules::firstItemId(RouterOsApiCodec::rows(found));
        if (id.isEmpty())
            co_return EmptyResult::success();  // already gone
        const ApiReply removed = co_await talk({kProfileMenu + QStringLiteral("/remove"), attribute(kIdWord, id)});
        if (RouterOsApiCodec::isError(removed))
            co_return refused<Nothing>(QStringLiteral("REMOVE_ERROR"), removed);
        co_return EmptyResult::success();
    });
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::purgeUsersByUsernames(QStringList usernames, int chunkSize,
                                                                       QString engine, int pauseMs)
{
    // Tested before the empty list, so a purge of nothing still reports a missing connection.
    if (!isConnected())
        co_return notConnected<Nothing>();
    // An empty list has to leave here: further down, finding no ids is an error.
    if (usernames.isEmpty())
        co_return EmptyResult::success();
    // RouterOS v6 has no User Manager: addUserManagerUser made those cards hotspot users, so
    // that is where they are removed from.
    if (engine != QLatin1String("hotspot"))
        log(QStringLiteral("purgeUsersByUsernames: no User Manager on RouterOS v6 \u2014 removing ") +
            QString::number(usernames.size()) + QStringLiteral(" user(s) of the \"") + engine +
            QStringLiteral("\" engine from the hotspot, where they were created."));
    const auto self = keepAlive();
    // One job: the look-ups and every removal hold the queue until the purge ends.
    co_return co_await runOperation<Nothing>(
        QStringLiteral("PURGE_ERROR"), [this, usernames, chunkSize, pauseMs]() -> QCoro::Task<EmptyResult> {
            const QString proplist = QStringLiteral("=.proplist=.id,name");
            QStringList ids;
            // Many names cost one print of all users, matched here; few names cost one query each.
            // The count is of the names as given, repeats included: a list exactly at the limit is
            // still asked one by one, one name more switches to the full print.
            if (usernames.size() > UserPurgePlan::kLookupEachUpTo) {
                const ApiReply all = co_await talk({kUserPrint, proplist});
                if (RouterOsApiCodec::isError(all))
                    co_return refused<Nothing>(GatewayErrors::kApiError, all);
                // The set also absorbs repeated names, as distinctNames does in the other branch,
                // so that repeats do not list an id twice.
                const QSet<QString> wanted(usernames.begin(), usernames.end());
                for (const RouterRow& row : RouterOsApiCodec::rows(all)) {
                    const QString id = rowText(row, ".id");
                    if (wanted.contains(rowText(row, "name")) && !id.isEmpty())
                        ids << id;
                }
            } else {
                for (const QString& name : UserPurgePlan::distinctNames(usernames)) {
                    const ApiReply found = co_await talk({kUserPrint, query(QStringLiteral("name"), name), proplist});
                    if (RouterOsApiCodec::isError(found))
                        co_return refused<Nothing>(GatewayErrors::kApiError, found);
                    for (const RouterRow& row : RouterOsApiCodec::rows(found)) {
                        const QString id = rowText(row, ".id");
                        if (!id.isEmpty())
                            ids << id;
                    }
                }
            }
            // Only a purge that matches nobody is a mismatch. With 5 names of which 3 have a user,
            // the 3 ids are removed and the purge succeeds; the other two names are not reported.
            if (ids.isEmpty())
                co_return EmptyResult::err(GatewayErrors::kNameMismatch,
                                           UserPurgePlan::nameMismatchMessage(usernames.size(),
                                                                              QStringLiteral("hotspot")));

            const QList<QStringList> chunks = UserPurgePlan::chunks(ids, chunkSize);
            for (qsizetype c = 0; c < chunks.size(); ++c) {
                const QStringList& chunk = chunks[c];
                // Ids are joined into one word, such as "=numbers=*1,*2,*3", to save a round trip
                // for each user. A failure thrown here is not caught in the loop: it ends the
                // purge as PURGE_ERROR.
                const ApiReply removed = co_await talk(
                    {kUserRemove, attribute(QStringLiteral("numbers"), chunk.join(QLatin1Char(',')))});
                if (RouterOsApiCodec::isError(removed)) {
                    // One at a time: the first id the router keeps stops the purge.
                    for (const QString& id : chunk) {
                        // Stays false when talk throws, so a time-out stops the purge just as a
                        // refusal does.
                        bool gone = false;
                        try {
                            gone = !RouterOsApiCodec::isError(co_await talk({kUserRemove, attribute(kIdWord, id)}));
                        } catch (...) {
                        }
                        // Chunks count from 1 in the message, so c of 0 is chunk 1. Users removed
                        // before this point stay removed, and the later chunks are not tried.
                        if (!gone)
                            co_return EmptyResult::err(GatewayErrors::kChunkErr,
                                                       UserPurgePlan::chunkFailedMessage(int(c) + 1, id));
                    }
                }
                // Pauses lie between chunks, not after the last: 3 chunks with 200 ms wait 400 ms
                // in all. The job still holds the queue meanwhile, so other operations wait too.
                if (c + 1 < chunks.size() && pauseMs >= 1)
                    co_await WakeableDelay::sleep(std::chrono::milliseconds(pauseMs));
            }
            co_return EmptyResult::success();
        });
}

// --- session history ---

QCoro::Task<RowsResult> MikrotikV6SocketClient::runHistoryDump(std::shared_ptr<MikrotikV6SocketClient> connection,
                                                                QDateTime since)
{
    // The job uses the plain pointer; the shared_ptr parameter stays in this coroutine's frame
    // until the job has ended and keeps the connection alive. The function is static, so what it
    // touches must come from connection, not from the client that was asked.
    MikrotikV6SocketClient* c = connection.get();
    co_return co_await c->runOperation<RouterRows>(
        QStringLiteral("SESSION_ERROR"), [c, since]() -> QCoro::Task<RowsResult> {
            std::exception_ptr failure;
            try {
                // Up to 180 s in all, as long as no gap between sentences reaches 20 s.
                const ApiReply reply = co_await c->talk({QStringLiteral("/tool/user-manager/session/print"),
                                                         QStringLiteral("=.proplist=user,from-time,till-time,uptime,"
                                                                        "download,upload,nas-port-id,"
                                                                        "called-station-id,active")},
                                                        true);
                if (RouterOsApiCodec::isError(reply)) {
                    const QString message = RouterOsApiCodec::errorMessage(reply);
                    log(QStringLiteral("getSessionHistory: UM not available or error: ") + message);
                    co_return RowsResult::err(GatewayErrors::kApiError, message, GatewayErrorKind::router);
                }
                const RouterRows rows = RouterOsApiCodec::rows(reply);
                RouterRows kept;
                for (const RouterRow& row : rows) {
                    // Sessions still running have no end; an end that does not parse is kept.
                    const std::optional<QDateTime> ended = RouterOsText::tryParseDate(rowText(row, "till-time"));
                    // The bound is inclusive: with since at 10:00, a session that ended at 10:00
                    // stays and one that ended at 09:59 goes. An invalid since switches the filter
                    // off.
                    if (!ended || !since.isValid() || *ended >= since)
                        kept.push_back(row);
                }
                log(QStringLiteral("getSessionHistory: ") + QString::number(rows.size()) + QStringLiteral(" total, ") +
                    QString::number(kept.size()) + QStringLiteral(" after date filter."));
                co_return RowsResult::success(std::move(kept));
            } catch (...) {
                failure = std::current_exception();
            }
            // Logged here and thrown on, so that runOperation still makes it a SESSION_ERROR
            // result.
            log(QStringLiteral("getSessionHistory error: ") + describeFailure(failure).first, true);
            std::rethrow_exception(failure);
        });
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getSessionHistory(QDateTime since)
{
    if (!isConnected())
        co_return notConnected<RouterRows>();
    const auto self = keepAlive();
    // The dump may take minutes: it runs on a session of its own so that the queue goes on.
    if (m_host && m_username && m_password) {
        // Made through make_shared, because keepAlive works only for a client owned by a
        // shared_ptr. It is given this client's pin store, so both share one set of certificate
        // pins.
        auto second = std::make_shared<MikrotikV6SocketClient>(m_pinStore);
        second->setTimeouts(m_timeouts);
        std::optional<RowsResult> dumped;
        // A coroutine cannot co_await inside a catch block, so the handler only clears the result
        // and the disconnect follows after it, whether the login worked, was refused or threw.
        try {
            const EmptyResult opened = co_await second->connect(*m_host, m_port, *m_username, *m_password, m_useSSL);
            if (opened.ok)
                dumped = co_await runHistoryDump(second, since);
        } catch (...) {
            dumped.reset();
        }
        co_await second->disconnect();
        // Empty only when the second session could not be opened or the dump threw. A dump that
        // came back with an error is final too and is not tried again on this connection.
        if (dumped)
            co_return std::move(*dumped);
    }
    // The fallback occupies this client's own queue until the dump ends, so other operations wait
    // behind it.
    co_return co_await runHistoryDump(self, since);
}

// --- User Manager (none on RouterOS v6) ---

QCoro::Task<RowsResult> MikrotikV6SocketClient::getActiveUserManagerSessions()
{
    // Not a result: the caller's catch treats it as no data.
    throw std::logic_error("NoSuchMethodError: getActiveUserManagerSessions is not available on the RouterOS v6 API");
    // Not reached, but needed: it makes the function a coroutine, so the exception is kept in the
    // task and comes out at the caller's co_await instead of at the call itself.
    co_return RowsResult();
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getUserManagerUsers() { co_return noUserManager<RouterRows>(); }

QCoro::Task<EmptyResult> MikrotikV6SocketClient::addUserManagerUser(QString username, QString password,
                                                                    QString profile, std::optional<QString> comment)
{
    // A hotspot user with its profile, without limits.
    return addHotspotUser(std::move(username), std::move(password), std::move(profile), std::move(comment));
}

// Looks among the hotspot users, since addUserManagerUser creates its users there; a name that is
// not found is a success.
QCoro::Task<EmptyResult> MikrotikV6SocketClient::removeUserManagerUser(QString username)
{
    return removeHotspotUser(std::move(username));
}

// The user keeps its profile: addUserManagerUser sets one in the add itself.
QCoro::Task<EmptyResult> MikrotikV6SocketClient::assignUserManagerUserProfile(QString username, QString profileName)
{
    co_return noUserManager<Nothing>();
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getUserManagerProfiles() { co_return noUserManager<RouterRows>(); }

QCoro::Task<IdResult> MikrotikV6SocketClient::createProfile(QString profileName, QString validity)
{
    co_return noUserManager<QString>();
}

QCoro::Task<IdResult> MikrotikV6SocketClient::createLimitation(QString limitationName, QString rateLimit,
                                                               qint64 downloadLimit, qint64 uploadLimit,
                                                               std::optional<qint64> uptimeLimitSeconds)
{
    co_return noUserManager<QString>();  // the rate limit is not checked
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::createProfileLimitation(QString limitationName, QString profileName)
{
    co_return noUserManager<Nothing>();
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::removeUserManagerProfile(QString profileName)
{
    return removeHotspotUserProfile(std::move(profileName));
}

// Succeeds without looking at the connection, so a clean-up that includes this step is not stopped
// by it.
QCoro::Task<EmptyResult> MikrotikV6SocketClient::removeUserManagerLimitation(QString limitationName)
{
    // No limitations on RouterOS v6: nothing to remove.
    co_return EmptyResult::success();
}

}  // namespace kiv
