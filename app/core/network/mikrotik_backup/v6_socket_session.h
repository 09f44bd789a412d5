#pragma once
// One short RouterOS API connection of the v6 backup adapter, for one router command: open
// (plain TCP, or TLS on 8729 with the router's certificate pinned as the console's socket client
// pins it), log in, one or two exchanges, close. Replies are framed from the bytes as they arrive;
// sentences that arrive while no exchange listens are dropped.

#include "core/network/api_receive_buffer.h"
#include "core/network/router_os_api_codec.h"
#include "core/network/router_socket_opener.h"
#include "core/utils/wake_latch.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kiv {

class TofuCertificateStore;

// The router refused the login.
class V6AuthException : public std::runtime_error {
public:
    explicit V6AuthException(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }
    // "_V6AuthException: <message>"
    QString toString() const { return QStringLiteral("_V6AuthException: ") + m_message; }

private:
    QString m_message;
};

class V6SocketSession {
public:
    struct Timeouts {
        std::chrono::milliseconds connect{12'000};
        std::chrono::milliseconds read{30'000};  // from the flush of a request to its closing sentence
        std::chrono::milliseconds quitWait{80};
    };

    ~V6SocketSession();
    V6SocketSession(const V6SocketSession&) = delete;
    V6SocketSession& operator=(const V6SocketSession&) = delete;

    // Connects to the API port, over TLS when asked. Throws TransportFailure (a certificate that
    // differs from the pin is refused), or the secure store's error when the pin cannot be read.
    static QCoro::Task<std::unique_ptr<V6SocketSession>> open(QString host, int apiPort, bool tls,
                                                              std::shared_ptr<TofuCertificateStore> pins,
                                                              Timeouts timeouts);

    // Throws V6AuthException for a refused login or a router before 6.43 (challenge login).
    QCoro::Task<void> authenticate(QString username, QString password);

    // Writes one sentence and answers the reply through its "!done", "!trap" or "!fatal" sentence.
    // Throws GatewayException "NOT_CONNECTED" / "READ_TIMEOUT", and TransportFailure (socket)
    // when the router closes the connection before the reply is complete.
    QCoro::Task<ApiReply> sendAndReceive(QStringList words, std::optional<std::chrono::milliseconds> limit = {});

    // "/quit", a short wait, then the socket is closed. Never fails.
    QCoro::Task<void> close();

    static inline const QString kPre643 = QStringLiteral(
        "RouterOS v6.43+ required \u2014 pre-6.43 challenge-response (MD5) is not supported. Please upgrade RouterOS "
        "firmware.");

private:
    V6SocketSession(RouterSocketPtr socket, Timeouts timeouts);
    void onData();
    bool usable() const;

    RouterSocketPtr m_socket;
    Timeouts m_timeouts;
    ApiReceiveBuffer m_buffer;
    std::deque<QStringList> m_pending;
    bool m_listening = false;
    bool m_broken = false;
    QString m_brokenText;
    WakeLatch m_latch;
};

}  // namespace kiv
