#pragma once
// A small running business for the analytics screens: months of usage history of twelve access
// points (sampled every 10 minutes, users rising through the day, a few hours of session volumes,
// the day's distinct users), with the stretches the console was off left empty so that every
// dashboard period has a gap, one access point's early history stored under its MAC address, two
// operator names with zones, three shops and a few hundred cards; and the live sessions the
// router's state loop would hand the fleet.

#include "core/models/active_session.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace kiv {
class AppDatabase;
class ModemFleetService;
}

namespace kiv::test {

struct AnalyticsBusiness {
    static constexpr int kAccessPoints = 12;
    // The access points' history names ("hs-lobby", "wlan3", …), in order.
    static std::vector<QString> apKeys();
    // The MAC under which wlan3's history before 10 March 2025 is stored.
    static QString splitMac() { return QStringLiteral("AA:BB:CC:00:00:03"); }
};

// History from 1 December 2024 up to `now` (local time), empty in January 2025, from 1 to 7 March
// 2025, on Monday 17 March 2025 and between 02:00 and 05:00 of `now`'s day. Writes the tables
// through one transaction each; `cards` cards in three batches and three shops.
void seedAnalyticsBusiness(AppDatabase& db, const QDateTime& now, int cards = 300);
// The operator's names of two access points, and wlan3's MAC in the registry (after init).
void nameSeededAccessPoints(ModemFleetService& fleet);
// Live sessions on eight of the access points, logged in an hour before `now`.
std::vector<ActiveSession> seededLiveSessions(const QDateTime& now);

}  // namespace kiv::test
