#pragma once
// Fills the analytics tables with the usage of the hours the live accounting did not see
// (typically while the console was closed), from the router's User Manager session history.
// The router session service starts it after every successful connect; it keeps its state
// between runs in the backfill_* preferences and leaves a trail in BackfillLog.
//
// One run: the stored last run and the throttle, the router clock's skew, the one-time repairs,
// the fetch, then the rows spread over local hours per access point on worker threads, and one
// database transaction that writes the hour snapshots of zone "Backfill", the daily users and the
// hour volumes. Only one run at a time: a trigger during a run is skipped.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace kiv {

class AppDatabase;
class RouterGateway;

// What the last run that reached the database did, and how long its two slow steps took.
struct BackfillRunFigures {
    std::int64_t rows = 0;       // history rows fetched
    std::int64_t hourSlots = 0;  // hour slots planned
    std::int64_t inserted = 0;   // hour slots that got backfilled rows
    std::int64_t deltaRows = 0;  // hour volumes written
    std::int64_t fetchMs = 0;    // the history request
    std::int64_t dbJobMs = 0;    // the transaction on the database thread
};

class BackfillService {
public:
    // Preference keys.
    static constexpr const char* lastRunKey = "backfill_last_run_epoch_sec";
    static constexpr const char* lastStopKey = "backfill_last_stop_epoch_sec";
    static constexpr const char* clockSkewKey = "backfill_router_clock_skew_sec";
    static constexpr const char* usersRefreshKey = "backfill_users_refresh_v1";
    static constexpr const char* v6DateFixKey = "backfill_v6_date_fix_applied";
    static constexpr const char* v6MaskFixKey = "backfill_v6_mask_fix_applied_v2";
    static constexpr const char* activeSeedFixKey = "backfill_active_seed_fix_b58";
    static constexpr const char* seederOverwriteFixKey = "backfill_seeder_overwrite_fix_b59";
    static constexpr const char* peakConcurrencyFixKey = "backfill_peak_concurrency_fix_b65";
    static constexpr const char* clockSkewFixKey = "backfill_clock_skew_fix_v1";

    static constexpr std::int64_t throttleSeconds = 1800;
    static constexpr std::int64_t horizonSeconds = 31'536'000;  // 365 days

    // One run; completes when it has ended and never throws. Holds both for the run.
    static QCoro::Task<void> triggerAsync(std::shared_ptr<RouterGateway> gateway,
                                          std::shared_ptr<AppDatabase> database);
    static bool isRunning();
    // Of the last run that wrote (benchmarks and diagnostics).
    static BackfillRunFigures lastRunFigures();

    // A router date-time (ISO 8601 with "/" or "-", or "jan/05/2024 10:20:30"), local; none for
    // an empty text, "0001-01-01 00:00:00" and anything unreadable.
    static std::optional<QDateTime> parseRosDate(const QString& text);
    // Seconds of a RouterOS duration ("1w2d3h4m5s"); 0 for an empty or impossible one.
    static std::int64_t parseRosUptime(const QString& text);
    // "2024-01-05-07" for the local hour of a time, and back (none for anything else).
    static QString hourKey(const QDateTime& time);
    static std::optional<QDateTime> parseHourKey(const QString& text);
};

}  // namespace kiv
