/*
 * Turns failures below the HTTP level into one exception type that carries both a kind and a
 * searchable text. The factories put a fixed prefix before the detail, and the constructor strips
 * URL queries from the result. classifyTlsText picks the kind that a caller can then pass to
 * tls().
 */
#include "transport_failure.h"

#include "core/observability/debug_log.h"

namespace kiv {

// Both what() and text() get the stripped text, so a query in the detail shows up through neither.
TransportFailure::TransportFailure(GatewayErrorKind kind, const QString& text)
    : std::runtime_error(stripUrlQueries(text).toStdString()), m_kind(kind), m_text(stripUrlQueries(text))
{
}

TransportFailure TransportFailure::socket(const QString& detail)
{
    return {GatewayErrorKind::socket, QStringLiteral("SocketException: ") + detail};
}

TransportFailure TransportFailure::timeout(const QString& detail)
{
    return {GatewayErrorKind::timeout, QStringLiteral("TimeoutException: ") + detail};
}

TransportFailure TransportFailure::tls(GatewayErrorKind kind, const QString& detail)
{
    QString word;
    switch (kind) {
    case GatewayErrorKind::tlsVersion:
        word = QStringLiteral("WRONG_VERSION_NUMBER");
        break;
    case GatewayErrorKind::certificate:
        word = QStringLiteral("CERTIFICATE_VERIFY_FAILED");
        break;
    default:
        // The kind is overwritten so that it agrees with the word: a call with timeout, for
        // example, yields a handshake failure.
        kind = GatewayErrorKind::handshake;
        word = QStringLiteral("HANDSHAKE_FAILURE");
        break;
    }
    return {kind, QStringLiteral("HandshakeException: ") + word + QStringLiteral(": ") + detail};
}

TransportFailure TransportFailure::format(const QString& detail)
{
    return {GatewayErrorKind::format, QStringLiteral("FormatException: ") + detail};
}

GatewayErrorKind TransportFailure::classifyTlsText(const QString& text)
{
    // Lower-casing first lets "WRONG_VERSION_NUMBER" match the lower-case patterns.
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("wrong version number")) ||
        lower.contains(QLatin1String("wrong_version_number")) ||
        lower.contains(QLatin1String("packet length too long")) ||
        lower.contains(QLatin1String("record layer failure")))
        return GatewayErrorKind::tlsVersion;
    // A refused certificate is known from the certificate check itself, never from the text:
    // alerts such as "certificate required" are handshake failures, not pin mismatches.
    return GatewayErrorKind::handshake;
}

}  // namespace kiv
