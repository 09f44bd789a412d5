/*
 * Reads the usage history of access points and shapes it for display: period totals, trend
 * buckets, alias names and a year's matrix. The public methods that query are plain forwarders to
 * coroutines in the unnamed namespace, which own their arguments and can therefore outlive the
 * object that started them. Period and trend jobs catch failures and answer with empty figures,
 * while the matrix job lets them through. Names may be stored with or without an "hs-" prefix, so
 * lookups here try both spellings.
 */
#include "modem_fleet_history.h"

#include "core/data/local/app_database.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/observability/debug_log.h"
#include "core/utils/state_error.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

namespace kiv {

namespace {

const QString kFleetHistoryTag = QStringLiteral("ModemFleetService");

bool hasHsPrefix(const QString& name)
{
    return name.startsWith(QLatin1String("hs-"), Qt::CaseInsensitive);
}

QString withoutHsPrefix(const QString& name)
{
    return hasHsPrefix(name) ? name.mid(3) : name;
}

// The lower-case forms of a MAC address as stored history may spell it.
void addMacForms(QSet<QString>& keys, const QString& mac)
{
    const QString trimmed = mac.trimmed();
    if (trimmed.isEmpty() || !ModemFleetService::isMacAddress(trimmed))
        return;
    // Replacing works in place, so each form starts from its own copy. A colon MAC adds two
    // entries, because the set absorbs the form that equals the original.
    const QString lower = trimmed.toLower();
    keys.insert(lower);
    keys.insert(QString(lower).replace(QLatin1Char('-'), QLatin1Char(':')));
    keys.insert(QString(lower).replace(QLatin1Char(':'), QLatin1Char('-')));
}

// The parameters are taken by value because the coroutine frame must keep them across suspensions.
// The guarded pointer turns null if the database object is destroyed before the check.
QCoro::Task<GdPeriodStats> periodStatsJob(QPointer<AppDatabase> db, QDateTime from, QDateTime to)
{
    if (!db)
        co_return GdPeriodStats{};
    try {
        AnalyticsDatabase analytics(*db);
        // Started together; the database runs them one after another.
        auto users = analytics.countDistinctUsersInPeriod(from, to);
        // The fleet's total and the per-AP summary come from one pass over the period.
        auto figures = analytics.getPeriodFigures(from, to);
        // Filled inside the try and returned only after both queries succeed, so a failure in
        // either gives a wholly empty result and not users without volumes.
        GdPeriodStats stats;
        stats.uniqueUsers = co_await std::move(users);
        const ApPeriodFigures read = co_await std::move(figures);
        stats.totalGb = read.totalGb;
        for (const auto& [key, row] : read.summary) {
            stats.apPeakUsers.set(key, double(row.peakUsers));
            stats.apGb.set(key, row.totalGb);
        }
        co_return stats;
    } catch (...) {
        logLine(kFleetHistoryTag, QStringLiteral("getCalendarPeriodStats failed: ") + exceptionText(std::current_exception()));
    }
    co_return GdPeriodStats{};
}

// A negative bucketCount is clamped before the cast, since -1 as std::size_t would ask for a huge
// vector.
FleetBuckets zeros(const FleetBucketsRequest& request)
{
    return FleetBuckets{std::vector<double>(std::size_t(std::max(request.bucketCount, 0)), 0.0), request.flags};
}

QCoro::Task<FleetBuckets> trendJob(QPointer<AppDatabase> db, FleetBucketsRequest request)
{
    if (!db)
        co_return zeros(request);
    try {
        // Awaited inside the try so that a failure surfacing when the query ends still reaches the
        // catch. The request is not moved, because zeros() needs it afterwards.
        co_return co_await AnalyticsDatabase(*db).getFleetSnapshotBuckets(request);
    } catch (...) {
        logLine(kFleetHistoryTag, QStringLiteral("getCalendarTrend failed: ") + exceptionText(std::current_exception()));
    }
    co_return zeros(request);
}

// Tries the exact key first, then with "hs-" added, then with it removed: "roof" also finds
// "hs-roof", and "hs-roof" finds "roof". The result points into the map, or is null when no
// spelling matches.
template <typename V>
const V* findUnderHistoryNames(const IndexedMap<V>& map, const QString& key)
{
    if (const V* v = map.find(key))
        return v;
    if (const V* v = map.find(QStringLiteral("hs-") + key))
        return v;
    return map.find(QString(key).remove(QStringLiteral("hs-")));
}

QCoro::Task<std::vector<ApMonthlyRow>> monthlyMatrixJob(QPointer<ModemFleetService> fleet, QPointer<AppDatabase> db,
                                                         int year)
{
    if (!db)
        co_return std::vector<ApMonthlyRow>{};
    AnalyticsDatabase analytics(*db);
    std::vector<QCoro::Task<ApPeriodSummary>> queries;
    queries.reserve(12);
    for (int month = 1; month <= 12; ++month) {
        const QDateTime start(QDate(year, month, 1), QTime(0, 0));
        // The end is the first of the next month at local midnight. December needs its own case
        // because month 13 is not a valid QDate: for 2024 it ends at 2025-01-01.
        const QDateTime end = month == 12 ? QDateTime(QDate(year + 1, 1, 1), QTime(0, 0))
                                          : QDateTime(QDate(year, month + 1, 1), QTime(0, 0));
        queries.push_back(analytics.getApPeriodSummary(start, end));
    }
    std::vector<ApPeriodSummary> months;
    months.reserve(12);
    // Awaiting in the order of creation keeps index 0 as January, whichever query finishes first.
    for (auto& query : queries)
        months.push_back(co_await std::move(query));
    // The fleet may have been destroyed during the awaits. Nothing suspends after this check, so
    // it covers the uses of the fleet below.
    if (!fleet)
        throw StateError(QStringLiteral("The access-point fleet was reset while its history was read"));

    // QHash has no dependable order, so the list remembers the order in which keys were first
    // seen. An access point absent from a month keeps the row's default there.
    QStringList keys;
    QHash<QString, ApMonthlyRow> rows;
    for (int m = 0; m < 12; ++m) {
        for (const auto& [key, figures] : months[std::size_t(m)]) {
            auto it = rows.find(key);
            if (it == rows.end()) {
                keys << key;
                it = rows.insert(key, ApMonthlyRow{});
                it->apKey = key;
            }
            it->monthlyGb[std::size_t(m)] = figures.totalGb;
            it->monthlyPeakUsers[std::size_t(m)] = figures.peakUsers;
        }
    }

    std::vector<ApMonthlyRow> result;
    result.reserve(std::size_t(keys.size()));
    for (const QString& key : keys) {
        ApMonthlyRow row = rows.value(key);
        if (const ModemAlias* alias = findUnderHistoryNames(fleet->aliases(), key)) {
            row.zone = alias->zone;
            row.detailedAddress = alias->detailedAddress;
        }
        if (const QString* mac = findUnderHistoryNames(fleet->apMacRegistry(), key))
            row.macAddress = *mac;

        // Averages divide by the months with use, not by 12: 30 GB in March and 60 GB in April
        // average 45. The floor of 1 in the divisions covers a row without use.
        int gbMonths = 0;
        int peakMonths = 0;
        std::array<double, 12> peaks{};
        for (std::size_t m = 0; m < 12; ++m) {
            row.totalGb += row.monthlyGb[m];
            gbMonths += row.monthlyGb[m] > 0 ? 1 : 0;
            // This adds up monthly peaks, so peaks of 5 and 7 give 12. It is not a count of
            // distinct users.
            row.totalPeakUsers += row.monthlyPeakUsers[m];
            peakMonths += row.monthlyPeakUsers[m] > 0 ? 1 : 0;
            peaks[m] = double(row.monthlyPeakUsers[m]);
        }
        row.avgGb = row.totalGb / std::max(gbMonths, 1);
        // Only the two end months count here: 20 GB in January and nothing in December gives -20,
        // whatever lies between.
        row.gbDelta = row.monthlyGb[11] - row.monthlyGb[0];
        row.gbTrend = ModemFleetHistory::trendLabel(row.monthlyGb);
        row.avgPeakUsers = double(row.totalPeakUsers) / std::max(peakMonths, 1);
        row.usersDelta = row.monthlyPeakUsers[11] - row.monthlyPeakUsers[0];
        row.usersTrend = ModemFleetHistory::trendLabel(peaks);
        result.push_back(std::move(row));
    }
    // The stable sort leaves access points with equal volume in first-seen order.
    std::stable_sort(result.begin(), result.end(),
                     [](const ApMonthlyRow& a, const ApMonthlyRow& b) { return a.totalGb > b.totalGb; });
    co_return result;
}

}  // namespace

QCoro::Task<GdPeriodStats> ModemFleetHistory::getCalendarPeriodStats(QDateTime from, QDateTime to)
{
    return periodStatsJob(m_fleet.database(), std::move(from), std::move(to));
}

QCoro::Task<FleetBuckets> ModemFleetHistory::getCalendarTrend(FleetBucketsRequest request)
{
    return trendJob(m_fleet.database(), std::move(request));
}

QSet<QString> ModemFleetHistory::apHistoryAliasKeys(const ModemFleetStat& stat) const
{
    QSet<QString> keys;
    addMacForms(keys, stat.macAddress);
    addMacForms(keys, m_fleet.apMacRegistry().value(stat.apKey));
    if (hasHsPrefix(stat.apKey))
        addMacForms(keys, m_fleet.apMacRegistry().value(stat.apKey.mid(3)));

    // Servers are matched by interface, ignoring case and prefix: for the key "hs-Roof", a server
    // "hs-Lobby" on "Roof" adds "lobby". The loop does not stop at a match, as several servers may
    // share an interface. Stored names must be lower-cased and stripped of the prefix before
    // comparing with these.
    const QString base = withoutHsPrefix(stat.apKey).toLower();
    for (const auto& [server, iface] : m_fleet.serverToIface())
        if (withoutHsPrefix(iface).toLower() == base)
            keys.insert(withoutHsPrefix(server).toLower());
    return keys;
}

QCoro::Task<std::vector<ApMonthlyRow>> ModemFleetHistory::buildMonthlyMatrix(int year)
{
    return monthlyMatrixJob(&m_fleet, m_fleet.database(), year);
}

// Compares the monthly means of the two halves with a 5% band: against a first-half mean of 100,
// 106 is growing, 100 stable and 94 declining. Multiplying instead of dividing lets a first half
// of zero with later use come out as growing.
QString ModemFleetHistory::trendLabel(const std::array<double, 12>& months)
{
    double firstHalf = 0.0;
    double secondHalf = 0.0;
    for (std::size_t m = 0; m < 6; ++m) {
        firstHalf += months[m];
        secondHalf += months[m + 6];
    }
    const double a = firstHalf / 6;
    const double b = secondHalf / 6;
    // Must come before the band tests, because two zero means would otherwise pass as stable.
    if (a == 0 && b == 0)
        return QStringLiteral("No Data");
    if (b > 1.05 * a)
        return QStringLiteral("↑ Growing");
    if (b >= 0.95 * a)
        return QStringLiteral("→ Stable");
    return QStringLiteral("↓ Declining");
}

}  // namespace kiv
