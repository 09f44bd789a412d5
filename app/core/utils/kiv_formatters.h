#pragma once
// Short texts for durations, speeds and sizes on the network screens, and the reader of
// RouterOS uptime texts ("1w2d3h4m5s").

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>

namespace kiv {

struct ModemFleetStat;

class KivFormatters {
public:
    // "just now", "<m>m ago", "<h>h ago" for a past time (by the process clock).
    static QString fmtTs(const QDateTime& time);
    // Kilobits per second: "512 Kbps", "1.5 Mbps".
    static QString fmtSpeed(double kbps);
    // "hh:mm:ss", hours may have more digits.
    static QString fmtUptime(std::int64_t seconds);
    // "—", "2d", "2h 1m", "0m".
    static QString fmtSec(double seconds);
    // Megabytes: "—", "700 MB", "1.5 GB".
    static QString fmtMb(double megabytes);
    // Zero for an offline access point, else the time since its link came up.
    static std::chrono::seconds apUptimeDuration(const ModemFleetStat& stat);
    static QString apUptimeStr(const ModemFleetStat& stat);
    // For each of w, d, h, m and s the first run of digits directly before that letter counts;
    // units may come in any order or be missing. Empty and "0s" are zero.
    static std::chrono::seconds parseUptimeDuration(const QString& text);
};

}  // namespace kiv
