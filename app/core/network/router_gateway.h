#pragma once
// The one interface through which the console speaks to a RouterOS router: the REST client
// (RouterOS v7), the API socket client (RouterOS v6) and the demo-mode mock implement it.
// Every operation completes with a GatewayResult; only a full request queue is thrown
// (GatewayException "QUEUE_FULL"), besides the few exceptions that an implementation names.

#include "core/network/gateway_errors.h"
#include "core/network/gateway_result.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace kiv {

class RouterGateway {
public:
    virtual ~RouterGateway() = default;

    // --- connection ---
    virtual QCoro::Task<EmptyResult> connect(QString host, int port, QString username, QString password,
                                             bool useSSL) = 0;
    // Drops the session from any state; never fails.
    virtual QCoro::Task<void> disconnect() = 0;
    virtual bool isConnected() const = 0;
    // The RouterOS major version found by the last successful connect; none before a connect
    // and after disconnect.
    virtual std::optional<int> detectedVersion() const = 0;

    // --- system ---
    virtual QCoro::Task<RowResult> getSystemResources() = 0;
    virtual QCoro::Task<RowResult> getSystemClock() = 0;

    // --- hotspot users, profiles and sessions ---
    virtual QCoro::Task<RowsResult> getHotspotUsers() = 0;
    virtual QCoro::Task<EmptyResult> addHotspotUser(QString username, QString password, QString profile,
                                                    std::optional<QString> comment,
                                                    std::optional<qint64> limitBytesTotal = std::nullopt,
                                                    std::optional<QString> limitUptime = std::nullopt) = 0;
    virtual QCoro::Task<EmptyResult> removeHotspotUser(QString username) = 0;
    virtual QCoro::Task<EmptyResult> bindVoucherToDevice(QString macAddress, QString username) = 0;
    virtual QCoro::Task<RowsResult> getActiveSessions() = 0;
    virtual QCoro::Task<EmptyResult> disconnectSessionById(QString sessionId) = 0;
    virtual QCoro::Task<RowsResult> getSessionHistory(QDateTime since) = 0;
    virtual QCoro::Task<EmptyResult> createHotspotUserProfile(QString profileName, QString rateLimit,
                                                              std::optional<QString> sessionTimeout) = 0;
    virtual QCoro::Task<EmptyResult> removeHotspotUserProfile(QString profileName) = 0;
    // engine: "hotspot" for hotspot users, anything else for User Manager users.
    virtual QCoro::Task<EmptyResult> purgeUsersByUsernames(QStringList usernames, int chunkSize, QString engine,
                                                           int pauseMs) = 0;

    // --- User Manager ---
    virtual QCoro::Task<RowsResult> getActiveUserManagerSessions() = 0;
    virtual QCoro::Task<RowsResult> getUserManagerUsers() = 0;
    virtual QCoro::Task<EmptyResult> addUserManagerUser(QString username, QString password, QString profile,
                                                        std::optional<QString> comment) = 0;
    virtual QCoro::Task<EmptyResult> removeUserManagerUser(QString username) = 0;
    virtual QCoro::Task<EmptyResult> assignUserManagerUserProfile(QString username, QString profileName) = 0;
    // The profile assignments ("user", "profile", "state"); only the REST client has them.
    virtual QCoro::Task<RowsResult> getUserManagerUserProfiles()
    {
        co_return RowsResult::err(GatewayErrors::kUnsupported, GatewayErrors::kUnsupportedUserManager,
                                  GatewayErrorKind::unsupported);
    }
    virtual QCoro::Task<RowsResult> getUserManagerProfiles() = 0;
    virtual QCoro::Task<IdResult> createProfile(QString profileName, QString validity) = 0;
    // Byte limits: 0 for none. Throws std::invalid_argument for a malformed rate limit (REST).
    virtual QCoro::Task<IdResult> createLimitation(QString limitationName, QString rateLimit, qint64 downloadLimit,
                                                   qint64 uploadLimit,
                                                   std::optional<qint64> uptimeLimitSeconds) = 0;
    virtual QCoro::Task<EmptyResult> createProfileLimitation(QString limitationName, QString profileName) = 0;
    virtual QCoro::Task<EmptyResult> removeUserManagerProfile(QString profileName) = 0;
    virtual QCoro::Task<EmptyResult> removeUserManagerLimitation(QString limitationName) = 0;

    // --- system and network reads ---
    virtual QCoro::Task<RowsResult> getDhcpLeases() = 0;
    virtual QCoro::Task<RowsResult> getArpTable() = 0;
    virtual QCoro::Task<RowsResult> getIpPools() = 0;
    virtual QCoro::Task<RowsResult> getHotspotServers() = 0;
    virtual QCoro::Task<RowsResult> getFailedLogins() = 0;

    // --- access control ---
    virtual QCoro::Task<RowsResult> getWalledGardenEntries() = 0;
    virtual QCoro::Task<IdResult> addWalledGardenEntry(QString comment, QString dstHost) = 0;
    virtual QCoro::Task<EmptyResult> deleteWalledGardenEntry(QString id) = 0;
    virtual QCoro::Task<RowsResult> getIpBindings() = 0;
    // address: empty for none.
    virtual QCoro::Task<IdResult> addIpBinding(QString address, QString comment, QString macAddress) = 0;
    virtual QCoro::Task<EmptyResult> deleteIpBinding(QString id) = 0;
    virtual QCoro::Task<EmptyResult> blockMacAddress(QString comment, QString macAddress) = 0;
    virtual QCoro::Task<EmptyResult> unblockMacAddress(QString macAddress) = 0;

    // --- wireless and interfaces ---
    virtual QCoro::Task<RowsResult> getWirelessClients() = 0;
    virtual QCoro::Task<RowsResult> getInterfaceDetails() = 0;
    // The argument is not read (callers pass the empty text).
    virtual QCoro::Task<RowsResult> getInterfaceBroadcastStats(QString unused) = 0;
    virtual QCoro::Task<EmptyResult> restartWirelessInterface(QString interfaceName) = 0;
};

}  // namespace kiv
