#pragma once
// A year of access-point history as the benchmarks over the analytics tables use it: 50 access
// points sampled every 5 minutes (about 5.3 million snapshot rows, every other access point under
// a "hs-" name, the counter rising through the day), a seeded row per access point every 6 hours
// and session volumes for one hour in three.

#include "bench_figures.h"

#include "core/data/local/analytics_database.h"
#include "core/data/local/app_database.h"

#include <cstdint>

namespace kiv::bench {

constexpr int kHistoryAccessPoints = 50;
constexpr int kHistoryDays = 365;

inline void fillAnalyticsHistory(AppDatabase& db, std::int64_t s0)
{
    constexpr int samplesPerAp = kHistoryDays * 24 * 12;  // every 5 minutes
    await(AnalyticsDatabase(db).createAllTables());
    await(db.transaction([s0](DbSession& s) {
        // Time-ordered, as the fleet writes them; every other access point under a "hs-" name.
        // The counter of each access point rises through the day and restarts at midnight.
        s.customStatement(
            QStringLiteral(
                "WITH RECURSIVE t(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM t WHERE i < ?), "
                "ap(a) AS (SELECT 0 UNION ALL SELECT a + 1 FROM ap WHERE a < ?) "
                "INSERT INTO modem_snapshots (interface_name, friendly_name, zone, snapshot_at, live_users, total_gb) "
                "SELECT CASE WHEN a % 2 = 0 THEN 'hs-ap' || a ELSE 'ap' || a END, 'AP ' || a, 'Zone ' || (a % 5), "
                "? + i * 300, (i * 7 + a) % 40, (i % 288) * 0.01 + a * 0.001 FROM t, ap"),
            {samplesPerAp - 1, kHistoryAccessPoints - 1, s0});
        s.customStatement(
            QStringLiteral(
                "WITH RECURSIVE h(i) AS (SELECT 0 UNION ALL SELECT i + 6 FROM h WHERE i + 6 < ?), "
                "ap(a) AS (SELECT 0 UNION ALL SELECT a + 1 FROM ap WHERE a < ?) "
                "INSERT INTO modem_snapshots (interface_name, friendly_name, zone, snapshot_at, live_users, total_gb) "
                "SELECT 'ap' || a, 'AP ' || a, 'ActiveSeed', ? + i * 3600, 3, 0.2 FROM h, ap"),
            {kHistoryDays * 24, kHistoryAccessPoints - 1, s0});
        s.customStatement(
            QStringLiteral(
                "WITH RECURSIVE h(i) AS (SELECT 0 UNION ALL SELECT i + 3 FROM h WHERE i + 3 < ?), "
                "ap(a) AS (SELECT 0 UNION ALL SELECT a + 1 FROM ap WHERE a < ?) "
                "INSERT INTO session_completions (server, friendly_name, hour_epoch, session_gb) "
                "SELECT 'hs-ap' || a, 'AP ' || a, ? + i * 3600, 0.5 FROM h, ap"),
            {kHistoryDays * 24, kHistoryAccessPoints - 1, s0});
    }));
}

}  // namespace kiv::bench
