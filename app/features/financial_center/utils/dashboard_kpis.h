#pragma once
// The financial centre's key figures, computed afresh from the money holder and the shops: the
// month's opening and closing balance, the year to date, the current month and today. Year, month
// and "now" are read once, from `now`. The dues come from the shops' monthly performance matrix
// of the year (every shop, no zone).

#include "core/domain/shops/shop.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace kiv {

class FinancialProvider;

struct DashboardKpis {
    double monthOpening = 0;
    double monthIncome = 0;
    double monthExpenses = 0;
    double monthNet = 0;
    double monthClosing = 0;
    QString monthLabel;  // "March 2025"
    QString todayLabel;  // "5 Mar 2025"
    double annualIncome = 0;
    double annualDues = 0;
    double carriedDues = 0;
    double annualExpenses = 0;
    double annualNet = 0;
    double monthClosingDue = 0;
    double monthOpeningDue = 0;
    double todayIncome = 0;
    double todayExpenses = 0;

    bool operator==(const DashboardKpis&) const = default;

    static DashboardKpis compute(const FinancialProvider& finances, const std::vector<Shop>& shops, const QDateTime& now);
};

}  // namespace kiv
