#pragma once
// One live hotspot session as the state loop hands it around. The byte counters are seen from
// the client's side: bytesIn is what the client downloaded (the router's "bytes-out").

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
};

}  // namespace kiv
