#pragma once
// The outcome of one router operation. Router-side failures, refused requests, broken
// connections and time-outs are reported here, never thrown.

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace kiv {

// One router record with the router's own keys (".id", "mac-address", …) and values as the
// reply carries them; always a JSON object, member order as received.
using RouterRow = nlohmann::ordered_json;
using RouterRows = std::vector<RouterRow>;

// The data of operations that give none.
struct Nothing {};

// What kind of failure a result reports, beside its text: callers can branch on it instead
// of searching the message. The texts still carry the words older callers search for
// ("SocketException", "TimeoutException", "WRONG_VERSION_NUMBER", "CERTIFICATE_VERIFY_FAILED",
// "HANDSHAKE_FAILURE", "SECURITY ALERT").
enum class GatewayErrorKind {
    none,          // success
    socket,        // refused, reset, closed or unreachable connection
    timeout,       // no reply in time
    tlsVersion,    // the peer does not speak TLS (record version mismatch)
    certificate,   // the certificate was refused (pin mismatch or failed validation)
    handshake,     // any other TLS handshake failure
    protocol,      // a reply that is not valid HTTP or API framing
    format,        // a reply body that could not be decoded
    httpStatus,    // the router answered with a status the request does not accept
    notConnected,  // no session
    busy,          // a connect is already running
    auth,          // the router refused the login
    router,        // the router refused the command
    unsupported,   // not available on this router or client
    storage,       // the secure store failed
    other,
};
QString gatewayErrorKindName(GatewayErrorKind kind);

// Text forms of result data ("null" when there is none).
QString gatewayDataText(const RouterRows& rows);
QString gatewayDataText(const RouterRow& row);
QString gatewayDataText(const QString& id);
QString gatewayDataText(const Nothing&);

// A row's value as text: strings as they are, numbers and flags in their JSON form, the
// fallback when the key is missing or null.
QString rowText(const RouterRow& row, const char* key, const QString& fallback = {});

template <typename T>
class GatewayResult {
public:
    std::optional<T> data;
    std::optional<QString> errorCode;
    std::optional<QString> message;
    bool ok = false;
    GatewayErrorKind errorKind = GatewayErrorKind::none;

    // Build results with success() or err(); the default (a failure without code) exists only
    // for containers and awaiting helpers.
    GatewayResult() = default;

    static GatewayResult success(std::optional<T> value = std::nullopt)
    {
        GatewayResult r;
        r.ok = true;
        r.data = std::move(value);
        return r;
    }

    static GatewayResult err(QString code, QString text, GatewayErrorKind kind = GatewayErrorKind::other)
    {
        GatewayResult r;
        r.errorCode = std::move(code);
        r.message = std::move(text);
        r.errorKind = kind;
        return r;
    }

    // This failure as a failure of another data type, code, message and kind unchanged.
    template <typename U>
    GatewayResult<U> forwardError() const
    {
        return GatewayResult<U>::err(errorCode.value_or(QString()), message.value_or(QString()), errorKind);
    }

    QString toString() const
    {
        if (ok)
            return QStringLiteral("GatewayResult.ok(") + (data ? gatewayDataText(*data) : QStringLiteral("null")) +
                   QLatin1Char(')');
        return QStringLiteral("GatewayResult.err(") + errorCode.value_or(QString()) + QStringLiteral(": ") +
               message.value_or(QString()) + QLatin1Char(')');
    }
};

using RowsResult = GatewayResult<RouterRows>;
using RowResult = GatewayResult<RouterRow>;
using IdResult = GatewayResult<QString>;
using EmptyResult = GatewayResult<Nothing>;

}  // namespace kiv
