#pragma once
// One live hotspot session as the state loop hands it around. The byte counters are seen from
// the client's side: bytesIn is what the client downloaded (the router's "bytes-out").

#include "core/network/gateway_result.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace kiv {

struct ActiveSession {
    QString id;
    QString username = QStringLiteral("Unknown");
    QString ipAddress = QStringLiteral("0.0.0.0");
    std::optional<QString> macAddress;
    std::optional<QDateTime> loginTime;
    std::chrono::seconds uptime{0};
    std::int64_t bytesIn = 0;
    std::int64_t bytesOut = 0;
    std::optional<QString> profile;
    std::optional<QString> server;
    std::optional<QString> nasPortId;
    // Bits per second; 0 until measured.
    double downloadSpeed = 0.0;
    double uploadSpeed = 0.0;

    bool operator==(const ActiveSession&) const = default;

    // From a router active-entry row or the console's own camelCase form (router key first).
    // Throws std::invalid_argument when a text field holds another type.
    static ActiveSession fromJson(const RouterRow& row);
    ActiveSession withSpeeds(double download, double upload) const;

    QString formattedDownloadSpeed() const;
    QString formattedDownload() const;
    QString formattedUptime() const;
    // A byte count ("512 B", "1.50 KB", "2.00 MB", "1.25 GB") and a bit rate ("0 bps", "640 bps",
    // "12 Kbps", "1.5 Mbps") as the session rows write them.
    static QString formatBytes(std::int64_t bytes);
    static QString formatBps(double bitsPerSecond);

    // A byte counter as the router writes it: a number, or a text that may carry thousands
    // separators ("1,234,567"); anything else is 0.
    static std::int64_t byteCount(const RouterRow& value);
    // A "login-time" text: ISO form ("/" read as "-") or "jan/05/2024 10:20:30"; none otherwise.
    static std::optional<QDateTime> parseLoginTime(const QString& text);
};

}  // namespace kiv
