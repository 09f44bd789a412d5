#pragma once
// The RouterGateway for RouterOS v6: the binary API over a TCP socket, or over TLS (api-ssl)
// with the router's certificate pinned on first use. Connect logs in (plain, or the MD5
// challenge of routers before 6.43) and reads the RouterOS version; every operation then runs
// in one paced queue (one at a time, 20 ms apart, at most 200 waiting). A reply is taken
// sentence by sentence from the receive buffer up to its "!done" (through the "!done" that
// follows a "!trap"), within 20 s of the send. Requests carry no tag, so the rest of a reply
// that came too late is read and dropped before the next request is written. A socket that
// breaks fails the waiting request at once. Own it through a shared_ptr: running requests keep
// the client alive until they end.

#include "core/network/api_receive_buffer.h"
#include "core/network/gateway_connection_state.h"
#include "core/network/paced_request_queue.h"
#include "core/network/router_gateway.h"
#include "core/network/router_os_api_codec.h"
#include "core/network/router_socket_opener.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QSslSocket;

namespace kiv {

class ApiReplyListener;
class TofuCertificateStore;

class MikrotikV6SocketClient : public RouterGateway, public std::enable_shared_from_this<MikrotikV6SocketClient> {
public:
    static inline const QString kTag = QStringLiteral("MikrotikV6SocketClient");
    static constexpr int kDefaultPort = 8728;

    static inline const QString kSocketNotOpen = QStringLiteral("Socket is not open");
    static inline const QString kNoReply = QStringLiteral("Router did not respond within timeout period.");
    static inline const QString kNoDone = QStringLiteral("Router did not send !done within timeout.");
    static inline const QString kSessionEnded =
        QStringLiteral("The router session this request belonged to has ended");

    struct Timeouts {
        std::chrono::milliseconds open{12'000};      // TCP connect and TLS handshake
        std::chrono::milliseconds reply{20'000};     // a whole reply, or the longest gap when sliding
        std::chrono::milliseconds replyCap{180'000};  // a sliding reply at the longest
        std::chrono::milliseconds quitWait{100};      // after "/quit" on disconnect
    };

    explicit MikrotikV6SocketClient(std::shared_ptr<TofuCertificateStore> pinStore);
    ~MikrotikV6SocketClient() override;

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

    void setTimeouts(Timeouts timeouts) { m_timeouts = timeouts; }
    const Timeouts& timeouts() const { return m_timeouts; }

    // --- what the router operations are built on ---
    // One operation: "NOT_CONNECTED" at once while not connected; otherwise `job` runs in the
    // queue and every failure it throws becomes a failed result with `errorCode` and the
    // failure's text. Only "QUEUE_FULL" is thrown. A job may talk several times.
    // The operation belongs to the session it was called in: once that session ended (a
    // disconnect, and maybe a connect to another router since), nothing more of it is sent and
    // it answers "NOT_CONNECTED"; a disconnect lets every operation still waiting go at once.
    template <typename T>
    QCoro::Task<GatewayResult<T>> runOperation(QString errorCode, std::function<QCoro::Task<GatewayResult<T>>()> job);
    // One request and its reply (all sentences through the closing "!done", "!trap" + "!done" or
    // "!fatal"), outside the queue: call it from a job of runOperation. Throws GatewayException
    // "READ_TIMEOUT" (kNoReply, kNoDone) and "NOT_CONNECTED" (kSocketNotOpen, the socket's
    // failure when it breaks, or kSessionEnded when the job's session is over), and
    // std::invalid_argument for a word too long to send.
    // With `slidingDeadline` the reply may run up to replyCap while no gap reaches `reply`.
    // The rest of an earlier reply that timed out is first read to its end (see
    // drainStaleReply).
    QCoro::Task<ApiReply> talk(QStringList words, bool slidingDeadline = false);
    // Runs any task in this client's queue; throws "QUEUE_FULL".
    template <typename R>
    QCoro::Task<R> enqueue(std::function<QCoro::Task<R>()> task)
    {
        return m_queue.run<R>(std::move(task));
    }
    int pendingRequests() const { return m_queue.pending(); }
    // "NOT_CONNECTED", "No active router connection to <host or (no host)>:<port>".
    template <typename T>
    GatewayResult<T> notConnected() const
    {
        return GatewayResult<T>::err(QStringLiteral("NOT_CONNECTED"), notConnectedMessage(),
                                     GatewayErrorKind::notConnected);
    }
    // A failure thrown inside an operation as that operation's failed result.
    template <typename T>
    static GatewayResult<T> failureResult(const QString& errorCode, std::exception_ptr failure)
    {
        const auto [text, kind] = describeFailure(failure);
        return GatewayResult<T>::err(errorCode, text, kind);
    }
    static std::pair<QString, GatewayErrorKind> describeFailure(std::exception_ptr failure);
    // A "!trap"/"!fatal" reply as a failed result with `errorCode` and the router's message.
    template <typename T>
    static GatewayResult<T> refused(const QString& errorCode, const ApiReply& reply)
    {
        return GatewayResult<T>::err(errorCode, RouterOsApiCodec::errorMessage(reply), GatewayErrorKind::router);
    }
    // Words of a request: "=name=value" and "?name=value".
    static QString attribute(const QString& name, const QString& value)
    {
        return QLatin1Char('=') + name + QLatin1Char('=') + value;
    }
    static QString query(const QString& name, const QString& value)
    {
        return QLatin1Char('?') + name + QLatin1Char('=') + value;
    }

    // The name of the router script that restarts an interface: "_kiv_ap_restart_" and the
    // interface name with every character but ASCII letters, digits and "_" turned into "_".
    static QString restartScriptName(const QString& interfaceName);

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
    // RouterOS v6 has no User Manager sessions: always throws (std::logic_error).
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
    using SocketPtr = RouterSocketPtr;

    std::shared_ptr<MikrotikV6SocketClient> keepAlive() { return weak_from_this().lock(); }
    QString hostPort() const;
    QString notConnectedMessage() const;
    // Whether a request can be written now: a socket that is open and has not broken.
    bool socketUsable() const;

    // Opens the TCP or TLS socket (certificate check against `pin`); throws TransportFailure.
    QCoro::Task<SocketPtr> openSocket(QString host, int port, bool useSSL, std::optional<QString> pin);
    // Whether the certificate that chain validation rejected may be used (the pin check).
    bool checkCertificate(const QSslCertificate& certificate, const std::optional<QString>& pin);
    // The login: plain, or the MD5 challenge step; the router's refusal as "AUTH_FAILED".
    QCoro::Task<std::optional<EmptyResult>> login(QString username, QString password, std::uint64_t generation);
    EmptyResult loginRejected(const QString& logPrefix, const ApiReply& reply);

    // A reply whose request stopped waiting (a time-out) may still be on its way; without tags
    // its sentences would become the next request's reply. They are read and dropped up to the
    // reply's end, with the reply limits (no gap of `reply`, at most `replyCap`). When the end
    // does not come, the connection is dropped and GatewayException "NOT_CONNECTED" thrown.
    QCoro::Task<void> drainStaleReply();
    // talk() for the session of `generation`: refused unsent once that session is over.
    QCoro::Task<ApiReply> exchange(QStringList words, bool slidingDeadline, std::uint64_t generation);
    // Throws "NOT_CONNECTED" (kSessionEnded) when the session of `generation` is over.
    void requireSession(std::uint64_t generation) const;
    // Makes a listener the one that the sentence feed serves, until the scope ends.
    struct ListenScope;

    // One print in the queue: "API_ERROR" with the router's message on a refusal, else the
    // rows; a thrown failure as `failureCode`.
    QCoro::Task<RowsResult> printRows(QStringList words, QString failureCode);
    // One command without data: a refusal as `refusedCode`, a thrown failure as `failureCode`.
    QCoro::Task<EmptyResult> command(QStringList words, QString refusedCode, QString failureCode);
    // One add that answers the new item's id ("ret", or "" when the reply has none); a refusal
    // and a thrown failure both as `errorCode`.
    QCoro::Task<IdResult> addItem(QStringList words, QString errorCode);
    // The session dump on one connection, the rows whose end is not before `since`.
    static QCoro::Task<RowsResult> runHistoryDump(std::shared_ptr<MikrotikV6SocketClient> connection,
                                                  QDateTime since);
    bool pollSourcePaused(const QString& source, std::int64_t nowMs) const;

    void onData();
    void onSocketError();
    void onSocketDone();
    // Ends the socket's events and the current listener, closes and drops the socket, empties
    // the receive buffer.
    void closeSocket();
    void failListener(std::exception_ptr failure);
    // Forgets the wireless pause times and the interface list.
    void clearReadCaches();

    std::shared_ptr<TofuCertificateStore> m_pinStore;
    SocketPtr m_socket;
    std::optional<QString> m_host;
    int m_port = kDefaultPort;
    std::optional<QString> m_username;
    std::optional<QString> m_password;  // in memory only, never logged
    bool m_useSSL = false;
    GatewayConnectionState m_state = GatewayConnectionState::disconnected;
    // Moves on every connect and disconnect: a connect that finds it moved lost its socket, and
    // an operation that finds it moved lost its router.
    std::uint64_t m_generation = 0;
    // The session of the job that holds the queue now (jobs run one at a time); none between jobs.
    std::optional<std::uint64_t> m_jobGeneration;
    std::optional<int> m_detectedVersion;
    ApiReceiveBuffer m_receive;
    // Set when the socket errored or the router closed it: nothing more is written to it.
    std::optional<QString> m_socketBroken;
    // The request that is listening to the sentence feed; sentences arriving without one are
    // dropped.
    std::shared_ptr<ApiReplyListener> m_listener;
    PacedRequestQueue m_queue;
    Timeouts m_timeouts;
    // The last reply ended by a time-out before its "!done": its rest is still to be dropped.
    bool m_staleReply = false;
    // Sentences of such replies dropped so far: a drain that sees it move is making progress.
    std::uint64_t m_staleSentences = 0;

    // Read caches of the wireless polls.
    QHash<QString, std::int64_t> m_pollSkipUntilMs;
    std::optional<RowsResult> m_cachedInterfaceResult;
    std::int64_t m_cachedInterfaceAtMs = 0;
};

template <typename T>
QCoro::Task<GatewayResult<T>> MikrotikV6SocketClient::runOperation(QString errorCode,
                                                                   std::function<QCoro::Task<GatewayResult<T>>()> job)
{
    if (!isConnected())
        co_return notConnected<T>();
    const auto self = keepAlive();
    const std::uint64_t generation = m_generation;
    // Named now: once the session is over the client may already talk to another router.
    const GatewayResult<T> sessionLost = notConnected<T>();
    const std::shared_ptr<PacedRequestQueue::Slot> slot = co_await m_queue.enter();
    if (!slot)
        co_return sessionLost;  // let go by a disconnect before its turn
    std::optional<GatewayResult<T>> result;
    bool usable = generation == m_generation && socketUsable() && m_state == GatewayConnectionState::connected;
    if (usable) {
        try {
            co_await drainStaleReply();
        } catch (...) {
            usable = false;  // the connection is gone: nothing is sent
        }
    }
    if (!usable || generation != m_generation || !socketUsable() || m_state != GatewayConnectionState::connected) {
        // Disconnected or broken while it waited: nothing is sent.
        result = generation == m_generation ? notConnected<T>() : sessionLost;
    } else {
        std::exception_ptr failure;
        m_jobGeneration = generation;
        try {
            result.emplace(co_await job());
        } catch (...) {
            failure = std::current_exception();
        }
        m_jobGeneration.reset();
        if (generation != m_generation)
            result = sessionLost;  // steps after the session ended were never sent
        else if (failure)
            result = failureResult<T>(errorCode, failure);
    }
    m_queue.leave(slot);
    co_return std::move(*result);
}

}  // namespace kiv
