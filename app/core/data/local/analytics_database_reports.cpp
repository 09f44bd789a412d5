// The reports of the network analytics screens.
//
// The data volume of a period adds two sources without counting an hour twice: the hourly
// volumes of session_completions, and what modem_snapshots imply for the hours and access
// points that session_completions does not cover (seeded rows sum; otherwise the rise of the
// counter within the hour).

#include "analytics_database.h"

#include "core/data/local/analytics_tables.h"
#include "core/data/local/app_database.h"
#include "core/utils/dart_format.h"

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

SqlArgs toArgs(const std::vector<std::int64_t>& values)
{
    return SqlArgs(values.begin(), values.end());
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

QCoro::Task<ApPeriodSummary> periodSummaryJob(AppDatabase* db, std::int64_t s0, std::int64_t s1)
{
    co_await ensureAnalyticsTable(db, AnalyticsTable::modemSnapshots);
    co_await ensureAnalyticsTable(db, AnalyticsTable::sessionCompletions);
    co_return co_await db->run([s0, s1](DbSession& s) {
        ApPeriodSummary summary;
        const auto statements = AnalyticsDatabase::apPeriodSummaryStatements(s0, s1);
        for (const SqlRow& row : s.customSelect(statements[0].sql, toArgs(statements[0].args)))
            summary.set(row.at(0).toText(), ApPeriodRow{row.at(1).toDouble(), 0});
        for (const SqlRow& row : s.customSelect(statements[1].sql, toArgs(statements[1].args))) {
            const QString name = row.at(0).toText();
            const double gb = summary.value(name).value_or(ApPeriodRow{}).totalGb;
            summary.set(name, ApPeriodRow{gb, row.at(1).toInt()});
        }
        return summary;
    });
}

QCoro::Task<double> fleetTotalJob(AppDatabase* db, std::int64_t s0, std::int64_t s1)
{
    co_await ensureAnalyticsTable(db, AnalyticsTable::modemSnapshots);
    co_await ensureAnalyticsTable(db, AnalyticsTable::sessionCompletions);
    co_return co_await db->run([s0, s1](DbSession& s) {
        return s.selectValue(kFleetTotalSql, {s0, s1, s0, s1, s0, 3600, s0, s1}).toDouble();
    });
}

QCoro::Task<std::int64_t> countUsersJob(AppDatabase* db, QString from, QString to)
{
    co_await ensureAnalyticsTable(db, AnalyticsTable::dailyUniqueUsers);
    co_return co_await db->run([from, to](DbSession& s) { return s.selectValue(kCountUsersSql, {from, to}).toInt(); });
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
    const AnalyticsDatabase::ReportStatement statement = AnalyticsDatabase::fleetBucketsStatement(request);
    const std::vector<SqlRow> rows =
        co_await db->run([statement](DbSession& s) { return s.customSelect(statement.sql, toArgs(statement.args)); });
    for (const SqlRow& row : rows) {
        const std::int64_t bucket = row.at(0).toInt();
        if (bucket < 0 || bucket >= count)
            continue;
        result.values[std::size_t(bucket)] = row.at(1).toDouble();
        if (bucket < std::int64_t(result.flags.size()))
            result.flags[std::size_t(bucket)] = true;
    }
    co_return result;
}

}  // namespace

std::vector<AnalyticsDatabase::ReportStatement> AnalyticsDatabase::apPeriodSummaryStatements(std::int64_t s0,
                                                                                            std::int64_t s1)
{
    return {{kPeriodVolumeSql, {s0, s1, s0, s1, 3600, s0, s1}}, {kPeriodPeakSql, {s0, s1}}};
}

AnalyticsDatabase::ReportStatement AnalyticsDatabase::fleetBucketsStatement(const FleetBucketsRequest& request)
{
    const BucketPlan p = planBuckets(request);
    const int count = request.bucketCount;
    if (request.dataMode) {
        return {QStringLiteral(KIV_COVERED_HOURS "SELECT display_bucket, SUM(bucket_data) AS bucket_total FROM ( SELECT ") +
                    bucketExpression(QStringLiteral("hour_epoch"), p.s0, p.width, p.bounds, count) +
                    QStringLiteral(" AS display_bucket, SUM(session_gb) AS bucket_data FROM session_completions WHERE "
                                   "hour_epoch >= ? AND hour_epoch < ? GROUP BY display_bucket UNION ALL SELECT "
                                   "display_bucket, SUM(hour_delta) AS bucket_data FROM ( SELECT ") +
                    bucketExpression(QStringLiteral("snapshot_at"), p.s0, p.width, p.bounds, count) +
                    QStringLiteral(" AS display_bucket, CAST((snapshot_at - ?) / ? AS INTEGER) AS hour_bucket, "
                                   "interface_name, " KIV_HOUR_VOLUME " AS hour_delta FROM modem_snapshots WHERE "
                                   "snapshot_at >= ? AND snapshot_at < ? AND " KIV_NOT_COVERED " GROUP BY "
                                   "hour_bucket, interface_name ) GROUP BY display_bucket ) GROUP BY display_bucket"),
                {p.s0, p.s1, p.s0, p.s1, p.s0, 3600, p.s0, p.s1}};
    }
    return {QStringLiteral("SELECT bucket_index, MAX(hour_total) AS bucket_total FROM ( SELECT bucket_index, "
                           "hour_bucket, SUM(ap_max) AS hour_total FROM ( SELECT ") +
                bucketExpression(QStringLiteral("snapshot_at"), p.s0, p.width, p.bounds, count) +
                QStringLiteral(" AS bucket_index, CAST((snapshot_at - ?) / ? AS INTEGER) AS hour_bucket, "
                               "interface_name, MAX(live_users) AS ap_max FROM modem_snapshots WHERE snapshot_at >= ? "
                               "AND snapshot_at < ? GROUP BY bucket_index, hour_bucket, interface_name ) GROUP BY "
                               "bucket_index, hour_bucket ) GROUP BY bucket_index"),
            {p.s0, 3600, p.s0, p.s1}};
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

QCoro::Task<std::int64_t> AnalyticsDatabase::countDistinctUsersInPeriod(QDateTime start, QDateTime end)
{
    return countUsersJob(&m_db, dayText(start), dayText(end));
}

QCoro::Task<FleetBuckets> AnalyticsDatabase::getFleetSnapshotBuckets(FleetBucketsRequest request)
{
    return bucketsJob(&m_db, std::move(request));
}

}  // namespace kiv
