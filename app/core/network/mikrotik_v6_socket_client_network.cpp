/*
 * Turns calls into RouterOS API requests and the router's replies into results. Most methods only
 * build the words of a request and hand them to printRows, addItem or command, which run them as
 * one job of the client's queue. readSingleRow and unblockMacAddress start runOperation
 * themselves: the first shapes one row with fallbacks, the second lists and then removes within a
 * single job. Blocking and bypassing write to the same binding menu and differ in the type word,
 * by which unblocking later selects.
 */
#include "mikrotik_v6_socket_client.h"

#include "core/network/gateway_errors.h"
#include "core/network/router_os_text.h"
#include "core/network/router_row_rules.h"

// The RouterOS v6 API client's system and network reads and its access control: walled garden,
// IP bindings and the blocking of devices by MAC address.

namespace kiv {

namespace {
const QString kBindingMenu = QStringLiteral("/ip/hotspot/ip-binding");
const QString kGardenMenu = QStringLiteral("/ip/hotspot/walled-garden");

// Plain pointers, not copies: the list is captured by a job that may still run after the caller's
// statement ended, so both members must point at string literals.
struct Property {
    const char* key;
    const char* fallback;
};

// The first row of a reply as exactly these keys, each with its fallback when the row lacks it.
RouterRow pick(const RouterRow& row, const std::vector<Property>& properties)
{
    // The keys come from the list and not from the row, so a property not asked for is dropped and
    // one the router leaves out is still there. Values are stored as text, numbers too: a resource
    // row without "cpu-load" yields "cpu-load" as "0".
    RouterRow out = RouterRow::object();
    for (const Property& p : properties)
        out[p.key] = rowText(row, p.key, QString::fromLatin1(p.fallback)).toStdString();
    return out;
}
}  // namespace

// --- system and network reads ---

// A single-row menu: "API_ERROR" on a refusal, "EMPTY" without a row, else the row's properties.
static QCoro::Task<RowResult> readSingleRow(MikrotikV6SocketClient& client, QString command, QString failureCode,
                                            QString emptyMessage, std::vector<Property> properties)
{
    // The job may run after this function has returned, so it holds copies of the command, message
    // and property list. The client is held by reference; runOperation keeps it alive with
    // keepAlive() until the job has ended.
    return client.runOperation<RouterRow>(
        std::move(failureCode), [&client, command, emptyMessage, properties]() -> QCoro::Task<RowResult> {
            const ApiReply reply = co_await client.talk({command});
            if (RouterOsApiCodec::isError(reply))
                co_return MikrotikV6SocketClient::refused<RouterRow>(GatewayErrors::kApiError, reply);
            const RouterRows rows = RouterOsApiCodec::rows(reply);
            if (rows.empty())
                co_return RowResult::err(QStringLiteral("EMPTY"), emptyMessage);
            co_return RowResult::success(pick(rows.front(), properties));
        });
}

QCoro::Task<RowResult> MikrotikV6SocketClient::getSystemResources()
{
    return readSingleRow(*this, QStringLiteral("/system/resource/print"), QStringLiteral("SYSTEM_ERROR"),
                         QStringLiteral("No system resource data returned"),
                         {{"cpu-load", "0"},
                          {"free-memory", "0"},
                          {"total-memory", "0"},
                          {"uptime", "0s"},
                          {"version", "6.x"},
                          {"board-name", "Unknown"},
                          {"architecture-name", ""},
                          {"write-sect-since-reboot", "0"},
                          {"bad-blocks", "0"}});
}

QCoro::Task<RowResult> MikrotikV6SocketClient::getSystemClock()
{
    return readSingleRow(*this, QStringLiteral("/system/clock/print"), QStringLiteral("CLOCK_ERROR"),
                         QStringLiteral("No system clock data returned"),
                         {{"date", ""}, {"time", ""}, {"time-zone-name", ""}, {"gmt-offset", ""}});
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getDhcpLeases()
{
    return printRows({QStringLiteral("/ip/dhcp-server/lease/print"),
                      QStringLiteral("=.proplist=mac-address,address,host-name,status,expires-after")},
                     QStringLiteral("DHCP_ERROR"));
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getArpTable()
{
    // printRows gives kNotConnected when there is no session or when it ended before the answer
    // was in; that one is passed on. A failure thrown while the session lasts arrives as ARP_ERROR
    // and a refusal as kApiError, and the test below turns both into a success without rows.
    const RowsResult arp = co_await printRows(
        {QStringLiteral("/ip/arp/print"), QStringLiteral("=.proplist=interface,address,mac-address")},
        QStringLiteral("ARP_ERROR"));
    // Once connected, a refusal or a time-out is only an empty table.
    if (!arp.ok && arp.errorCode != GatewayErrors::kNotConnected)
        co_return RowsResult::success(RouterRows{});
    co_return arp;
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getIpPools()
{
    return printRows({QStringLiteral("/ip/pool/print")}, QStringLiteral("POOL_ERROR"));
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getHotspotServers()
{
    // Same rule as for the ARP table, so an empty list does not prove that the router has no
    // hotspot server.
    const RowsResult servers = co_await printRows({QStringLiteral("/ip/hotspot/print")}, QStringLiteral("SERVER_ERROR"));
    // Once connected, a refusal or a time-out is only an empty list.
    if (!servers.ok && servers.errorCode != GatewayErrors::kNotConnected)
        co_return RowsResult::success(RouterRows{});
    co_return servers;
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getFailedLogins()
{
    // The API has no pattern match in a query: the whole log comes over and is matched here.
    RowsResult log = co_await printRows({QStringLiteral("/log/print"), QStringLiteral("=.proplist=time,topics,message")},
                                        QStringLiteral("FAILED_LOGIN_ERROR"));
    // The rows may be taken only after this test. Unlike in getArpTable a failure reaches the
    // caller, so a log that could not be read does not look like one without failed logins.
    if (!log.ok)
        co_return log;
    co_return RowsResult::success(RouterRowRules::filterFailedLogins(std::move(*log.data)));
}

// --- access control ---

QCoro::Task<RowsResult> MikrotikV6SocketClient::getWalledGardenEntries()
{
    return printRows({kGardenMenu + QStringLiteral("/print")}, QStringLiteral("WALLED_GARDEN_ERROR"));
}

QCoro::Task<IdResult> MikrotikV6SocketClient::addWalledGardenEntry(QString comment, QString dstHost)
{
    // The menu knows "allow" and "deny" only.
    QStringList words{kGardenMenu + QStringLiteral("/add"), attribute(QStringLiteral("dst-host"), dstHost),
                      QStringLiteral("=action=allow")};
    if (!comment.isEmpty())
        words << attribute(QStringLiteral("comment"), comment);
    return addItem(std::move(words), QStringLiteral("WG_ADD_ERROR"));
}

// The id is tested before the connection is looked at, so a malformed one gives kInvalidId even
// while disconnected, and nothing is sent.
QCoro::Task<EmptyResult> MikrotikV6SocketClient::deleteWalledGardenEntry(QString id)
{
    // A list of ids ("*1,*2") would remove every item it names.
    if (!RouterOsText::isItemId(id))
        co_return EmptyResult::err(GatewayErrors::kInvalidId, GatewayErrors::notAnItemId(id), GatewayErrorKind::other);
    const QString code = QStringLiteral("WG_DEL_ERROR");
    co_return co_await command({kGardenMenu + QStringLiteral("/remove"), attribute(QStringLiteral(".id"), id)}, code, code);
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getIpBindings()
{
    return printRows({kBindingMenu + QStringLiteral("/print")}, QStringLiteral("BINDING_ERROR"));
}

QCoro::Task<IdResult> MikrotikV6SocketClient::addIpBinding(QString address, QString comment, QString macAddress)
{
    // Type and server are fixed: the device passes without a login on every hotspot server.
    QStringList words{kBindingMenu + QStringLiteral("/add"),
                      attribute(QStringLiteral("mac-address"), RouterOsText::normalizeMac(macAddress)),
                      QStringLiteral("=type=bypassed"), QStringLiteral("=server=all")};
    if (!address.isEmpty())
        words << attribute(QStringLiteral("address"), address);
    if (!comment.isEmpty())
        words << attribute(QStringLiteral("comment"), comment);
    return addItem(std::move(words), QStringLiteral("BINDING_ADD_ERROR"));
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::deleteIpBinding(QString id)
{
    // A list of ids ("*1,*2") would remove every item it names.
    if (!RouterOsText::isItemId(id))
        co_return EmptyResult::err(GatewayErrors::kInvalidId, GatewayErrors::notAnItemId(id), GatewayErrorKind::other);
    const QString code = QStringLiteral("BINDING_DEL_ERROR");
    co_return co_await command({kBindingMenu + QStringLiteral("/remove"), attribute(QStringLiteral(".id"), id)}, code, code);
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::blockMacAddress(QString comment, QString macAddress)
{
    // Goes through command, not addItem, so the new id is not handed back: unblockMacAddress finds
    // the entry by its type and MAC address instead.
    QStringList words{kBindingMenu + QStringLiteral("/add"),
                      attribute(QStringLiteral("mac-address"), RouterOsText::normalizeMac(macAddress)),
                      QStringLiteral("=type=blocked"), QStringLiteral("=server=all")};
    if (!comment.isEmpty())
        words << attribute(QStringLiteral("comment"), comment);
    const QString code = QStringLiteral("BLOCK_ERROR");
    return command(std::move(words), code, code);
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::unblockMacAddress(QString macAddress)
{
    // Listing and removing are one job, so no other operation of this client runs between them.
    // With no matching binding both lists stay empty and the call succeeds, which makes it
    // repeatable.
    return runOperation<Nothing>(GatewayErrors::kUnblockError, [this, macAddress]() -> QCoro::Task<EmptyResult> {
        // Every blocked binding, matched here without regard to the case the router stored.
        const ApiReply listed =
            co_await talk({kBindingMenu + QStringLiteral("/print"), QStringLiteral("?type=blocked")});
        if (RouterOsApiCodec::isError(listed))
            co_return refused<Nothing>(GatewayErrors::kUnblockError, listed);
        QStringList removed;
        QStringList failures;
        for (const RouterRow& binding : RouterOsApiCodec::rows(listed)) {
            // Rows are tested again here: one without an id cannot be removed, and one whose type
            // is not "blocked" may be a bypass entry for the same device, which must stay.
            const QString id = rowText(binding, ".id");
            if (id.isEmpty() || rowText(binding, "type").toLower() != QLatin1String("blocked") ||
                !RouterOsText::sameMac(rowText(binding, "mac-address"), macAddress))
                continue;
            // Stays empty when the router accepts the removal. A refusal or a thrown failure is
            // noted as text and the loop goes on, so one entry that stays does not hold up the
            // others: when "*1" is refused and "*2" removed, failures names "*1" with the router's
            // message and removed holds "*2".
            QString failure;
            try {
                const ApiReply reply =
                    co_await talk({kBindingMenu + QStringLiteral("/remove"), attribute(QStringLiteral(".id"), id)});
                if (RouterOsApiCodec::isError(reply))
                    failure = RouterOsApiCodec::errorMessage(reply);
            } catch (...) {
                failure = describeFailure(std::current_exception()).first;
            }
            if (failure.isEmpty())
                removed << id;
            else
                failures << id + QStringLiteral(" (") + failure + QLatin1Char(')');
        }
        if (failures.isEmpty())
            co_return EmptyResult::success();
        // Partial success is still an error, and the message gets both lists. Should the session
        // have ended meanwhile, runOperation puts its not-connected result in place of this one.
        co_return EmptyResult::err(GatewayErrors::kUnblockError,
                                   RouterRowRules::unblockFailedMessage(macAddress, failures, removed));
    });
}

}  // namespace kiv
