#include "mikrotik_api_client.h"

#include "core/network/gateway_errors.h"

// The router operations of the REST client. Until an operation is built on the request verbs
// it answers "UNSUPPORTED" without contacting the router.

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
}  // namespace

QCoro::Task<RowResult> MikrotikApiClient::getSystemResources()
{
    co_return notBuilt<RouterRow>("getSystemResources");
}

QCoro::Task<RowResult> MikrotikApiClient::getSystemClock()
{
    co_return notBuilt<RouterRow>("getSystemClock");
}

QCoro::Task<RowsResult> MikrotikApiClient::getHotspotUsers()
{
    co_return notBuilt<RouterRows>("getHotspotUsers");
}

QCoro::Task<EmptyResult> MikrotikApiClient::addHotspotUser(QString username,
                                                           QString password,
                                                           QString profile,
                                                           std::optional<QString> comment,
                                                           std::optional<qint64> limitBytesTotal,
                                                           std::optional<QString> limitUptime)
{
    co_return notBuilt<Nothing>("addHotspotUser");
}

QCoro::Task<EmptyResult> MikrotikApiClient::removeHotspotUser(QString username)
{
    co_return notBuilt<Nothing>("removeHotspotUser");
}

QCoro::Task<EmptyResult> MikrotikApiClient::bindVoucherToDevice(QString macAddress, QString username)
{
    co_return notBuilt<Nothing>("bindVoucherToDevice");
}

QCoro::Task<RowsResult> MikrotikApiClient::getActiveSessions()
{
    co_return notBuilt<RouterRows>("getActiveSessions");
}

QCoro::Task<EmptyResult> MikrotikApiClient::disconnectSessionById(QString sessionId)
{
    co_return notBuilt<Nothing>("disconnectSessionById");
}

QCoro::Task<RowsResult> MikrotikApiClient::getSessionHistory(QDateTime since)
{
    co_return notBuilt<RouterRows>("getSessionHistory");
}

QCoro::Task<EmptyResult> MikrotikApiClient::createHotspotUserProfile(QString profileName,
                                                                     QString rateLimit,
                                                                     std::optional<QString> sessionTimeout)
{
    co_return notBuilt<Nothing>("createHotspotUserProfile");
}

QCoro::Task<EmptyResult> MikrotikApiClient::removeHotspotUserProfile(QString profileName)
{
    co_return notBuilt<Nothing>("removeHotspotUserProfile");
}

QCoro::Task<EmptyResult> MikrotikApiClient::purgeUsersByUsernames(QStringList usernames,
                                                                  int chunkSize,
                                                                  QString engine,
                                                                  int pauseMs)
{
    co_return notBuilt<Nothing>("purgeUsersByUsernames");
}

QCoro::Task<RowsResult> MikrotikApiClient::getActiveUserManagerSessions()
{
    co_return notBuilt<RouterRows>("getActiveUserManagerSessions");
}

QCoro::Task<RowsResult> MikrotikApiClient::getUserManagerUsers()
{
    co_return notBuilt<RouterRows>("getUserManagerUsers");
}

QCoro::Task<EmptyResult> MikrotikApiClient::addUserManagerUser(QString username,
                                                               QString password,
                                                               QString profile,
                                                               std::optional<QString> comment)
{
    co_return notBuilt<Nothing>("addUserManagerUser");
}

QCoro::Task<EmptyResult> MikrotikApiClient::removeUserManagerUser(QString username)
{
    co_return notBuilt<Nothing>("removeUserManagerUser");
}

QCoro::Task<EmptyResult> MikrotikApiClient::assignUserManagerUserProfile(QString username, QString profileName)
{
    co_return notBuilt<Nothing>("assignUserManagerUserProfile");
}

QCoro::Task<RowsResult> MikrotikApiClient::getUserManagerProfiles()
{
    co_return notBuilt<RouterRows>("getUserManagerProfiles");
}

QCoro::Task<IdResult> MikrotikApiClient::createProfile(QString profileName, QString validity)
{
    co_return notBuilt<QString>("createProfile");
}

QCoro::Task<IdResult> MikrotikApiClient::createLimitation(QString limitationName,
                                                          QString rateLimit,
                                                          qint64 downloadLimit,
                                                          qint64 uploadLimit,
                                                          std::optional<qint64> uptimeLimitSeconds)
{
    co_return notBuilt<QString>("createLimitation");
}

QCoro::Task<EmptyResult> MikrotikApiClient::createProfileLimitation(QString limitationName, QString profileName)
{
    co_return notBuilt<Nothing>("createProfileLimitation");
}

QCoro::Task<EmptyResult> MikrotikApiClient::removeUserManagerProfile(QString profileName)
{
    co_return notBuilt<Nothing>("removeUserManagerProfile");
}

QCoro::Task<EmptyResult> MikrotikApiClient::removeUserManagerLimitation(QString limitationName)
{
    co_return notBuilt<Nothing>("removeUserManagerLimitation");
}

QCoro::Task<RowsResult> MikrotikApiClient::getDhcpLeases()
{
    co_return notBuilt<RouterRows>("getDhcpLeases");
}

QCoro::Task<RowsResult> MikrotikApiClient::getArpTable()
{
    co_return notBuilt<RouterRows>("getArpTable");
}

QCoro::Task<RowsResult> MikrotikApiClient::getIpPools()
{
    co_return notBuilt<RouterRows>("getIpPools");
}

QCoro::Task<RowsResult> MikrotikApiClient::getHotspotServers()
{
    co_return notBuilt<RouterRows>("getHotspotServers");
}

QCoro::Task<RowsResult> MikrotikApiClient::getFailedLogins()
{
    co_return notBuilt<RouterRows>("getFailedLogins");
}

QCoro::Task<RowsResult> MikrotikApiClient::getWalledGardenEntries()
{
    co_return notBuilt<RouterRows>("getWalledGardenEntries");
}

QCoro::Task<IdResult> MikrotikApiClient::addWalledGardenEntry(QString comment, QString dstHost)
{
    co_return notBuilt<QString>("addWalledGardenEntry");
}

QCoro::Task<EmptyResult> MikrotikApiClient::deleteWalledGardenEntry(QString id)
{
    co_return notBuilt<Nothing>("deleteWalledGardenEntry");
}

QCoro::Task<RowsResult> MikrotikApiClient::getIpBindings()
{
    co_return notBuilt<RouterRows>("getIpBindings");
}

QCoro::Task<IdResult> MikrotikApiClient::addIpBinding(QString address, QString comment, QString macAddress)
{
    co_return notBuilt<QString>("addIpBinding");
}

QCoro::Task<EmptyResult> MikrotikApiClient::deleteIpBinding(QString id)
{
    co_return notBuilt<Nothing>("deleteIpBinding");
}

QCoro::Task<EmptyResult> MikrotikApiClient::blockMacAddress(QString comment, QString macAddress)
{
    co_return notBuilt<Nothing>("blockMacAddress");
}

QCoro::Task<EmptyResult> MikrotikApiClient::unblockMacAddress(QString macAddress)
{
    co_return notBuilt<Nothing>("unblockMacAddress");
}

QCoro::Task<RowsResult> MikrotikApiClient::getWirelessClients()
{
    co_return notBuilt<RouterRows>("getWirelessClients");
}

QCoro::Task<RowsResult> MikrotikApiClient::getInterfaceDetails()
{
    co_return notBuilt<RouterRows>("getInterfaceDetails");
}

QCoro::Task<RowsResult> MikrotikApiClient::getInterfaceBroadcastStats(QString unused)
{
    co_return notBuilt<RouterRows>("getInterfaceBroadcastStats");
}

QCoro::Task<EmptyResult> MikrotikApiClient::restartWirelessInterface(QString interfaceName)
{
    co_return notBuilt<Nothing>("restartWirelessInterface");
}

}  // namespace kiv
