/*
 * Turns form values, stored settings and thrown connect errors into plain results, keeping no
 * state of its own. One group of methods settles the port, the SSL flag and what a stored set
 * fills in. The other writes the messages for a failed connect and classifies messages again:
 * failureOf picks a text by the exception's type, while boxKind and gistOf look only for English
 * phrases in a text. Rewording a message here can therefore change the box or the gist it gets.
 */
#include "router_connection_rules.h"

#include "core/network/gateway_errors.h"
#include "core/network/gateway_exception.h"
#include "core/network/transport_failure.h"
#include "core/services/router_connect_error.h"
#include "core/services/ssl_pin_mismatch_exception.h"
#include "core/utils/state_error.h"

namespace kiv {

int RouterConnectionRules::effectivePort(const QString& portText, bool useSsl)
{
    bool ok = false;
    // Trimmed and read in base 10: " 8443 " gives 8443, while "" or "84x" fails to parse and falls
    // to the default below.
    const int port = portText.trimmed().toInt(&ok, 10);
    if (ok)
        return port;
    return useSsl ? 443 : 8728;
}

RouterPortChoice RouterConnectionRules::sslToggled(const QString& portText, bool useSsl)
{
    const QString trimmed = portText.trimmed();
    // With the box cleared "443" becomes "80", and ticking it turns "80" back into "443". A custom
    // port such as "8443" returns exactly as typed, spaces included.
    if (trimmed == QLatin1String("443") || trimmed == QLatin1String("80"))
        return {useSsl ? QStringLiteral("443") : QStringLiteral("80"), useSsl};
    return {portText, useSsl};
}

RouterPortChoice RouterConnectionRules::cloudSwitched(bool on, const QString& portText, bool useSsl)
{
    if (on)
        return {QStringLiteral("443"), true};
    return {portText, useSsl};
}

std::optional<StoredRouterForm> RouterConnectionRules::formFromStored(
    const QMap<QString, std::optional<QString>>& stored, bool owner)
{
    const std::optional<QString> host = stored.value(QStringLiteral("host"));
    // A missing key yields an unset optional from value(), so a missing, null or empty host all
    // mean that there is no stored set.
    if (!host || host->isEmpty())
        return std::nullopt;
    StoredRouterForm form;
    form.host = *host;
    const std::optional<QString> port = stored.value(QStringLiteral("port"));
    const std::optional<QString> ssl = stored.value(QStringLiteral("useSsl"));
    if (port && !port->isEmpty()) {
        form.port = *port;
        // A stored flag wins over the port, and any text other than exactly "true" means off.
        // Without a flag the port decides: "443" turns SSL on, "8728" turns it off.
        form.useSsl = ssl ? *ssl == QLatin1String("true") : *port == QLatin1String("443");
    } else if (ssl) {
        form.useSsl = *ssl == QLatin1String("true");
    }
    const std::optional<QString> username = stored.value(QStringLiteral("username"));
    if (username && !username->isEmpty())
        form.username = *username;
    const std::optional<QString> password = stored.value(QStringLiteral("password"));
    // For a delegate the password stays unset even when one is stored, so the result cannot carry
    // it into the form.
    if (owner && password && !password->isEmpty())
        form.password = *password;
    return form;
}

QString RouterConnectionRules::connectFailedText(int port)
{
    return QStringLiteral("Connection failed. Check credentials, ensure the REST/API service is enabled on the "
                          "router (IP › Services › www-ssl), and that port ") +
           QString::number(port) + QStringLiteral(" is not blocked by the firewall.");
}

QString RouterConnectionRules::certificateMismatchText()
{
    // boxKind knows this message by the phrase "SSL Certificate Mismatch", compared in lower case;
    // without it the message would fall to another kind of box.
    return QStringLiteral(
        "⚠️ SSL Certificate Mismatch Detected\n\n"
        "The router is presenting a DIFFERENT certificate than the one previously trusted. This happens after a "
        "certificate renewal.\n\n"
        "Tap \"Reset SSL Certificate\" to clear the old certificate and reconnect automatically.");
}

// Rethrows the error to sort it by type, so the pointer must not be null: rethrowing a null one is
// undefined. Handlers are tried from the top, and the catch-all has to stay last.
RouterConnectFailure RouterConnectionRules::failureOf(std::exception_ptr error)
{
    using Kind = RouterConnectFailure::Kind;
    const auto network = [](const QString& text) {
        return RouterConnectFailure{Kind::network,
                                    QStringLiteral("Network unreachable: ") + text +
                                        QStringLiteral(". Check that the router is online and the correct port is open.")};
    };
    // Shared by three sources, so that they read alike: RouterConnectTimeout, a transport failure
    // of kind timeout and the gateway's read-timeout code.
    const RouterConnectFailure timedOut{
        Kind::timeout, QStringLiteral("Connection timed out after 25 seconds. Verify the router IP, port, and that the "
                                      "firewall allows inbound connections.")};
    try {
        std::rethrow_exception(error);
    } catch (const SslPinMismatchException& e) {
        return {Kind::certificate, certificateMismatchText(), e.host(), e.port()};
    } catch (const RouterConnectTimeout&) {
        return timedOut;
    } catch (const RouterConnectError& e) {
        return {Kind::other, e.text()};
    } catch (const TransportFailure& e) {
        switch (e.kind()) {
        case GatewayErrorKind::timeout:
            return timedOut;
        case GatewayErrorKind::socket:
            return network(e.text());
        case GatewayErrorKind::protocol:
        case GatewayErrorKind::httpStatus:
            return {Kind::http, QStringLiteral("HTTP error: ") + e.text() +
                                    QStringLiteral(". Ensure the REST/API service is enabled on the router.")};
        default:
            return {Kind::other, e.text()};
        }
    } catch (const GatewayException& e) {
        if (e.code() == GatewayErrors::kReadTimeout)
            return timedOut;
        if (e.code() == GatewayErrors::kNotConnected)
            return network(e.toString());
        return {Kind::other, e.toString()};
    } catch (...) {
        return {Kind::other, exceptionText(std::current_exception())};
    }
}

RouterErrorBoxKind RouterConnectionRules::boxKind(const QString& message)
{
    const QString lower = message.toLower();
    if (lower.contains(QLatin1String("ssl certificate mismatch")))
        return RouterErrorBoxKind::certificate;
    // A refused login over either protocol: the socket API's rejection, or the REST answer
    // 401/403 ("Authentication failed (HTTP_401): …"). Port tips would send the user astray.
    if (lower.contains(QLatin1String("authentication rejected")) || lower.contains(QLatin1String("authentication failed")))
        return RouterErrorBoxKind::credentials;
    return RouterErrorBoxKind::fixSuggestions;
}

RouterErrorGist RouterConnectionRules::gistOf(const QString& message)
{
    switch (boxKind(message)) {
    case RouterErrorBoxKind::certificate:
        return RouterErrorGist::certificate;
    case RouterErrorBoxKind::credentials:
        return RouterErrorGist::credentials;
    case RouterErrorBoxKind::fixSuggestions:
        break;
    }
    const QString lower = message.toLower();
    // Time-out words are tested before the unreachable ones: "Network unreachable: connection
    // timed out" counts as a timeout. The text of connectFailedText has none of them and becomes
    // unreachable through "connection failed".
    if (lower.contains(QLatin1String("timed out")) || lower.contains(QLatin1String("timeout")))
        return RouterErrorGist::timeout;
    for (const char* word : {"unreachable", "connection failed", "socketexception", "refused", "not reachable"})
        if (lower.contains(QLatin1String(word)))
            return RouterErrorGist::unreachable;
    return RouterErrorGist::other;
}

QString RouterConnectionRules::menuPathsFor(const QString& text, bool rightToLeft)
{
    if (!rightToLeft)
        return text;
    const QChar rlm(0x200F);
    QString out = text;
    // The right-to-left marks on both sides give the neutral arrow their direction, which mirrors
    // its glyph. A second call changes nothing, because the arrow no longer stands directly
    // between spaces.
    out.replace(QStringLiteral(" \u203A "), QStringLiteral(" ") + rlm + QChar(0x203A) + rlm + QStringLiteral(" "));
    return out;
}

}  // namespace kiv
