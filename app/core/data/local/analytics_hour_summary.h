#pragma once
// The figures of modem_snapshots per stored access-point name and clock hour, so that reports
// over months read one row per access point and hour instead of every sample.
//
// modem_hour_summary holds, for the rows whose id is at most the watermark
// (modem_hour_state.summarised_id), what the reports need of an hour: the seeded rows' count and
// sum, the other rows' largest and smallest counter and their highest user count, and the highest
// user count of all rows. Rows above the watermark are "pending"; hours whose summarised rows
// were deleted or changed are listed in modem_hour_dirty by triggers on modem_snapshots, and a
// writer that copies rows under ids of another database lists their hours itself
// (markCopiedRows). A report merges the summary of the clean hours with the rows of pending and
// dirty hours, so it is exact; catchUp folds pending rows and dirty hours into the summary, in
// the writer's transaction.
//
// Appending with a new id fires no trigger: bulk inserts keep their speed without the summary.

#include "sql_value.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kiv {

class AppDatabase;
class DbSession;

class AnalyticsHourSummary {
public:
    // Rows a writer folds in its own transaction; more is left to the background catch-up.
    static constexpr int writerRowLimit = 20000;
    // Rows folded per job of the background catch-up, so that other writes interleave.
    static constexpr int chunkRows = 50000;
    // Above this many dirty hours the summary is rebuilt from the rows instead.
    static constexpr std::int64_t rebuildAboveDirtyHours = 20000;

    // The statements that create the summary, its state, its dirty list and the triggers; run
    // after those of modem_snapshots.
    static const QStringList& createStatements();

    // Folds dirty hours and at most `rowLimit` pending rows (in a savepoint of the caller's
    // transaction, or in a transaction of its own); true when nothing is left to fold.
    static bool catchUp(DbSession& s, int rowLimit = writerRowLimit);
    // For a writer that inserts rows under ids it did not take from this table (a copy of another
    // database's rows), in its transaction, after deleting the rows those ids had and inserting
    // the copies with ids in [firstId, lastId]: lists the hours of the copies that fall at or
    // below the watermark as dirty, since neither the watermark nor a trigger sees them.
    static void markCopiedRows(DbSession& s, std::int64_t firstId, std::int64_t lastId);
    // catchUp for a writer: a failure is logged and leaves the rows to the next catch-up (the
    // reports stay exact meanwhile), unless it ended the writer's transaction.
    static void catchUpQuietly(DbSession& s);
    // Folds everything, one job per chunk. One run at a time per database.
    static QCoro::Task<void> bringUpToDate(AppDatabase* db);

    // What a report needs to know of the summary, read in the report's own read transaction.
    struct State {
        std::int64_t summarisedId = 0;
        std::int64_t maxId = 0;
        bool dirty = false;
        bool lagging() const { return dirty || maxId > summarisedId; }
        // More rows than a writer folds: left by a bulk copy or a database from before the summary.
        bool farBehind() const { return maxId - summarisedId > chunkRows; }
    };
    static State state(DbSession& s);

    // A common table expression "hours(interface_name, hour_epoch, seed_count, seed_gb, max_gb,
    // min_gb, peak_users, max_users)": one row per stored name and clock hour with snapshot rows
    // in [s0, s1), exactly the aggregates of those rows (the hour's rows outside the period take
    // no part).
    struct Cte {
        QString sql;  // "hours AS ( … )"
        SqlArgs args;
    };
    static Cte hours(const State& state, std::int64_t s0, std::int64_t s1);
    // The same rows as `hours`, in the same order, as one or more such expressions read one after
    // another: each part of the period that needs no merging with another (a summary not behind)
    // is one of its own, so that SQLite reads the summary straight rather than through the
    // co-routine of a compound query (two fifths of a year's read).
    static std::vector<Cte> hoursInParts(const State& state, std::int64_t s0, std::int64_t s1);

private:
    // The period's sources, each a SELECT of the columns of `hours`.
    static std::vector<Cte> branches(const State& state, std::int64_t s0, std::int64_t s1);
    // Whether rows of the sources may share a stored name and hour (pending or dirty rows).
    static bool branchesNeedMerging(const State& state, std::int64_t s0, std::int64_t s1);
};

}  // namespace kiv
