#pragma once
// Opens a socket to a router's API port: plain TCP, or TLS whose certificate, when chain
// validation rejects it, is accepted only if the caller's check says so (the pin check). Shared
// by the console's socket client and the backup adapter's short sessions.

#include <QCoro/QCoroTask>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QSslSocket;

namespace kiv {

struct RouterSocketDeleter {
    // Disconnects every signal, aborts, and deletes later (the socket may be the sender of the
    // signal being handled).
    void operator()(QSslSocket* socket) const;
};
using RouterSocketPtr = std::unique_ptr<QSslSocket, RouterSocketDeleter>;

// Runs inside the handshake; must not wait.
using RouterCertificateCheck = std::function<bool(const QSslCertificate& certificate)>;

// Connected (and, with TLS, encrypted) within `timeout`. Throws TransportFailure: socket,
// timeout, or a TLS kind (certificate when the check refused).
QCoro::Task<RouterSocketPtr> openRouterSocket(QString host, int port, bool useSSL, std::chrono::milliseconds timeout,
                                              RouterCertificateCheck check);

}  // namespace kiv
