#pragma once
// The error codes and fixed texts that every router client shares. Callers compare the codes;
// the operation families add codes of their own.

#include <QString>

namespace kiv::GatewayErrors {

inline const QString kBusy = QStringLiteral("BUSY");
inline const QString kBusyMessage = QStringLiteral("Already attempting connection");
inline const QString kConnectFailed = QStringLiteral("CONNECT_FAILED");
inline const QString kAuthFailed = QStringLiteral("AUTH_FAILED");
// A connect that a disconnect ended while it waited.
inline const QString kConnectAbandoned = QStringLiteral("The connection attempt was ended by a disconnect");
inline const QString kNotConnected = QStringLiteral("NOT_CONNECTED");
inline const QString kNoActiveConnection = QStringLiteral("No active router connection");
inline const QString kListError = QStringLiteral("LIST_ERROR");
inline const QString kGetError = QStringLiteral("GET_ERROR");
inline const QString kCmdError = QStringLiteral("CMD_ERROR");
inline const QString kPutError = QStringLiteral("PUT_ERROR");
inline const QString kPatchError = QStringLiteral("PATCH_ERROR");
inline const QString kDeleteError = QStringLiteral("DELETE_ERROR");
inline const QString kApiError = QStringLiteral("API_ERROR");
inline const QString kUnsupported = QStringLiteral("UNSUPPORTED");
inline const QString kUnsupportedUserManager =
    QStringLiteral("User Manager is not available on RouterOS v6. Switch provisioning engine to Local Hotspot.");
inline const QString kReadTimeout = QStringLiteral("READ_TIMEOUT");
inline const QString kQueueFull = QStringLiteral("QUEUE_FULL");
inline const QString kQueueFullMessage = QStringLiteral(
    "Request queue is full (>200 pending). Router may be unresponsive \u2014 retry after a short delay.");
inline const QString kUnsupportedVersion = QStringLiteral("UNSUPPORTED_VERSION");
inline const QString kSecurityAlert = QStringLiteral(
    "SECURITY ALERT: SSL Certificate mismatch detected. If the router certificate was recently renewed, click "
    "\"Reset Trusted SSL Certificate\" below to re-authenticate.");

// --- codes of the operation families that both clients answer ---
inline const QString kUserNotFound = QStringLiteral("USER_NOT_FOUND");
inline const QString kAlreadyBound = QStringLiteral("ALREADY_BOUND");
// A user added under a name the router already has (the router's text as the message).
inline const QString kAlreadyExists = QStringLiteral("ALREADY_EXISTS");
inline const QString kInvalidId = QStringLiteral("INVALID_ID");
inline const QString kNameMismatch = QStringLiteral("NAME_MISMATCH");
inline const QString kChunkErr = QStringLiteral("CHUNK_ERR");
inline const QString kIfaceNotFound = QStringLiteral("IFACE_NOT_FOUND");
inline const QString kIfaceNotFoundMessage = QStringLiteral("Wireless interface not found on router");
inline const QString kRestartError = QStringLiteral("RESTART_ERROR");
inline const QString kUnblockError = QStringLiteral("UNBLOCK_ERROR");

// An id handed in from outside that is not one router item id ("*1A"): refused before it is sent.
inline QString notAnItemId(const QString& id) { return QStringLiteral("Not a router item id: \"") + id + QLatin1Char('"'); }

// "HTTP_<status>"
inline QString httpStatusCode(int status) { return QStringLiteral("HTTP_") + QString::number(status); }

}  // namespace kiv::GatewayErrors
