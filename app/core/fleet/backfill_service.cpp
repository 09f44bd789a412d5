/*
 * Runs one history backfill, from the router's session list to the analytics tables. A trigger
 * admits one run at a time and logs a failure instead of passing it on. The run checks the
 * throttle, measures the router's clock against the PC's, decides on one-time repairs, fetches the
 * sessions, has workers read and plan them, and writes the plan in one transaction. The epoch and
 * watermark of a run with rows are stored only after that transaction, so a failed write leaves
 * the old ones in force. The parsing helpers at the end also serve the planning step.
 */
#include "backfill_service.h"

#include "core/config/preferences.h"
#include "core/data/local/analytics_database.h"
#include "core/data/local/app_database.h"
#include "core/fleet/backfill_log.h"
#include "core/fleet/backfill_plan.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/network/router_gateway.h"
#include "core/network/router_os_text.h"
#include "core/observability/debug_log.h"
#include "core/utils/clock.h"
#include "core/utils/dart_date_time.h"
#include "core/utils/state_error.h"
#include "core/utils/worker_job.h"

#include <QElapsedTimer>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

namespace kiv {

namespace {

const QString kTag = QStringLiteral("BackfillService");

// Read and written without a lock, so triggers and queries belong on one thread.
bool s_running = false;
// Figures of the last run that got through its transaction; a run that ends earlier leaves them as
// they were.
BackfillRunFigures s_figures;

void print(const QString& message)
{
    logLine(kTag, message);
}

void log(const char* tag, const QString& text)
{
    BackfillLog::write(QString::fromLatin1(tag), text);
}

QString iso(std::int64_t ms)
{
    return DartDateTime(ms * 1000, false).toIso8601String();
}

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

std::int64_t floorSeconds(std::int64_t ms)
{
    // Rounds down on both sides of zero: 1999 gives 1, and -1 gives -((1 + 999) / 1000) = -1.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

// Preference writes go to disk before they return: they are kept off the UI thread.
QCoro::Task<void> store(std::vector<std::pair<QString, PrefValue>> entries, std::vector<QString> removals = {})
{
    // With nothing to store, no worker job is started.
    if (entries.empty() && removals.empty())
        co_return;
    co_await runWorkerJob([entries = std::move(entries), removals = std::move(removals)] {
        Preferences& prefs = Preferences::instance();
        // Removals come first, so a key that stands in both lists ends up set.
        for (const QString& k : removals)
            prefs.remove(k);
        if (!entries.empty())
            prefs.setAll(entries);
    });
}

QElapsedTimer startedTimer()
{
    QElapsedTimer timer;
    timer.start();
    return timer;
}

// Lives in the coroutine's frame, so the flag falls on an early co_return and on an exception too.
struct RunningFlag {
    RunningFlag() { s_running = true; }
    ~RunningFlag() { s_running = false; }
};

// The state of one run. It shares ownership of the gateway and the database, which therefore
// outlive the suspensions of go(). m_step is set ahead of each stage, so after an exception it
// names the stage that failed.
class Run {
public:
    Run(std::shared_ptr<RouterGateway> gateway, std::shared_ptr<AppDatabase> database)
        : m_gateway(std::move(gateway)), m_db(std::move(database))
    {
    }

    QCoro::Task<void> go();
    // Where the run was: what a stack trace would have told.
    const QString& step() const { return m_step; }

private:
    QCoro::Task<std::optional<std::int64_t>> resolveClockSkew();
    QCoro::Task<RowsResult> fetchLogged(std::int64_t sinceMs, const QString& mode);
    bool has(const char* name) const { return Preferences::instance().containsKey(key(name)); }

    std::shared_ptr<RouterGateway> m_gateway;
    std::shared_ptr<AppDatabase> m_db;
    QString m_step = QStringLiteral("start");
};

// Returns PC minus router in seconds, rounded to whole minutes. If the router's clock cannot be
// read, the last stored skew serves; with none stored there is no value and the run has to stop,
// because the session times could not be placed on the PC clock.
QCoro::Task<std::optional<std::int64_t>> Run::resolveClockSkew()
{
    m_step = QStringLiteral("router clock");
    Preferences& prefs = Preferences::instance();
    const std::int64_t t0 = clock().nowMs();
    const RowResult result = co_await m_gateway->getSystemClock();
    const std::int64_t t1 = clock().nowMs();

    std::optional<QDateTime> routerTime;
    if (result.ok && result.data) {
        const QString date = rowText(*result.data, "date").trimmed();
        const QString time = rowText(*result.data, "time").trimmed();
        if (!date.isEmpty() && !time.isEmpty())
            routerTime = BackfillService::parseRosDate(date + QLatin1Char(' ') + time);
    }
    // Read before the new skew is stored; afterwards the comparison below would set the new value
    // against itself.
    const std::optional<std::int64_t> previous = prefs.getInt(key(BackfillService::clockSkewKey));
    if (routerTime) {
        // The router read its clock somewhere between request and answer, so the middle is taken:
        // 1000 and 1400 give 1200.
        const std::int64_t pcMs = t0 + (t1 - t0) / 2;
        const std::int64_t differenceSec = (pcMs - routerTime->toMSecsSinceEpoch()) / 1000;
        // Rounding to minutes keeps a few seconds of delay from shifting the result between runs:
        // 89 s becomes 60, 91 s becomes 120.
        const std::int64_t skew = std::int64_t(std::round(double(differenceSec) / 60.0)) * 60;
        co_await store({{key(BackfillService::clockSkewKey), skew}});
        log("clock", QStringLiteral("router=") + iso(routerTime->toMSecsSinceEpoch()) + QStringLiteral(" pc=") +
                         iso(pcMs) + QStringLiteral(" skew=") + QString::number(skew) + QStringLiteral("s tz=") +
                         rowText(*result.data, "time-zone-name") + QStringLiteral(" gmt-offset=") +
                         rowText(*result.data, "gmt-offset"));
        // The skews stored here are multiples of 60, so a change of 240 s stays quiet and one of
        // 300 s gives the warning.
        if (previous && std::llabs(*previous - skew) > 299)
            log("clock", QStringLiteral("WARNING skew changed ") + QString::number(*previous) + QStringLiteral("s -> ") +
                             QString::number(skew) +
                             QStringLiteral("s: sessions stamped before the router clock change keep their old stamps"));
        co_return skew;
    }
    const QString code = result.errorCode.value_or(QStringLiteral("null"));
    if (!previous) {
        log("clock", QStringLiteral("router clock unreadable (") + code +
                         QStringLiteral(") and no known skew: run aborted, state untouched"));
        co_return std::nullopt;
    }
    log("clock", QStringLiteral("router clock unreadable (") + code + QStringLiteral("); using last known skew=") +
                     QString::number(*previous) + QStringLiteral("s"));
    co_return *previous;
}

// Logs the request and its outcome, with the field names and the first row as a sample, and hands
// the result back unchanged. A failed fetch is returned too; go() decides what follows.
QCoro::Task<RowsResult> Run::fetchLogged(std::int64_t sinceMs, const QString& mode)
{
    m_step = QStringLiteral("fetch");
    log("fetch", QStringLiteral("BEGIN mode=") + mode + QStringLiteral(" since=") + iso(sinceMs));
    // Measured on the monotonic clock, which a change of the PC's time during the fetch does not
    // disturb.
    const std::int64_t t0 = clock().monotonicMs();
    RowsResult result = co_await m_gateway->getSessionHistory(QDateTime::fromMSecsSinceEpoch(sinceMs));
    const QString elapsed = QString::number(clock().monotonicMs() - t0);
    if (result.ok) {
        const std::size_t n = result.data ? result.data->size() : 0;
        QString line = QStringLiteral("OK after ") + elapsed + QStringLiteral("ms rows=") + QString::number(n);
        if (n > 0) {
            const RouterRow& first = result.data->front();
            QStringList fields;
            if (first.is_object())
                for (const auto& [name, value] : first.items())
                    fields << QString::fromStdString(name);
            line += QStringLiteral(" fields=[") + fields.join(QStringLiteral(", ")) + QStringLiteral("] sample=") +
                    BackfillLog::describeRow(first);
        }
        log("fetch", line);
    } else {
        log("fetch", QStringLiteral("FAILED after ") + elapsed + QStringLiteral("ms code=") +
                         result.errorCode.value_or(QStringLiteral("null")) + QStringLiteral(" message=") +
                         result.message.value_or(QStringLiteral("null")));
    }
    co_return result;
}

// Ends early when throttled, when no skew is known, when the fetch fails or when a full fetch
// brings no rows. In these cases the stored epoch stays as it was, so a later trigger starts from
// the same point.
QCoro::Task<void> Run::go()
{
    Preferences& prefs = Preferences::instance();
    m_step = QStringLiteral("throttle");
    const std::int64_t storedLastRun = prefs.getInt(key(BackfillService::lastRunKey)).value_or(0);
    // Taken before the fetch and stored as the epoch at the end, so the next run looks back to a
    // moment before this fetch.
    const std::int64_t runStartMs = clock().nowMs();
    const std::int64_t runStartSec = floorSeconds(runStartMs);
    const std::int64_t horizonMs = runStartMs - BackfillService::horizonSeconds * 1000;

    const std::int64_t sinceLast = storedLastRun < 1 ? -1 : runStartSec - storedLastRun;
    log("timer", QStringLiteral("stored lastRunSec=") + QString::number(storedLastRun) + QStringLiteral(" (") +
                     (storedLastRun < 1 ? QStringLiteral("never") : iso(storedLastRun * 1000)) +
                     QStringLiteral(") now=") + iso(runStartMs) + QStringLiteral(" sinceLast=") +
                     QString::number(sinceLast) + QStringLiteral("s peakFixDone=") +
                     (has(BackfillService::peakConcurrencyFixKey) ? QStringLiteral("true") : QStringLiteral("false")));
    // A stored time ahead of the PC's clock makes sinceLast negative and is let through; otherwise
    // a clock set back would hold off runs until it had caught up.
    if (storedLastRun > 0 && sinceLast >= 0 && sinceLast < BackfillService::throttleSeconds) {
        print(QStringLiteral("Throttled: last run %1s ago (min %2s).")
                  .arg(sinceLast)
                  .arg(BackfillService::throttleSeconds));
        log("timer", QStringLiteral("THROTTLED sinceLast=") + QString::number(sinceLast) + QStringLiteral("s"));
        co_return;
    }

    const std::optional<std::int64_t> skewSec = co_await resolveClockSkew();
    if (!skewSec)
        co_return;
    const std::int64_t skew = *skewSec;

    // One-time repairs; their flags are written before the fetch.
    m_step = QStringLiteral("repairs");
    // The repairs set this copy to 0, which makes the run a full one; storedLastRun keeps the
    // value that was read.
    std::int64_t effectiveLastRun = storedLastRun;
    bool usersOnly = false;
    bool clockRebuild = false;
    bool clearSessionCompletions = false;
    std::vector<std::pair<QString, PrefValue>> flags;
    // Does nothing once its flag is stored. Otherwise it forces a full run if there is an epoch to
    // reset, and in either case queues the flag. When several repairs are due, only the first
    // finds an epoch and prints its message.
    const auto resetRepair = [&](const char* flag, const QString& message) {
        if (has(flag))
            return;
        if (effectiveLastRun > 0) {
            print(message.arg(effectiveLastRun));
            effectiveLastRun = 0;
        }
        flags.emplace_back(key(flag), true);
    };
    resetRepair(BackfillService::v6DateFixKey,
                QStringLiteral("One-time reset: clearing stale lastRunSec (%1) from broken v6 date query. Full re-fetch."));
    resetRepair(BackfillService::v6MaskFixKey,
                QStringLiteral("Recovery: clearing stale lastRunSec (%1) to force full historical recovery."));
    resetRepair(BackfillService::activeSeedFixKey,
                QStringLiteral("Fix +58: clearing lastRunSec (%1) to trigger full re-fetch — active sessions now "
                               "seeded for past days."));
    if (!has(BackfillService::seederOverwriteFixKey)) {
        if (effectiveLastRun > 0) {
            print(QStringLiteral("Fix +59: clearing lastRunSec to restore data wiped by seeder."));
            effectiveLastRun = 0;
            // Cleared inside the run's transaction: a run that ends before writing keeps the volumes.
            clearSessionCompletions = true;
        }
        flags.emplace_back(key(BackfillService::seederOverwriteFixKey), true);
    }
    // With a full run already due or no earlier run, the flag is set at once. Otherwise this
    // becomes a users-only run, and its flag waits until the write has succeeded, so a failed
    // rebuild is tried again.
    if (!has(BackfillService::peakConcurrencyFixKey)) {
        if (effectiveLastRun < 1) {
            flags.emplace_back(key(BackfillService::peakConcurrencyFixKey), true);
        } else {
            print(QStringLiteral("Fix +65: users-only peak-concurrency rebuild."));
            usersOnly = true;
            effectiveLastRun = 0;
        }
    }
    if (!has(BackfillService::clockSkewFixKey)) {
        // Goes by storedLastRun, because the repairs above may have set the copy to 0 although
        // earlier runs left rows behind. Without such rows, or with a skew under five minutes, no
        // rebuild is needed.
        if (storedLastRun < 1 || std::llabs(skew) < 300) {
            flags.emplace_back(key(BackfillService::clockSkewFixKey), true);
        } else {
            clockRebuild = true;
            // The clock rebuild writes peaks and volumes anew, so it takes the place of a
            // users-only run and sets both flags at its end.
            usersOnly = false;
            effectiveLastRun = 0;
            log("clock", QStringLiteral("REBUILD scheduled: skew=") + QString::number(skew) +
                             QStringLiteral("s, full re-fetch"));
        }
    }
    co_await store(std::move(flags));

    // The fetch window.
    const bool full = effectiveLastRun < 1;
    // A full run leaves the stored watermark aside; with it, build would take the old sessions for
    // counted and skip them.
    const std::int64_t storedWatermark = full ? 0 : prefs.getInt(key(BackfillService::lastStopKey)).value_or(0);
    std::optional<std::int64_t> refreshStartMs;
    // Sessions already counted can be told apart only with a watermark, so a refresh needs one.
    // The window covers the last 48 hours (172800000 ms), or everything since the horizon until a
    // run has set usersRefreshKey.
    if (!full && storedWatermark >= 1)
        refreshStartMs = has(BackfillService::usersRefreshKey) ? runStartMs - 172'800'000 : horizonMs;
    QString mode;
    std::int64_t sinceMs = 0;
    if (full) {
        mode = usersOnly      ? QStringLiteral("users-only-rebuild")
               : clockRebuild ? QStringLiteral("clock-rebuild")
                              : QStringLiteral("full");
        print(QStringLiteral("First-run backfill: fetching sessions since ") + iso(horizonMs) + QLatin1Char('.'));
        // Taking off the skew puts the bound on the router's clock, the reverse of what build does
        // to the times that come back. With a skew of 120 the router is asked for a time two
        // minutes earlier.
        sinceMs = horizonMs - skew * 1000;
    } else {
        mode = QStringLiteral("incremental");
        // Without a watermark the fetch starts an hour before the last run, the same margin build
        // applies when it picks sessions.
        const std::int64_t baseMs = (storedWatermark >= 1 ? storedWatermark : effectiveLastRun - 3600) * 1000;
        print(QStringLiteral("Incremental fetch since: ") + iso(baseMs));
        // The earlier of the two bounds, so that one fetch brings both the new sessions and those
        // of the refresh window.
        sinceMs = (refreshStartMs && *refreshStartMs < baseMs ? *refreshStartMs : baseMs) - skew * 1000;
    }

    const QElapsedTimer fetchTimer = startedTimer();
    RowsResult fetched = co_await fetchLogged(sinceMs, mode);
    const std::int64_t fetchMs = fetchTimer.elapsed();
    if (!fetched.ok || !fetched.data) {
        print(QStringLiteral("Session history unavailable: ") + fetched.errorCode.value_or(QStringLiteral("null")) +
              QStringLiteral(" — ") + fetched.message.value_or(QStringLiteral("null")));
        co_return;
    }
    // Counted now, because the rows are moved into a worker further down.
    const std::size_t rowCount = fetched.data->size();
    if (full)
        print(QStringLiteral("First-run received %1 sessions.").arg(rowCount));
    if (rowCount > 0)
        print(QStringLiteral("Total sessions received: %1.").arg(rowCount));
    // Taken once the rows are here, so a session that ended during the fetch is not cut off at the
    // run's start.
    const std::int64_t fetchTimeMs = clock().nowMs();

    if (rowCount == 0) {
        log("fetch", QStringLiteral("sessions=0 lastRunSec(effective)=") + QString::number(effectiveLastRun) +
                         (full ? QStringLiteral(" -> ABORT, epoch kept for retry") : QStringLiteral(" -> epoch advanced")));
        // An empty incremental fetch is an ordinary result and moves the epoch on. The watermark
        // stays, since no stop time was seen.
        if (full) {
            print(QStringLiteral("WARNING: First-run history fetch yielded 0 sessions. Aborting epoch update to allow "
                                 "retry on next connect."));
        } else {
            m_step = QStringLiteral("store keys");
            co_await store({{key(BackfillService::lastRunKey), runStartSec}});
        }
        co_return;
    }

    // The rows, read and spread over hours on workers; only the distinct access-point names come
    // back here to be resolved by the fleet.
    m_step = QStringLiteral("read rows");
    std::shared_ptr<const BackfillHistory> history =
        co_await runWorkerJob([rows = std::move(*fetched.data)]() mutable {
            return std::make_shared<const BackfillHistory>(BackfillPlan::readHistory(std::move(rows)));
        });
    fetched.data.reset();
    QHash<QString, QString> apKeys;
    // A users-only run passes no keys, so build keeps the access-point names as the rows give
    // them.
    if (!usersOnly) {
        const ModemFleetService& fleet = ModemFleetService::instance();
        for (const QString& name : history->apNames) {
            const QString canonical = fleet.canonicalApKey(name);
            if (!canonical.isEmpty())
                apKeys.insert(name, canonical);
        }
    }
    BackfillWindow window;
    window.horizonMs = horizonMs;
    window.fetchTimeMs = fetchTimeMs;
    window.skewSeconds = skew;
    window.incremental = !full;
    window.effectiveLastRunSec = effectiveLastRun;
    window.storedWatermarkSec = storedWatermark;
    window.refreshStartMs = refreshStartMs;
    // Rounded down because build compares it with hour starts: for a refresh from 10:20, the hour
    // that starts at 10:00 would otherwise be left out.
    if (refreshStartMs)
        window.refreshHourMs = BackfillPlan::localHourStartMs(*refreshStartMs);
    m_step = QStringLiteral("plan hours");
    std::shared_ptr<const BackfillPlan> plan =
        co_await runWorkerJob([history = std::move(history), apKeys = std::move(apKeys), window]() mutable {
            auto built = std::make_shared<const BackfillPlan>(BackfillPlan::build(*history, apKeys, window));
            // The last reference to the history goes here, so its memory is freed on the worker
            // and not on the calling thread.
            history.reset();
            return built;
        });
    // Copied out now, as the plan itself is moved into the transaction; the slot count below is
    // taken early for the same reason.
    const std::int64_t newWatermark = plan->newWatermarkSec;

    // One transaction for everything the run writes.
    m_step = QStringLiteral("write");
    AnalyticsDatabase analytics(*m_db);
    // BackfillPlan::write does not create its tables, so they are set up before the transaction
    // starts.
    co_await analytics.createSnapshotTableIfNeeded();
    co_await analytics.ensureDailyUsersTable();
    co_await analytics.createSessionCompletionsTable();
    BackfillWriteMode writeMode;
    writeMode.usersOnly = usersOnly;
    writeMode.clockRebuild = clockRebuild;
    // Also true for a users-only run, but that one ends before the volumes are touched.
    writeMode.replaceGb = full;
    writeMode.refresh = refreshStartMs.has_value();
    writeMode.clearSessionCompletions = clearSessionCompletions;
    const std::int64_t slotCount = std::int64_t(plan->hourSlots.size());
    // Timed on the database thread: the job alone, not its wait in the queue.
    auto jobMs = std::make_shared<std::atomic<std::int64_t>>(0);
    const BackfillWriteResult written =
        co_await m_db->transaction([plan = std::move(plan), writeMode, jobMs](DbSession& s) {
            const QElapsedTimer timer = startedTimer();
            BackfillWriteResult result = plan->write(s, writeMode);
            jobMs->store(timer.elapsed());
            return result;
        });
    s_figures = BackfillRunFigures{std::int64_t(rowCount), slotCount, written.inserted, written.deltaRows, fetchMs,
                                   jobMs->load()};

    m_step = QStringLiteral("store keys");
    // Leaves the epoch and the watermark alone: this run stored no volumes, so the next one must
    // still find the sessions since then as new.
    if (usersOnly) {
        co_await store({{key(BackfillService::peakConcurrencyFixKey), true}});
        print(QStringLiteral("Fix +65: peak-concurrency rebuild complete."));
        log("rebuild", QStringLiteral("users-only peak rebuild complete; flag set"));
        co_return;
    }
    print(QStringLiteral("Backfill complete: %1 new hour-slots inserted.").arg(written.inserted));
    log("done", QStringLiteral("inserted hour-slots=%1 sessions=%2 -> epoch advanced to %3")
                    .arg(written.inserted)
                    .arg(rowCount)
                    .arg(runStartSec));
    // Reached only once the transaction has returned. A failed write throws past this point, and
    // the sessions are fetched again from the old epoch.
    std::vector<std::pair<QString, PrefValue>> keys{{key(BackfillService::lastRunKey), runStartSec}};
    std::vector<QString> removals;
    if (newWatermark > 0) {
        const std::int64_t kept = prefs.getInt(key(BackfillService::lastStopKey)).value_or(0);
        // An incremental run never moves the watermark back: with 5000 stored, a newest stop of
        // 4000 leaves 5000. A full run has read everything since the horizon and sets its own.
        keys.emplace_back(key(BackfillService::lastStopKey), full ? newWatermark : std::max(newWatermark, kept));
    } else if (full) {
        // A full run that saw no stop time drops the old watermark; the next run then goes by the
        // epoch alone.
        removals.push_back(key(BackfillService::lastStopKey));
    }
    // The peaks back to the horizon have been gone over once, so later refreshes can keep to the
    // shorter window.
    if (refreshStartMs || full)
        keys.emplace_back(key(BackfillService::usersRefreshKey), true);
    if (clockRebuild) {
        keys.emplace_back(key(BackfillService::clockSkewFixKey), true);
        keys.emplace_back(key(BackfillService::peakConcurrencyFixKey), true);
    }
    co_await store(std::move(keys), std::move(removals));
    if (clockRebuild)
        log("clock", QStringLiteral("REBUILD complete: skew=") + QString::number(skew) + QStringLiteral("s watermark=") +
                         QString::number(newWatermark));
}

}  // namespace

QCoro::Task<void> BackfillService::triggerAsync(std::shared_ptr<RouterGateway> gateway,
                                                std::shared_ptr<AppDatabase> database)
{
    // A second run over the same history would add its volumes twice.
    if (s_running) {
        print(QStringLiteral("Skipped: a run is already in progress."));
        log("run", QStringLiteral("SKIPPED: another run in progress"));
        co_return;
    }
    // No co_await stands between the test and this line, so on one thread two triggers cannot both
    // get through.
    const RunningFlag running;
    const std::int64_t started = clock().monotonicMs();
    const auto elapsed = [started] { return QString::number((clock().monotonicMs() - started) / 1000) + u's'; };
    std::exception_ptr error;
    QString step;
    try {
        // A missing gateway or database is reported like a failed run, at the step "start".
        if (!gateway || !database)
            throw std::invalid_argument("The backfill needs a router gateway and a database");
        const RouterGateway& named = *gateway;
        const std::optional<int> version = named.detectedVersion();
        log("run", QStringLiteral("START gateway=") + shortTypeName(typeid(named)) + QStringLiteral(" v=") +
                       (version ? QString::number(*version) : QStringLiteral("null")));
        Run run(gateway, database);
        // The inner try is there for the step: `run` is gone by the time the outer handler is
        // reached, so its step has to be copied while it still exists.
        try {
            co_await run.go();
        } catch (...) {
            error = std::current_exception();
            step = run.step();
        }
        if (!error)
            log("run", QStringLiteral("END ok elapsed=") + elapsed());
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        const QString stack = QStringLiteral("(no stack trace: the run failed at the step \"") +
                              (step.isEmpty() ? QStringLiteral("start") : step) + QStringLiteral("\")");
        print(QStringLiteral("Unhandled error: ") + exceptionText(error) + QLatin1Char('\n') + stack);
        BackfillLog::writeError(error, stack);
        log("run", QStringLiteral("END failed elapsed=") + elapsed());
    }
}

bool BackfillService::isRunning() { return s_running; }

BackfillRunFigures BackfillService::lastRunFigures() { return s_figures; }

// Text that stands for no date must give no value. Read as a date, it would put a session's stop
// in the year 1, before the horizon, and its duration would not be used.
std::optional<QDateTime> BackfillService::parseRosDate(const QString& text)
{
    // The router's "no date".
    if (text == QLatin1String("0001-01-01 00:00:00"))
        return std::nullopt;
    return RouterOsText::tryParseDate(text);
}

// A duration too large to hold counts as 0, which build treats as no duration at all.
std::int64_t BackfillService::parseRosUptime(const QString& text)
{
    try {
        return RouterOsText::durationSeconds(text);
    } catch (const std::overflow_error&) {
        return 0;
    }
}

// Local year, month, day and hour: 07:30 on 5 March 2024 gives "2024-03-05-07". The key holds no
// offset from UTC, so both passes of a repeated hour get the same one.
QString BackfillService::hourKey(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const QDate d = local.date();
    return QString::number(d.year()) + QLatin1Char('-') + QString::number(d.month()).rightJustified(2, u'0') +
           QLatin1Char('-') + QString::number(d.day()).rightJustified(2, u'0') + QLatin1Char('-') +
           QString::number(local.time().hour()).rightJustified(2, u'0');
}

// The reverse of hourKey: the start of that hour in local time. Text without exactly four whole
// numbers gives no value, and neither does "2024-02-30-10" (no such day) or "2024-03-05-24" (no
// such hour).
std::optional<QDateTime> BackfillService::parseHourKey(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 4)
        return std::nullopt;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QDate date(values[0], values[1], values[2]);
    if (!date.isValid() || values[3] < 0 || values[3] > 23)
        return std::nullopt;
    const QDateTime time(date, QTime(values[3], 0));
    if (!time.isValid())
        return std::nullopt;
    return time;
}

}  // namespace kiv
