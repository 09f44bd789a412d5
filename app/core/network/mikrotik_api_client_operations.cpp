/*
 * Reads and changes a RouterOS device over its REST interface: hotspot users, profiles and
 * sessions, address tables, the log, the walled garden and IP bindings. Simple operations build a
 * path and perhaps a row of string values, then hand them to one request verb. Operations that
 * look an item up and then act on it take a session snapshot first and pass it to every request,
 * because an item id has meaning only on the router that issued it. Router failures come back as
 * result objects with a code and message, and an id that becomes part of a path is checked for its
 * form first.
 */
#include "mikrotik_api_client.h"

#include "core/network/router_os_text.h"
#include "core/network/router_row_rules.h"
#include "core/network/user_purge_plan.h"
#include "core/utils/state_error.h"
#include "core/utils/wakeable_delay.h"

#include <QCoro/QCoroTimer>
#include <QSet>
#include <QTimer>

// The REST client's hotspot, system and access control operations, built on the request verbs.

namespace kiv {

namespace {
const QString kHotspotUsers = QStringLiteral("/rest/ip/hotspot/user");
const QString kHotspotProfiles = QStringLiteral("/rest/ip/hotspot/user/profile");
const QString kActiveSessions = QStringLiteral("/rest/ip/hotspot/active");
const QString kUserManagerUsers = QStringLiteral("/rest/user-manager/user");
const QString kWalledGarden = QStringLiteral("/rest/ip/hotspot/walled-garden");
const QString kIpBindings = QStringLiteral("/rest/ip/hotspot/ip-binding");

// The name is encoded because characters such as & or # would otherwise end the value early and
// make the router match another name or none.
QString byName(const QString& path, const QString& name)
{
    return path + QStringLiteral("?name=") + RouterOsText::uriComponent(name);
}

std::string text(const QString& value) { return value.toStdString(); }

// A failure of another data type as a failure of no data, or success.
template <typename T>
EmptyResult asEmpty(const GatewayResult<T>& result)
{
    // The word "template" is required here: forwardError is a member template of a type that
    // depends on T, and without it the < would be parsed as less-than.
    return result.ok ? EmptyResult::success() : result.template forwardError<Nothing>();
}

// For ids refused on this side, before a request goes out, so the kind is "other" and not an HTTP
// status.
EmptyResult invalidId(const QString& id)
{
    return EmptyResult::err(GatewayErrors::kInvalidId, GatewayErrors::notAnItemId(id), GatewayErrorKind::other);
}

// Timed by the process clock, like every wait of the router session.
QCoro::Task<void> pause(int ms)
{
    // Zero or a negative value finishes at once without starting a sleep.
    if (ms > 0)
        co_await WakeableDelay::sleep(std::chrono::milliseconds(ms));
}
}  // namespace

// --- system ---

QCoro::Task<RowResult> MikrotikApiClient::getSystemResources()
{
    return rawGet(QStringLiteral("/rest/system/resource"));
}

QCoro::Task<RowResult> MikrotikApiClient::getSystemClock() { return rawGet(QStringLiteral("/rest/system/clock")); }

// --- hotspot users, profiles and sessions ---

QCoro::Task<RowsResult> MikrotikApiClient::getHotspotUsers() { return getList(kHotspotUsers); }

// Optional limits are left out of the body when they carry no value, so the router applies no such
// field. Parameters are taken by value because the coroutine's frame must own them while it is
// suspended.
QCoro::Task<EmptyResult> MikrotikApiClient::addHotspotUser(QString username, QString password, QString profile,
                                                           std::optional<QString> comment,
                                                           std::optional<qint64> limitBytesTotal,
                                                           std::optional<QString> limitUptime)
{
    RouterRow body = RouterRow::object();
    body["name"] = text(username);
    body["password"] = text(password);
    body["profile"] = text(profile);
    body["server"] = "all";
    // Zero and negative limits are dropped. A limit of 1048576 is sent as the string "1048576",
    // while 0 sends no limit field.
    if (limitBytesTotal && *limitBytesTotal > 0)
        body["limit-bytes-total"] = std::to_string(*limitBytesTotal);
    if (limitUptime && !limitUptime->isEmpty())
        body["limit-uptime"] = text(*limitUptime);
    // Unlike the uptime limit, a comment that is present but empty is still sent.
    if (comment)
        body["comment"] = text(*comment);
    co_return co_await addNewUser(kHotspotUsers, std::move(body));
}

// Looks the name up in listPath, then posts the id of the first match to removePath. A name
// without a match counts as success, so repeating a removal does no harm. Further rows in the
// answer are left alone.
QCoro::Task<EmptyResult> MikrotikApiClient::removeFirstByName(QString listPath, QString removePath, QString name)
{
    const auto self = keepAlive();
    // One snapshot serves both requests, so the id found by the lookup is removed in the same
    // session and not on a router connected in between.
    const Session current = session();
    const RowsResult found = co_await getList(current, byName(listPath, name));
    if (!found.ok)
        co_return found.forwardError<Nothing>();
    const QString id = RouterRowRules::firstItemId(*found.data);
    if (id.isEmpty())
        co_return EmptyResult::success();  // already gone
    co_return co_await postCommand(current, removePath, RouterRow{{"numbers", text(id)}});
}

// Returns the helper's task directly instead of awaiting it, so no second coroutine frame is
// needed; the name is moved into the helper's own parameter.
QCoro::Task<EmptyResult> MikrotikApiClient::removeHotspotUser(QString username)
{
    return removeFirstByName(kHotspotUsers, kHotspotUsers + QStringLiteral("/remove"), std::move(username));
}

// Ties a user to one device by writing its MAC address into the user row. The current binding is
// read first: the same MAC ends in success without a write, a different one is refused, and only a
// blank one leads to the patch. That order keeps a voucher already in use from moving to another
// device.
QCoro::Task<EmptyResult> MikrotikApiClient::bindVoucherToDevice(QString macAddress, QString username)
{
    const auto self = keepAlive();
    const Session current = session();
    const RowsResult found = co_await getList(current, byName(kHotspotUsers, username));
    if (!found.ok)
        co_return found.forwardError<Nothing>();
    if (found.data->empty())
        co_return EmptyResult::err(GatewayErrors::kUserNotFound, QStringLiteral("Username not found on router"));
    const RouterRow& user = found.data->front();
    const QString bound = rowText(user, "mac-address");
    // sameMac does the comparison, not plain string equality, since a stored address and a given
    // one may be written differently. This has to come before the check for a non-blank binding,
    // or binding the same device again would be reported as a conflict.
    if (RouterOsText::sameMac(bound, macAddress))
        co_return EmptyResult::success();  // already bound to this device
    if (!bound.trimmed().isEmpty())
        co_return EmptyResult::err(GatewayErrors::kAlreadyBound,
                                   QStringLiteral("Username is bound to a different MAC address"));
    const QString id = rowText(user, ".id");
    if (id.isEmpty())
        co_return EmptyResult::err(GatewayErrors::kInvalidId, QStringLiteral("Router returned user with no .id"));
    // The id is appended to the URL path below, so anything not shaped like an item id must stop
    // here.
    if (!RouterOsText::isItemId(id))
        co_return invalidId(id);
    co_return co_await patch(current, kHotspotUsers + QLatin1Char('/') + id,
                             RouterRow{{"mac-address", text(RouterOsText::normalizeMac(macAddress))}});
}

QCoro::Task<RowsResult> MikrotikApiClient::getActiveSessions()
{
    // .proplist asks the router for just these fields, which keeps the reply small for a list that
    // may be long.
    return getList(kActiveSessions + QStringLiteral("?.proplist=.id,user,address,mac-address,login-time,uptime,"
                                                    "bytes-in,bytes-out,server,nas-port-id,profile"));
}

// The empty id is refused locally; otherwise the remove command would be posted without naming an
// item.
QCoro::Task<EmptyResult> MikrotikApiClient::disconnectSessionById(QString sessionId)
{
    if (sessionId.isEmpty())
        co_return EmptyResult::err(GatewayErrors::kInvalidId, QStringLiteral("Session ID must not be empty"));
    co_return co_await postCommand(kActiveSessions + QStringLiteral("/remove"),
                                   RouterRow{{"numbers", text(sessionId)}});
}

// Adds a profile, or accepts that one of this name is there already. In the second case nothing
// more is sent, so the existing profile keeps its own rate limit and timeout.
QCoro::Task<EmptyResult> MikrotikApiClient::createHotspotUserProfile(QString profileName, QString rateLimit,
                                                                     std::optional<QString> sessionTimeout)
{
    RouterRow body = RouterRow::object();
    body["name"] = text(profileName);
    body["rate-limit"] = text(rateLimit);
    body["shared-users"] = "1";
    if (sessionTimeout && !sessionTimeout->isEmpty())
        body["session-timeout"] = text(*sessionTimeout);
    const RowResult added = co_await put(kHotspotProfiles, std::move(body));
    // An existing profile is recognised by the router's message, lowercased first so that
    // "Already" and "already" both match. A failure without a message becomes an empty text and
    // stays a failure.
    if (!added.ok && added.message.value_or(QString()).toLower().contains(QLatin1String("already")))
        co_return EmptyResult::success();
    co_return asEmpty(added);
}

QCoro::Task<EmptyResult> MikrotikApiClient::removeHotspotUserProfile(QString profileName)
{
    return removeFirstByName(kHotspotProfiles, kHotspotProfiles + QStringLiteral("/remove"), std::move(profileName));
}

// Deletes many users in three steps: resolve names to ids, split the ids into chunks, and post one
// remove command per chunk. The engine "hotspot" selects hotspot users, any other value the User
// Manager. Names without a match are passed over as long as at least one id was found. Chunks
// removed before a failure stay removed, so an error does not mean that nothing was deleted.
QCoro::Task<EmptyResult> MikrotikApiClient::purgeUsersByUsernames(QStringList usernames, int chunkSize,
                                                                  QString engine, int pauseMs)
{
    if (usernames.isEmpty())
        co_return EmptyResult::success();
    const auto self = keepAlive();
    const Session current = session();
    const QString base = engine == QLatin1String("hotspot") ? kHotspotUsers : kUserManagerUsers;
    const QString removePath = base + QStringLiteral("/remove");
    // Keeps the router's own code, message and kind, and fills in the fallback text only where no
    // message came.
    auto failed = [](const auto& result, const QString& fallback) {
        return EmptyResult::err(result.errorCode.value_or(QStringLiteral("ERR")), result.message.value_or(fallback),
                                result.errorKind);
    };

    std::exception_ptr thrown;
    // Covers every request below, so an exception from one of them reaches the caller as a result
    // and not as a throw.
    try {
        QStringList ids;
        // Few names get one query each; more than kLookupEachUpTo fetch the whole list once and
        // match it here. Exactly that many still go one by one. The size is taken before
        // duplicates are dropped.
        if (usernames.size() > UserPurgePlan::kLookupEachUpTo) {
            const RowsResult all = co_await getList(current, base + QStringLiteral("?.proplist=.id,name"));
            if (!all.ok)
                co_return failed(all, QStringLiteral("Failed to fetch users for GC"));
            // A set makes each row's check independent of how many names were asked for, and folds
            // duplicates.
            const QSet<QString> wanted(usernames.begin(), usernames.end());
            for (const RouterRow& row : *all.data) {
                // Rows without a "name" field are matched by "username" instead.
                const QString name = row.contains("name") ? rowText(row, "name") : rowText(row, "username");
                if (!wanted.contains(name))
                    continue;
                // A row without a usable id cannot be named in a remove command, so it is skipped.
                const QString id = RouterRowRules::idOf(row);
                if (!id.isEmpty())
                    ids << id;
            }
        } else {
            // Duplicates are dropped first, so that no id is collected twice and then fails on its
            // second removal.
            for (const QString& name : UserPurgePlan::distinctNames(usernames)) {
                const RowsResult found = co_await getList(current, base + QStringLiteral("?name=") +
                                                          RouterOsText::uriComponent(name) +
                                                          QStringLiteral("&.proplist=.id,name"));
                if (!found.ok)
                    co_return failed(found, QStringLiteral("Failed to fetch user \"") + name +
                                                QStringLiteral("\" for purge"));
                for (const RouterRow& row : *found.data) {
                    const QString id = RouterRowRules::idOf(row);
                    if (!id.isEmpty())
                        ids << id;
                }
            }
        }
        // Names were given but none resolved to an id. This is an error and not success, because
        // nothing was deleted.
        if (ids.isEmpty())
            co_return EmptyResult::err(GatewayErrors::kNameMismatch,
                                       UserPurgePlan::nameMismatchMessage(usernames.size(), engine));

        const QList<QStringList> chunks = UserPurgePlan::chunks(ids, chunkSize);
        for (qsizetype c = 0; c < chunks.size(); ++c) {
            const QStringList& chunk = chunks[c];
            // One command removes the whole chunk: its ids travel as a comma-separated list in
            // "numbers", for example "*1,*2,*3".
            const EmptyResult removed = co_await postCommand(
                current, removePath, RouterRow{{"numbers", text(chunk.join(QLatin1Char(',')))}});
            // Must be tested before the result itself: a request that failed because the session
            // ended would otherwise start the one-by-one retry.
            if (ended(current))
                co_return notConnected<Nothing>();  // the rest is never sent to another router
            if (!removed.ok) {
                // One at a time: the first id the router keeps stops the purge.
                for (const QString& id : chunk) {
                    bool gone = false;
                    // An exception for a single id counts as "not gone", so the caller gets the
                    // message naming that chunk and id instead of the general one from the outer
                    // handler.
                    try {
                        gone = (co_await postCommand(current, removePath, RouterRow{{"numbers", text(id)}})).ok;
                    } catch (...) {
                    }
                    if (ended(current))
                        co_return notConnected<Nothing>();
                    // Chunks are counted from 1 in the message: c = 0 is reported as chunk 1.
                    if (!gone)
                        co_return EmptyResult::err(GatewayErrors::kChunkErr,
                                                   UserPurgePlan::chunkFailedMessage(int(c) + 1, id));
                }
            }
            co_await pause(pauseMs);
            // Only matters while chunks remain. With three chunks, c = 2 gives 3 < 3, which is
            // false, so a session that ends during the last pause still reports the finished purge
            // as success.
            if (ended(current) && c + 1 < chunks.size())
                co_return notConnected<Nothing>();
        }
        co_return EmptyResult::success();
    } catch (...) {
        thrown = std::current_exception();
    }
    co_return EmptyResult::err(QStringLiteral("ERROR"),
                               QStringLiteral("Failed to bulk purge GC candidates: ") + exceptionText(thrown));
}

// --- system and network reads ---

QCoro::Task<RowsResult> MikrotikApiClient::getDhcpLeases()
{
    return getList(QStringLiteral("/rest/ip/dhcp-server/lease?.proplist=mac-address,address,host-name,status,"
                                  "expires-after"));
}

QCoro::Task<RowsResult> MikrotikApiClient::getArpTable()
{
    return getList(QStringLiteral("/rest/ip/arp?.proplist=interface,address,mac-address,status"));
}

QCoro::Task<RowsResult> MikrotikApiClient::getIpPools()
{
    return getList(QStringLiteral("/rest/ip/pool?.proplist=name,ranges"));
}

QCoro::Task<RowsResult> MikrotikApiClient::getHotspotServers() { return getHotspotServersRest(); }

// Tries three sources in turn and returns the first that answers. An empty list is an answer too
// and ends the search. If all three fail, the caller sees the error of the last one.
QCoro::Task<RowsResult> MikrotikApiClient::getHotspotServersRest()
{
    const auto self = keepAlive();
    const Session current = session();
    RowsResult printed = co_await postList(current);
    if (printed.ok)
        co_return std::move(printed);
    RowsResult menu = co_await getList(current, QStringLiteral("/rest/ip/hotspot?.proplist=name,interface"));
    if (menu.ok)
        co_return std::move(menu);
    co_return co_await getList(current, QStringLiteral("/rest/ip/hotspot/server?.proplist=name,interface"));
}

QCoro::Task<RowsResult> MikrotikApiClient::getFailedLogins()
{
    // A GET query only tests equality, so the log is read whole and matched here, by the same
    // rule as on the API socket.
    RowsResult log = co_await getList(QStringLiteral("/rest/log?.proplist=time,topics,message"));
    if (!log.ok)
        co_return std::move(log);
    co_return RowsResult::success(RouterRowRules::filterFailedLogins(std::move(*log.data)));
}

// --- access control ---

QCoro::Task<RowsResult> MikrotikApiClient::getWalledGardenEntries() { return getList(kWalledGarden); }

// Yields the new entry's id, which deleteWalledGardenEntry takes later.
QCoro::Task<IdResult> MikrotikApiClient::addWalledGardenEntry(QString comment, QString dstHost)
{
    RouterRow body = RouterRow::object();
    body["dst-host"] = text(dstHost);
    body["action"] = "allow";  // the menu knows allow and deny
    if (!comment.isEmpty())
        body["comment"] = text(comment);
    co_return addedItemId(co_await put(kWalledGarden, std::move(body)));
}

QCoro::Task<EmptyResult> MikrotikApiClient::deleteWalledGardenEntry(QString id)
{
    // The id becomes the last part of the request path, so its form is checked before the request
    // is built.
    if (!RouterOsText::isItemId(id))
        co_return invalidId(id);
    co_return co_await deleteRequest(kWalledGarden + QLatin1Char('/') + id);
}

QCoro::Task<RowsResult> MikrotikApiClient::getIpBindings() { return getList(kIpBindings); }

// Lets a device bypass the hotspot login. The MAC is normalised before it is stored, and the
// address is sent only when given, leaving the MAC as the sole criterion otherwise.
QCoro::Task<IdResult> MikrotikApiClient::addIpBinding(QString address, QString comment, QString macAddress)
{
    RouterRow body = RouterRow::object();
    body["mac-address"] = text(RouterOsText::normalizeMac(macAddress));
    body["type"] = "bypassed";
    body["server"] = "all";
    body["comment"] = text(comment);
    if (!address.isEmpty())
        body["address"] = text(address);
    co_return addedItemId(co_await put(kIpBindings, std::move(body)));
}

QCoro::Task<EmptyResult> MikrotikApiClient::deleteIpBinding(QString id)
{
    if (!RouterOsText::isItemId(id))
        co_return invalidId(id);
    co_return co_await deleteRequest(kIpBindings + QLatin1Char('/') + id);
}

// Uses the same menu as the bypass entries, told apart by "type". Nothing looks for an earlier
// block of this MAC, which is why unblockMacAddress goes through all matching rows.
QCoro::Task<EmptyResult> MikrotikApiClient::blockMacAddress(QString comment, QString macAddress)
{
    RouterRow body = RouterRow::object();
    body["mac-address"] = text(RouterOsText::normalizeMac(macAddress));
    body["type"] = "blocked";
    body["server"] = "all";
    body["comment"] = text(comment);
    co_return asEmpty(co_await put(kIpBindings, std::move(body)));
}

// Reads all bindings, then removes each blocked one with this MAC. No match counts as success,
// since the device is then not blocked by a binding.
QCoro::Task<EmptyResult> MikrotikApiClient::unblockMacAddress(QString macAddress)
{
    const auto self = keepAlive();
    const Session current = session();
    const RowsResult bindings = co_await getList(current, kIpBindings);
    if (!bindings.ok)
        co_return bindings.forwardError<Nothing>();
    QStringList removed;
    QStringList failures;
    for (const RouterRow& binding : *bindings.data) {
        const QString id = rowText(binding, ".id");
        // The type test protects bypass entries of the same device from being removed along with
        // its blocks.
        if (id.isEmpty() || rowText(binding, "type") != QLatin1String("blocked") ||
            !RouterOsText::sameMac(rowText(binding, "mac-address"), macAddress))
            continue;
        const EmptyResult result =
            co_await postCommand(current, kIpBindings + QStringLiteral("/remove"), RouterRow{{"numbers", text(id)}});
        if (ended(current))
            co_return notConnected<Nothing>();
        // A failed removal does not stop the loop; the remaining matches are still tried, and both
        // outcomes are collected for the final message.
        if (result.ok)
            removed << id;
        else
            failures << id + QStringLiteral(" (") + result.errorCode.value_or(QString()) + QStringLiteral(": ") +
                            result.message.value_or(QString()) + QLatin1Char(')');
    }
    if (failures.isEmpty())
        co_return EmptyResult::success();
    // The device may still be blocked: say so, and which bindings are already gone.
    co_return EmptyResult::err(GatewayErrors::kUnblockError,
                               RouterRowRules::unblockFailedMessage(macAddress, failures, removed));
}

}  // namespace kiv
