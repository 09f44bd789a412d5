/*
 * Opens a plain or TLS socket inside a coroutine and hands it over only when it is ready for use.
 * Signal handlers report to a SocketOpening, whose first result stands and wakes the latch the
 * coroutine waits on. After that, or after the timeout, the result becomes either the returned
 * socket or a TransportFailure. Two shared flags, one for a refused certificate and one for a
 * standing TCP connection, decide which kind of failure is thrown.
 */
#include "router_socket_opener.h"

#include "core/network/transport_failure.h"
#include "core/utils/wake_latch.h"

#include <QSslSocket>

#include <optional>

namespace kiv {

namespace {

// How the opening of one socket ended; wakes the coroutine that waits for it.
class SocketOpening : public QObject {
public:
    void finish(std::optional<QAbstractSocket::SocketError> error, QString text = {})
    {
        // The first outcome stands. An error that follows from an earlier one must not replace its
        // code and text.
        if (m_finished)
            return;
        m_finished = true;
        m_error = error;
        m_text = std::move(text);
        m_latch.wake();
    }
    bool isFinished() const { return m_finished; }
    std::optional<QAbstractSocket::SocketError> error() const { return m_error; }
    const QString& text() const { return m_text; }
    WakeLatch& latch() { return m_latch; }

private:
    bool m_finished = false;
    // Empty means success, but only once m_finished is set.
    std::optional<QAbstractSocket::SocketError> m_error;
    QString m_text;
    WakeLatch m_latch;
};

}  // namespace

void RouterSocketDeleter::operator()(QSslSocket* socket) const
{
    if (!socket)
        return;
    // Must precede abort(), which can itself emit signals to handlers that should no longer run.
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    socket->deleteLater();
}

// The parameters are taken by value because the coroutine is suspended while it waits, and a
// reference could outlive the caller's argument.
QCoro::Task<RouterSocketPtr> openRouterSocket(QString host, int port, bool useSSL, std::chrono::milliseconds timeout,
                                              RouterCertificateCheck check)
{
    // Owned from the start, so every throw below closes the socket through RouterSocketDeleter. It
    // is declared before opening and therefore destroyed after it, when the handlers bound to
    // opening are already gone.
    RouterSocketPtr socket(new QSslSocket);
    auto opening = std::make_shared<SocketOpening>();
    auto refused = std::make_shared<bool>(false);
    auto reached = std::make_shared<bool>(false);  // the TCP connection stood
    QSslSocket* raw = socket.get();
    SocketOpening* done = opening.get();
    QObject::connect(raw, &QAbstractSocket::connected, done, [reached] { *reached = true; });
    if (useSSL) {
        // Only certificates that chain validation rejects come here: the check decides.
        QObject::connect(raw, &QSslSocket::sslErrors, done, [raw, check, refused](const QList<QSslError>& errors) {
            // The peer certificate may not be set yet at this point; the first error then supplies
            // the one it is about.
            QSslCertificate certificate = raw->peerCertificate();
            if (certificate.isNull() && !errors.isEmpty())
                certificate = errors.first().certificate();
            // Only the errors listed here are ignored, and it has to happen within this signal for
            // the handshake to go on. Without a certificate or without a check the answer is a
            // refusal.
            if (!certificate.isNull() && check && check(certificate))
                raw->ignoreSslErrors(errors);
            else
                *refused = true;
        });
        // With TLS a TCP connection is not enough: success waits for the finished handshake.
        QObject::connect(raw, &QSslSocket::encrypted, done, [done] { done->finish(std::nullopt); });
    } else {
        QObject::connect(raw, &QAbstractSocket::connected, done, [done] { done->finish(std::nullopt); });
    }
    // The error text is copied at once, while it still belongs to this error.
    QObject::connect(raw, &QAbstractSocket::errorOccurred, done,
                     [raw, done](QAbstractSocket::SocketError error) { done->finish(error, raw->errorString()); });

    if (useSSL)
        raw->connectToHostEncrypted(host, quint16(port));
    else
        raw->connectToHost(host, quint16(port));
    // An error can be reported during the connect call itself; waiting would then be pointless.
    if (!opening->isFinished()) {
        co_await done->latch().wait(timeout);
        // The recorded outcome decides, not the result of the wait, so one that arrives right at
        // the deadline still counts.
        if (!opening->isFinished()) {
            throw TransportFailure::timeout(QStringLiteral("Connection to ") + host + QLatin1Char(':') +
                                            QString::number(port) + QStringLiteral(" timed out after ") +
                                            QString::number(timeout.count()) + QStringLiteral(" ms"));
        }
    }
    // From here on the socket belongs to the caller. The handlers hold a plain pointer to opening,
    // which ends with this coroutine.
    QObject::disconnect(raw, nullptr, done, nullptr);
    if (!opening->error())
        co_return socket;

    const QString detail = opening->text() + QStringLiteral(" (") + host + QLatin1Char(':') + QString::number(port) +
                           QLatin1Char(')');
    // Asked before the error code, because a refused certificate also surfaces as a failed
    // handshake and would otherwise be classified by its text.
    if (*refused)
        throw TransportFailure::tls(GatewayErrorKind::certificate, detail);
    switch (*opening->error()) {
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        throw TransportFailure::tls(TransportFailure::classifyTlsText(opening->text()), detail);
    case QAbstractSocket::SocketTimeoutError:
        throw TransportFailure::timeout(detail);
    default:
        // A TLS connection that the router drops in the handshake is a handshake failure.
        if (useSSL && *reached)
            throw TransportFailure::tls(TransportFailure::classifyTlsText(opening->text()), detail);
        throw TransportFailure::socket(detail);
    }
}

}  // namespace kiv
