#pragma once
// A failed exchange with a router below the HTTP status level: the connection, TLS, a time-out
// or an undecodable reply. Its text carries the words callers search for ("SocketException",
// "TimeoutException", "WRONG_VERSION_NUMBER", "CERTIFICATE_VERIFY_FAILED", "HANDSHAKE_FAILURE")
// and its kind says the same without text search.

#include "core/network/gateway_result.h"

#include <QString>

#include <stdexcept>

namespace kiv {

class TransportFailure : public std::runtime_error {
public:
    TransportFailure(GatewayErrorKind kind, const QString& text);

    GatewayErrorKind kind() const { return m_kind; }
    const QString& text() const { return m_text; }

    static TransportFailure socket(const QString& detail);
    static TransportFailure timeout(const QString& detail);
    static TransportFailure tls(GatewayErrorKind kind, const QString& detail);
    static TransportFailure format(const QString& detail);

    // Sorts a TLS library's failure text into tlsVersion or handshake.
    static GatewayErrorKind classifyTlsText(const QString& text);

private:
    GatewayErrorKind m_kind;
    QString m_text;
};

}  // namespace kiv
