/*
 * Runs command exchanges over a single router socket: open prepares the certificate check and
 * builds the session, authenticate and sendAndReceive write a sentence and wait for the reply, and
 * close says goodbye and drops the socket. Socket signals and the waiting coroutine meet in
 * m_pending, m_broken and m_latch: onData queues framed sentences and wakes the waiter, and a lost
 * connection wakes it too, so that it need not sit out its deadline. There is one queue and one
 * listening flag, so exchanges must follow one another and never overlap.
 */
#include "v6_socket_session.h"

#include "core/network/gateway_exception.h"
#include "core/network/tofu_certificate_store.h"
#include "core/network/transport_failure.h"
#include "core/utils/event_loop_pause.h"

#include <QSslSocket>

namespace kiv {

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A "!trap" ends the reply at once, without waiting for a "!done" behind it; data sentences such
// as "!re" do not end it.
bool closes(const QStringList& sentence)
{
    return sentence.contains(QStringLiteral("!done")) || sentence.contains(QStringLiteral("!trap")) ||
           sentence.contains(QStringLiteral("!fatal"));
}
}  // namespace

V6SocketSession::V6SocketSession(RouterSocketPtr socket, Timeouts timeouts)
    : m_socket(std::move(socket)), m_timeouts(timeouts)
{
    QSslSocket* raw = m_socket.get();
    QObject::connect(raw, &QIODevice::readyRead, &m_latch, [this] { onData(); });
    auto broken = [this, raw] {
        // One failure can raise both signals; the text of the first is kept as the cause.
        if (!m_broken)
            m_brokenText = raw->errorString();
        m_broken = true;
        m_latch.wake();
    };
    QObject::connect(raw, &QAbstractSocket::disconnected, &m_latch, broken);
    QObject::connect(raw, &QAbstractSocket::errorOccurred, &m_latch, broken);
    // Bytes that came in before readyRead was connected raise no signal of their own, so they are
    // read now.
    if (raw->bytesAvailable() > 0)
        onData();
}

V6SocketSession::~V6SocketSession()
{
    // Closing the socket can emit disconnected, and its handler would then write to a session that
    // is half destroyed.
    if (m_socket)
        QObject::disconnect(m_socket.get(), nullptr, &m_latch, nullptr);
}

QCoro::Task<std::unique_ptr<V6SocketSession>> V6SocketSession::open(QString host, int apiPort, bool tls,
                                                                    std::shared_ptr<TofuCertificateStore> pins,
                                                                    Timeouts timeouts)
{
    RouterCertificateCheck check;
    if (tls) {
        // The same trust as the console's socket client: the first certificate is pinned, any
        // other refused.
        const std::optional<QString> pin = pins ? co_await pins->readPin(host, apiPort) : std::nullopt;
        // The check is a plain function and cannot co_await, so the pin is read beforehand and
        // captured.
        check = [pins, pin, host, apiPort](const QSslCertificate& certificate) {
            const QString presented = TofuCertificateStore::fingerprint(certificate);
            if (!pins)
                return false;
            if (!pin) {
                pins->pinCert(host, apiPort, presented);
                return true;
            }
            return *pin == presented;
        };
    }
    RouterSocketPtr socket = co_await openRouterSocket(host, apiPort, tls, timeouts.connect, std::move(check));
    co_return std::unique_ptr<V6SocketSession>(new V6SocketSession(std::move(socket), timeouts));
}

void V6SocketSession::onData()
{
    m_buffer.append(m_socket->readAll());
    bool any = false;
    // The buffer is drained even when nobody listens, so that framing stays in step with the byte
    // stream.
    for (QStringList& sentence : m_buffer.drain()) {
        if (m_listening) {
            m_pending.push_back(std::move(sentence));
            any = true;
        }
    }
    if (any)
        m_latch.wake();
}

bool V6SocketSession::usable() const
{
    return m_socket && !m_broken && m_socket->state() == QAbstractSocket::ConnectedState;
}

QCoro::Task<void> V6SocketSession::authenticate(QString username, QString password)
{
    const ApiReply reply = co_await sendAndReceive(
        {QStringLiteral("/login"), QStringLiteral("=name=") + username, QStringLiteral("=password=") + password});
    // Looked at before the error test: an old router answers the plain login with "!done" and a
    // challenge, which is no error and would pass for a successful login.
    if (const std::optional<QString> challenge = RouterOsApiCodec::attr(reply, QStringLiteral("ret"));
        challenge && !challenge->isEmpty())
        throw V6AuthException(kPre643);
    if (RouterOsApiCodec::isError(reply))
        throw V6AuthException(QStringLiteral("Authentication failed: ") + RouterOsApiCodec::errorMessage(reply));
}

QCoro::Task<ApiReply> V6SocketSession::sendAndReceive(QStringList words, std::optional<milliseconds> limit)
{
    if (!usable())
        throw GatewayException(QStringLiteral("NOT_CONNECTED"), QStringLiteral("Socket is not open"));
    // A scope guard, so that listening also stops when the wait throws.
    struct Listening {
        V6SocketSession* self;
        explicit Listening(V6SocketSession* s) : self(s)
        {
            self->m_pending.clear();
            self->m_listening = true;
        }
        ~Listening()
        {
            self->m_listening = false;
            self->m_pending.clear();
        }
    } listening(this);

    m_socket->write(RouterOsApiCodec::encodeSentence(words));
    m_socket->flush();
    // Fixed for the whole reply: with the default of 30 s, a router that sends a sentence every 10
    // s but no closing one still times out at 30 s.
    const Clock::time_point deadline = Clock::now() + limit.value_or(m_timeouts.read);
    ApiReply reply;
    while (Clock::now() < deadline) {
        // Queued sentences are used up before m_broken counts, so a reply that arrived in full
        // just before the router hung up is still answered.
        if (m_pending.empty()) {
            if (m_broken)
                throw TransportFailure::socket(m_brokenText.isEmpty() ? QStringLiteral("The router closed the connection")
                                                                      : m_brokenText);
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            // The cast rounds down: 0.6 ms left becomes 0 and ends the wait.
            if (left.count() < 1)
                break;
            if (!co_await m_latch.wait(left) && m_pending.empty() && !m_broken)
                throw GatewayException(QStringLiteral("READ_TIMEOUT"),
                                       QStringLiteral("Router did not respond within timeout period."));
            continue;
        }
        while (!m_pending.empty()) {
            QStringList sentence = std::move(m_pending.front());
            m_pending.pop_front();
            const bool last = closes(sentence);
            reply.push_back(std::move(sentence));
            if (last)
                co_return reply;
        }
    }
    throw GatewayException(QStringLiteral("READ_TIMEOUT"), QStringLiteral("Router did not send !done within timeout."));
}

QCoro::Task<void> V6SocketSession::close()
{
    if (usable()) {
        m_socket->write(RouterOsApiCodec::encodeSentence({QStringLiteral("/quit")}));
        m_socket->flush();
        // Gives the "/quit" time to leave before the socket goes.
        co_await pauseFor(m_timeouts.quitWait);
    }
    if (m_socket)
        QObject::disconnect(m_socket.get(), nullptr, &m_latch, nullptr);
    m_socket.reset();
    m_buffer.clear();
    m_pending.clear();
}

}  // namespace kiv
