/*
 * Turns the router's session rows into hour slots and stores them in the analytics tables. Three
 * steps follow each other: readHistory compacts the rows and numbers their access points, build
 * moves the times to the PC clock and spreads bytes and user presence over local hours, and write
 * stores the plan in the caller's transaction. A session counted by an earlier run may come back
 * within the refresh window; it then adds to the user peaks but brings no volume.
 */
#include "backfill_plan.h"

#include "core/data/local/analytics_hour_summary.h"
#include "core/data/local/db_session.h"
#include "core/fleet/backfill_hour_slot.h"
#include "core/fleet/backfill_service.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/observability/debug_log.h"
#include "core/utils/state_error.h"

#include <QDate>
#include <QSet>

#include <algorithm>
#include <initializer_list>

namespace kiv {

namespace {

constexpr double kBytesPerGb = 1073741824.0;
// The octet counters wrap at 2^32 and the gigawords field counts the wraps: 1 gigaword and 10
// octets are 4294967306 bytes.
constexpr double kGigaword = 4294967296.0;
constexpr std::int64_t kHourMs = 3'600'000;

// The text of the first of the keys that the row holds a value for.
std::optional<QString> firstPresent(const RouterRow& row, std::initializer_list<const char*> keys)
{
    // A missing or null field moves on to the next key, but a field that is present and unreadable
    // ends the search.
    for (const char* key : keys) {
        const auto it = row.find(key);
        if (it != row.end() && !it->is_null())
            return rowText(row, key);
    }
    return std::nullopt;
}

// Absent, unreadable or overflowing text counts as 0, so one bad counter does not cost the session
// its other figures.
std::int64_t integerOf(const std::optional<QString>& text)
{
    if (!text)
        return 0;
    bool ok = false;
    const std::int64_t value = text->trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

std::optional<std::int64_t> dateMs(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const std::optional<QDateTime> parsed = BackfillService::parseRosDate(*text);
    if (!parsed)
        return std::nullopt;
    return parsed->toMSecsSinceEpoch();
}

// Rounds down where C++ division rounds toward zero: floorDiv(-1, 3600000) is -1, not 0. `b` must
// not be 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Hour slots keyed by (server, hour key), in order of first use. Hour keys are worked out once
// per hour start.
class SlotTable {
public:
    explicit SlotTable(std::vector<QString> servers) : m_servers(std::move(servers)) {}

    // Finds the slot or creates an empty one. The reference holds only until the next call, which
    // may grow m_slots and move its elements.
    BackfillHourSlot& slot(int server, std::int64_t hourStartMs)
    {
        const int key = keyIndex(hourStartMs);
        // Server index in the upper 32 bits, hour-key index in the lower: server 2 and key 5 give
        // 2 * 2^32 + 5.
        const quint64 id = (quint64(quint32(server)) << 32) | quint32(key);
        auto it = m_index.constFind(id);
        if (it == m_index.cend()) {
            it = m_index.insert(id, int(m_slots.size()));
            m_slots.emplace_back();
            m_ids.emplace_back(server, key);
        }
        return m_slots[std::size_t(*it)];
    }

    // Turns each hour key back into epoch seconds, so a repeated hour comes out with the single
    // start its key parses to. A slot whose key does not parse is left out.
    std::vector<BackfillPlan::Slot> takeSlots()
    {
        std::vector<BackfillPlan::Slot> out;
        out.reserve(m_slots.size());
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            const auto [server, key] = m_ids[i];
            const std::optional<QDateTime> hour = BackfillService::parseHourKey(m_keys[std::size_t(key)]);
            if (!hour)
                continue;
            const BackfillHourSlot& s = m_slots[i];
            out.push_back(BackfillPlan::Slot{m_servers[std::size_t(server)], hour->toSecsSinceEpoch(), s.gb,
                                             s.hasNewData, s.peakConcurrent()});
        }
        return out;
    }

private:
    // Looks up the hour start first and the key text second. The second lookup gives two hour
    // starts with the same text one index, and so one slot per server.
    int keyIndex(std::int64_t hourStartMs)
    {
        const auto cached = m_keyByHour.constFind(hourStartMs);
        if (cached != m_keyByHour.cend())
            return *cached;
        // Two hour starts can share a key: the repeated hour when the clocks go back.
        const QString text = BackfillService::hourKey(QDateTime::fromMSecsSinceEpoch(hourStartMs));
        auto known = m_keyByText.constFind(text);
        if (known == m_keyByText.cend()) {
            known = m_keyByText.insert(text, int(m_keys.size()));
            m_keys.push_back(text);
        }
        m_keyByHour.insert(hourStartMs, *known);
        return *known;
    }

    std::vector<QString> m_servers;
    std::vector<BackfillHourSlot> m_slots;
    // Parallel to m_slots: the server index and key index each slot was made for.
    std::vector<std::pair<int, int>> m_ids;
    QHash<quint64, int> m_index;
    // Entries are only appended, so the indexes held by the two hashes below stay right.
    std::vector<QString> m_keys;
    QHash<QString, int> m_keyByText;
    QHash<std::int64_t, int> m_keyByHour;
};

// A run writes hundreds of thousands of rows in one transaction, and each conditional insert
// reads index pages that the inserts before it changed. With SQLite's default cache (2 MB) those
// pages are spilled to the log and read back, and a year's run takes three times as long. The
// connection's own size is put back afterwards, which frees the extra pages.
class ScopedCacheSize {
public:
    ScopedCacheSize(DbSession& s, std::int64_t kib) : m_session(s)
    {
        m_previous = s.selectValue(QStringLiteral("PRAGMA cache_size")).toInt();
        const std::int64_t pageSize = s.selectValue(QStringLiteral("PRAGMA page_size")).toInt();
        // SQLite gives the cache size in pages when positive and in KiB when negative, so both are
        // brought to KiB: 2000 pages of 4096 bytes are 8000 KiB. A connection that already has as
        // much as is asked for keeps its setting.
        const std::int64_t previousKib = m_previous < 0 ? -m_previous : m_previous * pageSize / 1024;
        if (previousKib < kib) {
            s.customStatement(QStringLiteral("PRAGMA cache_size = ") + QString::number(-kib));
            m_raised = true;
        }
    }
    // Runs on a throw out of the write as well, where a second exception would end the process; a
    // failed restore is therefore only logged.
    ~ScopedCacheSize()
    {
        if (!m_raised)
            return;
        try {
            m_session.customStatement(QStringLiteral("PRAGMA cache_size = ") + QString::number(m_previous));
        } catch (...) {
            logLine(QStringLiteral("BackfillService"),
                    QStringLiteral("Could not restore the cache size: ") + exceptionText(std::current_exception()));
        }
    }
    ScopedCacheSize(const ScopedCacheSize&) = delete;
    ScopedCacheSize& operator=(const ScopedCacheSize&) = delete;

private:
    DbSession& m_session;
    std::int64_t m_previous = 0;
    bool m_raised = false;
};

constexpr std::int64_t kWriteCacheKib = 65'536;

}  // namespace

BackfillHistory BackfillPlan::readHistory(RouterRows rows)
{
    BackfillHistory history;
    history.sessions.reserve(rows.size());
    QHash<QString, int> apIndex;
    for (const RouterRow& row : rows) {
        if (!row.is_object())
            continue;
        // A session still running has no final byte count yet, so it is left for a run after its
        // end.
        const QString active = rowText(row, "active").trimmed().toLower();
        if (active == QLatin1String("true") || active == QLatin1String("yes"))
            continue;

        // A MAC address in called-station-id comes before the port name. It is put in upper case
        // so that two spellings of it share one entry.
        QString ap;
        const QString called = rowText(row, "called-station-id").trimmed();
        if (ModemFleetService::isMacAddress(called))
            ap = called.toUpper();
        else
            ap = rowText(row, "nas-port-id").trimmed();
        if (ap.isEmpty())
            ap = QStringLiteral("hotspot");
        // The index is the name's place in apNames; build uses it to find the session's server.
        auto index = apIndex.constFind(ap);
        if (index == apIndex.cend()) {
            index = apIndex.insert(ap, int(history.apNames.size()));
            history.apNames << ap;
        }

        BackfillSession s;
        s.user = rowText(row, "user").trimmed();
        s.apIndex = *index;
        s.startMs = dateMs(firstPresent(row, {"acct-start-time", "from-time", "start-time", "started"}));
        s.stopMs = dateMs(firstPresent(row, {"acct-stop-time", "till-time", "end-time", "ended"}));
        // The duration matters only when a time is missing: build adds it to the start to get the
        // stop. Plain digits are seconds ("3600"), other text goes through the uptime parser.
        if (!s.stopMs || !s.startMs) {
            if (const std::optional<QString> duration = firstPresent(row, {"acct-session-time", "uptime"})) {
                bool plain = false;
                const std::int64_t seconds = duration->trimmed().toLongLong(&plain);
                s.durationSeconds = plain ? seconds : BackfillService::parseRosUptime(*duration);
            }
        }
        const std::optional<QString> octetsIn = firstPresent(row, {"acct-input-octets"});
        const std::optional<QString> octetsOut = firstPresent(row, {"acct-output-octets"});
        // The upload field is used only when the octets field is absent or null. The sum is made
        // in double, which holds whole numbers exactly up to 2^53.
        const double in = double(integerOf(octetsIn ? octetsIn : firstPresent(row, {"upload"}))) +
                          double(integerOf(firstPresent(row, {"acct-input-gigawords"}))) * kGigaword;
        const double out = double(integerOf(octetsOut ? octetsOut : firstPresent(row, {"download"}))) +
                           double(integerOf(firstPresent(row, {"acct-output-gigawords"}))) * kGigaword;
        s.bytes = in + out;
        history.sessions.push_back(std::move(s));
    }
    // The rows go here, on the thread that read them.
    RouterRows().swap(rows);
    return history;
}

// Each session is shifted to the PC clock, moves the watermark, is judged new or already counted,
// and is then cut at the hour edges. New sessions give volume, user pieces and user days; counted
// ones give user pieces alone.
BackfillPlan BackfillPlan::build(const BackfillHistory& history, const QHash<QString, QString>& apKeys,
                                 const BackfillWindow& w)
{
    std::vector<QString> servers;
    servers.reserve(std::size_t(history.apNames.size()));
    // Same order as apNames, so a session's apIndex finds its server here too.
    for (const QString& name : history.apNames)
        servers.push_back(QString(apKeys.value(name, name)).replace(QLatin1Char('|'), QLatin1Char('_')));

    BackfillPlan plan;
    SlotTable table(std::move(servers));
    QSet<std::pair<QString, QString>> seenUsers;
    // The skew is PC minus router: a router two minutes behind has a skew of 120, and 120000 ms
    // are added to its times.
    const std::int64_t skewMs = w.skewSeconds * 1000;

    for (const BackfillSession& row : history.sessions) {
        const std::optional<std::int64_t> start =
            row.startMs ? std::optional<std::int64_t>(*row.startMs + skewMs) : std::nullopt;
        std::optional<std::int64_t> stop = row.stopMs ? std::optional<std::int64_t>(*row.stopMs + skewMs) : std::nullopt;
        // A known stop moves the watermark even when the row counts for nothing else.
        if (stop)
            plan.newWatermarkSec = std::max(plan.newWatermarkSec, floorDiv(std::min(w.fetchTimeMs, *stop), 1000));
        if (!start)
            continue;
        // A stop worked out from the duration does not move the watermark. With less than a second
        // of duration there is nothing to spread.
        if (!stop) {
            if (row.durationSeconds < 1)
                continue;
            stop = *start + row.durationSeconds * 1000;
        }
        if (*stop < w.horizonMs)
            continue;

        bool isNew = true;
        // Without a stored watermark an incremental run goes by the time of the last run, less an
        // hour of margin. A full run has neither bound and takes each session as new.
        if (w.storedWatermarkSec < 1) {
            if (w.incremental && *stop < (w.effectiveLastRunSec - 3600) * 1000)
                continue;
        } else {
            // The watermark is in whole seconds, so the stop is floored too: with a watermark of
            // 1000, a stop at 1000.9 s is counted and one at 1001.0 s is new.
            const bool counted = floorDiv(*stop, 1000) <= w.storedWatermarkSec;
            if (counted && !(w.refreshStartMs && *stop >= *w.refreshStartMs))
                continue;
            isNew = !counted;
        }

        // At least one second, so the rate below never divides by zero. The rate covers the whole
        // session, even the part outside the window: a session that lies half before the horizon
        // brings half its bytes.
        const std::int64_t durationSec = std::clamp<std::int64_t>((*stop - *start) / 1000, 1, 999'999'999);
        const double gbPerSecond = row.bytes / kBytesPerGb / double(durationSec);
        const std::int64_t from = std::max(*start, w.horizonMs);
        const std::int64_t end = std::min(w.fetchTimeMs, *stop);
        // A session of 0.9 GB from 10:40 to 12:10 runs 90 minutes, so 10h gets 0.2 GB, 11h 0.6 GB
        // and 12h 0.1 GB.
        for (std::int64_t h = BackfillPlan::localHourStartMs(from); h < end; h += kHourMs) {
            // Hours before the refresh window see only the counted sessions that reach into it; a
            // peak worked out from those would be too low.
            if (!isNew && w.refreshHourMs && h < *w.refreshHourMs)
                continue;
            const std::int64_t pieceStart = std::max(h, from);
            const std::int64_t pieceEnd = std::min(h + kHourMs, end);
            if (pieceEnd <= pieceStart)
                continue;
            BackfillHourSlot& slot = table.slot(row.apIndex, h);
            if (isNew) {
                slot.gb += gbPerSecond * double(pieceEnd - pieceStart) / 1000.0;
                slot.hasNewData = true;
            }
            // A session without a user name brings volume but does not count toward the peak.
            if (!row.user.isEmpty()) {
                slot.starts.push_back(floorDiv(pieceStart, 1000));
                slot.stops.push_back(floorDiv(pieceEnd, 1000));
            }
        }

        if (isNew && !row.user.isEmpty()) {
            const QDate last = QDateTime::fromMSecsSinceEpoch(end).date();
            // Both end days are included: a session from 23:50 to 00:10 marks the user as online
            // on two days.
            for (QDate day = QDateTime::fromMSecsSinceEpoch(from).date(); day <= last; day = day.addDays(1)) {
                std::pair<QString, QString> pair{AnalyticsDatabase::dayText(day), row.user};
                if (!seenUsers.contains(pair)) {
                    seenUsers.insert(pair);
                    plan.dailyUsers.push_back(std::move(pair));
                }
            }
        }
    }
    plan.hourSlots = table.takeSlots();
    return plan;
}

std::int64_t BackfillPlan::localHourStartMs(std::int64_t ms)
{
    // At an offset of +05:30, instant 0 is 05:30 local: 19800000 is floored to 18000000, and
    // taking the offset off again gives -1800000, which is 05:00 local.
    const std::int64_t offsetMs = std::int64_t(QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc()) * 1000;
    return floorDiv(ms + offsetMs, kHourMs) * kHourMs - offsetMs;
}

// Slots take one of three paths. A users-only run just updates peaks; a refresh raises the peak
// first and goes on only with new data; otherwise the snapshot rows and the volume are written
// directly.
BackfillWriteResult BackfillPlan::write(DbSession& s, const BackfillWriteMode& mode) const
{
    const ScopedCacheSize cache(s, kWriteCacheKib);
    // Has to come before the volumes are added further down, or it would delete them as well.
    if (mode.clearSessionCompletions) {
        try {
            s.customStatement(QStringLiteral("DELETE FROM session_completions"));
        } catch (...) {
            logLine(QStringLiteral("BackfillService"), QStringLiteral("Failed to clear session_completions: ") +
                                                           exceptionText(std::current_exception()));
        }
    }
    for (const auto& [day, user] : dailyUsers)
        AnalyticsDatabase::trackDailyUser(s, day, user);
    // Comes before the inserts, which add only rows that are missing. A plan without slots deletes
    // nothing, as it would have nothing to put in place.
    if (mode.clockRebuild && !hourSlots.empty())
        s.customStatement(QStringLiteral("DELETE FROM modem_snapshots WHERE zone = 'Backfill'"));

    BackfillWriteResult result;
    std::vector<SessionHourEntry> deltas;
    for (const Slot& slot : hourSlots) {
        if (mode.usersOnly) {
            AnalyticsDatabase::updateBackfillLiveUsers(s, slot.server, slot.hourStart, slot.peakUsers);
            continue;
        }
        if (mode.refresh) {
            AnalyticsDatabase::raiseBackfillLiveUsers(s, slot.server, slot.hourStart, slot.peakUsers);
            // A slot made of counted sessions alone carries no volume, so raising its peak was all
            // there was to do.
            if (!slot.hasNewData)
                continue;
        }
        const QString friendlyName = QStringLiteral("Server: ") + slot.server;
        deltas.push_back(SessionHourEntry{slot.server, friendlyName, slot.hourStart, slot.gb});
        // Two rows per hour: one with 0.0 at the hour start and a later one with the slot's
        // volume, so that the growth between them is the hour's traffic.
        const bool first = AnalyticsDatabase::insertBackfillSnapshotIfMissing(s, slot.server, friendlyName,
                                                                              slot.hourStart, slot.hourStart,
                                                                              slot.peakUsers, 0.0);
        const bool second = AnalyticsDatabase::insertBackfillSnapshotIfMissing(
            s, slot.server, friendlyName, slot.hourStart, slot.hourStart + AnalyticsDatabase::backfillSecondRowOffset,
            slot.peakUsers, slot.gb);
        // Both inserts have run by now, so the short-circuit of || cannot skip the second. The
        // hour counts once even when both rows are new.
        if (first || second)
            ++result.inserted;
    }
    result.deltaRows = int(deltas.size());
    // The hour summary follows the snapshot rows in the same transaction.
    AnalyticsHourSummary::catchUpQuietly(s);

    // The hour volumes belong to the same transaction: a failure here leaves nothing written, so
    // the next run retries the same hours instead of losing their volume.
    if (!mode.usersOnly && !deltas.empty()) {
        try {
            if (!mode.replaceGb) {
                AnalyticsDatabase::batchAddSessionHourlyGb(s, deltas);
            } else {
                // Replacing reaches only the hours in this plan; hours stored under the old clock
                // may have no slot here, so the table is emptied first.
                if (mode.clockRebuild)
                    s.customStatement(QStringLiteral("DELETE FROM session_completions"));
                AnalyticsDatabase::batchAddSessionHourlyGbReplace(s, deltas);
            }
        } catch (...) {
            logLine(QStringLiteral("BackfillService"),
                    QStringLiteral("Failed to add backfill deltas: ") + exceptionText(std::current_exception()));
            throw;
        }
    }
    return result;
}

}  // namespace kiv
