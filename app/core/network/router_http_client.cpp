/*
 * Sends HTTP requests through one network access manager and turns each outcome into a reply with
 * its status or a thrown TransportFailure. send() starts the request and suspends; meanwhile the
 * deadline or the certificate handler can mark the reply with a dynamic property. Once the reply
 * has ended, send() looks at the status and error code, and failureOf() reads those marks first to
 * name the cause. close() only sets a flag that send() checks at its start.
 */
#include "router_http_client.h"

#include "core/network/transport_failure.h"
#include "core/utils/event_loop_hop.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

#include <algorithm>

namespace kiv {

namespace {
const char* const kCertificateRefused = "kivCertificateRefused";
const char* const kTimedOut = "kivTimedOut";
// A length a peer announces is trusted this far for the body's buffer.
constexpr qint64 kReserveLimit = 64 * 1024 * 1024;

// Deletion goes through the event loop, because a QNetworkReply must not be destroyed while one of
// its own signals is being emitted.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};

TransportFailure failureOf(QNetworkReply& reply, std::chrono::milliseconds timeout)
{
    const QString detail = reply.errorString() + QStringLiteral(" (") + reply.url().host() + QLatin1Char(':') +
                           QString::number(reply.url().port()) + QLatin1Char(')');
    // The marks come before the error code: abort() leaves a cancelled-operation error, which the
    // switch below would report as a plain socket failure.
    if (reply.property(kTimedOut).toBool())
        return TransportFailure::timeout(QStringLiteral("no reply within ") + QString::number(timeout.count()) +
                                         QStringLiteral(" ms (") + reply.url().host() + QLatin1Char(':') +
                                         QString::number(reply.url().port()) + QLatin1Char(')'));
    if (reply.property(kCertificateRefused).toBool())
        return TransportFailure::tls(GatewayErrorKind::certificate, detail);
    switch (reply.error()) {
    case QNetworkReply::SslHandshakeFailedError:
        return TransportFailure::tls(TransportFailure::classifyTlsText(reply.errorString()), detail);
    case QNetworkReply::TimeoutError:
        return TransportFailure::timeout(detail);
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return TransportFailure(GatewayErrorKind::protocol, QStringLiteral("HttpException: ") + detail);
    default:
        return TransportFailure::socket(detail);
    }
}
}  // namespace

std::shared_ptr<RouterHttpClient> RouterHttpClient::create(CertificateCheck check)
{
    return std::shared_ptr<RouterHttpClient>(new RouterHttpClient(std::move(check)));
}

RouterHttpClient::RouterHttpClient(CertificateCheck check) : m_check(std::move(check))
{
    // As a child object the manager dies with this client, which is why send() holds a reference
    // to the client while it waits.
    m_manager = new QNetworkAccessManager(this);
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // The slot must run directly inside the signal; once the signal has returned,
    // ignoreSslErrors() comes too late for the handshake.
    QObject::connect(m_manager, &QNetworkAccessManager::sslErrors, this, &RouterHttpClient::onSslErrors);
}

RouterHttpClient::~RouterHttpClient() = default;

void RouterHttpClient::onSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    QSslCertificate certificate = reply->sslConfiguration().peerCertificate();
    // The peer certificate may not be set in the configuration yet, so the first error's
    // certificate stands in. If that is null too, the check is not called and the connection is
    // refused.
    if (certificate.isNull() && !errors.isEmpty())
        certificate = errors.first().certificate();
    const QUrl url = reply->url();
    const bool accepted = m_check && !certificate.isNull() && m_check(certificate, url.host(), url.port(443));
    if (accepted) {
        // Without arguments this overrides every error of the handshake, a wrong host name as well
        // as an unknown issuer, so the check alone decides.
        reply->ignoreSslErrors();
        return;
    }
    // The member stays set for the client's lifetime, while the property marks just this reply for
    // failureOf(). Leaving the errors unignored makes the handshake fail.
    m_certificateRefused = true;
    reply->setProperty(kCertificateRefused, true);
}

void RouterHttpClient::close()
{
    // Running requests end by themselves; the connections go when the last owner lets go.
    m_closed = true;
}

QCoro::Task<HttpReply> RouterHttpClient::send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                                              std::chrono::milliseconds timeout)
{
    // Needs a client owned by a shared_ptr, which create() ensures because the constructor is
    // private.
    const std::shared_ptr<RouterHttpClient> self = shared_from_this();  // lives until the reply ends
    if (m_closed)
        throw TransportFailure(GatewayErrorKind::socket,
                               QStringLiteral("SocketException: HTTP client is closed (") + url.host() +
                                   QLatin1Char(':') + QString::number(url.port()) + QLatin1Char(')'));

    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Read for each request, so a changed idle time-out applies from the next send(); when none is
    // set, Qt's default holds.
    if (m_idleTimeout)
        request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute,
                             int(m_idleTimeout->count()));

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(m_manager->sendCustomRequest(request, method, body));
    QTimer deadline;
    deadline.setSingleShot(true);
    QNetworkReply* raw = reply.get();
    QObject::connect(&deadline, &QTimer::timeout, raw, [raw] {
        raw->setProperty(kTimedOut, true);
        raw->abort();
    });
    // Started once and not restarted by arriving data, so a slow but steady reply is also cut off
    // when the time is up.
    deadline.start(timeout);
    // The body is taken as it arrives: a reply of many megabytes read in one piece at the end
    // (and freed here) would hold the event loop for tens of milliseconds.
    auto received = std::make_shared<QByteArray>();
    // The callback shares the buffer because the reply, deleted later, outlives this coroutine's
    // locals.
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, received] {
        if (received->isEmpty()) {
            const qint64 announced = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            // Runs at the first bytes only. A missing length reads as 0 and reserves nothing; an
            // announced 100 MiB reserves 64 MiB, and append() grows the rest.
            if (announced > 0)
                received->reserve(qsizetype(std::min<qint64>(announced, kReserveLimit)));
        }
        received->append(raw->readAll());
    });
    co_await raw;
    // Stopped before the hop below, or the deadline could still fire there and mark a finished
    // reply as timed out.
    deadline.stop();
    // The reply resumed us from inside its own signal (and abort() from inside the deadline's);
    // a caller that drops this client once it has its answer would delete both mid-emission.
    co_await resumeFromEventLoop();

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Statuses of every kind are replies; a connection that broke mid-reply is not.
    const int error = int(raw->error());
    // Qt numbers connection and proxy errors from 1 to 199 and those derived from an HTTP status
    // from 201 up, so a 404 (error 203) passes as a reply.
    const bool transportBroken = error > 0 && error < 200;
    if (!raw->property(kTimedOut).toBool() && !transportBroken && status.isValid() && status.toInt() > 0)
        co_return HttpReply{status.toInt(), std::move(received->append(raw->readAll()))};
    throw failureOf(*raw, timeout);
}

}  // namespace kiv
