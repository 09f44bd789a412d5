#pragma once
// The RouterGateway for RouterOS v7: the REST API (JSON over HTTPS, or HTTP when SSL is off,
// under "/rest", basic authentication on every request). Ordinary requests pass through one
// paced queue; replies over 50,000 characters are decoded on a worker thread. Own it through a
// shared_ptr: running requests keep the client alive until they end.

#include "core/network/gateway_connection_state.h"
#include "core/network/gateway_errors.h"
#include "core/network/paced_request_queue.h"
#include "core/network/router_gateway.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace kiv {

class RouterHttpClient;
class SecureStorageService;
class TofuCertificateStore;
struct HttpReply;

class MikrotikApiClient : public RouterGateway, public std::enable_shared_from_this<MikrotikApiClient> {
public:
    static inline const QString kTag = QStringLiteral("MikrotikApiClient");
    static constexpr std::chrono::milliseconds kDefaultRequestTimeout{15'000};
    // The User Manager session poll and the session history run on connections of their own.
    static constexpr std::chrono::milliseconds kUserManagerPollTimeout{10'000};
    static constexpr std::chrono::seconds kUserManagerIdleTimeout{90};
    static constexpr std::chrono::milliseconds kSessionHistoryTimeout{60'000};
    // A poll source the router lacks is not asked again for 300 s; the interface list is
    // reused for 10 s.
    static constexpr std::int64_t kPollSkipMs = 300'000;
    static constexpr std::int64_t kInterfaceCacheMs = 10'000;

    MikrotikApiClient(std::shared_ptr<TofuCertificateStore> pinStore,
                      std::shared_ptr<SecureStorageService> secureStorage);
    ~MikrotikApiClient() override;

    // --- connection ---
    QCoro::Task<EmptyResult> connect(QString host, int port, QString username, QString password,
                                     bool useSSL) override;
    QCoro::Task<void> disconnect() override;
    bool isConnected() const override;
    std::optional<int> detectedVersion() const override { return m_detectedVersion; }
    GatewayConnectionState state() const { return m_state; }
    std::optional<QString> host() const { return m_host; }
    int port() const { return m_port; }
    bool useSSL() const { return m_useSSL; }

    // --- request verbs: a path under "/rest/" (query included) and, where sent, a JSON body ---
    // GET; status 200; the objects of the reply's array (an empty list for any other value).
    QCoro::Task<RowsResult> getList(QString path);
    // GET; status 200; the first object of an array, or the object, else {"_raw": value}.
    QCoro::Task<RowResult> rawGet(QString path);
    // POST; status 200 to 299; no data.
    QCoro::Task<EmptyResult> postCommand(QString path, RouterRow body);
    // POST "/rest/ip/hotspot/print" with {".proplist": ["name", "interface"]}; status 200; rows.
    QCoro::Task<RowsResult> postList();
    // POST of a print command with its arguments; status 200; rows.
    QCoro::Task<RowsResult> postList(QString path, RouterRow body);
    // PUT; status 200 or 201 (a 400 whose body says "already" gives {"status": "already_exists"}).
    QCoro::Task<RowResult> put(QString path, RouterRow body);
    // PATCH; status 200 to 299; no data.
    QCoro::Task<EmptyResult> patch(QString path, RouterRow body);
    // DELETE; status 200 to 299; no data.
    QCoro::Task<EmptyResult> deleteRequest(QString path);

    // Runs a task in this client's queue (see PacedRequestQueue); throws "QUEUE_FULL".
    template <typename R>
    QCoro::Task<R> enqueue(std::function<QCoro::Task<R>()> task)
    {
        return m_queue.run<R>(std::move(task));
    }
    int pendingRequests() const { return m_queue.pending(); }

    // How long a request may take before it fails as a time-out (15 s).
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }
    std::chrono::milliseconds requestTimeout() const { return m_requestTimeout; }

    // "[· MikrotikApiClient] message", or "[✗ …]" for errors.
    static void mtLog(const QString& tag, const QString& message, bool isError = false);

    // --- router operations ---
    QCoro::Task<RowResult> getSystemResources() override;
    QCoro::Task<RowResult> getSystemClock() override;
    QCoro::Task<RowsResult> getHotspotUsers() override;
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
    QCoro::Task<RowsResult> getUserManagerUserProfiles() override;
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
    enum class Verb { getList, rawGet, postCommand, postList, put, patch, deleteRequest };

    // The session an operation was called in. Each verb of a multi-step operation carries it:
    // once that session ended (a disconnect, and maybe a connect to another router since),
    // nothing more is sent and the verb answers "NOT_CONNECTED", so an id looked up on one
    // router never reaches another.
    struct Session {
        std::uint64_t generation = 0;
    };
    Session session() const { return Session{m_generation}; }
    bool ended(Session session) const { return session.generation != m_generation; }

    QCoro::Task<RowsResult> getList(Session session, QString path);
    QCoro::Task<EmptyResult> postCommand(Session session, QString path, RouterRow body);
    QCoro::Task<RowsResult> postList(Session session);
    QCoro::Task<RowsResult> postList(Session session, QString path, RouterRow body);
    QCoro::Task<RowResult> put(Session session, QString path, RouterRow body);
    QCoro::Task<EmptyResult> patch(Session session, QString path, RouterRow body);

    bool hasSession() const;
    std::shared_ptr<MikrotikApiClient> keepAlive() { return weak_from_this().lock(); }
    // "https://host:port" (or http).
    QString base() const;
    // Sends one request on the session's client; throws TransportFailure.
    QCoro::Task<HttpReply> send(QByteArray method, QString path, std::optional<RouterRow> body);
    // Sends one request on a given client with the session's headers; throws TransportFailure.
    QCoro::Task<HttpReply> sendOn(std::shared_ptr<RouterHttpClient> client, QByteArray method, QString path,
                                  std::optional<RouterRow> body, std::chrono::milliseconds timeout);
    // The text and kind of a thrown failure.
    static std::pair<QString, GatewayErrorKind> describeFailure(std::exception_ptr error);
    // A request that threw: reported to the error handler (query stripped) and answered with
    // the verb's code and the failure's text.
    template <typename T>
    GatewayResult<T> requestFailed(Verb verb, const QString& path, std::exception_ptr error);
    // A verb: "NOT_CONNECTED" at once without a session; otherwise the request runs in the queue
    // and `accept` turns its reply into the result.
    template <typename T>
    using ReplyMapper = QCoro::Task<GatewayResult<T>> (*)(HttpReply reply);
    template <typename T>
    QCoro::Task<GatewayResult<T>> runVerb(Session session, Verb verb, QByteArray method, QString path,
                                          std::optional<RouterRow> body, ReplyMapper<T> accept);
    // One request of a verb in its turn; never throws.
    template <typename T>
    QCoro::Task<GatewayResult<T>> performVerb(Session session, Verb verb, QByteArray method, QString path,
                                              std::optional<RouterRow> body, ReplyMapper<T> accept);
    // Clears the read caches of the wireless and User Manager polls and closes the latter's client.
    void resetPollCaches();

    // Looks an item up by name and removes the first match by its id; success when there is none.
    QCoro::Task<EmptyResult> removeFirstByName(QString listPath, QString removePath, QString name);
    // Adds a user whose name must be new: a name the router has already answers "ALREADY_EXISTS"
    // with the router's text (an existing user keeps its own password and profile).
    QCoro::Task<EmptyResult> addNewUser(QString path, RouterRow body);
    // One registration table; a source answering 400 or 404 is skipped for 300 s.
    QCoro::Task<RowsResult> getPollSource(Session session, QString source, QString path);
    // The interface list, reused for 10 s.
    QCoro::Task<RowsResult> getInterfaceCombined(Session session);
    // POST print, then GET of the hotspot menu, then GET of its server menu.
    QCoro::Task<RowsResult> getHotspotServersRest();
    bool pollSkipped(const QString& source) const;
    // The ".id" of an added item, or "" (an item that already existed answers none); a failed
    // PUT as it is.
    static IdResult addedItemId(const RowResult& put);

    template <typename T>
    static GatewayResult<T> notConnected()
    {
        return GatewayResult<T>::err(GatewayErrors::kNotConnected, GatewayErrors::kNoActiveConnection,
                                     GatewayErrorKind::notConnected);
    }

    std::shared_ptr<TofuCertificateStore> m_pinStore;
    std::shared_ptr<SecureStorageService> m_secureStorage;
    std::optional<QString> m_host;
    int m_port = 443;
    bool m_useSSL = true;
    std::optional<QString> m_authHeader;
    std::shared_ptr<RouterHttpClient> m_sessionClient;
    GatewayConnectionState m_state = GatewayConnectionState::disconnected;
    // Moves on every connect and disconnect: a connect that finds it moved was ended.
    std::uint64_t m_generation = 0;
    std::optional<int> m_detectedVersion;
    PacedRequestQueue m_queue;
    std::chrono::milliseconds m_requestTimeout = kDefaultRequestTimeout;

    // Read caches of the poll operations (wireless, interfaces, User Manager sessions).
    std::optional<RowsResult> m_cachedInterfaceResult;
    std::int64_t m_cachedInterfaceAtMs = 0;
    QHash<QString, std::int64_t> m_pollSkipUntilMs;
    std::shared_ptr<RouterHttpClient> m_umSessionClient;
};

}  // namespace kiv
