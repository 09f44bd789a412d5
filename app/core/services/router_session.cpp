/*
 * Connects to a router over the REST client first and falls back to the binary API client when
 * REST answers 404 or cannot be reached. Without SSL the REST attempt is skipped. One gateway is
 * current at a time: a connect takes the old one out, disconnects it and puts the new one in its
 * place. A successful connect saves the config, for tryAutoReconnect to run the whole connect
 * again, and the link in use, for relink to reopen the same gateway. After each suspension the
 * code checks that the session still exists before it touches a member.
 */
#include "router_session.h"

#include "core/di/service_locator.h"
#include "core/network/gateway_errors.h"
#include "core/network/mikrotik_api_client.h"
#include "core/network/mikrotik_v6_socket_client.h"
#include "core/network/router_gateway.h"
#include "core/network/tofu_certificate_store.h"
#include "core/observability/kiv_logger.h"
#include "core/security/secure_storage_service.h"
#include "core/services/router_connect_error.h"
#include "core/services/ssl_pin_mismatch_exception.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "core/utils/wakeable_delay.h"

#include <QPointer>

namespace kiv {

namespace {

void log(const QString& message, bool isError = false) { KivLogger::log(RouterSession::kTag, message, isError); }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Errors of a gateway's disconnect are of no interest to a connect that replaces it.
QCoro::Task<void> quietDisconnect(std::shared_ptr<RouterGateway> gateway)
{
    if (!gateway)
        co_return;
    // The gateway is held by value, so it lives until its disconnect has finished even when the
    // caller has dropped its own pointer.
    try {
        co_await gateway->disconnect();
    } catch (...) {
    }
}

std::shared_ptr<SecureStorageService> secureStorage()
{
    if (getIt().isRegistered<SecureStorageService>())
        return getIt().getShared<SecureStorageService>();
    return std::make_shared<SecureStorageService>();
}

std::shared_ptr<TofuCertificateStore> pinStore()
{
    if (getIt().isRegistered<TofuCertificateStore>())
        return getIt().getShared<TofuCertificateStore>();
    // Without a registered store, the clients share one fallback store for as long as one of them
    // holds it. The weak pointer lets it go with its last user, and the next call makes a new one.
    static std::weak_ptr<TofuCertificateStore> fallback;
    std::shared_ptr<TofuCertificateStore> store = fallback.lock();
    if (!store) {
        store = std::make_shared<TofuCertificateStore>(secureStorage());
        fallback = store;
    }
    return store;
}

}  // namespace

RouterSession::RouterSession(QObject* parent) : QObject(parent)
{
    // Without a registered gateway the pointer stays null until the first connect, and
    // isConnected() and routerVersion() allow for that.
    if (getIt().isRegistered<RouterGateway>())
        m_gateway = getIt().getShared<RouterGateway>();
}

RouterSession::~RouterSession() = default;

bool RouterSession::isConnected() const { return m_gateway && m_gateway->isConnected(); }

std::optional<int> RouterSession::routerVersion() const
{
    return m_gateway ? m_gateway->detectedVersion() : std::nullopt;
}

// A factory that has been set takes precedence over the built-in client; newSocketGateway follows
// the same rule.
std::shared_ptr<RouterGateway> RouterSession::newRestGateway()
{
    if (m_factory.rest)
        return m_factory.rest();
    return std::make_shared<MikrotikApiClient>(pinStore(), secureStorage());
}

std::shared_ptr<RouterGateway> RouterSession::newSocketGateway()
{
    if (m_factory.socket)
        return m_factory.socket();
    return std::make_shared<MikrotikV6SocketClient>(pinStore());
}

// Lets one connect run at a time and leaves the work to connectOnce. A second call while one is
// running throws and does not wait for its turn.
QCoro::Task<bool> RouterSession::connectRouter(MikroTikConfig config)
{
    if (m_connecting)
        throw RouterConnectError(QStringLiteral(
            "Router client is busy: a previous connection attempt is still in progress. Wait a moment and try again."));
    m_connecting = true;
    QPointer<RouterSession> self = this;
    try {
        const bool ok = co_await connectOnce(std::move(config));
        if (self)
            m_connecting = false;
        co_return ok;
    } catch (...) {
        // The flag has to fall on failure too, or each later connect would be refused as busy.
        if (self)
            m_connecting = false;
        throw;
    }
}

// Returns true once a gateway is connected, and false only when the session was destroyed on the
// way. Every failure to connect is thrown: RouterConnectTimeout, SslPinMismatchException or a
// plain RouterConnectError.
QCoro::Task<bool> RouterSession::connectOnce(MikroTikConfig config)
{
    QPointer<RouterSession> self = this;
    m_usedV6Fallback = false;
    log(QStringLiteral("Connecting to %1:%2").arg(config.host).arg(config.port));

    // A new session: the loops of the old one end, and a new REST client replaces the old
    // gateway so that nothing queued by the old session reaches this router.
    emit connectStarting();
    // The member is emptied before the wait, so the session already counts as not connected while
    // the old gateway shuts down.
    const std::shared_ptr<RouterGateway> old = std::exchange(m_gateway, nullptr);
    co_await quietDisconnect(old);
    if (!self)
        co_return false;
    std::shared_ptr<RouterGateway> rest = newRestGateway();
    // Set before the connect is awaited, so that disconnect() called meanwhile reaches this
    // gateway.
    m_gateway = rest;

    EmptyResult result;
    if (config.useSSL) {
        std::optional<EmptyResult> inTime = co_await runWithin(
            rest->connect(config.host, mappedPort(config.port), config.username, config.password, true),
            std::chrono::duration_cast<std::chrono::milliseconds>(kConnectTimeout));
        if (!self)
            co_return false;
        // An empty optional means the time ran out. That is thrown at once and the binary API is
        // not tried; a time-out the client reports itself comes back as a result and can still
        // lead to the fallback.
        if (!inTime) {
            co_await quietDisconnect(rest);
            log(QStringLiteral("connectRouter timed out after 25s — socket cleaned up."), true);
            throw RouterConnectTimeout(QStringLiteral("TimeoutException: connectRouter timed out after 25s"));
        }
        result = std::move(*inTime);
    } else {
        log(QStringLiteral("useSsl=false — skipping v7 REST probe (REST requires HTTPS). Routing directly to v6 binary API."));
        // A made-up failure that takes the same path as a real one: its code and the word
        // "SocketException" make it count as unreachable below, which leads to the binary API.
        result = EmptyResult::err(GatewayErrors::kConnectFailed,
                                  QStringLiteral("SocketException: SSL disabled — v7 REST skipped, using binary API"),
                                  GatewayErrorKind::socket);
    }

    if (result.ok) {
        // The link records the address and port really used, after mapping, while m_config keeps
        // the caller's own values. relink therefore must not map the port again, whereas a full
        // connect does.
        m_link = Link{config.host, mappedPort(config.port), config.username, config.password, true};
        m_config = config;
        emit connected(config, false, QString());
        co_return true;
    }

    const QString code = result.errorCode.value_or(QString());
    log(QStringLiteral("Connection failed: [%1] %2").arg(code, result.message.value_or(QStringLiteral("null"))), true);
    // Sorts the failure by code and message text. "HTTP_404" and a socket, time-out or
    // wrong-version failure go on to the binary API; "HTTP_401", for example, does not, because
    // the router has answered and a second protocol would not mend the credentials. Changing the
    // wording of the gateway's messages changes this choice.
    const QString m = result.message.value_or(QString());
    const bool notFound = code == QLatin1String("HTTP_404");
    const bool plainPort = code == GatewayErrors::kConnectFailed && m.contains(QLatin1String("WRONG_VERSION_NUMBER"));
    const bool unreachable = (code == GatewayErrors::kConnectFailed &&
                              (m.contains(QLatin1String("SocketException")) || m.contains(QLatin1String("TimeoutException")))) ||
                             plainPort;
    // throwRestFailure does not return, so the code below runs only for the fallback.
    if (!notFound && !unreachable)
        throwRestFailure(config, code, result.message);

    const QString restMessage = result.message.value_or(QStringLiteral("Unknown error"));
    if (notFound)
        log(QStringLiteral("REST API returned HTTP 404 — router is RouterOS v6. Falling back to MikrotikV6SocketClient on port 8728."));
    else
        log(QStringLiteral("v7 REST API unreachable (%1). Attempting v6 binary API fallback.").arg(restMessage));

    // The REST client is closed before its successor takes its place, so two gateways of this
    // session are not open to the router together.
    co_await quietDisconnect(rest);
    if (!self)
        co_return false;
    std::shared_ptr<RouterGateway> socket = newSocketGateway();
    m_gateway = socket;
    m_usedV6Fallback = true;

    // With SSL on the fallback speaks TLS too, also when the REST port answered in plain text:
    // a plain API login would send the password in clear to whatever listens there.
    const bool tls = config.useSSL;
    // The standard web ports are swapped for the API's own, and another port is kept as the
    // operator's choice: 443 with SSL gives 8729, 80 without SSL gives 8728, and 8443 stays 8443.
    const int socketPort = (config.port == 443 || config.port == 80) ? (tls ? 8729 : 8728) : config.port;
    log(QStringLiteral("Attempting v6 binary connection to %1:%2 (ssl=%3)").arg(config.host).arg(socketPort).arg(flag(tls)));
    // Unlike the REST attempt, this one has no time limit here; it lasts as long as the client
    // takes.
    EmptyResult v6 = co_await socket->connect(config.host, mappedPort(socketPort), config.username, config.password, tls);
    if (!self)
        co_return false;
    if (v6.ok) {
        // Holds the API port and the TLS choice of the fallback, so that relink goes straight back
        // to the binary API without trying REST.
        m_link = Link{config.host, mappedPort(socketPort), config.username, config.password, tls};
        m_config = config;
        emit connected(config, true,
                       QStringLiteral("Connected via RouterOS v6 Binary API at %1:%2 (ssl=%3).")
                        .arg(config.host)
                        .arg(socketPort)
                        .arg(flag(tls)));
        co_return true;
    }
    const QString code6 = v6.errorCode.value_or(QString());
    const QString message6 = v6.message.value_or(QStringLiteral("Unknown error"));
    log(QStringLiteral("v6 fallback also failed: [%1] %2").arg(code6, v6.message.value_or(QStringLiteral("null"))), true);
    // The API port's pin refused the certificate (a renewed api-ssl certificate): the same
    // re-trust as for the REST port, for this port's pin.
    if (tls && v6.errorKind == GatewayErrorKind::certificate)
        throw SslPinMismatchException(GatewayErrors::kSecurityAlert, config.host, mappedPort(socketPort));
    // Names both attempts where both were made, since the operator may have to mend either
    // service.
    throw RouterConnectError(fallbackFailureText(config, socketPort, notFound, restMessage, code6, message6));
}

// Turns a REST failure that does not lead to the fallback into an exception, and throws on every
// path.
void RouterSession::throwRestFailure(const MikroTikConfig& config, const QString& code,
                                          const std::optional<QString>& message)
{
    // A refused certificate pin arrives under the same code as other connect failures, so its text
    // is checked first. Further down it would become a general TLS message, and callers could not
    // offer to trust the new certificate.
    if (code == GatewayErrors::kConnectFailed && message && message->contains(QLatin1String("SECURITY ALERT")))
        throw SslPinMismatchException(*message, config.host, mappedPort(config.port));
    const QString m = message.value_or(QStringLiteral("No details available"));
    QString text;
    if (code == QLatin1String("HTTP_401") || code == QLatin1String("HTTP_403"))
        text = QStringLiteral("Authentication failed (%1): Username or password is incorrect. Verify the credentials for this router.").arg(code);
    else if (code == QLatin1String("HTTP_400"))
        text = QStringLiteral("Bad request (HTTP 400): The router rejected the request format. Details: ") + m;
    else if (code == QLatin1String("HTTP_500") || code == QLatin1String("HTTP_503"))
        text = QStringLiteral("Router internal error (%1): The router API returned a server-side error. Details: %2").arg(code, m);
    else if (code == GatewayErrors::kConnectFailed)
        text = QStringLiteral("Connection failed (TLS/Network): %1\n\nPossible causes: no SSL certificate assigned in IP › Services › www-ssl, "
                              "TLS protocol mismatch, or port %2 is unreachable.")
                   .arg(m)
                   .arg(config.port);
    else if (code == GatewayErrors::kBusy)
        text = QStringLiteral("Router client is busy: a previous connection attempt is still in progress. Wait a moment and try again.");
    else if (code == GatewayErrors::kNotConnected)
        text = QStringLiteral("Not connected: the gateway reported no active connection (%1).").arg(m);
    else
        text = QStringLiteral("Connection error [%1]: %2").arg(code, m);
    throw RouterConnectError(text);
}

// Picks the text from the most specific cause to the most general, so the order of the tests
// matters. Values go in through one arg() call with several arguments, which replaces the markers
// in a single pass; a "%1" inside a router's message is thus left as it is.
QString RouterSession::fallbackFailureText(const MikroTikConfig& config, int socketPort, bool notFound,
                                                const QString& restMessage, const QString& socketCode,
                                                const QString& socketMessage)
{
    const QString host = config.host;
    const QString port = QString::number(config.port);
    const QString sport = QString::number(socketPort);
    const QString checks = QStringLiteral(
        "• Username and password are correct\n• The user account has API access (IP › Services › API, check allowed "
        "address)\n• The account has not been locked by brute-force protection");
    // A 404 shows that the host answered, so only the binary API's failure is told.
    if (notFound)
        return QStringLiteral("Connection Failed (v6 Binary API): %1. Ensure RouterOS v6.43+ is installed and port %2 is reachable.")
            .arg(socketMessage, sport);
    if (socketCode == GatewayErrors::kAuthFailed && config.useSSL)
        return QStringLiteral("Connection Failed: Authentication Rejected by %1\n\n① v7 REST API (port %2): %3\n② v6 Binary API "
                              "(port %4): %5\n\nThe router binary API on port %4 is reachable but rejected the credentials. "
                              "Please verify:\n")
                   .arg(host, port, restMessage, sport, socketMessage) +
               checks;
    // Reached only without SSL, as the test above takes the other case. REST was not tried then,
    // so the text lists a single attempt.
    if (socketCode == GatewayErrors::kAuthFailed)
        return QStringLiteral("Connection Failed: Authentication Rejected by %1\n\n① v6 Binary API (port %2): %3\n\nThe router "
                              "binary API on port %2 responded but rejected the credentials. Please verify:\n")
                   .arg(host, sport, socketMessage) +
               checks;
    if (!config.useSSL)
        return QStringLiteral("Connection Failed: Cannot reach %1 via binary API\n\n① v6 Binary API (port %2): %3\n\nEnsure the "
                              "binary API service is enabled on the router (IP › Services › API) and port %2 is reachable "
                              "through any upstream NAT or firewall.")
            .arg(host, sport, socketMessage);
    // From here on SSL is on and the credentials were not what failed. A handshake failure means
    // that the port answered, which calls for other advice than a port that cannot be reached.
    if (socketMessage.contains(QLatin1String("HANDSHAKE_FAILURE")))
        return QStringLiteral("Connection Failed: Cannot reach %1\n\n① v7 REST API (port %2): %3\n② v6 Binary API (port %4): "
                              "%5\n\nPort %4 is open but the TLS handshake failed — the router's api-ssl service most likely "
                              "has no certificate assigned. Either:\n• Assign a certificate: IP › Services › api-ssl › "
                              "Certificate, or\n• Turn OFF the SSL/TLS switch to use the plain API service (port 8728).")
            .arg(host, port, restMessage, sport, socketMessage);
    return QStringLiteral("Connection Failed: Cannot reach %1\n\n① v7 REST API (port %2): %3\n② v6 Binary API (port %4): "
                          "%5\n\nIf your router is RouterOS v7, ensure the www-ssl service is enabled (IP › Services) and "
                          "port %2 is not blocked by the firewall. If connecting via Cloud DDNS, verify IP › Cloud is "
                          "active and port %2 is forwarded through any upstream NAT.")
        .arg(host, port, restMessage, sport, socketMessage);
}

// Reopens the given gateway on the saved link, without the signals and the new client of a full
// connect. It gives up at once when there is no link yet or when a connect or reconnect is
// running. A failure is logged and returned as false, not thrown.
QCoro::Task<bool> RouterSession::relink(std::shared_ptr<RouterGateway> gateway)
{
    if (!m_link || !gateway || m_connecting || m_isReconnecting)
        co_return false;
    QPointer<RouterSession> self = this;
    // A copy, because a connect of the session during the wait may replace m_link.
    const Link link = *m_link;
    m_isReconnecting = true;
    log(QStringLiteral("Router link lost — reconnecting to %1:%2…").arg(link.host).arg(link.port));
    EmptyResult linked;
    try {
        linked = co_await gateway->connect(link.host, link.port, link.username, link.password, link.tls);
    } catch (...) {
        // Turned into a failed result so that both kinds of failure reach the line that clears
        // m_isReconnecting; left set, it would block each later reconnect.
        linked = EmptyResult::err(GatewayErrors::kConnectFailed, exceptionText(std::current_exception()));
    }
    if (!self)
        co_return false;
    m_isReconnecting = false;
    if (!linked.ok) {
        log(QStringLiteral("Reconnect failed: [%1] %2")
                .arg(linked.errorCode.value_or(QStringLiteral("null")), linked.message.value_or(QStringLiteral("null"))),
            true);
        co_return false;
    }
    // A connect or disconnect of the session meanwhile owns the router now.
    co_return gateway == m_gateway && gateway->isConnected();
}

// Runs the full connect again with the config of the last success, in up to three attempts.
// m_isReconnecting stays set through the pauses between them, which keeps out both a second call
// and relink.
QCoro::Task<bool> RouterSession::tryAutoReconnect()
{
    if (m_isReconnecting) {
        log(QStringLiteral("Auto-reconnect: already in progress — duplicate call rejected."));
        co_return false;
    }
    // The config is saved only by a successful connect, so before the first one there is nothing
    // to repeat.
    if (!m_config) {
        log(QStringLiteral("Auto-reconnect: no saved config — skipping."), true);
        co_return false;
    }
    QPointer<RouterSession> self = this;
    m_isReconnecting = true;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        log(QStringLiteral("Auto-reconnect attempt %1/3…").arg(attempt));
        bool ok = false;
        try {
            // Each exception counts as a failed attempt, also the busy one thrown while another
            // connect is running, so the next attempt comes after the pause.
            ok = co_await connectRouter(*m_config);
        } catch (...) {
            ok = false;
        }
        if (!self)
            co_return false;
        if (ok) {
            log(QStringLiteral("Auto-reconnect succeeded on attempt %1.").arg(attempt));
            m_isReconnecting = false;
            co_return true;
        }
        if (attempt < 3) {
            // Waits 2 seconds after the first attempt and 4 after the second. The third has no
            // pause, as nothing follows it.
            co_await WakeableDelay::sleep(std::chrono::seconds(attempt == 1 ? 2 : 4));
            if (!self)
                co_return false;
        }
    }
    log(QStringLiteral("Auto-reconnect failed after 3 attempts."), true);
    m_isReconnecting = false;
    co_return false;
}

// Returns without waiting for the gateway to close, and errors of the closing are swallowed. The
// gateway stays in m_gateway, so whether the session is connected is still the gateway's own
// answer.
void RouterSession::disconnect()
{
    if (m_gateway)
        detach(quietDisconnect(m_gateway));
}

}  // namespace kiv
