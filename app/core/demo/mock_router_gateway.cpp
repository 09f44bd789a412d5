/*
 * Plays a router for demo mode with fixed or computed rows and no network traffic. Nearly every
 * call ends in ok() or okVoid(), which wait a moment, log and answer success, so callers meet the
 * same asynchronous flow as with a device. Nothing is stored: a change reports success but does
 * not show in later reads. The lists are matched by hand, sharing addresses, user names and
 * profile names, so a change to one often needs the same change in others.
 */
#include "mock_router_gateway.h"

#include "core/network/router_os_text.h"
#include "core/observability/debug_log.h"
#include "core/utils/clock.h"
#include "core/utils/dart_date_time.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace kiv {

namespace {
const QString kTag = QStringLiteral("[MockRouterGateway] ");

// Declared without a body on purpose of use: each type passed through ok() needs a specialization
// here, and a new one without it fails at link time.
template <typename T>
const char* typeName();
template <>
const char* typeName<RouterRows>() { return "RouterRows"; }
template <>
const char* typeName<RouterRow>() { return "RouterRow"; }
template <>
const char* typeName<QString>() { return "QString"; }
template <>
const char* typeName<Nothing>() { return "void"; }

// A stable, non-negative hash (FNV-1a over UTF-8) in upper-case hexadecimal.
QString hashHex(const QString& text)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : text.toUtf8()) {
        // The cast matters for non-ASCII text: where char is signed, a byte above 0x7F would be
        // sign-extended and disturb the upper 24 bits too.
        hash ^= static_cast<unsigned char>(c);
        // Unsigned arithmetic wraps modulo 2^32, which the hash relies on. The text "a" gives
        // E40C292C.
        hash *= 16777619u;
    }
    // There is no padding, so a small hash gives fewer than eight digits.
    return QString::number(hash, 16).toUpper();
}

// Local time `agoSeconds` before now: ISO 8601 with a fraction ("T" separated) or, with a blank,
// as a date-time prints by default.
QString localTimeText(std::int64_t agoSeconds, QChar separator = QLatin1Char('T'))
{
    // The clock counts microseconds, so 180 seconds are taken off as 180,000,000.
    QString text = DartDateTime(clock().nowUs() - agoSeconds * 1'000'000, false).toIso8601String();
    // Index 10 is the character right after the ten of yyyy-MM-dd, where ISO 8601 puts the T.
    text[10] = separator;
    return text;
}

// One row of the session table that feeds both the hotspot and the User Manager session lists, so
// the two show the same users.
struct DemoSession {
    const char* id;
    const char* user;
    const char* address;
    const char* mac;
    const char* uptime;
    const char* bytesIn;
    const char* bytesOut;
};
// Addresses .101 to .108 and the MAC endings 01 to 08 are those getDhcpLeases computes, so each
// session has a lease. The user names are not made by mockUserName and do not occur in the user
// lists.
const DemoSession kSessions[] = {
    {"*1A", "DEMO-7D4F2A", "192.168.88.101", "AA:BB:CC:11:22:01", "1h 23m 14s", "12.1 MB", "48.3 MB"},
    {"*2B", "DEMO-3E8B91", "192.168.88.102", "AA:BB:CC:11:22:02", "0h 45m 09s", "5.4 MB", "22.7 MB"},
    {"*3C", "DEMO-F12C44", "192.168.88.103", "AA:BB:CC:11:22:03", "2h 01m 55s", "21.6 MB", "98.1 MB"},
    {"*4D", "DEMO-A9D371", "192.168.88.104", "AA:BB:CC:11:22:04", "0h 12m 33s", "1.1 MB", "3.2 MB"},
    {"*5E", "DEMO-C2E0B8", "192.168.88.105", "AA:BB:CC:11:22:05", "3h 47m 02s", "44.2 MB", "187.5 MB"},
    {"*6F", "DEMO-BB4120", "192.168.88.106", "AA:BB:CC:11:22:06", "0h 30m 22s", "3.9 MB", "14.8 MB"},
    {"*7G", "DEMO-D91C5E", "192.168.88.107", "AA:BB:CC:11:22:07", "1h 05m 47s", "16.3 MB", "55.0 MB"},
    {"*8H", "DEMO-E0A239", "192.168.88.108", "AA:BB:CC:11:22:08", "0h 08m 11s", "0.8 MB", "1.9 MB"},
};
}  // namespace

// Counts up from 0xA00000 in steps of 0x1111: index 0 gives DEMO-A00000, 1 gives DEMO-A01111 and
// 23 gives DEMO-A18887. The user lists and the session history share it, so the history names
// users that exist in those lists.
QString MockRouterGateway::mockUserName(int index)
{
    return QStringLiteral("DEMO-") + QString::number(0xA00000 + index * 0x1111, 16).toUpper().rightJustified(6, '0');
}

// Takes the data by value because it must outlive the wait: callers return this task at once, and
// a reference to their local rows would dangle.
template <typename T>
QCoro::Task<GatewayResult<T>> MockRouterGateway::ok(T data, int ms)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    debugPrint(kTag + QStringLiteral("mock ok: ") + QLatin1String(typeName<T>()));
    co_return GatewayResult<T>::success(std::move(data));
}

QCoro::Task<EmptyResult> MockRouterGateway::okVoid(int ms) { return ok<Nothing>(Nothing{}, ms); }

// --- connection ---

QCoro::Task<EmptyResult> MockRouterGateway::connect(QString, int, QString, QString, bool)
{
    // The wait stands in for the time a real connection takes. No argument is looked at, so any
    // host and login succeed.
    co_await QCoro::sleepFor(std::chrono::milliseconds(kConnectDelayMs));
    debugPrint(kTag + QStringLiteral("connect() \u2014 demo mode, credentials ignored"));
    co_return EmptyResult::success();
}

QCoro::Task<void> MockRouterGateway::disconnect()
{
    // There is no connection state to end; reads go on answering afterwards.
    debugPrint(kTag + QStringLiteral("disconnect() \u2014 no-op in demo mode"));
    co_return;
}

// --- system and network reads ---

QCoro::Task<RowResult> MockRouterGateway::getSystemResources()
{
    // Values are text, numbers included. Free memory is exactly a quarter of the total, and the 42
    // days of uptime agree with the link times in getInterfaceDetails.
    return ok(RouterRow{{"cpu-load", "12"},
                        {"free-memory", "67108864"},
                        {"total-memory", "268435456"},
                        {"uptime", "42d 6h 12m 38s"},
                        {"board-name", "RB951Ui-2HnD"},
                        {"version", "7.14.2"},
                        {"architecture-name", "mipsbe"},
                        {"platform", "MikroTik"},
                        {"build-time", "Jun/18/2024 12:00:00"},
                        {"factory-software", "6.49.15"}});
}

QCoro::Task<RowResult> MockRouterGateway::getSystemClock()
{
    // Date and time come from one reading, so they cannot fall on two sides of midnight.
    const QDateTime now = clock().now();
    return ok(RouterRow{{"date", now.toString(QStringLiteral("yyyy-MM-dd")).toStdString()},
                        {"time", now.toString(QStringLiteral("HH:mm:ss")).toStdString()}});
}

QCoro::Task<RowsResult> MockRouterGateway::getDhcpLeases()
{
    RouterRows leases;
    for (int i = 0; i < 8; ++i) {
        // Runs 59, 52, 45 and so on down to 10 for the eighth lease. The clamp would first matter
        // at index 9, where 59 - 63 is negative.
        const int minutes = std::clamp(59 - 7 * i, 0, 59);
        leases.push_back(RouterRow{{".id", "*" + std::to_string(i)},
                                   {"address", "192.168.88." + std::to_string(101 + i)},
                                   {"mac-address", "AA:BB:CC:11:22:0" + std::to_string(i + 1)},
                                   {"host-name", "device-" + std::to_string(i + 1)},
                                   {"status", "bound"},
                                   {"expires-after", "22h " + std::to_string(minutes) + "m 00s"}});
    }
    return ok(std::move(leases));
}

QCoro::Task<RowsResult> MockRouterGateway::getArpTable()
{
    // Both entries repeat the address and MAC of the first two leases.
    return ok(RouterRows{
        RouterRow{{"interface", "bridge"}, {"address", "192.168.88.101"}, {"mac-address", "AA:BB:CC:11:22:01"},
                  {"status", "reachable"}},
        RouterRow{{"interface", "bridge"}, {"address", "192.168.88.102"}, {"mac-address", "AA:BB:CC:11:22:02"},
                  {"status", "reachable"}}});
}

QCoro::Task<RowsResult> MockRouterGateway::getIpPools()
{
    // The range takes in the addresses .101 to .108 used by the leases and sessions.
    return ok(RouterRows{RouterRow{{".id", "*1"}, {"name", "hs-pool-1"}, {"ranges", "192.168.88.10-192.168.88.254"}}});
}

QCoro::Task<RowsResult> MockRouterGateway::getHotspotServers()
{
    // The session lists refer to this server by its name, hotspot1, and its interface is the
    // bridge listed by getInterfaceDetails.
    return ok(RouterRows{RouterRow{{".id", "*1"},
                                   {"name", "hotspot1"},
                                   {"interface", "bridge"},
                                   {"profile", "hsprof1"},
                                   {"disabled", "false"}}});
}

QCoro::Task<RowsResult> MockRouterGateway::getFailedLogins()
{
    // No "message": demo mode counts no failed logins.
    return ok(RouterRows{
        RouterRow{{"caller-id", "AA:BB:CC:11:22:99"},
                  {"user", "WRONG-PASS"},
                  {"when", localTimeText(180, QLatin1Char(' ')).toStdString()}},
        RouterRow{{"caller-id", "AA:BB:CC:11:22:88"},
                  {"user", "EXPIRED-USER"},
                  {"when", localTimeText(660, QLatin1Char(' ')).toStdString()}}});
}

// --- hotspot users, profiles and sessions ---

QCoro::Task<RowsResult> MockRouterGateway::getHotspotUsers()
{
    // The same names as in getUserManagerProfiles. Taken in turn by index modulo 3, they give each
    // profile eight of the 24 users.
    static const char* const kProfiles[] = {"5GB-30Days", "10GB-30Days", "1GB-7Days"};
    RouterRows users;
    for (int i = 0; i < 24; ++i)
        users.push_back(RouterRow{{".id", "*" + std::to_string(i)},
                                  {"name", mockUserName(i).toStdString()},
                                  {"profile", kProfiles[i % 3]},
                                  {"mac-address", ""},
                                  {"comment", "BATCH-DEMO-001"},
                                  {"disabled", "false"}});
    return ok(std::move(users));
}

QCoro::Task<EmptyResult> MockRouterGateway::addHotspotUser(QString, QString, QString, std::optional<QString>,
                                                           std::optional<qint64>, std::optional<QString>)
{
    // The new user is not kept: getHotspotUsers answers the same 24 afterwards.
    return okVoid();
}

QCoro::Task<EmptyResult> MockRouterGateway::removeHotspotUser(QString) { return okVoid(); }

QCoro::Task<EmptyResult> MockRouterGateway::bindVoucherToDevice(QString, QString) { return okVoid(); }

QCoro::Task<RowsResult> MockRouterGateway::getActiveSessions()
{
    RouterRows sessions;
    for (const DemoSession& s : kSessions)
        sessions.push_back(RouterRow{{".id", s.id},
                                     {"user", s.user},
                                     {"address", s.address},
                                     {"mac-address", s.mac},
                                     {"uptime", s.uptime},
                                     {"bytes-in", s.bytesIn},
                                     {"bytes-out", s.bytesOut},
                                     {"server", "hotspot1"},
                                     {"comment", ""},
                                     {"host-name", "android-device"},
                                     {"login-by", "cookie"},
                                     {"session-time-left", "7d 00:00:00"}});
    return ok(std::move(sessions));
}

QCoro::Task<EmptyResult> MockRouterGateway::disconnectSessionById(QString)
{
    // Uses its own delay in place of the default one.
    return okVoid(kDisconnectSessionDelayMs);
}

QCoro::Task<RowsResult> MockRouterGateway::getSessionHistory(QDateTime)
{
    RouterRows rows;
    // The start date is ignored, so all twelve rows come back for any date, newest first. Row 0
    // lasted 1800 seconds, carried 10,485,760 bytes in and ended an hour ago; row 11 lasted 11,700
    // seconds and ended twelve hours ago. The byte counts are computed in 64 bits, since an int
    // would overflow from the 205th row on.
    for (int i = 0; i < 12; ++i)
        rows.push_back(RouterRow{{".id", "*hist_" + std::to_string(i)},
                                 {"user", mockUserName(i).toStdString()},
                                 {"nas-port-id", "hotspot1"},
                                 {"acct-session-time", std::to_string(1800 + 900 * i)},
                                 {"bytes-in", std::to_string(std::int64_t(i + 1) * 10'485'760)},
                                 {"bytes-out", std::to_string(std::int64_t(i + 1) * 2'621'440)},
                                 {"acct-stop-time", localTimeText(std::int64_t(i + 1) * 3600).toStdString()}});
    return ok(std::move(rows));
}

QCoro::Task<EmptyResult> MockRouterGateway::createHotspotUserProfile(QString, QString, std::optional<QString>)
{
    return okVoid();
}

QCoro::Task<EmptyResult> MockRouterGateway::removeHotspotUserProfile(QString) { return okVoid(); }

QCoro::Task<EmptyResult> MockRouterGateway::purgeUsersByUsernames(QStringList, int, QString, int) { return okVoid(); }

// --- User Manager ---

QCoro::Task<RowsResult> MockRouterGateway::getActiveUserManagerSessions()
{
    RouterRows sessions;
    for (const DemoSession& s : kSessions)
        sessions.push_back(RouterRow{{"user", s.user}, {"nas-port-id", "hotspot1"}});
    return ok(std::move(sessions));
}

QCoro::Task<RowsResult> MockRouterGateway::getUserManagerUsers()
{
    // Repeats the ids, names and comment of getHotspotUsers, so both lists describe the same 24
    // users; keep the two loops alike.
    RouterRows users;
    for (int i = 0; i < 24; ++i)
        users.push_back(RouterRow{{".id", "*" + std::to_string(i)},
                                  {"name", mockUserName(i).toStdString()},
                                  {"password", "****"},
                                  {"comment", "BATCH-DEMO-001"}});
    return ok(std::move(users));
}

QCoro::Task<EmptyResult> MockRouterGateway::addUserManagerUser(QString, QString, QString, std::optional<QString>)
{
    return okVoid();
}

QCoro::Task<EmptyResult> MockRouterGateway::removeUserManagerUser(QString) { return okVoid(); }

QCoro::Task<EmptyResult> MockRouterGateway::assignUserManagerUserProfile(QString, QString) { return okVoid(); }

QCoro::Task<RowsResult> MockRouterGateway::getUserManagerProfiles()
{
    return ok(RouterRows{
        RouterRow{{".id", "*1"}, {"name", "5GB-30Days"}, {"validity", "30d"}, {"price", "0"}},
        RouterRow{{".id", "*2"}, {"name", "10GB-30Days"}, {"validity", "30d"}, {"price", "0"}},
        RouterRow{{".id", "*3"}, {"name", "1GB-7Days"}, {"validity", "7d"}, {"price", "0"}}});
}

QCoro::Task<IdResult> MockRouterGateway::createProfile(QString profileName, QString)
{
    // The id depends on the name alone: creating the same profile twice gives the same id, also
    // after a restart. The profile does not appear in getUserManagerProfiles.
    return ok(QStringLiteral("*MOCK_PRF_") + hashHex(profileName));
}

QCoro::Task<IdResult> MockRouterGateway::createLimitation(QString limitationName, QString, qint64, qint64,
                                                          std::optional<qint64>)
{
    // The separate prefix keeps a limitation's id different from that of a profile with the same
    // name.
    return ok(QStringLiteral("*MOCK_LIM_") + hashHex(limitationName));
}

QCoro::Task<EmptyResult> MockRouterGateway::createProfileLimitation(QString, QString) { return okVoid(); }

QCoro::Task<EmptyResult> MockRouterGateway::removeUserManagerProfile(QString) { return okVoid(); }

QCoro::Task<EmptyResult> MockRouterGateway::removeUserManagerLimitation(QString) { return okVoid(); }

// --- access control ---

QCoro::Task<RowsResult> MockRouterGateway::getWalledGardenEntries()
{
    return ok(RouterRows{
        RouterRow{{".id", "*1"}, {"dst-host", "*.google.com"}, {"action", "allow"}, {"comment", "Google Services"}},
        RouterRow{{".id", "*2"}, {"dst-host", "*.gstatic.com"}, {"action", "allow"}, {"comment", "Google Static"}},
        RouterRow{{".id", "*3"}, {"dst-host", "captive.apple.com"}, {"action", "allow"},
                  {"comment", "iOS Captive Check"}}});
}

QCoro::Task<IdResult> MockRouterGateway::addWalledGardenEntry(QString, QString)
{
    // Each added entry gets this same id, so it cannot tell two additions apart.
    return ok(QStringLiteral("*MOCK_WG"));
}

QCoro::Task<EmptyResult> MockRouterGateway::deleteWalledGardenEntry(QString) { return okVoid(); }

QCoro::Task<RowsResult> MockRouterGateway::getIpBindings()
{
    return ok(RouterRows{
        RouterRow{{".id", "*1"}, {"mac-address", "AA:BB:CC:DD:EE:01"}, {"type", "bypassed"},
                  {"comment", "Reception PC"}},
        RouterRow{{".id", "*2"}, {"mac-address", "AA:BB:CC:DD:EE:02"}, {"type", "bypassed"},
                  {"comment", "Cashier Terminal"}},
        RouterRow{{".id", "*3"}, {"mac-address", "AA:BB:CC:DD:EE:03"}, {"type", "blocked"},
                  {"comment", "Flagged Device"}}});
}

QCoro::Task<IdResult> MockRouterGateway::addIpBinding(QString, QString, QString macAddress)
{
    // The address is normalized before hashing, so spellings that normalizeMac brings to one form
    // share one id.
    return ok(QStringLiteral("*MOCK_") + hashHex(RouterOsText::normalizeMac(macAddress)));
}

QCoro::Task<EmptyResult> MockRouterGateway::deleteIpBinding(QString) { return okVoid(); }

QCoro::Task<EmptyResult> MockRouterGateway::blockMacAddress(QString, QString) { return okVoid(); }

QCoro::Task<EmptyResult> MockRouterGateway::unblockMacAddress(QString) { return okVoid(); }

// --- wireless and interfaces ---

QCoro::Task<RowsResult> MockRouterGateway::getWirelessClients()
{
    // Two of the session devices, 01 and 03, appear as wireless clients, so these rows can be
    // joined with sessions and leases by MAC.
    return ok(RouterRows{
        RouterRow{{"mac-address", "AA:BB:CC:11:22:01"}, {"interface", "wlan1"}, {"signal-strength", "-62"},
                  {"_source", "wlan"}},
        RouterRow{{"mac-address", "AA:BB:CC:11:22:03"}, {"interface", "wlan1"}, {"signal-strength", "-75"},
                  {"_source", "wlan"}}});
}

QCoro::Task<RowsResult> MockRouterGateway::getInterfaceDetails()
{
    // 42 days of 86,400 seconds make 3,628,800. Computed once, so all three interfaces show the
    // same moment.
    const std::string linkUp = localTimeText(3'628'800).toStdString();  // 42 days ago
    // Capturing by reference is enough because the rows copy the text before this function
    // returns.
    auto row = [&linkUp](const char* id, const char* name, const char* mac) {
        return RouterRow{{".id", id}, {"name", name}, {"mac-address", mac}, {"last-link-up-time", linkUp}};
    };
    return ok(RouterRows{row("*1", "ether1", "D4:CA:6D:AA:BB:CC"), row("*2", "wlan1", "D4:CA:6D:AA:BB:CD"),
                         row("*3", "bridge", "D4:CA:6D:AA:BB:CE")});
}

QCoro::Task<RowsResult> MockRouterGateway::getInterfaceBroadcastStats(QString)
{
    // The interface argument is ignored and both rows are returned. In each, broadcasts are 0.5 %
    // of the packets: 1240 of 248,000 and 360 of 72,000.
    return ok(RouterRows{RouterRow{{"name", "bridge"}, {"rx-broadcast", "1240"}, {"rx-packet", "248000"}},
                         RouterRow{{"name", "ether1"}, {"rx-broadcast", "360"}, {"rx-packet", "72000"}}});
}

QCoro::Task<EmptyResult> MockRouterGateway::restartWirelessInterface(QString) { return okVoid(); }

}  // namespace kiv
