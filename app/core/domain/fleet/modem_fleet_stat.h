#pragma once
// One access point as the fleet shows it, built anew by every ModemFleetService::getStats.

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace kiv {

struct ModemFleetStat {
    QString macAddress;
    QString ipAddress;
    QString apKey;  // the row's identity
    QString displayName;
    QString zone;
    QString detailedAddress;
    double rxGb = 0.0;  // what the clients sent
    double txGb = 0.0;  // what the clients received
    std::int64_t users = 0;
    QDateTime lastSeen;
    QDateTime linkUpSince;
    std::int64_t avgSnr = 0;  // dB, 0 without wireless data
    std::int64_t avgCcq = 0;  // percent, 0 without wireless data

    // 0 with users; else 1 while last seen fewer than 48 whole hours ago (by the process clock);
    // else 2, offline.
    int statusCode() const;

    bool operator==(const ModemFleetStat&) const = default;
};

}  // namespace kiv
