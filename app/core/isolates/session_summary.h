#pragma once
// One active hotspot session as the state loop reads it, and the outcome of parsing a session list.

#include <QString>

#include <cstdint>
#include <vector>

namespace kiv {

struct SessionSummary {
    QString id;
    QString username;
    QString address;
    QString macAddress;
    std::int64_t uptimeSeconds = 0;
    // Seen from the user's side: bytesIn is the user's download (the router's "bytes-out").
    std::int64_t bytesIn = 0;
    std::int64_t bytesOut = 0;
    QString server;
    QString nasPortId;
    QString profile;

    bool operator==(const SessionSummary&) const = default;
};

struct ParsedAnalyticsResult {
    // In the order of the input rows.
    std::vector<SessionSummary> sessions;

    bool operator==(const ParsedAnalyticsResult&) const = default;
};

}  // namespace kiv
