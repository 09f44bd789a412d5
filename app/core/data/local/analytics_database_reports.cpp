// The reports of the network analytics screens.
//
// The data volume of a period adds two sources without counting an hour twice: the hourly
// volumes of session_completions, and what modem_snapshots imply for the hours and access
// points that session_completions does not cover (seeded rows sum; otherwise the rise of the
// counter within the hour).
//
// The reports run on the database's read connection (DatabaseReader), so that a year of history never holds up a
// sale. Over whole clock hours the snapshot side reads the hour summary (AnalyticsHourSummary) rather
// than every sample: the same per-hour figures, so the same results. Those hours and the session
// volumes are read in one pass each and added up here (AnalyticsHourScan), which spares SQLite a
// sort of every hour of the period per grouping. Where the statements group samples into hours
// counted from a start that is not on the clock hour, or into buckets that cut through an hour,
// they read the rows themselves.

#include "analytics_database.h"

#include "core/data/local/analytics_hour_scan.h"
#include "core/data/local/analytics_tables.h"
#include "core/data/local/app_database.h"
#include "core/data/local/database_reader.h"
#include "core/utils/dart_format.h"
#include "core/utils/detach.h"

#include <algorithm>
#include <functional>
#include <string>

namespace kiv {

namespace {

// The volume of one access point in one hour, over the rows grouped so far.
#define KIV_HOUR_VOLUME                                                                                             \
    "CASE WHEN SUM(CASE WHEN zone = 'ActiveSeed' THEN 1 ELSE 0 END) > 0 THEN SUM(CASE WHEN zone = 'ActiveSeed' "   \
    "THEN total_gb ELSE 0 END) WHEN MAX(CASE WHEN zone != 'ActiveSeed' THEN total_gb ELSE NULL END) > MIN(CASE "   \
    "WHEN zone != 'ActiveSeed' THEN total_gb ELSE NULL END) THEN MAX(CASE WHEN zone != 'ActiveSeed' THEN total_gb " \
    "ELSE NULL END) - MIN(CASE WHEN zone != 'ActiveSeed' THEN total_gb ELSE NULL END) ELSE 0 END"

// The snapshot rows whose clock hour session_completions already covers for the same access
// point (names compared in lower case without a leading "hs-") take no part. The covered pairs of
// the period are gathered once (KIV_COVERED_HOURS, bound to the period's start and end) and
// looked up through an automatic index: testing each snapshot row against every session row of
// its hour instead costs more than 30 s over a year of 50 access points.
#define KIV_COVERED_HOURS                                                                                           \
    "WITH covered(hour, name) AS MATERIALIZED ( SELECT hour_epoch, LOWER(CASE WHEN server LIKE 'hs-%' THEN "        \
    "SUBSTR(server, 4) ELSE server END) FROM session_completions WHERE session_gb > 0 AND hour_epoch >= (? / 3600) " \
    "* 3600 AND hour_epoch <= (? / 3600) * 3600 ) "
#define KIV_NOT_COVERED                                                                                             \
    "NOT EXISTS ( SELECT 1 FROM covered c WHERE c.hour = (modem_snapshots.snapshot_at / 3600) * 3600 AND c.name = " \
    "LOWER(CASE WHEN modem_snapshots.interface_name LIKE 'hs-%' THEN SUBSTR(modem_snapshots.interface_name, 4) "    \
    "ELSE modem_snapshots.interface_name END) )"

const QString kPeriodVolumeSql = QStringLiteral(
    KIV_COVERED_HOURS "SELECT interface_name, SUM(ap_gb) AS total_gb FROM ( SELECT CASE WHEN server LIKE 'hs-%' THEN SUBSTR(server, 4) "
    "ELSE server END AS interface_name, SUM(session_gb) AS ap_gb FROM session_completions WHERE hour_epoch >= ? AND "
    "hour_epoch < ? GROUP BY interface_name UNION ALL SELECT interface_name, SUM(CASE WHEN seed_count > 0 THEN "
    "seed_gb WHEN max_gb > min_gb THEN max_gb - min_gb ELSE 0 END) AS ap_gb FROM ( SELECT CASE WHEN interface_name "
    "LIKE 'hs-%' THEN SUBSTR(interface_name, 4) ELSE interface_name END AS interface_name, CAST(snapshot_at / ? AS "
    "INTEGER) AS hour_bucket, SUM(CASE WHEN zone = 'ActiveSeed' THEN 1 ELSE 0 END) AS seed_count, SUM(CASE WHEN zone "
    "= 'ActiveSeed' THEN total_gb ELSE 0 END) AS seed_gb, MAX(CASE WHEN zone != 'ActiveSeed' THEN total_gb ELSE NULL "
    "END) AS max_gb, MIN(CASE WHEN zone != 'ActiveSeed' THEN total_gb ELSE NULL END) AS min_gb FROM modem_snapshots "
    "WHERE snapshot_at >= ? AND snapshot_at < ? AND " KIV_NOT_COVERED " GROUP BY interface_name, hour_bucket ) GROUP "
    "BY interface_name ) GROUP BY interface_name");

const QString kPeriodPeakSql = QStringLiteral(
    "SELECT CASE WHEN interface_name LIKE 'hs-%' THEN SUBSTR(interface_name, 4) ELSE interface_name END AS "
    "interface_name, MAX(live_users) AS peak_users FROM modem_snapshots WHERE snapshot_at >= ? AND snapshot_at < ? "
    "AND zone != 'ActiveSeed' GROUP BY interface_name");

const QString kFleetTotalSql = QStringLiteral(
    KIV_COVERED_HOURS "SELECT SUM(total_consumed) AS grand_total FROM ( SELECT COALESCE(SUM(session_gb), 0) AS total_consumed FROM "
    "session_completions WHERE hour_epoch >= ? AND hour_epoch < ? UNION ALL SELECT COALESCE(SUM(per_bucket_gb), 0) "
    "AS total_consumed FROM ( SELECT CAST((snapshot_at - ?) / ? AS INTEGER) AS bucket_index, interface_name, "
    KIV_HOUR_VOLUME " AS per_bucket_gb FROM modem_snapshots WHERE snapshot_at >= ? AND snapshot_at < ? AND "
    KIV_NOT_COVERED " GROUP BY bucket_index, interface_name ) )");

const QString kCountUsersSql =
    QStringLiteral("SELECT COUNT(DISTINCT username) AS cnt FROM daily_unique_users WHERE date >= ? AND date <= ?");

// Reads in one snapshot of the file, so that the summary's state and the rows agree.
template <typename F>
auto readSnapshot(DbSession& s, F&& read)
{
    s.customStatement(QStringLiteral("BEGIN"));
    try {
        auto result = read();
        s.customStatement(QStringLiteral("COMMIT"));
        return result;
    } catch (...) {
        s.customStatement(QStringLiteral("ROLLBACK"));
        throw;
    }
}

// A report's result and whether the summary was far behind the rows.
template <typename T>
struct Read {
    T value;
    bool farBehind = false;
};

// Folds what the summary lacks in the background, so that the next report reads it alone. A small
// lag is the writers' to fold; the reports read those rows themselves meanwhile.
void catchUpLater(AppDatabase* db, bool farBehind)
{
    if (farBehind)
        detach(AnalyticsHourSummary::bringUpToDate(db));
}

// The bucket of a column: equal widths ("CAST((C - s0) / 3600.0 AS INTEGER)", a real division
// truncated toward zero), or a CASE over the inner boundaries.
QString bucketExpression(const QString& column, std::int64_t s0, double width, const std::vector<std::int64_t>& bounds,
                         int count)
{
    if (bounds.empty())
        return QStringLiteral("CAST((") + column + QStringLiteral(" - ") + QString::number(s0) + QStringLiteral(") / ") +
               DartFormat::doubleToString(width) + QStringLiteral(" AS INTEGER)");
    // One bucket with two boundaries has no inner boundary: everything falls in bucket 0.
    if (count <= 1)
        return QStringLiteral("0");
    QString sql = QStringLiteral("CASE");
    for (int i = 1; i <= count - 1; ++i)
        sql += QStringLiteral(" WHEN ") + column + QStringLiteral(" < ") + QString::number(bounds[i]) +
               QStringLiteral(" THEN ") + QString::number(i - 1);
    return sql + QStringLiteral(" ELSE ") + QString::number(count - 1) + QStringLiteral(" END");
}

struct BucketPlan {
    std::int64_t s0 = 0;
    std::int64_t s1 = 0;
    double width = 0;
    std::vector<std::int64_t> bounds;  // empty: equal widths
};

BucketPlan planBuckets(const FleetBucketsRequest& r)
{
    BucketPlan plan;
    plan.s0 = toEpochSeconds(r.start);
    plan.s1 = toEpochSeconds(r.end);
    plan.width = double(plan.s1 - plan.s0) / double(r.bucketCount);
    if (r.boundaries && r.boundaries->size() == std::size_t(r.bucketCount) + 1)
        for (const QDateTime& b : *r.boundaries)
            plan.bounds.push_back(toEpochSeconds(b));
    return plan;
}

// A bucket of a second, as the bucket expression computes it.
std::int64_t bucketOf(const BucketPlan& p, int count, std::int64_t t)
{
    if (p.bounds.empty())
        return std::int64_t(double(t - p.s0) / p.width);  // truncated toward zero, as CAST does
    for (int i = 1; i <= count - 1; ++i)
        if (t < p.bounds[std::size_t(i)])
            return i - 1;
    return count - 1;
}

// Whether hours counted from the start are clock hours and each lies within one bucket, so that
// an hour's figures can be bucketed by its first second.
bool bucketsHoldWholeHours(const BucketPlan& p, int count)
{
    constexpr std::int64_t kMaxHours = 1'000'000;
    if (p.s0 < 0 || p.s0 % 3600 != 0 || (p.s1 - p.s0) / 3600 > kMaxHours)
        return false;
    for (int i = 2; i <= count - 1 && !p.bounds.empty(); ++i)
        if (p.bounds[std::size_t(i)] < p.bounds[std::size_t(i - 1)])
            return false;
    for (std::int64_t h = p.s0; h < p.s1; h += 3600)
        if (bucketOf(p, count, h) != bucketOf(p, count, std::min(h + 3599, p.s1 - 1)))
            return false;
    return true;
}

// Hours counted from the start of the period are clock hours, as the summary's are.
bool hoursFromStartAreClockHours(std::int64_t s0)
{
    return s0 >= 0 && s0 % 3600 == 0;
}

using Scan = AnalyticsHourScan;

// A sum that tells "no rows" from 0.
struct Sum {
    bool any = false;
    double value = 0;
    void add(double v)
    {
        any = true;
        value += v;
    }
};

template <typename T>
T& at(std::vector<T>& list, int index)
{
    if (std::size_t(index) >= list.size())
        list.resize(std::size_t(index) + 1);
    return list[std::size_t(index)];
}

// The indexes 0 … n-1 in the order of their names.
std::vector<int> byName(int n, const std::function<const std::string&(int)>& name)
{
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        order[std::size_t(i)] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return name(a) < name(b); });
    return order;
}

ApPeriodSummary summaryFromRows(DbSession& s, std::int64_t s0, std::int64_t s1)
{
    ApPeriodSummary out;
    const auto statements = AnalyticsDatabase::apPeriodSummaryStatements(s0, s1);
    for (const SqlRow& row : s.customSelect(statements[0].sql, statements[0].args))
        out.set(row.at(0).toText(), ApPeriodRow{row.at(1).toDouble(), 0});
    for (const SqlRow& row : s.customSelect(statements[1].sql, statements[1].args)) {
        const QString name = row.at(0).toText();
        out.set(name, ApPeriodRow{out.value(name).value_or(ApPeriodRow{}).totalGb, row.at(1).toInt()});
    }
    return out;
}

// As the statements over the rows: first the volumes by report name in name order (sessions and
// the hours they do not cover), then the peaks by stored name in name order (a name stored with
// and without "hs-" comes twice, and the later one wins).
// With `total`, the fleet's volume of the same hours as well (as totalFromScan adds it up), for a
// period whose hours counted from its start are clock hours: one pass instead of two.
ApPeriodSummary summaryFromScan(DbSession& s, const AnalyticsHourSummary::State& state, std::int64_t s0, std::int64_t s1,
                                double* total = nullptr)
{
    Scan scan(s, state, s0, s1);
    std::vector<Sum> sessionGb;
    std::vector<Sum> hourGb;
    std::vector<Scan::Number> peaks;  // by stored name
    std::vector<int> reportOf;        // by stored name
    double sessionTotal = 0;
    double hourTotal = 0;
    scan.run([&](const Scan::Session& x) {
                 at(sessionGb, x.name).add(x.gb);
                 sessionTotal += x.gb;
             },
             [&](const Scan::Hour& h) {
                 if (!h.covered) {
                     at(hourGb, h.name).add(h.volumeGb);
                     hourTotal += h.volumeGb;
                 }
                 Scan::Number& peak = at(peaks, h.storedName);
                 if (h.peakUsers.greaterThan(peak))
                     peak = h.peakUsers;
                 at(reportOf, h.storedName) = h.name;
             });
    if (total)
        *total = sessionTotal + hourTotal;
    ApPeriodSummary out;
    for (const int name : byName(scan.reportNameCount(), [&](int i) -> const std::string& { return scan.reportName(i); })) {
        const Sum sessions = name < int(sessionGb.size()) ? sessionGb[std::size_t(name)] : Sum{};
        const Sum hours = name < int(hourGb.size()) ? hourGb[std::size_t(name)] : Sum{};
        if (sessions.any || hours.any)
            out.set(QString::fromStdString(scan.reportName(name)), ApPeriodRow{sessions.value + hours.value, 0});
    }
    for (const int stored : byName(int(peaks.size()), [&](int i) -> const std::string& { return scan.storedName(i); })) {
        if (!peaks[std::size_t(stored)].present)
            continue;
        const QString name = QString::fromStdString(scan.reportName(reportOf[std::size_t(stored)]));
        out.set(name, ApPeriodRow{out.value(name).value_or(ApPeriodRow{}).totalGb, peaks[std::size_t(stored)].toInt()});
    }
    return out;
}

double totalFromScan(DbSession& s, const AnalyticsHourSummary::State& state, std::int64_t s0, std::int64_t s1)
{
    Scan scan(s, state, s0, s1);
    double sessions = 0;
    double hours = 0;
    scan.run([&](const Scan::Session& x) { sessions += x.gb; },
             [&](const Scan::Hour& h) {
                 if (!h.covered)
                     hours += h.volumeGb;
             });
    return sessions + hours;
}

// One row per bucket that has data: {bucket, total}.
using BucketRows = std::vector<std::pair<std::int64_t, double>>;

// Buckets that hold whole clock hours: data mode adds the sessions and the hours they do not
// cover; users mode takes the highest, over the hours, of the sum over stored names of each
// name's highest user count in that hour.
BucketRows bucketsFromScan(DbSession& s, const AnalyticsHourSummary::State& state, const FleetBucketsRequest& request)
{
    const BucketPlan p = planBuckets(request);
    const int count = request.bucketCount;
    Scan scan(s, state, p.s0, p.s1);
    BucketRows rows;
    if (request.dataMode) {
        std::vector<Sum> sessions(static_cast<std::size_t>(count));
        std::vector<Sum> hours(static_cast<std::size_t>(count));
        const auto in = [&](std::vector<Sum>& list, std::int64_t hour) -> Sum* {
            const std::int64_t b = bucketOf(p, count, hour);
            return b >= 0 && b < count ? &list[std::size_t(b)] : nullptr;
        };
        scan.run(
            [&](const Scan::Session& x) {
                if (Sum* sum = in(sessions, x.hour))
                    sum->add(x.gb);
            },
            [&](const Scan::Hour& h) {
                if (Sum* sum = h.covered ? nullptr : in(hours, h.hour))
                    sum->add(h.volumeGb);
            });
        for (int b = 0; b < count; ++b)
            if (sessions[std::size_t(b)].any || hours[std::size_t(b)].any)
                rows.emplace_back(b, sessions[std::size_t(b)].value + hours[std::size_t(b)].value);
        return rows;
    }
    // Users per clock hour of the period, then the busiest hour of each bucket.
    std::vector<Sum> perHour(std::size_t((p.s1 - p.s0 + 3599) / 3600));
    std::vector<bool> hourHasRows(perHour.size(), false);
    scan.run(nullptr, [&](const Scan::Hour& h) {
        const std::size_t i = std::size_t((h.hour - p.s0) / 3600);
        if (i >= perHour.size())
            return;
        hourHasRows[i] = true;
        if (h.maxUsers.present)
            perHour[i].add(h.maxUsers.value());
    });
    std::vector<Sum> busiest(static_cast<std::size_t>(count));
    std::vector<bool> bucketHasRows(std::size_t(count), false);
    for (std::size_t i = 0; i < perHour.size(); ++i) {
        if (!hourHasRows[i])
            continue;
        const std::int64_t b = bucketOf(p, count, p.s0 + std::int64_t(i) * 3600);
        if (b < 0 || b >= count)
            continue;
        bucketHasRows[std::size_t(b)] = true;
        Sum& most = busiest[std::size_t(b)];
        if (perHour[i].any && (!most.any || perHour[i].value > most.value))
            most = perHour[i];
    }
    for (int b = 0; b < count; ++b)
        if (bucketHasRows[std::size_t(b)])
            rows.emplace_back(b, busiest[std::size_t(b)].value);
    return rows;
}

QCoro::Task<ApPeriodSummary> periodSummaryJob(AppDatabase* db, std::int64_t s0, std::int64_t s1)
{
    co_await ensureAnalyticsTable(db, AnalyticsTable::modemSnapshots);
    co_await ensureAnalyticsTable(db, AnalyticsTable::sessionCompletions);
    Read<ApPeriodSummary> read = co_await DatabaseReader::of(*db).read([s0, s1](DbSession& s) {
        return readSnapshot(s, [&] {
            const AnalyticsHourSummary::State state = AnalyticsHourSummary::state(s);
            return Read<ApPeriodSummary>{summaryFromScan(s, state, s0, s1), state.farBehind()};
        });
    });
    catchUpLater(db, read.farBehind);
    co_return std::move(read.value);
}

QCoro::Task<double> fleetTotalJob(AppDatabase* db, std::int64_t s0, std::int64_t s1)
{
    co_await ensureAnalyticsTable(db, AnalyticsTable::modemSnapshots);
    co_await ensureAnalyticsTable(db, AnalyticsTable::sessionCompletions);
    const Read<double> read = co_await DatabaseReader::of(*db).read([s0, s1](DbSession& s) {
        return readSnapshot(s, [&] {
            const AnalyticsHourSummary::State state = AnalyticsHourSummary::state(s);
            if (hoursFromStartAreClockHours(s0))
                return Read<double>{totalFromScan(s, state, s0, s1), state.farBehind()};
            const AnalyticsDatabase::ReportStatement statement = AnalyticsDatabase::fleetTotalStatements(s0, s1).front();
            return Read<double>{s.selectValue(statement.sql, statement.args).toDouble(), false};
        });
    });
    catchUpLater(db, read.farBehind);
    co_return read.value;
}

QCoro::Task<ApPeriodFigures> periodFiguresJob(AppDatabase* db, std::int64_t s0, std::int64_t s1)
{
    if (!hoursFromStartAreClockHours(s0)) {
        // The total groups hours counted from the start, the summary clock hours: two reads.
        auto summary = periodSummaryJob(db, s0, s1);
        auto total = fleetTotalJob(db, s0, s1);
        ApPeriodFigures figures;
        figures.summary = co_await std::move(summary);
        figures.totalGb = co_await std::move(total);
        co_return figures;
    }
    co_await ensureAnalyticsTable(db, AnalyticsTable::modemSnapshots);
    co_await ensureAnalyticsTable(db, AnalyticsTable::sessionCompletions);
    Read<ApPeriodFigures> read = co_await DatabaseReader::of(*db).read([s0, s1](DbSession& s) {
        return readSnapshot(s, [&] {
            const AnalyticsHourSummary::State state = AnalyticsHourSummary::state(s);
            ApPeriodFigures figures;
            figures.summary = summaryFromScan(s, state, s0, s1, &figures.totalGb);
            return Read<ApPeriodFigures>{std::move(figures), state.farBehind()};
        });
    });
    catchUpLater(db, read.farBehind);
    co_return std::move(read.value);
}

QCoro::Task<std::int64_t> countUsersJob(AppDatabase* db, QString from, QString to)
{
    co_await ensureAnalyticsTable(db, AnalyticsTable::dailyUniqueUsers);
    co_return co_await DatabaseReader::of(*db).read([from, to](DbSession& s) { return s.selectValue(kCountUsersSql, {from, to}).toInt(); });
}

QCoro::Task<FleetBuckets> bucketsJob(AppDatabase* db, FleetBucketsRequest request)
{
    co_await ensureAnalyticsTable(db, AnalyticsTable::modemSnapshots);
    if (request.dataMode)
        co_await ensureAnalyticsTable(db, AnalyticsTable::sessionCompletions);
    FleetBuckets result;
    result.flags = request.flags;
    if (request.bucketCount < 1)
        co_return result;
    const int count = request.bucketCount;
    result.values.assign(std::size_t(count), 0.0);
    if (planBuckets(request).width <= 0)
        co_return result;
    const Read<BucketRows> read = co_await DatabaseReader::of(*db).read([request](DbSession& s) {
        return readSnapshot(s, [&] {
            const AnalyticsHourSummary::State state = AnalyticsHourSummary::state(s);
            if (bucketsHoldWholeHours(planBuckets(request), request.bucketCount))
                return Read<BucketRows>{bucketsFromScan(s, state, request), state.farBehind()};
            const AnalyticsDatabase::ReportStatement statement = AnalyticsDatabase::fleetBucketsStatements(request).front();
            BucketRows rows;
            for (const SqlRow& row : s.customSelect(statement.sql, statement.args))
                rows.emplace_back(row.at(0).toInt(), row.at(1).toDouble());
            return Read<BucketRows>{std::move(rows), false};
        });
    });
    catchUpLater(db, read.farBehind);
    for (const auto& [bucket, total] : read.value) {
        if (bucket < 0 || bucket >= count)
            continue;
        result.values[std::size_t(bucket)] = total;
        if (bucket < std::int64_t(result.flags.size()))
            result.flags[std::size_t(bucket)] = true;
    }
    co_return result;
}

std::vector<AnalyticsDatabase::ReportStatement> scanStatements(const AnalyticsHourSummary::State& state, std::int64_t s0,
                                                               std::int64_t s1)
{
    std::vector<AnalyticsDatabase::ReportStatement> statements;
    for (const AnalyticsHourSummary::Cte& statement : AnalyticsHourScan::statements(state, s0, s1))
        statements.push_back({statement.sql, statement.args});
    return statements;
}

}  // namespace

std::vector<AnalyticsDatabase::ReportStatement> AnalyticsDatabase::apPeriodSummaryStatements(std::int64_t s0,
                                                                                            std::int64_t s1,
                                                                                            const SummaryState* state)
{
    if (state)
        return scanStatements(*state, s0, s1);
    return {{kPeriodVolumeSql, {s0, s1, s0, s1, 3600, s0, s1}}, {kPeriodPeakSql, {s0, s1}}};
}

std::vector<AnalyticsDatabase::ReportStatement> AnalyticsDatabase::fleetTotalStatements(std::int64_t s0, std::int64_t s1,
                                                                                       const SummaryState* state)
{
    if (state && hoursFromStartAreClockHours(s0))
        return scanStatements(*state, s0, s1);
    return {{kFleetTotalSql, {s0, s1, s0, s1, s0, 3600, s0, s1}}};
}

std::vector<AnalyticsDatabase::ReportStatement> AnalyticsDatabase::fleetBucketsStatements(const FleetBucketsRequest& request,
                                                                                         const SummaryState* state)
{
    const BucketPlan p = planBuckets(request);
    const int count = request.bucketCount;
    if (state && bucketsHoldWholeHours(p, count)) {
        std::vector<ReportStatement> statements = scanStatements(*state, p.s0, p.s1);
        if (!request.dataMode)
            statements.erase(statements.begin());  // users come from the hours alone
        return statements;
    }
    const QString hourBucket = bucketExpression(QStringLiteral("hour_epoch"), p.s0, p.width, p.bounds, count);
    if (request.dataMode) {
        return {{QStringLiteral(KIV_COVERED_HOURS "SELECT display_bucket, SUM(bucket_data) AS bucket_total FROM ( SELECT ") +
                     hourBucket +
                     QStringLiteral(" AS display_bucket, SUM(session_gb) AS bucket_data FROM session_completions WHERE "
                                    "hour_epoch >= ? AND hour_epoch < ? GROUP BY display_bucket UNION ALL SELECT "
                                    "display_bucket, SUM(hour_delta) AS bucket_data FROM ( SELECT ") +
                     bucketExpression(QStringLiteral("snapshot_at"), p.s0, p.width, p.bounds, count) +
                     QStringLiteral(" AS display_bucket, CAST((snapshot_at - ?) / ? AS INTEGER) AS hour_bucket, "
                                    "interface_name, " KIV_HOUR_VOLUME " AS hour_delta FROM modem_snapshots WHERE "
                                    "snapshot_at >= ? AND snapshot_at < ? AND " KIV_NOT_COVERED " GROUP BY "
                                    "hour_bucket, interface_name ) GROUP BY display_bucket ) GROUP BY display_bucket"),
                 {p.s0, p.s1, p.s0, p.s1, p.s0, 3600, p.s0, p.s1}}};
    }
    return {{QStringLiteral("SELECT bucket_index, MAX(hour_total) AS bucket_total FROM ( SELECT bucket_index, "
                            "hour_bucket, SUM(ap_max) AS hour_total FROM ( SELECT ") +
                 bucketExpression(QStringLiteral("snapshot_at"), p.s0, p.width, p.bounds, count) +
                 QStringLiteral(" AS bucket_index, CAST((snapshot_at - ?) / ? AS INTEGER) AS hour_bucket, "
                                "interface_name, MAX(live_users) AS ap_max FROM modem_snapshots WHERE snapshot_at >= ? "
                                "AND snapshot_at < ? GROUP BY bucket_index, hour_bucket, interface_name ) GROUP BY "
                                "bucket_index, hour_bucket ) GROUP BY bucket_index"),
             {p.s0, 3600, p.s0, p.s1}}};
}

QString AnalyticsDatabase::dayText(const QDateTime& instant)
{
    return dayText(instant.date());
}

QString AnalyticsDatabase::dayText(const QDate& date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QCoro::Task<ApPeriodSummary> AnalyticsDatabase::getApPeriodSummary(QDateTime start, QDateTime end)
{
    return periodSummaryJob(&m_db, toEpochSeconds(start), toEpochSeconds(end));
}

QCoro::Task<double> AnalyticsDatabase::getFleetTotalDataGb(QDateTime start, QDateTime end)
{
    return fleetTotalJob(&m_db, toEpochSeconds(start), toEpochSeconds(end));
}

QCoro::Task<ApPeriodFigures> AnalyticsDatabase::getPeriodFigures(QDateTime start, QDateTime end)
{
    return periodFiguresJob(&m_db, toEpochSeconds(start), toEpochSeconds(end));
}

QCoro::Task<std::int64_t> AnalyticsDatabase::countDistinctUsersInPeriod(QDateTime start, QDateTime end)
{
    return countUsersJob(&m_db, dayText(start), dayText(end));
}

QCoro::Task<FleetBuckets> AnalyticsDatabase::getFleetSnapshotBuckets(FleetBucketsRequest request)
{
    return bucketsJob(&m_db, std::move(request));
}

}  // namespace kiv
