// Usage history from the live fleet: snapshots every 5 minutes, the bytes each session moved per
// access point and clock hour, the distinct users of each day, and an hourly estimate for the
// sessions that were already running before the console watched them ("ActiveSeed" rows).
// Wall time comes from the process clock; dates and hours are local.

#include "modem_fleet_service.h"

#include "core/data/local/analytics_database.h"
#include "core/data/local/app_database.h"
#include "core/observability/debug_log.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "core/utils/worker_job.h"

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

// Upper limit for the bytes one session may add per direction and poll. Two values at this limit
// still add up without overflowing 64 bits.
constexpr std::int64_t kMaxSafeInteger = 9'007'199'254'740'991;
constexpr std::int64_t kSeedLookBackSeconds = 7'776'000;  // 90 days

// The first second of the local clock hour of an instant.
std::int64_t localHourStart(const QDateTime& t)
{
    // Works on the local minutes, so the result is right for zones whose offset is not a whole
    // hour. At 10:20:30.500 it takes off 1,230,500 ms and returns 10:00:00, in seconds.
    const QTime time = t.time();
    return (t.toMSecsSinceEpoch() - (time.minute() * 60'000LL + time.second() * 1'000LL + time.msec())) / 1000;
}

// Holds plain values and no pointer into the service, so a list of these can be moved to a worker
// while the live sessions change.
struct SeedSession {
    int key = 0;  // index into the seeding's keys
    QDateTime login;
    std::int64_t bytesIn = 0;
    std::int64_t bytesOut = 0;
};

struct SeedRow {
    std::int64_t hour = 0;
    int key = 0;
    std::int64_t bytesIn = 0;
    std::int64_t bytesOut = 0;
    std::int64_t sessions = 0;
};

// Spreads each session's counters evenly over the clock hours from its login to the window's
// end; one row per hour and key, hours in order of first use and keys within an hour likewise.
std::vector<SeedRow> spreadOverHours(const std::vector<SeedSession>& sessions, std::int64_t windowStart,
                                     std::int64_t windowEnd, std::int64_t now)
{
    // A QHash has no defined order, so the order of first use is kept separately here.
    std::vector<std::int64_t> hours;
    QHash<std::int64_t, std::vector<SeedRow>> byHour;
    // Stores positions and not pointers, because the row vectors may move their contents when they
    // grow.
    QHash<std::int64_t, QHash<int, std::size_t>> slotOf;
    for (const SeedSession& s : sessions) {
        // Local time conversions cost a time-zone look-up each: done here, off the UI thread.
        const std::int64_t loginHour = localHourStart(s.login);
        // Both end hours count, hence the added 1: a login at 08:20 with a window ending at 11:00
        // gives 3 + 1 = 4 hours.
        const std::int64_t span = (windowEnd - loginHour) / 3600 + 1;
        // Hours before the window are not written, yet the span still counts them. Each hour in
        // the window thus gets its share of the whole session, not the total squeezed into fewer
        // hours.
        const std::int64_t first = std::max(loginHour, windowStart);
        // A login less than an hour past the window's end still gives a span of 1, because the
        // division rounds toward zero; the last condition catches that case.
        if (span <= 0 || (s.bytesIn == 0 && s.bytesOut == 0) || first > windowEnd)
            continue;
        // Each share is rounded by itself, so the hours need not add up to the counter exactly: 10
        // bytes over 4 hours give 3 per hour, 12 in all.
        const std::int64_t shareIn = std::llround(static_cast<double>(s.bytesIn) / static_cast<double>(span));
        const std::int64_t shareOut = std::llround(static_cast<double>(s.bytesOut) / static_cast<double>(span));
        for (std::int64_t hour = first; hour <= windowEnd; hour += 3600) {
            auto rows = byHour.find(hour);
            if (rows == byHour.end()) {
                hours.push_back(hour);
                rows = byHour.insert(hour, {});
            }
            QHash<int, std::size_t>& keySlots = slotOf[hour];
            auto slot = keySlots.constFind(s.key);
            if (slot == keySlots.cend()) {
                slot = keySlots.insert(s.key, rows->size());
                rows->push_back(SeedRow{hour, s.key, 0, 0, 0});
            }
            SeedRow& row = (*rows)[*slot];
            row.bytesIn += shareIn;
            row.bytesOut += shareOut;
            // A session passes each hour once, so this is the number of sessions in the row's
            // hour, whatever they transferred.
            ++row.sessions;
        }
    }
    std::vector<SeedRow> result;
    for (std::int64_t hour : hours) {
        if (hour > now)
            continue;
        const std::vector<SeedRow>& rows = byHour[hour];
        result.insert(result.end(), rows.begin(), rows.end());
    }
    return result;
}

struct SeedTarget {
    QString interfaceName;
    QString friendlyName;
};

// A free coroutine that owns its arguments: it goes on when the service is gone and needs only the
// database. The key of a row is the position of its target in the targets list.
QCoro::Task<void> writeSeeding(QPointer<AppDatabase> db, std::vector<SeedSession> sessions,
                               std::vector<SeedTarget> targets, std::int64_t windowStart, std::int64_t windowEnd,
                               std::int64_t now)
{
    const std::vector<SeedRow> rows = co_await runWorkerJob(
        [sessions = std::move(sessions), windowStart, windowEnd, now] {
            return spreadOverHours(sessions, windowStart, windowEnd, now);
        });
    for (const SeedRow& row : rows) {
        const double inGb = static_cast<double>(row.bytesIn) / ModemFleetService::kBytesPerGb;
        const double outGb = static_cast<double>(row.bytesOut) / ModemFleetService::kBytesPerGb;
        // Rounded shares can be 0, as for 1 byte over 4 hours; such rows are not worth a write.
        if (!(inGb + outGb > 0))
            continue;
        // Asked again for each row, since the database can be destroyed while the previous write
        // is awaited. The remaining rows are then dropped.
        if (!db)
            co_return;
        const SeedTarget& target = targets[static_cast<std::size_t>(row.key)];
        try {
            // Each seeding works out the whole window anew, so the same interface and hour can
            // arrive here again with later figures. An error costs this row only and the loop goes
            // on.
            co_await AnalyticsDatabase(*db).upsertActiveSeederSnapshot(target.interfaceName, target.friendlyName,
                                                                       row.sessions, inGb, outGb,
                                                                       QDateTime::fromSecsSinceEpoch(row.hour));
        } catch (...) {
            logLine(QStringLiteral("ModemFleetService"),
                    QStringLiteral("Seeded snapshot not written: ") + exceptionText(std::current_exception()));
        }
    }
}

}  // namespace

// ---- counted background jobs ----

void ModemFleetService::startJob(QCoro::Task<void>&& job)
{
    // Counted before the wrapper starts, because a job that ends at once calls jobFinished()
    // before detach() is reached.
    ++m_pendingJobs;
    detach(countedJob(QPointer<ModemFleetService>(this), std::move(job)));
}

// Static, with the service passed as a guarded pointer, so that a job may end after the service
// has been destroyed; the counter is then left alone.
QCoro::Task<void> ModemFleetService::countedJob(QPointer<ModemFleetService> self, QCoro::Task<void> job)
{
    try {
        co_await std::move(job);
    } catch (...) {
        logLine(QStringLiteral("ModemFleetService"),
                QStringLiteral("Database job failed: ") + exceptionText(std::current_exception()));
    }
    if (self)
        self->jobFinished();
}

void ModemFleetService::jobFinished() { --m_pendingJobs; }

// ---- snapshots ----

void ModemFleetService::tickRingBuffer(bool force)
{
    const QDateTime now = clock().now();
    if (now.date() != m_ringDate) {
        m_ringDate = now.date();
        // The seed hour is a bare hour of the day. Without this reset, 14 o'clock today would look
        // already seeded because of 14 o'clock yesterday.
        m_lastSeedHour.reset();
    }
    if (!m_db)
        return;
    // Counts whole minutes: after 4 min 59 s the division gives 4 and nothing is written, after 5
    // min it gives 5. A forced call skips the wait but still needs a database.
    if (!force && m_lastSnapshotAt && m_lastSnapshotAt->msecsTo(now) / 60'000 < 5)
        return;
    // Set when the writes start, not when they succeed, so a failed snapshot is not repeated
    // before the next interval.
    m_lastSnapshotAt = now;

    AnalyticsDatabase analytics(*m_db);
    if (m_hardware.empty()) {
        for (const ModemFleetStat& row : getStats()) {
            // A row keyed by a hotspot server is stored under the interface that server is bound
            // to, if one is known.
            const QString* bound = m_serverToIface.find(row.apKey);
            startJob(analytics.insertModemSnapshot(bound ? *bound : row.apKey, row.displayName, row.zone, row.users,
                                                   row.rxGb, row.txGb, now));
        }
    } else {
        QHash<QString, std::int64_t> keyCounts;
        QHash<QString, std::int64_t> ifaceCounts;
        const std::vector<QString>& keys = sessionKeys();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // Two counts are made per session: by its resolved key in lower case, and by the
            // interface on which its MAC is registered. Position i means the same session in both
            // lists.
            ++keyCounts[keys[i].toLower()];
            const QString mac = (*m_liveSessions)[i].macAddress.value_or(QString()).toUpper().trimmed();
            const auto iface = m_names.clientMacToIface.constFind(mac);
            if (!mac.isEmpty() && iface != m_names.clientMacToIface.cend())
                ++ifaceCounts[*iface];
        }
        for (const auto& [iface, hw] : m_hardware) {
            const ModemAlias* alias = m_names.aliases.find(iface);
            std::int64_t users = ifaceCounts.value(iface, 0);
            // The count by MAC comes first. If it is 0, sessions under the alias name are taken,
            // then those under the interface name: "wlan1" with alias "Lobby", no MAC match and 7
            // sessions keyed "lobby" gets 7 users.
            if (users == 0) {
                const QString aliasKey = alias ? alias->friendlyName.trimmed().toLower() : QString();
                users = !aliasKey.isEmpty() && keyCounts.contains(aliasKey)
                            ? keyCounts.value(aliasKey)
                            : keyCounts.value(iface.trimmed().toLower(), 0);
            }
            startJob(analytics.insertModemSnapshot(iface, alias ? alias->friendlyName : humanize(iface),
                                                   alias ? alias->zone : iface, users, hw.bytes0Gb, hw.bytes1Gb, now));
        }
    }
    // Reached only when a snapshot was due. The writes have been started by now but need not be
    // finished when listeners react.
    ++m_revision;
    emit revisionChanged(m_revision);
}

// ---- bytes per access point and hour ----

void ModemFleetService::processSessionDeltas()
{
    if (!m_db)
        return;
    const std::vector<ActiveSession>& sessions = *m_liveSessions;
    const std::vector<QString>& keys = sessionKeys();
    // The division drops the started hour before the conversion to seconds: 7,230,000,000
    // microseconds give 2 hours, hence 7200.
    const std::int64_t hourEpoch = clock().nowUs() / 3'600'000'000LL * 3600;
    // Each session found in this pass is stamped with the number, which is how the last loop
    // recognises those that have gone.
    const std::uint64_t poll = ++m_deltaPolls;
    QHash<QString, QString> names;  // effective key -> display name, once per key
    std::vector<SessionHourEntry> records;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const ActiveSession& s = sessions[i];
        const auto state = m_sessionStates.find(s.id);
        if (state == m_sessionStates.end()) {
            // The first sighting sets the baseline and records nothing.
            m_sessionStates.insert(s.id, SessionState{s.username.trimmed(), s.bytesIn, s.bytesOut, poll});
            continue;
        }
        state->seenInPoll = poll;
        // A counter that went back gives 0 and becomes the new baseline: after 5000, a reading of
        // 1200 records nothing and a following 1500 records 300. The directions are limited
        // separately, so a reset in one does not eat the other's bytes.
        const std::int64_t deltaIn = std::clamp<std::int64_t>(s.bytesIn - state->lastBytesIn, 0, kMaxSafeInteger);
        const std::int64_t deltaOut = std::clamp<std::int64_t>(s.bytesOut - state->lastBytesOut, 0, kMaxSafeInteger);
        state->lastBytesIn = s.bytesIn;
        state->lastBytesOut = s.bytesOut;
        const double deltaGb = static_cast<double>(deltaIn + deltaOut) / kBytesPerGb;
        if (!(deltaGb > 0))
            continue;
        // Uses the key already resolved for this position, so only the umbrella or wireless step
        // is left to do.
        const QString key = effectiveKeyOf(s, keys[i]);
        auto name = names.constFind(key);
        if (name == names.cend())
            name = names.insert(key, displayNameOf(key));
        records.push_back(SessionHourEntry{key, *name, hourEpoch, deltaGb});
    }
    // One job carries the records of all sessions. The baselines have already moved on, so a
    // failed batch is not made up for at the next poll.
    if (!records.empty())
        startJob(AnalyticsDatabase(*m_db).batchAddSessionHourlyGb(std::move(records)));
    // Sessions no longer live lose their baseline.
    for (auto it = m_sessionStates.begin(); it != m_sessionStates.end();) {
        // A session that returns later under the same id starts with a new baseline. Erasing
        // yields the next iterator, so the loop must not advance in that branch.
        if (it->seenInPoll == poll)
            ++it;
        else
            it = m_sessionStates.erase(it);
    }
}

// ---- users of the day ----

void ModemFleetService::trackDailyUsers()
{
    if (!m_db || m_liveSessions->empty())
        return;
    const QString date = AnalyticsDatabase::dayText(clock().now());
    // The set of written names belongs to one day only, so a new date starts it empty and everyone
    // is recorded again.
    if (date != m_dailyUsersDate) {
        m_dailyUsersDate = date;
        m_dailyUsersWritten.clear();
    }
    // Only the names not yet handed over today, in one job.
    QStringList names;
    for (const ActiveSession& s : *m_liveSessions) {
        const QString name = s.username.trimmed();
        if (name.isEmpty() || name == QLatin1String("Unknown") || m_dailyUsersWritten.contains(name))
            continue;
        // Marked before the write has finished; otherwise the next cycle would queue the same name
        // again while this job is still running. writeDailyUsers() removes the mark if the write
        // fails.
        m_dailyUsersWritten.insert(name);
        names << name;
    }
    if (!names.isEmpty())
        startJob(writeDailyUsers(m_db, date, names));
}

QCoro::Task<void> ModemFleetService::writeDailyUsers(QPointer<AppDatabase> db, QString date, QStringList names)
{
    const QPointer<ModemFleetService> self(this);
    for (const QString& name : names) {
        if (!db)
            co_return;
        try {
            co_await AnalyticsDatabase(*db).trackDailyUser(date, name);
        } catch (...) {
            logLine(QStringLiteral("ModemFleetService"),
                    QStringLiteral("Daily user not written: ") + exceptionText(std::current_exception()));
            // Tried again at the next cycle.
            if (self && self->m_dailyUsersDate == date)
                self->m_dailyUsersWritten.remove(name);
        }
    }
}

// ---- estimates for sessions already running ----

void ModemFleetService::seedActiveSessionsToday()
{
    if (!m_db || m_liveSessions->empty() || m_updateCount <= 1)
        return;
    const QDateTime now = clock().now();
    const int hour = now.time().hour();
    // Runs once per clock hour; an empty value equals no hour, so the first call goes through. The
    // hour is noted before the work starts, so a failure is not repeated within it.
    if (m_lastSeedHour == hour)
        return;
    m_lastSeedHour = hour;

    const std::int64_t todayStart = now.date().startOfDay().toSecsSinceEpoch();
    const std::int64_t windowStart = todayStart - kSeedLookBackSeconds;
    // The window ends with the last completed hour: at 14:25 that is 13:00, which leaves out the
    // hour still running. In the first hour of the day it ends at 00:00 today instead.
    const std::int64_t windowEnd = hour == 0 ? todayStart : localHourStart(now) - 3600;

    const std::vector<QString>& keys = sessionKeys();
    std::vector<SeedSession> sessions;
    std::vector<SeedTarget> targets;
    QHash<QString, int> keyIndex;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const ActiveSession& s = (*m_liveSessions)[i];
        // Without a login time there is no span over which the counters could be spread.
        if (!s.loginTime)
            continue;
        // This is the resolved key without the umbrella redirect. While wireless data exists, the
        // interface on which the client's MAC is registered replaces it.
        QString key = keys[i];
        if (!m_hardware.empty()) {
            const QString iface = m_names.clientMacToIface.value(s.macAddress.value_or(QString()).toUpper().trimmed());
            if (!iface.isEmpty())
                key = iface;
        }
        auto index = keyIndex.constFind(key);
        if (index == keyIndex.cend()) {
            // A key that names a hotspot server is written under its bound interface, and the
            // alias is then looked up by that interface.
            const QString bound = m_serverToIface.value(key);
            const QString iface = bound.isEmpty() ? key : bound;
            const ModemAlias* alias = m_names.aliases.find(iface);
            targets.push_back(SeedTarget{iface, alias ? alias->friendlyName : humanize(iface)});
            // The number is the target's position in the list, so the target has to be appended
            // first. Sessions sharing a key share this number and are added up per hour.
            index = keyIndex.insert(key, static_cast<int>(targets.size() - 1));
        }
        sessions.push_back(SeedSession{*index, *s.loginTime, s.bytesIn, s.bytesOut});
    }
    if (sessions.empty())
        return;
    // The current time is handed over, so the worker judges hours by the same instant from which
    // the window was computed.
    startJob(writeSeeding(m_db, std::move(sessions), std::move(targets), windowStart, windowEnd,
                          now.toSecsSinceEpoch()));
}

}  // namespace kiv
