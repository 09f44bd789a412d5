/*
 * Manages User Manager users, profiles and limitations on the router, and reads its active and
 * ended sessions. The management calls use the client's shared request verbs, where a card's setup
 * takes separate calls for the user, the profile, the limitation and the links between them. The
 * two session reads build HTTP clients through the pin store instead: the active poll keeps its
 * client for the next poll, while the history read closes its own after one use. Both compare the
 * session again after building a client, because the connection may have changed while they
 * waited.
 */
#include "mikrotik_api_client.h"

#include "core/network/json_row_decoder.h"
#include "core/network/mikrotik_radius_calculator.h"
#include "core/network/router_http_client.h"
#include "core/network/router_os_text.h"
#include "core/network/tofu_certificate_store.h"
#include "core/observability/error_handler.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"

#include <stdexcept>

// The REST client's User Manager operations, and the two reads that run on connections of
// their own beside the queue: the active User Manager sessions and the session history.

namespace kiv {

namespace {
const QString kUsers = QStringLiteral("/rest/user-manager/user");
const QString kProfiles = QStringLiteral("/rest/user-manager/profile");
const QString kLimitations = QStringLiteral("/rest/user-manager/limitation");
const QString kStartsAtFirstLogin = QStringLiteral("first-auth");
const QString kActivePath = QStringLiteral("/rest/user-manager/session?active=true");
// The path without its query, used to label the error report of the history read.
const QString kHistoryEndpoint = QStringLiteral("/rest/user-manager/session");
const QString kHistoryPath = QStringLiteral(
    "/rest/user-manager/session?.proplist=user,nas-port-id,called-station-id,started,ended,uptime,upload,download,"
    "active&active=false");

std::string userManagerText(const QString& value) { return value.toStdString(); }

// Two signs of an entry that exists: status 422, or "already" anywhere in the message in any
// letter case. A result with neither code nor message is no duplicate.
bool isDuplicate(const RowResult& put)
{
    return put.errorCode == GatewayErrors::httpStatusCode(422) ||
           put.message.value_or(QString()).toLower().contains(QLatin1String("already"));
}

// Passes the reply body on as the message, so the router's own explanation reaches the caller.
RowsResult statusFailure(const HttpReply& reply)
{
    return RowsResult::err(GatewayErrors::httpStatusCode(reply.status), QString::fromUtf8(reply.body),
                           GatewayErrorKind::httpStatus);
}
}  // namespace

QCoro::Task<RowsResult> MikrotikApiClient::getUserManagerUsers() { return getList(kUsers); }

// Creates the user without a profile. Until assignUserManagerUserProfile has run, the profile
// named here has no effect.
QCoro::Task<EmptyResult> MikrotikApiClient::addUserManagerUser(QString username, QString password, QString profile,
                                                               std::optional<QString> comment)
{
    Q_UNUSED(profile);  // given afterwards by assignUserManagerUserProfile
    RouterRow body = RouterRow::object();
    body["name"] = userManagerText(username);
    body["password"] = userManagerText(password);
    if (comment)
        body["comment"] = userManagerText(*comment);
    co_return co_await addNewUser(kUsers, std::move(body));
}

QCoro::Task<EmptyResult> MikrotikApiClient::removeUserManagerUser(QString username)
{
    return removeFirstByName(kUsers, kUsers + QStringLiteral("/remove"), std::move(username));
}

// A duplicate counts as success, so the assignment can be repeated after an interrupted setup.
QCoro::Task<EmptyResult> MikrotikApiClient::assignUserManagerUserProfile(QString username, QString profileName)
{
    const RowResult assigned = co_await put(QStringLiteral("/rest/user-manager/user-profile"),
                                            RouterRow{{"user", userManagerText(username)}, {"profile", userManagerText(profileName)}});
    if (assigned.ok || isDuplicate(assigned))
        co_return EmptyResult::success();  // the user has the profile already
    co_return assigned.forwardError<Nothing>();
}

QCoro::Task<RowsResult> MikrotikApiClient::getUserManagerProfiles() { return getList(kProfiles); }

QCoro::Task<RowsResult> MikrotikApiClient::getUserManagerUserProfiles()
{
    return getList(QStringLiteral("/rest/user-manager/user-profile"));
}

// Creates the profile, or finds the one of the same name and corrects only when its validity
// starts. Success carries an id only for a newly created profile; for an existing one it comes
// back without an id.
QCoro::Task<IdResult> MikrotikApiClient::createProfile(QString profileName, QString validity)
{
    // A card is sold before it is used: its validity runs from the first login, not from the
    // assignment (RouterOS's default would start it when the card is made).
    const auto self = keepAlive();
    const Session current = session();
    const RowResult created = co_await put(current, kProfiles,
                                           RouterRow{{"name", userManagerText(profileName)},
                                                     {"validity", userManagerText(validity)},
                                                     {"override-shared-users", "1"},
                                                     {"starts-when", userManagerText(kStartsAtFirstLogin)}});
    // Two answers mean "there already": a success that brings no row or no .id, and a failure with
    // status 422. Any other failure makes this false and goes out through addedItemId.
    const bool existing = created.ok ? !created.data || rowText(*created.data, ".id").isEmpty()
                                     : created.errorCode == GatewayErrors::httpStatusCode(422);
    if (!existing)
        co_return addedItemId(created);
    // A profile of that name from before (an older console, or made by hand) is brought to it.
    const RowsResult found = co_await getList(current, kProfiles + QStringLiteral("?name=") +
                                                           RouterOsText::uriComponent(profileName));
    if (!found.ok)
        co_return found.forwardError<QString>();
    // Nothing to change if the lookup finds no row or the profile already starts at the first
    // login, so no patch is sent.
    if (found.data->empty() || rowText(found.data->front(), "starts-when") == kStartsAtFirstLogin)
        co_return IdResult::success(QString());
    const QString id = rowText(found.data->front(), ".id");
    if (!RouterOsText::isItemId(id))
        co_return IdResult::err(GatewayErrors::kInvalidId, GatewayErrors::notAnItemId(id), GatewayErrorKind::other);
    // The patch holds this one field. The existing profile's validity and other settings stay as
    // they are, even if they differ from the arguments.
    const EmptyResult brought =
        co_await patch(current, kProfiles + QLatin1Char('/') + id, RouterRow{{"starts-when", userManagerText(kStartsAtFirstLogin)}});
    if (!brought.ok)
        co_return brought.forwardError<QString>();
    co_return IdResult::success(QString());
}

// The payload builder takes its arguments in another order than this method. Both byte limits are
// qint64, so the compiler would not notice if they were swapped.
QCoro::Task<IdResult> MikrotikApiClient::createLimitation(QString limitationName, QString rateLimit,
                                                          qint64 downloadLimit, qint64 uploadLimit,
                                                          std::optional<qint64> uptimeLimitSeconds)
{
    // A malformed rate limit throws here, before anything is sent.
    RouterRow body = MikroTikRadiusCalculator::buildUserManagerLimitationPayload(downloadLimit, limitationName,
                                                                                 rateLimit, uptimeLimitSeconds,
                                                                                 uploadLimit);
    co_return addedItemId(co_await put(kLimitations, std::move(body)));
}

// Links the two by name. Unlike the profile assignment, a duplicate link is returned as a failure
// here.
QCoro::Task<EmptyResult> MikrotikApiClient::createProfileLimitation(QString limitationName, QString profileName)
{
    const RowResult linked =
        co_await put(QStringLiteral("/rest/user-manager/profile-limitation"),
                     RouterRow{{"profile", userManagerText(profileName)}, {"limitation", userManagerText(limitationName)}});
    co_return linked.ok ? EmptyResult::success() : linked.forwardError<Nothing>();
}

QCoro::Task<EmptyResult> MikrotikApiClient::removeUserManagerProfile(QString profileName)
{
    return removeFirstByName(kProfiles, kProfiles + QStringLiteral("/remove"), std::move(profileName));
}

QCoro::Task<EmptyResult> MikrotikApiClient::removeUserManagerLimitation(QString limitationName)
{
    return removeFirstByName(kLimitations, kLimitations + QStringLiteral("/remove"), std::move(limitationName));
}

// Polls the active sessions on a client kept between calls. A 200 gives the rows, another status
// gives a failure but keeps the client, and an exception closes and drops it. While polls are
// being skipped the answer is an empty success, so callers cannot tell it from a router with no
// active sessions.
QCoro::Task<RowsResult> MikrotikApiClient::getActiveUserManagerSessions()
{
    // Has to come first: the host is dereferenced below when a client is built.
    if (!m_host || !m_authHeader)
        co_return notConnected<RouterRows>();
    if (pollSkipped(QStringLiteral("um")))
        co_return RowsResult::success(RouterRows{});
    const auto self = keepAlive();
    const Session current = session();

    std::shared_ptr<RouterHttpClient> client;
    std::exception_ptr failure;
    try {
        // The local shared pointer keeps the client alive across the waits, even if the member is
        // reset or replaced meanwhile.
        client = m_umSessionClient;
        if (!client) {
            client = co_await m_pinStore->buildClient(*m_host, m_port, kUserManagerIdleTimeout);
            if (ended(current)) {
                client->close();  // built for the router of a session that is over
                co_return notConnected<RouterRows>();
            }
            // Another poll may have stored its client while this one was being built; the stored
            // one is kept.
            if (!m_umSessionClient)
                m_umSessionClient = client;
        }
        const HttpReply reply = co_await sendOn(client, "GET", kActivePath, std::nullopt, kUserManagerPollTimeout);
        if (reply.status == 200)
            co_return RowsResult::success(JsonRowDecoder::decodeJsonMapList(reply.body));
        // No User Manager on this router; a reply of an earlier session's router says nothing here.
        if ((reply.status == 400 || reply.status == 404) && !ended(current))
            m_pollSkipUntilMs.insert(QStringLiteral("um"), clock().nowMs() + kPollSkipMs);
        // The poll that first meets a 400 or 404 still reports it as a failure; the skip set above
        // affects later polls only.
        co_return statusFailure(reply);
    } catch (...) {
        // Reached by transport errors and also by a 200 whose body cannot be decoded, if the
        // decoder throws.
        failure = std::current_exception();
    }
    // The next poll builds a fresh client.
    if (client)
        client->close();
    // Compared first, so that a client stored by another poll or a newer session is not dropped
    // for this one's failure.
    if (m_umSessionClient == client)
        m_umSessionClient.reset();
    const auto [message, kind] = describeFailure(failure);
    co_return RowsResult::err(QStringLiteral("UM_ACTIVE_ERROR"), message, kind);
}

// Runs on a client of its own, built for this call and closed on every way out once it exists. All
// failures after the connection check, except an ended session, share one path: close, report,
// return SESSION_HISTORY_ERROR.
QCoro::Task<RowsResult> MikrotikApiClient::getSessionHistory(QDateTime since)
{
    // Every ended session the router still holds; the caller applies its own window.
    Q_UNUSED(since);
    if (!m_host || !m_authHeader)
        co_return notConnected<RouterRows>();
    const auto self = keepAlive();
    // Copied before the first wait, because the member may name another router by the time an
    // error is reported.
    const QString host = *m_host;
    const Session current = session();

    std::shared_ptr<RouterHttpClient> client;
    std::exception_ptr failure;
    try {
        client = co_await m_pinStore->buildClient(host, m_port);
        if (ended(current)) {
            client->close();  // the address and credentials are another session's now
            co_return notConnected<RouterRows>();
        }
        const HttpReply reply = co_await sendOn(client, "GET", kHistoryPath, std::nullopt, kSessionHistoryTimeout);
        // Thrown and not returned, so that a bad status takes the same closing and reporting path
        // as a transport error. A 500 gives a message beginning "Exception: HTTP 500 from",
        // followed by the path and the reply body.
        if (reply.status != 200)
            throw std::runtime_error((QStringLiteral("Exception: HTTP ") + QString::number(reply.status) +
                                      QStringLiteral(" from ") + kHistoryPath + QStringLiteral(": ") +
                                      QString::fromUtf8(reply.body))
                                         .toStdString());
        RouterRows rows = co_await JsonRowDecoder::decodeRows(std::move(reply.body));
        client->close();
        co_return RowsResult::success(std::move(rows));
    } catch (...) {
        failure = std::current_exception();
    }
    // Still null when building the client was what failed.
    if (client)
        client->close();
    const auto [message, kind] = describeFailure(failure);
    // Detached, so the caller gets its result without waiting for the report to finish.
    detach(ErrorHandler::instance().reportApiError(message, kHistoryEndpoint, host));
    co_return RowsResult::err(QStringLiteral("SESSION_HISTORY_ERROR"), message, kind);
}

}  // namespace kiv
