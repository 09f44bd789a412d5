/*
 * Groups sales by profile name in one pass, adding each sale to its group's total and to the
 * periods whose local start it has reached. A hash from name to position finds the group quickly,
 * while the vector keeps the order of first appearance.
 */
#include "sales_calculator.h"

#include "core/utils/clock.h"

#include <QHash>

namespace kiv {

ProfileSalesMap SalesCalculator::computeSalesBreakdown(const std::vector<OnlineVendingSaleRecord>& sales,
                                                        std::optional<QDateTime> now)
{
    // The clock is read once, so the three starts belong to the same day.
    const QDateTime local = now.value_or(clock().now()).toLocalTime();
    const QDate today = local.date();
    const std::int64_t todayStart = QDateTime(today, QTime(0, 0)).toMSecsSinceEpoch();
    const std::int64_t monthStart = QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)).toMSecsSinceEpoch();
    const std::int64_t yearStart = QDateTime(QDate(today.year(), 1, 1), QTime(0, 0)).toMSecsSinceEpoch();

    ProfileSalesMap figures;
    QHash<QString, std::size_t> index;
    for (const OnlineVendingSaleRecord& sale : sales) {
        const QString name = sale.profileName.value_or(QStringLiteral("Unknown"));
        auto it = index.constFind(name);
        if (it == index.constEnd()) {
            // Stores a position, not a pointer, as the vector may move its items when it grows.
            // The size before the append is the new item's index.
            it = index.insert(name, figures.size());
            figures.emplace_back(name, ProfileSalesBreakdown{});
        }
        ProfileSalesBreakdown& f = figures[*it].second;
        const double amount = sale.amountPaid;
        const std::int64_t at = sale.createdAt.toMSecsSinceEpoch();
        ++f.totalCount;
        f.totalAmount += amount;
        // The periods are tested separately: early in January, all three starts can be the same
        // midnight.
        if (at >= yearStart) {
            ++f.yearCount;
            f.yearAmount += amount;
        }
        if (at >= monthStart) {
            ++f.monthCount;
            f.monthAmount += amount;
        }
        if (at >= todayStart) {
            ++f.todayCount;
            f.todayAmount += amount;
        }
    }
    return figures;
}

}  // namespace kiv
