#pragma once
// What the online vending page shows of the online sales, read on the database thread so that
// the page never walks the whole sales table: the breakdown per profile, the figures of today,
// this month and in all, and the newest rows of the feed. Watched: it is read again after every
// change of the sales table.

#include "features/vending/utils/online_vending_rules.h"
#include "features/vending/utils/sales_calculator.h"

#include <QDateTime>
#include <QObject>

#include <vector>

namespace kiv {

class AppDatabase;
class DbSession;
template <typename T>
class WatchedQuery;

struct OnlineSalesDigest {
    ProfileSalesMap breakdown;
    OnlinePeriodFigures figures;
    // Newest first, at most OnlineVendingRules::kFeedRows.
    std::vector<OnlineVendingSaleRecord> newest;

    // The figures of one profile, all zero without sales.
    ProfileSalesBreakdown breakdownOf(const QString& profileName) const;

    // One read; `now` gives the periods (local time).
    static OnlineSalesDigest read(DbSession& s, const QDateTime& now);
    // Read again on every change of online_vending_sales; "now" is kiv::clock() at each read.
    static WatchedQuery<OnlineSalesDigest>* watch(AppDatabase& db, QObject* parent = nullptr);
};

}  // namespace kiv
