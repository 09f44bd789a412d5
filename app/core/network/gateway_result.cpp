/*
 * Renders gateway outcomes as text: error kinds by name, result data as compact JSON, single row
 * values as plain strings. GatewayResult::toString() reaches the gatewayDataText overloads through
 * its data type, so a new data type needs an overload of its own.
 */
#include "gateway_result.h"

namespace kiv {

QString gatewayErrorKindName(GatewayErrorKind kind)
{
    switch (kind) {
    case GatewayErrorKind::none: return QStringLiteral("none");
    case GatewayErrorKind::socket: return QStringLiteral("socket");
    case GatewayErrorKind::timeout: return QStringLiteral("timeout");
    case GatewayErrorKind::tlsVersion: return QStringLiteral("tlsVersion");
    case GatewayErrorKind::certificate: return QStringLiteral("certificate");
    case GatewayErrorKind::handshake: return QStringLiteral("handshake");
    case GatewayErrorKind::protocol: return QStringLiteral("protocol");
    case GatewayErrorKind::format: return QStringLiteral("format");
    case GatewayErrorKind::httpStatus: return QStringLiteral("httpStatus");
    case GatewayErrorKind::notConnected: return QStringLiteral("notConnected");
    case GatewayErrorKind::busy: return QStringLiteral("busy");
    case GatewayErrorKind::auth: return QStringLiteral("auth");
    case GatewayErrorKind::router: return QStringLiteral("router");
    case GatewayErrorKind::unsupported: return QStringLiteral("unsupported");
    case GatewayErrorKind::storage: return QStringLiteral("storage");
    case GatewayErrorKind::other: return QStringLiteral("other");
    }
    // A value outside the enumerators reads as "other".
    return QStringLiteral("other");
}

QString gatewayDataText(const RouterRows& rows)
{
    // Started as an explicit array, so no rows give "[]"; a default-constructed JSON value would
    // give "null".
    RouterRow list = RouterRow::array();
    for (const RouterRow& row : rows)
        list.push_back(row);
    return QString::fromStdString(list.dump());
}

QString gatewayDataText(const RouterRow& row) { return QString::fromStdString(row.dump()); }

QString gatewayDataText(const QString& id) { return id; }

QString gatewayDataText(const Nothing&) { return QStringLiteral("null"); }

QString rowText(const RouterRow& row, const char* key, const QString& fallback)
{
    // A row that is an array or a plain value has no keys to look up, so it counts as a missing
    // key.
    if (!row.is_object())
        return fallback;
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return fallback;
    // Strings are read directly because dump() would wrap them in quotes and escape characters. An
    // empty string is returned as it is, not replaced by the fallback.
    if (it->is_string())
        return QString::fromStdString(it->get_ref<const std::string&>());
    // The number 1500 becomes "1500" and the flag true becomes "true"; a nested object or array
    // comes out as its JSON.
    return QString::fromStdString(it->dump());
}

}  // namespace kiv
