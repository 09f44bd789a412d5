#include "mikrotik_v6_socket_client.h"

#include "core/network/gateway_errors.h"

#include <stdexcept>

// The router operations of the RouterOS v6 API client. RouterOS v6 has no User Manager: its
// operations are refused at once. Until an operation is built on runOperation/talk it answers
// "UNSUPPORTED" without contacting the router.

namespace kiv {

namespace {
template <typename T>
GatewayResult<T> notBuilt(const char* operation)
{
    return GatewayResult<T>::err(
        GatewayErrors::kUnsupported,
        QString::fromLatin1(operation) + QStringLiteral(" is not available on this client yet"),
        GatewayErrorKind::unsupported);
}

template <typename T>
GatewayResult<T> noUserManager()
{
    return GatewayResult<T>::err(GatewayErrors::kUnsupported, GatewayErrors::kUnsupportedUserManager,
                                 GatewayErrorKind::unsupported);
}
}  // namespace

QCoro::Task<RowResult> MikrotikV6SocketClient::getSystemResources()
{
    co_return notBuilt<RouterRow>("getSystemResources");
}

QCoro::Task<RowResult> MikrotikV6SocketClient::getSystemClock()
{
    co_return notBuilt<RouterRow>("getSystemClock");
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getHotspotUsers()
{
    co_return notBuilt<RouterRows>("getHotspotUsers");
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::addHotspotUser(QString username,
                                                           QString password,
                                                           QString profile,
                                                           std::optional<QString> comment,
                                                           std::optional<qint64> limitBytesTotal,
                                                           std::optional<QString> limitUptime)
{
    co_return notBuilt<Nothing>("addHotspotUser");
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::removeHotspotUser(QString username)
{
    co_return notBuilt<Nothing>("removeHotspotUser");
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::bindVoucherToDevice(QString macAddress, QString username)
{
    co_return notBuilt<Nothing>("bindVoucherToDevice");
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getActiveSessions()
{
    co_return notBuilt<RouterRows>("getActiveSessions");
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::disconnectSessionById(QString sessionId)
{
    co_return notBuilt<Nothing>("disconnectSessionById");
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getSessionHistory(QDateTime since)
{
    co_return notBuilt<RouterRows>("getSessionHistory");
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::createHotspotUserProfile(QString profileName,
                                                                     QString rateLimit,
                                                                     std::optional<QString> sessionTimeout)
{
    co_return notBuilt<Nothing>("createHotspotUserProfile");
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::removeHotspotUserProfile(QString profileName)
{
    co_return notBuilt<Nothing>("removeHotspotUserProfile");
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::purgeUsersByUsernames(QStringList usernames,
                                                                  int chunkSize,
                                                                  QString engine,
                                                                  int pauseMs)
{
    co_return notBuilt<Nothing>("purgeUsersByUsernames");
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getActiveUserManagerSessions()
{
    // Not a result: the caller's catch treats it as no data.
    throw std::logic_error("NoSuchMethodError: getActiveUserManagerSessions is not available on the RouterOS v6 API");
    co_return RowsResult();
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getUserManagerUsers()
{
    co_return noUserManager<RouterRows>();
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::addUserManagerUser(QString username,
                                                               QString password,
                                                               QString profile,
                                                               std::optional<QString> comment)
{
    co_return notBuilt<Nothing>("addUserManagerUser");
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::removeUserManagerUser(QString username)
{
    co_return notBuilt<Nothing>("removeUserManagerUser");
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::assignUserManagerUserProfile(QString username, QString profileName)
{
    co_return noUserManager<Nothing>();
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getUserManagerProfiles()
{
    co_return noUserManager<RouterRows>();
}

QCoro::Task<IdResult> MikrotikV6SocketClient::createProfile(QString profileName, QString validity)
{
    co_return noUserManager<QString>();
}

QCoro::Task<IdResult> MikrotikV6SocketClient::createLimitation(QString limitationName,
                                                          QString rateLimit,
                                                          qint64 downloadLimit,
                                                          qint64 uploadLimit,
                                                          std::optional<qint64> uptimeLimitSeconds)
{
    co_return noUserManager<QString>();
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::createProfileLimitation(QString limitationName, QString profileName)
{
    co_return noUserManager<Nothing>();
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::removeUserManagerProfile(QString profileName)
{
    co_return notBuilt<Nothing>("removeUserManagerProfile");
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::removeUserManagerLimitation(QString limitationName)
{
    co_return notBuilt<Nothing>("removeUserManagerLimitation");
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getDhcpLeases()
{
    co_return notBuilt<RouterRows>("getDhcpLeases");
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getArpTable()
{
    co_return notBuilt<RouterRows>("getArpTable");
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getIpPools()
{
    co_return notBuilt<RouterRows>("getIpPools");
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getHotspotServers()
{
    co_return notBuilt<RouterRows>("getHotspotServers");
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getFailedLogins()
{
    co_return notBuilt<RouterRows>("getFailedLogins");
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getWalledGardenEntries()
{
    co_return notBuilt<RouterRows>("getWalledGardenEntries");
}

QCoro::Task<IdResult> MikrotikV6SocketClient::addWalledGardenEntry(QString comment, QString dstHost)
{
    co_return notBuilt<QString>("addWalledGardenEntry");
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::deleteWalledGardenEntry(QString id)
{
    co_return notBuilt<Nothing>("deleteWalledGardenEntry");
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getIpBindings()
{
    co_return notBuilt<RouterRows>("getIpBindings");
}

QCoro::Task<IdResult> MikrotikV6SocketClient::addIpBinding(QString address, QString comment, QString macAddress)
{
    co_return notBuilt<QString>("addIpBinding");
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::deleteIpBinding(QString id)
{
    co_return notBuilt<Nothing>("deleteIpBinding");
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::blockMacAddress(QString comment, QString macAddress)
{
    co_return notBuilt<Nothing>("blockMacAddress");
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::unblockMacAddress(QString macAddress)
{
    co_return notBuilt<Nothing>("unblockMacAddress");
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getWirelessClients()
{
    co_return notBuilt<RouterRows>("getWirelessClients");
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getInterfaceDetails()
{
    co_return notBuilt<RouterRows>("getInterfaceDetails");
}

QCoro::Task<RowsResult> MikrotikV6SocketClient::getInterfaceBroadcastStats(QString unused)
{
    co_return notBuilt<RouterRows>("getInterfaceBroadcastStats");
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::restartWirelessInterface(QString interfaceName)
{
    co_return notBuilt<Nothing>("restartWirelessInterface");
}

}  // namespace kiv
