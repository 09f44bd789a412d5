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
    // Only the three columns the figures use: the raw messages of a long history stay unread.
    std::vector<OnlineVendingSaleRecord> light;
    for (const SqlRow& row : s.customSelect(
             QStringLiteral("SELECT profile_name, amount_paid, created_at FROM online_vending_sales"))) {
        OnlineVendingSaleRecord sale;
        sale.profileName = row.get<std::optional<QString>>(QStringLiteral("profile_name"));
        sale.amountPaid = row.get<double>(QStringLiteral("amount_paid"));
        // As an instant: the periods compare instants, and a local time costs a zone look-up.
        sale.createdAt = QDateTime::fromSecsSinceEpoch(row.get<std::int64_t>(QStringLiteral("created_at")), Qt::UTC);
        light.push_back(std::move(sale));
    }
    OnlineSalesDigest digest;
    digest.breakdown = SalesCalculator::computeSalesBreakdown(light, now);
    digest.figures = OnlineVendingRules::salesFigures(light, now.toLocalTime().date());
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
