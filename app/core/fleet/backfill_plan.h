#pragma once
// The work of one history backfill between the fetch and the database: the router's session rows
// read into a compact form, spread into hour slots per access point with the days on which each
// user was online, and written in the caller's transaction. Reading and planning run on worker
// threads over copies; writing runs on the database thread.

#include "core/data/local/analytics_database.h"
#include "core/network/gateway_result.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kiv {

class DbSession;

// One ended session of the router's history, its times still on the router's clock.
struct BackfillSession {
    QString user;
    int apIndex = 0;  // into BackfillHistory::apNames
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> stopMs;
    std::int64_t durationSeconds = 0;  // of the duration text; 0 when absent or unreadable
    double bytes = 0.0;                // in and out
};

struct BackfillHistory {
    std::vector<BackfillSession> sessions;  // the rows that are not still active, in order
    QStringList apNames;                    // the access-point names the rows give, each once, in order
};

// The bounds of one run, PC clock.
struct BackfillWindow {
    std::int64_t horizonMs = 0;
    std::int64_t fetchTimeMs = 0;
    std::int64_t skewSeconds = 0;  // PC minus router
    bool incremental = false;
    std::int64_t effectiveLastRunSec = 0;
    std::int64_t storedWatermarkSec = 0;
    std::optional<std::int64_t> refreshStartMs;
    std::optional<std::int64_t> refreshHourMs;
};

// How a plan is written.
struct BackfillWriteMode {
    bool usersOnly = false;     // only the live users of existing backfilled rows
    bool clockRebuild = false;  // backfilled rows and hour volumes are rebuilt from scratch
    bool replaceGb = false;     // a full run: hour volumes replace the stored ones
    bool refresh = false;       // a refresh window exists: counted hours raise their peaks
    bool clearSessionCompletions = false;  // the repair of volumes wiped by the seeder
};

struct BackfillWriteResult {
    int inserted = 0;   // hour slots for which a backfilled row was written
    int deltaRows = 0;  // hour volumes handed to session_completions
};

class BackfillPlan {
public:
    struct Slot {
        QString server;
        std::int64_t hourStart = 0;  // epoch seconds
        double gb = 0.0;
        bool hasNewData = false;
        int peakUsers = 0;
    };

    std::vector<Slot> hourSlots;                             // in order of first use
    std::vector<std::pair<QString, QString>> dailyUsers;  // (day, user), each once
    std::int64_t newWatermarkSec = 0;

    // The rows in compact form; takes them so that they are freed where this runs.
    static BackfillHistory readHistory(RouterRows rows);
    // `apKeys` maps access-point names to the fleet's keys (names without an entry stay).
    static BackfillPlan build(const BackfillHistory& history, const QHash<QString, QString>& apKeys,
                              const BackfillWindow& window);
    // On the database thread, inside the caller's transaction; the analytics tables must exist.
    BackfillWriteResult write(DbSession& s, const BackfillWriteMode& mode) const;

    // The start of the local hour of an instant (ms since the epoch), by the instant's own offset
    // from UTC: right in zones half an hour off UTC and in the repeated hour of a clock change.
    static std::int64_t localHourStartMs(std::int64_t ms);
};

}  // namespace kiv
