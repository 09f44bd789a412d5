#include "online_sales_digest.h"

#include "core/data/local/db_session.h"
#include "core/data/local/watched_query.h"
#include "core/utils/clock.h"

namespace kiv {

ProfileSalesBreakdown OnlineSalesDigest::breakdownOf(const QString& profileName) const
{
    for (const auto& [name, figures] : breakdown)
        if (name == profileName)
            return figures;
    return {};
}

OnlineSalesDigest OnlineSalesDigest::read(DbSession& s, const QDateTime& now)
{
    // The sums are made by SQLite, one row per profile: a long history is neither copied out nor
    // turned into records on every change of the table. The bounds are those of
    // SalesCalculator::computeSalesBreakdown (periods without an upper bound) and of
    // OnlineVendingRules::salesFigures (the local day and month), compared as instants in ms.
    const QDate today = now.toLocalTime().date();
    const auto startOf = [](const QDate& day) { return QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch(); };
    const QDate first(today.year(), today.month(), 1);
    const std::int64_t yearStart = startOf(QDate(today.year(), 1, 1));
    const std::int64_t monthStart = startOf(first);
    const std::int64_t monthEnd = startOf(first.addMonths(1));
    const std::int64_t dayStart = startOf(today);
    const std::int64_t dayEnd = startOf(today.addDays(1));
    // A sale without a profile counts under "Unknown"; profiles come in the order of their first
    // sale as stored.
    const std::vector<SqlRow> rows = s.customSelect(
        QStringLiteral("SELECT COALESCE(profile_name, 'Unknown') AS name, COUNT(*) AS n, TOTAL(amount_paid) AS amount, "
                       "SUM(at >= ?1) AS year_n, TOTAL(CASE WHEN at >= ?1 THEN amount_paid END) AS year_amount, "
                       "SUM(at >= ?2) AS month_n, TOTAL(CASE WHEN at >= ?2 THEN amount_paid END) AS month_amount, "
                       "SUM(at >= ?4) AS today_n, TOTAL(CASE WHEN at >= ?4 THEN amount_paid END) AS today_amount, "
                       "SUM(at >= ?2 AND at < ?3) AS in_month_n, "
                       "TOTAL(CASE WHEN at >= ?2 AND at < ?3 THEN amount_paid END) AS in_month_amount, "
                       "SUM(at >= ?4 AND at < ?5) AS in_day_n, "
                       "TOTAL(CASE WHEN at >= ?4 AND at < ?5 THEN amount_paid END) AS in_day_amount "
                       "FROM (SELECT rowid AS k, profile_name, amount_paid, created_at * 1000 AS at FROM online_vending_sales) "
                       "GROUP BY name ORDER BY MIN(k)"),
        {yearStart, monthStart, monthEnd, dayStart, dayEnd});
    OnlineSalesDigest digest;
    for (const SqlRow& row : rows) {
        const auto count = [&row](const char* column) { return row.get<std::int64_t>(QLatin1String(column)); };
        const auto amount = [&row](const char* column) { return row.get<double>(QLatin1String(column)); };
        const ProfileSalesBreakdown f{count("today_n"), amount("today_amount"), count("month_n"), amount("month_amount"),
                                      count("year_n"),  amount("year_amount"),  count("n"),       amount("amount")};
        digest.breakdown.emplace_back(row.get<QString>(QStringLiteral("name")), f);
        OnlinePeriodFigures& p = digest.figures;
        p.totalCount += f.totalCount;
        p.totalAmount += f.totalAmount;
        p.monthCount += count("in_month_n");
        p.monthAmount += amount("in_month_amount");
        p.todayCount += count("in_day_n");
        p.todayAmount += amount("in_day_amount");
    }
    // Sales of one second keep the order they were stored in, the later first.
    digest.newest = s.select<OnlineVendingSaleRecord>(
        QStringLiteral("SELECT * FROM online_vending_sales ORDER BY created_at DESC, rowid DESC LIMIT %1")
            .arg(OnlineVendingRules::kFeedRows));
    return digest;
}

WatchedQuery<OnlineSalesDigest>* OnlineSalesDigest::watch(AppDatabase& db, QObject* parent)
{
    return new WatchedQuery<OnlineSalesDigest>(
        db, {QStringLiteral("online_vending_sales")}, [](DbSession& s) { return read(s, clock().now()); }, parent);
}

}  // namespace kiv
