/*
 * Puts canned answers behind the RouterGateway interface, so that code written against the
 * interface runs in demo mode without a router. The operations are coroutines to be awaited, while
 * isConnected and detectedVersion answer at once. Two private helpers serve the operations: ok for
 * answers that carry data, okVoid for those that carry none. The class has no data members, so
 * writes and reads are not linked: a user passed to addHotspotUser does not turn up in a later
 * getHotspotUsers.
 */
#pragma once
// The router of demo mode: every gateway operation waits a short fixed time (220 ms, 150 ms to
// end a session, 800 ms to connect) and answers success with canned data or with none. It keeps
// no state, opens no connection and never fails; answers that hold times take them from the
// process clock at the call.

#include "core/network/router_gateway.h"

namespace kiv {

class MockRouterGateway : public RouterGateway {
public:
    // Waits add up when calls are awaited one after the other: a connect followed by two reads at
    // the default takes 800 + 2 × 220 = 1240 ms.
    static constexpr int kDefaultDelayMs = 220;
    static constexpr int kDisconnectSessionDelayMs = 150;
    static constexpr int kConnectDelayMs = 800;

    // "DEMO-" and six upper-case hexadecimal digits of 0xA00000 + index × 0x1111.
    static QString mockUserName(int index);

    // The texts are taken by value here and in the other operations because a coroutine keeps its
    // parameters in its own frame; a reference could dangle once the caller has moved on during
    // the wait.
    QCoro::Task<EmptyResult> connect(QString host, int port, QString username, QString password,
                                     bool useSSL) override;
    QCoro::Task<void> disconnect() override;
    // True even before connect and after disconnect, since no connection state is kept; a caller
    // cannot use it to tell whether connect was awaited.
    bool isConnected() const override { return true; }
    // Never empty, so callers that choose their calls by version take the path for 7 throughout
    // demo mode.
    std::optional<int> detectedVersion() const override { return 7; }

    QCoro::Task<RowResult> getSystemResources() override;
    QCoro::Task<RowResult> getSystemClock() override;
    QCoro::Task<RowsResult> getHotspotUsers() override;
    // Default arguments follow the static type of the call, not the override that runs: these two
    // nullopts serve calls made on a MockRouterGateway, while calls through RouterGateway use
    // whatever that declares.
    QCoro::Task<EmptyResult> addHotspotUser(QString username, QString password, QString profile,
                                            std::optional<QString> comment,
                                            std::optional<qint64> limitBytesTotal = std::nullopt,
                                            std::optional<QString> limitUptime = std::nullopt) override;
    QCoro::Task<EmptyResult> removeHotspotUser(QString username) override;
    QCoro::Task<EmptyResult> bindVoucherToDevice(QString macAddress, QString username) override;
    QCoro::Task<RowsResult> getActiveSessions() override;
    QCoro::Task<EmptyResult> disconnectSessionById(QString sessionId) override;
    QCoro::Task<RowsResult> getSessionHistory(QDateTime since) override;
    QCoro::Task<EmptyResult> createHotspotUserProfile(QString profileName, QString rateLimit,
                                                      std::optional<QString> sessionTimeout) override;
    QCoro::Task<EmptyResult> removeHotspotUserProfile(QString profileName) override;
    QCoro::Task<EmptyResult> purgeUsersByUsernames(QStringList usernames, int chunkSize, QString engine,
                                                   int pauseMs) override;
    QCoro::Task<RowsResult> getActiveUserManagerSessions() override;
    QCoro::Task<RowsResult> getUserManagerUsers() override;
    QCoro::Task<EmptyResult> addUserManagerUser(QString username, QString password, QString profile,
                                                std::optional<QString> comment) override;
    QCoro::Task<EmptyResult> removeUserManagerUser(QString username) override;
    QCoro::Task<EmptyResult> assignUserManagerUserProfile(QString username, QString profileName) override;
    QCoro::Task<RowsResult> getUserManagerProfiles() override;
    QCoro::Task<IdResult> createProfile(QString profileName, QString validity) override;
    QCoro::Task<IdResult> createLimitation(QString limitationName, QString rateLimit, qint64 downloadLimit,
                                           qint64 uploadLimit, std::optional<qint64> uptimeLimitSeconds) override;
    QCoro::Task<EmptyResult> createProfileLimitation(QString limitationName, QString profileName) override;
    QCoro::Task<EmptyResult> removeUserManagerProfile(QString profileName) override;
    QCoro::Task<EmptyResult> removeUserManagerLimitation(QString limitationName) override;
    QCoro::Task<RowsResult> getDhcpLeases() override;
    QCoro::Task<RowsResult> getArpTable() override;
    QCoro::Task<RowsResult> getIpPools() override;
    QCoro::Task<RowsResult> getHotspotServers() override;
    QCoro::Task<RowsResult> getFailedLogins() override;
    QCoro::Task<RowsResult> getWalledGardenEntries() override;
    // The id answered here refers to nothing stored, so getWalledGardenEntries will not list the
    // new entry under it.
    QCoro::Task<IdResult> addWalledGardenEntry(QString comment, QString dstHost) override;
    QCoro::Task<EmptyResult> deleteWalledGardenEntry(QString id) override;
    QCoro::Task<RowsResult> getIpBindings() override;
    QCoro::Task<IdResult> addIpBinding(QString address, QString comment, QString macAddress) override;
    QCoro::Task<EmptyResult> deleteIpBinding(QString id) override;
    QCoro::Task<EmptyResult> blockMacAddress(QString comment, QString macAddress) override;
    QCoro::Task<EmptyResult> unblockMacAddress(QString macAddress) override;
    QCoro::Task<RowsResult> getWirelessClients() override;
    QCoro::Task<RowsResult> getInterfaceDetails() override;
    QCoro::Task<RowsResult> getInterfaceBroadcastStats(QString unused) override;
    QCoro::Task<EmptyResult> restartWirelessInterface(QString interfaceName) override;

private:
    // Waits, logs "[MockRouterGateway] mock ok: <type>" and answers success with the data.
    template <typename T>
    static QCoro::Task<GatewayResult<T>> ok(T data, int ms = kDefaultDelayMs);
    // Not a template, as its result type is fixed. Like ok it is static, so its wait needs nothing
    // from the gateway object.
    static QCoro::Task<EmptyResult> okVoid(int ms = kDefaultDelayMs);
};

}  // namespace kiv
