#pragma once
// A year of access-point history as the benchmarks over the analytics tables use it: 50 access
// points sampled every 5 minutes (about 5.3 million snapshot rows, every other access point under
// a "hs-" name, the counter rising through the day), a seeded row per access point every 6 hours
// and session volumes for one hour in three. The rows are written as one bulk insert; the hour
// summary is brought up to date separately (AnalyticsHourSummary::bringUpToDate).

#include "bench_figures.h"

#include "core/data/local/analytics_database.h"
#include "core/data/local/analytics_tables.h"
#include "core/data/local/app_database.h"

#include <cstdint>

namespace kiv::bench {

constexpr int kHistoryAccessPoints = 50;
constexpr int kHistoryDays = 365;

// withHourSummary false: the two tables as they were before the hour summary (its tables and
// triggers left out), to measure what the summary costs a bulk insert.
inline void fillAnalyticsHistory(AppDatabase& db, std::int64_t s0, int days = kHistoryDays, bool withHourSummary = true)
{
    const int samplesPerAp = days * 24 * 12;  // every 5 minutes
    if (withHourSummary) {
        await(AnalyticsDatabase(db).createAllTables());
    } else {
        await(db.run([](DbSession& s) {
            for (const QString& sql : analyticsCreateStatements(AnalyticsTable::modemSnapshots).mid(0, 3))
                s.customStatement(sql);
            for (const QString& sql : analyticsCreateStatements(AnalyticsTable::sessionCompletions))
                s.customStatement(sql);
        }));
    }
    await(db.transaction([s0, days, samplesPerAp](DbSession& s) {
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
            {days * 24, kHistoryAccessPoints - 1, s0});
        s.customStatement(
            QStringLiteral(
                "WITH RECURSIVE h(i) AS (SELECT 0 UNION ALL SELECT i + 3 FROM h WHERE i + 3 < ?), "
                "ap(a) AS (SELECT 0 UNION ALL SELECT a + 1 FROM ap WHERE a < ?) "
                "INSERT INTO session_completions (server, friendly_name, hour_epoch, session_gb) "
                "SELECT 'hs-ap' || a, 'AP ' || a, ? + i * 3600, 0.5 FROM h, ap"),
            {days * 24, kHistoryAccessPoints - 1, s0});
    }));
}

}  // namespace kiv::bench
