/*
 * Keeps one console connection to a router and runs request and reply exchanges over it. Socket
 * signals feed onData, which frames the bytes and hands sentences to the current listener, on
 * which exchange waits. m_generation ties work to a session: connect and disconnect raise it, and
 * a coroutine that resumes with an older number leaves the client alone. A request that gives up
 * sets m_staleReply, and the rest of its reply is removed before the next request is written.
 * There is one listener slot, so requests must run one after another.
 */
#include "mikrotik_v6_socket_client.h"

#include "core/network/api_reply_listener.h"
#include "core/network/gateway_errors.h"
#include "core/network/gateway_exception.h"
#include "core/network/mikrotik_api_client.h"
#include "core/network/router_socket_opener.h"
#include "core/network/tofu_certificate_store.h"
#include "core/network/transport_failure.h"
#include "core/security/secure_store.h"
#include "core/utils/state_error.h"
#include "core/utils/wake_latch.h"

#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QSslSocket>
#include <QTimer>

#include <stdexcept>

namespace kiv {

namespace {
using SteadyClock = std::chrono::steady_clock;

const QString kLogin = QStringLiteral("/login");
const QString kResourcePrint = QStringLiteral("/system/resource/print");
const QString kQuit = QStringLiteral("/quit");

void log(const QString& message, bool isError = false)
{
    MikrotikApiClient::mtLog(MikrotikV6SocketClient::kTag, message, isError);
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The challenge as bytes: pairs of hexadecimal digits. Throws std::invalid_argument otherwise.
QByteArray challengeBytes(const QString& challenge)
{
    static const QString digits = QStringLiteral("0123456789abcdefABCDEF");
    // fromHex skips characters that are not hexadecimal and would turn a damaged challenge into
    // other bytes, so length and digits are checked first: "abc" fails on its odd length, "zz" on
    // its digits.
    bool valid = challenge.size() % 2 == 0;
    for (const QChar c : challenge)
        valid = valid && digits.contains(c);
    if (!valid)
        throw std::invalid_argument("The router's login challenge is not hexadecimal: " + challenge.toStdString());
    return QByteArray::fromHex(challenge.toLatin1());
}

// "00" and the MD5 of a zero byte, the password and the challenge, in lower-case hex.
QString challengeResponse(const QString& password, const QByteArray& challenge)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    // The order of the three parts belongs to the protocol; another order gives a hash the router
    // does not expect. The 16 digest bytes become 32 digits, so the answer is 34 characters long
    // with its "00".
    md5.addData(QByteArray(1, '\0'));
    md5.addData(password.toUtf8());
    md5.addData(challenge);
    return QStringLiteral("00") + QString::fromLatin1(md5.result().toHex());
}

// The RouterOS major version of a version text ("6.49.10 (long-term)" → 6); 6 when unreadable.
int majorVersionOf(const QString& version)
{
    bool ok = false;
    // "7.12" gives 7; "v6.49" gives "v6", which is no number, and so falls back to 6.
    const int major = version.section(QLatin1Char('.'), 0, 0).toInt(&ok);
    return ok ? major : 6;
}

}  // namespace

MikrotikV6SocketClient::MikrotikV6SocketClient(std::shared_ptr<TofuCertificateStore> pinStore)
    : m_pinStore(std::move(pinStore))
{
}

MikrotikV6SocketClient::~MikrotikV6SocketClient()
{
    m_listener.reset();
    m_socket.reset();
}

QString MikrotikV6SocketClient::hostPort() const
{
    return m_host.value_or(QStringLiteral("(no host)")) + QLatin1Char(':') + QString::number(m_port);
}

QString MikrotikV6SocketClient::notConnectedMessage() const
{
    return QStringLiteral("No active router connection to ") + hostPort();
}

bool MikrotikV6SocketClient::isConnected() const
{
    // The state becomes connected only after login and the version query, so this is false during
    // login although the socket already works.
    return m_state == GatewayConnectionState::connected && m_socket != nullptr;
}

bool MikrotikV6SocketClient::socketUsable() const
{
    // The recorded failure counts beside Qt's state, because a socket can report an error while
    // its state still reads connected.
    return m_socket && !m_socketBroken && m_socket->state() == QAbstractSocket::ConnectedState;
}

std::pair<QString, GatewayErrorKind> MikrotikV6SocketClient::describeFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const GatewayException& e) {
        GatewayErrorKind kind = GatewayErrorKind::other;
        if (e.code() == GatewayErrors::kReadTimeout)
            kind = GatewayErrorKind::timeout;
        else if (e.code() == GatewayErrors::kNotConnected)
            kind = e.message() == kSocketNotOpen ? GatewayErrorKind::notConnected : GatewayErrorKind::socket;
        return {e.toString(), kind};
    } catch (const TransportFailure& e) {
        return {e.text(), e.kind()};
    } catch (const SecureStoreError& e) {
        return {QStringLiteral("SecureStoreError: ") + QString::fromUtf8(e.what()), GatewayErrorKind::storage};
    } catch (...) {
        return {exceptionText(failure), GatewayErrorKind::other};
    }
}

QCoro::Task<EmptyResult> MikrotikV6SocketClient::connect(QString host, int port, QString username, QString password,
                                                         bool useSSL)
{
    // Only a connect that is still under way refuses a second one; a client that is already
    // connected drops its session and starts anew.
    if (m_state == GatewayConnectionState::connecting)
        co_return EmptyResult::err(GatewayErrors::kBusy, GatewayErrors::kBusyMessage, GatewayErrorKind::busy);
    const auto self = keepAlive();

    m_state = GatewayConnectionState::connecting;
    log(QStringLiteral("Connecting to ") + host + QLatin1Char(':') + QString::number(port) +
        QStringLiteral(" (RouterOS v6 Binary API, ssl=") + boolText(useSSL) + QStringLiteral(")\u2026"));
    // Set before the socket is opened, because checkCertificate stores a new pin under m_host and
    // m_port.
    m_host = host;
    m_port = port;
    m_username = username;
    m_password = password;
    m_useSSL = useSSL;
    closeSocket();  // a socket left from an earlier connect of this client
    // From here on a coroutine of an earlier session holds an outdated number. If this connect
    // runs as 5 and a disconnect makes it 6, the connect finds 5 != 6 when it resumes and answers
    // abandoned.
    const std::uint64_t generation = ++m_generation;
    // Nothing of an earlier session is served to this one: what is still queued for it goes,
    // and its read caches with it.
    m_queue.dropWaiting();
    clearReadCaches();
    // A disconnect (or another connect after it) while this one waited: it owns nothing any more.
    const auto superseded = [this, generation] { return generation != m_generation; };
    const auto abandoned = [] {
        return EmptyResult::err(GatewayErrors::kConnectFailed, GatewayErrors::kConnectAbandoned,
                                GatewayErrorKind::notConnected);
    };

    std::exception_ptr failure;
    try {
        std::optional<QString> pin;
        if (useSSL)
            pin = co_await m_pinStore->readPin(host, port);
        if (superseded())
            co_return abandoned();
        SocketPtr socket = co_await openSocket(host, port, useSSL, pin);
        // A socket opened for a session that ended meanwhile is still held only by the local
        // pointer, so returning here releases it without touching m_socket.
        if (superseded())
            co_return abandoned();
        m_socket = std::move(socket);
        m_receive.clear();
        m_socketBroken.reset();
        QSslSocket* raw = m_socket.get();
        // The socket is also the context object, so these connections end with it and no signal of
        // an old socket reaches a later session.
        QObject::connect(raw, &QIODevice::readyRead, raw, [this] { onData(); });
        QObject::connect(raw, &QAbstractSocket::errorOccurred, raw, [this] { onSocketError(); });
        QObject::connect(raw, &QAbstractSocket::disconnected, raw, [this] { onSocketDone(); });
        if (raw->bytesAvailable() > 0)
            onData();

        std::optional<EmptyResult> refused = co_await login(username, password, generation);
        if (superseded())
            co_return abandoned();
        // loginRejected has already closed the socket and set the error state.
        if (refused)
            co_return *refused;

        const ApiReply resource = co_await exchange({kResourcePrint}, false, generation);
        if (superseded())
            co_return abandoned();
        // A reply without a version, an error reply included, counts as "6.0" and the connect
        // still succeeds.
        const QString version = RouterOsApiCodec::attr(resource, QStringLiteral("version")).value_or(QStringLiteral("6.0"));
        const int major = majorVersionOf(version);
        m_detectedVersion = major;
        m_state = GatewayConnectionState::connected;
        log(QStringLiteral("Connected \u2192 RouterOS v") + QString::number(major) + QStringLiteral(" (firmware: ") +
            version + QStringLiteral(") at ") + host + QLatin1Char(':') + QString::number(port));
        co_return EmptyResult::success();
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before any cleanup: by now the state and the socket may belong to a newer connect,
    // which a late failure of this one must not disturb.
    if (superseded())
        co_return abandoned();

    m_state = GatewayConnectionState::error;
    closeSocket();
    try {
        std::rethrow_exception(failure);
    } catch (const GatewayException& e) {
        log(QStringLiteral("Gateway error during connect: ") + e.message(), true);
        co_return EmptyResult::err(e.code(), e.message(), describeFailure(failure).second);
    } catch (const TransportFailure& e) {
        // Only these two kinds get the "Cannot reach" text. Any other transport failure leaves the
        // handler and is reported below with its own text and kind.
        if (e.kind() == GatewayErrorKind::socket || e.kind() == GatewayErrorKind::timeout) {
            log(QStringLiteral("Socket error: ") + e.text(), true);
            co_return EmptyResult::err(GatewayErrors::kConnectFailed,
                                       QStringLiteral("Cannot reach ") + host + QLatin1Char(':') +
                                           QString::number(port) + QStringLiteral(" \u2014 ") + e.text(),
                                       e.kind());
        }
    } catch (...) {
    }
    const auto [text, kind] = describeFailure(failure);
    log(QStringLiteral("Unexpected connect error: ") + text, true);
    co_return EmptyResult::err(GatewayErrors::kConnectFailed, text, kind);
}

// Answers nullopt when logged in, or the refusal that connect should return. Broken connections
// and timeouts are not refusals; they come as exceptions from exchange.
QCoro::Task<std::optional<EmptyResult>> MikrotikV6SocketClient::login(QString username, QString password,
                                                                      std::uint64_t generation)
{
    const ApiReply first = co_await exchange(
        {kLogin, QStringLiteral("=name=") + username, QStringLiteral("=password=") + password}, false, generation);
    const std::optional<QString> challenge = RouterOsApiCodec::attr(first, QStringLiteral("ret"));
    // A "!done" alone is no proof of a login: together with a challenge it asks for the MD5 step.
    // Only a reply with neither error nor challenge ends the login here, and only an error without
    // a challenge is final.
    const bool hasChallenge = challenge && !challenge->isEmpty();
    if (RouterOsApiCodec::isError(first)) {
        if (!hasChallenge)
            co_return loginRejected(QStringLiteral("Login rejected: "), first);
        log(QStringLiteral("Plaintext rejected + challenge present \u2014 retrying with MD5."));
    } else if (hasChallenge) {
        // Routers before 6.43 answer the plain login with "!done" and a challenge.
        log(QStringLiteral("Challenge received \u2014 logging in with MD5."));
    } else {
        co_return std::nullopt;
    }

    // The challenge is never empty here, as both cases without one have returned. If it is not
    // hexadecimal, challengeBytes throws and connect reports a failed connect instead of a refused
    // login.
    const QString response = challengeResponse(password, challengeBytes(*challenge));
    const ApiReply second = co_await exchange(
        {kLogin, QStringLiteral("=name=") + username, QStringLiteral("=response=") + response}, false, generation);
    if (RouterOsApiCodec::isError(second))
        co_return loginRejected(QStringLiteral("MD5 login rejected: "), second);
    log(QStringLiteral("MD5 challenge-response login succeeded."));
    co_return std::nullopt;
}

EmptyResult MikrotikV6SocketClient::loginRejected(const QString& logPrefix, const ApiReply& reply)
{
    const QString message = RouterOsApiCodec::errorMessage(reply);
    closeSocket();
    m_state = GatewayConnectionState::error;
    log(logPrefix + message, true);
    return EmptyResult::err(GatewayErrors::kAuthFailed, QStringLiteral("Authentication failed: ") + message,
                            GatewayErrorKind::auth);
}

bool MikrotikV6SocketClient::checkCertificate(const QSslCertificate& certificate, const std::optional<QString>& pin)
{
    const QString presented = TofuCertificateStore::fingerprint(certificate);
    const QString where = hostPort();
    // The pin was read before the socket was opened, since this check cannot wait. Without one
    // this is the first contact, and the certificate shown now becomes the one that later connects
    // must match.
    if (!pin) {
        m_pinStore->pinCert(m_host.value_or(QString()), m_port, presented);
        log(QStringLiteral("TOFU: Pinned new cert for ") + where + QStringLiteral(" (") + presented.left(8) +
            QStringLiteral("\u2026)"));
        return true;
    }
    if (*pin == presented)
        return true;
    log(QStringLiteral("TOFU: certificate mismatch at ") + where + QStringLiteral(" \u2014 pinned ") + pin->left(8) +
            QStringLiteral("\u2026, presented ") + presented.left(8) + QStringLiteral("\u2026; refusing."),
        true);
    return false;
}

QCoro::Task<MikrotikV6SocketClient::SocketPtr> MikrotikV6SocketClient::openSocket(QString host, int port, bool useSSL,
                                                                                   std::optional<QString> pin)
{
    // Not a coroutine itself: the task is handed on. The lambda holds a bare this, so the client
    // must outlive the opening, for which connect keeps it alive.
    return openRouterSocket(std::move(host), port, useSSL, m_timeouts.open,
                            [this, pin](const QSslCertificate& certificate) { return checkCertificate(certificate, pin); });
}

// Puts a fresh listener into m_listener for one wait and takes it out on every way out, exceptions
// included. The shared pointer keeps the listener readable after failListener has emptied the
// slot.
struct MikrotikV6SocketClient::ListenScope {
    MikrotikV6SocketClient* client;
    std::shared_ptr<ApiReplyListener> listener;

    explicit ListenScope(MikrotikV6SocketClient* owner)
        : client(owner), listener(std::make_shared<ApiReplyListener>())
    {
        client->m_listener = listener;
    }
    ~ListenScope()
    {
        // A failure may have emptied the slot already, or another scope filled it; only this
        // scope's own listener is removed.
        if (client->m_listener == listener)
            client->m_listener.reset();
    }
    ListenScope(const ListenScope&) = delete;
    ListenScope& operator=(const ListenScope&) = delete;
};

// Waits until onData has discarded the rest of the reply that an earlier request gave up on;
// otherwise the next request would take those sentences for its own. The listener here gets none
// of them: it serves to be woken and to learn of a broken connection.
QCoro::Task<void> MikrotikV6SocketClient::drainStaleReply()
{
    if (!m_staleReply)
        co_return;
    const auto self = keepAlive();
    const ListenScope scope(this);
    const auto& listener = scope.listener;
    const auto hardDeadline = SteadyClock::now() + m_timeouts.replyCap;
    // Slides with each arrival but never past the cap. Say reply is 10 s and the cap 60 s: a
    // sentence every 9 s keeps the wait going, though not beyond 60 s.
    auto deadline = std::min(SteadyClock::now() + m_timeouts.reply, hardDeadline);
    // The counter runs on from one stale reply to the next, so progress is seen as a change and
    // not by its value.
    std::uint64_t seen = m_staleSentences;
    while (m_staleReply) {
        if (listener->failure())
            std::rethrow_exception(listener->failure());
        const auto remaining = deadline - SteadyClock::now();
        if (remaining < std::chrono::microseconds(1)) {
            // Whatever comes next could still be that reply: the connection cannot be trusted.
            const QString reason = QStringLiteral("The rest of a late reply did not arrive in time; connection dropped.");
            log(reason, true);
            m_state = GatewayConnectionState::error;
            closeSocket();
            throw GatewayException(GatewayErrors::kNotConnected, reason);
        }
        // Rounded up: 0.4 ms left would otherwise be a wait of 0 ms, and the loop would spin until
        // the deadline.
        co_await listener->waitForArrival(std::chrono::ceil<std::chrono::milliseconds>(remaining));
        if (m_staleSentences != seen) {
            seen = m_staleSentences;
            deadline = std::min(SteadyClock::now() + m_timeouts.reply, hardDeadline);
        }
    }
}

// Keeps a request of an ended session off the socket of the next one. A reconnect to the same
// router is a new session too.
void MikrotikV6SocketClient::requireSession(std::uint64_t generation) const
{
    if (generation != m_generation)
        throw GatewayException(GatewayErrors::kNotConnected, kSessionEnded);
}

QCoro::Task<ApiReply> MikrotikV6SocketClient::talk(QStringList words, bool slidingDeadline)
{
    // When m_jobGeneration is set it wins over the current number, so work begun for an earlier
    // session fails in requireSession instead of being written to the new connection.
    return exchange(std::move(words), slidingDeadline, m_jobGeneration.value_or(m_generation));
}

// Writes one sentence and collects the reply up to its "!done" or "!fatal". A refusal by the
// router is not thrown: it comes back as a normal reply, and the caller has to ask isError.
// Exceptions mean an ended session, a lost connection or a reply that did not finish in time.
QCoro::Task<ApiReply> MikrotikV6SocketClient::exchange(QStringList words, bool slidingDeadline,
                                                       std::uint64_t generation)
{
    requireSession(generation);
    if (!socketUsable())
        throw GatewayException(GatewayErrors::kNotConnected, m_socketBroken.value_or(kSocketNotOpen));
    const auto self = keepAlive();
    const QByteArray bytes = RouterOsApiCodec::encodeSentence(words);
    co_await drainStaleReply();
    // The session may have ended while the rest of a late reply was read.
    requireSession(generation);
    if (!socketUsable())
        throw GatewayException(GatewayErrors::kNotConnected, m_socketBroken.value_or(kSocketNotOpen));

    // Listen before writing: a fast router's reply must not arrive to nobody.
    const ListenScope scope(this);
    const auto& listener = scope.listener;

    if (m_socket->write(bytes) != bytes.size())
        throw GatewayException(GatewayErrors::kNotConnected,
                               QStringLiteral("SocketException: ") + m_socket->errorString());
    m_socket->flush();

    const auto start = SteadyClock::now();
    const auto hardDeadline = start + m_timeouts.replyCap;
    // Without slidingDeadline this stays fixed; with it, each arrival moves it on, up to
    // hardDeadline. Say reply is 10 s and the cap 60 s: a long list that comes in pieces every 8 s
    // fails at 10 s in the first mode and may run for up to 60 s in the second.
    auto deadline = start + m_timeouts.reply;
    ApiReply reply;
    // After a "!trap" the router still sends the "!done" of the same reply: it is read here,
    // or it would become the whole reply of the next request.
    bool trapped = false;
    // Stopped waiting before the reply's end: the rest is dropped before the next request.
    const auto gaveUp = [this] { m_staleReply = true; };
    while (true) {
        if (listener->failure())
            std::rethrow_exception(listener->failure());
        if (SteadyClock::now() >= deadline)
            break;
        if (!listener->hasSentences()) {
            const auto remaining = deadline - SteadyClock::now();
            if (remaining < std::chrono::microseconds(1))
                break;
            const bool arrived =
                co_await listener->waitForArrival(std::chrono::ceil<std::chrono::milliseconds>(remaining));
            // Asked before the timeout, so that a broken connection is reported with its own
            // cause.
            if (listener->failure())
                std::rethrow_exception(listener->failure());
            if (!arrived) {
                gaveUp();
                if (trapped)
                    co_return reply;  // the router's reason is known; its "!done" never came
                // The text says which: no answer at all, or an answer that never ended.
                throw GatewayException(GatewayErrors::kReadTimeout, reply.isEmpty() ? kNoReply : kNoDone);
            }
        }
        if (slidingDeadline)
            deadline = std::min(SteadyClock::now() + m_timeouts.reply, hardDeadline);
        while (listener->hasSentences()) {
            QStringList sentence = listener->takeFirst();
            const bool done = sentence.contains(QStringLiteral("!done"));
            const bool fatal = sentence.contains(QStringLiteral("!fatal"));
            trapped = trapped || sentence.contains(QStringLiteral("!trap"));
            reply.append(std::move(sentence));
            if (done || fatal)
                co_return reply;
        }
    }
    // The time ran out between arrivals and not during a wait. The router may still send the rest,
    // so it is marked as stale here too.
    gaveUp();
    if (trapped)
        co_return reply;
    throw GatewayException(GatewayErrors::kReadTimeout, kNoDone);
}

void MikrotikV6SocketClient::onData()
{
    const auto self = keepAlive();
    if (!m_socket)
        return;
    m_receive.append(m_socket->readAll());
    std::vector<QStringList> sentences = m_receive.drain();
    // First the rest of a reply that its request gave up on, up to that reply's end.
    std::size_t first = 0;
    // With "!re", "!done", "!re" drained and a stale reply pending, first stops at 2: two
    // sentences are dropped and the third goes to the listener.
    while (m_staleReply && first < sentences.size()) {
        const QStringList& stale = sentences[first++];
        ++m_staleSentences;
        if (stale.contains(QStringLiteral("!done")) || stale.contains(QStringLiteral("!fatal")))
            m_staleReply = false;
    }
    // A copy, so that the listener lives through the deliveries even if m_listener is emptied
    // meanwhile.
    const std::shared_ptr<ApiReplyListener> listener = m_listener;
    if (!listener || sentences.empty())
        return;  // a sentence that arrives while no request listens is dropped
    for (std::size_t i = first; i < sentences.size(); ++i)
        listener->deliver(std::move(sentences[i]));
    // Woken once, after the whole batch, and also when all of it was stale: drainStaleReply waits
    // for exactly that.
    listener->wake();
}

void MikrotikV6SocketClient::onSocketError()
{
    if (!m_socket)
        return;
    // Qt reports a close by the router as an error as well as through disconnected; both are led
    // to the same handler and give the same text.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        onSocketDone();
        return;
    }
    const QString text = m_socket->errorString();
    log(QStringLiteral("Socket error event: ") + text, true);
    // After a disconnect the state stays disconnected, whatever the closing socket still reports.
    if (m_state != GatewayConnectionState::disconnected)
        m_state = GatewayConnectionState::error;
    if (!m_socketBroken)
        m_socketBroken = QStringLiteral("SocketException: ") + text;
    failListener(std::make_exception_ptr(GatewayException(GatewayErrors::kNotConnected, *m_socketBroken)));
}

void MikrotikV6SocketClient::onSocketDone()
{
    // The first cause stands: when an error or an earlier close has been recorded, the second
    // signal of the same event changes nothing.
    if (!m_socket || m_socketBroken)
        return;
    log(QStringLiteral("Socket closed by remote."));
    // While connecting the state is left alone, because the failed listener makes connect set it.
    if (m_state == GatewayConnectionState::connected)
        m_state = GatewayConnectionState::error;
    m_socketBroken = QStringLiteral("SocketException: Socket closed by remote.");
    failListener(std::make_exception_ptr(GatewayException(GatewayErrors::kNotConnected, *m_socketBroken)));
}

void MikrotikV6SocketClient::failListener(std::exception_ptr failure)
{
    if (!m_listener)
        return;
    // Taken out of the slot before it is failed, so that code run by the failure finds the slot
    // free for a listener of its own.
    const std::shared_ptr<ApiReplyListener> listener = std::move(m_listener);
    m_listener.reset();
    listener->fail(std::move(failure));
}

// Ends the waiting request, then clears all that belongs to this byte stream: partly framed bytes,
// the broken text and the stale mark would otherwise be applied to the next socket. State and
// generation are left to the caller.
void MikrotikV6SocketClient::closeSocket()
{
    failListener(std::make_exception_ptr(GatewayException(GatewayErrors::kNotConnected, kSocketNotOpen)));
    m_socket.reset();
    m_receive.clear();
    m_socketBroken.reset();
    m_staleReply = false;
}

QCoro::Task<void> MikrotikV6SocketClient::disconnect()
{
    const auto self = keepAlive();
    // State and generation change before the first wait, so whatever resumes during the pause
    // already sees an ended session.
    m_state = GatewayConnectionState::disconnected;
    const std::uint64_t generation = ++m_generation;
    // Every request of the session ends now: the one waiting for its reply, and those queued.
    failListener(std::make_exception_ptr(GatewayException(GatewayErrors::kNotConnected, kSocketNotOpen)));
    m_queue.dropWaiting();
    if (socketUsable()) {
        // The "/quit" is a courtesy: when it fails, the cleanup below still has to run.
        try {
            m_socket->write(RouterOsApiCodec::encodeSentence({kQuit}));
            m_socket->flush();
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(m_timeouts.quitWait);
            co_await wait;
        } catch (...) {
        }
        if (generation != m_generation)
            co_return;  // a new connect began meanwhile and owns the client now
    }
    closeSocket();
    m_detectedVersion.reset();
    // Logged before m_host and m_port are reset, because hostPort reads them.
    log(QStringLiteral("Disconnected from ") + hostPort() + QStringLiteral(" (socket closed, queue reset)"));
    m_host.reset();
    m_username.reset();
    m_password.reset();
    m_port = kDefaultPort;
    m_useSSL = false;
    clearReadCaches();
}

// Runs at both ends of a session, so that skip times and interface results of one router are not
// applied to the next.
void MikrotikV6SocketClient::clearReadCaches()
{
    m_pollSkipUntilMs.clear();
    m_cachedInterfaceResult.reset();
    m_cachedInterfaceAtMs = 0;
}

}  // namespace kiv

