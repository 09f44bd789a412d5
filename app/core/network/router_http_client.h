#pragma once
// The HTTP client of one router session: one QNetworkAccessManager, a whole-request time-out,
// no redirects (credentials never follow a redirect to another address), and an optional
// certificate check for certificates that the platform's chain validation rejects (the pin
// check). Failures below HTTP are thrown as TransportFailure; any HTTP status is a reply.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QSslError;

namespace kiv {

struct HttpReply {
    int status = 0;
    QByteArray body;
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

class RouterHttpClient : public QObject, public std::enable_shared_from_this<RouterHttpClient> {
    Q_OBJECT
public:
    // Answers whether a certificate that chain validation rejected may be used for host:port.
    // It runs inside the handshake and must not wait.
    using CertificateCheck = std::function<bool(const QSslCertificate& certificate, const QString& host, int port)>;

    // Without a check, every certificate that chain validation rejects is refused.
    static std::shared_ptr<RouterHttpClient> create(CertificateCheck check = {});
    ~RouterHttpClient() override;

    // How long an unused connection is kept open.
    void setIdleTimeout(std::chrono::seconds timeout) { m_idleTimeout = timeout; }
    std::optional<std::chrono::seconds> idleTimeout() const { return m_idleTimeout; }

    // Sends one request and waits at most `timeout` for the whole reply. Throws TransportFailure.
    QCoro::Task<HttpReply> send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                                std::chrono::milliseconds timeout);

    // Refuses new requests; requests already running end by themselves.
    void close();
    bool isClosed() const { return m_closed; }

    // Whether the certificate check refused a certificate on this client.
    bool certificateRefused() const { return m_certificateRefused; }

private:
    explicit RouterHttpClient(CertificateCheck check);
    void onSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);

    QNetworkAccessManager* m_manager = nullptr;
    CertificateCheck m_check;
    std::optional<std::chrono::seconds> m_idleTimeout;
    bool m_closed = false;
    bool m_certificateRefused = false;
};

}  // namespace kiv
