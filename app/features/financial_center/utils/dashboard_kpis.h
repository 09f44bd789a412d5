#pragma once
// The financial centre's key figures, computed afresh from the money holder and the shops: the
// month's opening and closing balance, the year to date, the current month and today. Year, month
// and "now" are read once, from `now`. The dues come from the shops' monthly performance matrix
// of the year (every shop, no zone). One pass over each list gives every period's sums; the
// inputs are shared and never changed, so the figures can be computed on a worker.

#include "core/domain/finance/expense.h"
#include "core/domain/finance/manual_income.h"
#include "core/domain/shops/shop.h"
#include "core/domain/shops/shop_ledger_index.h"
#include "core/utils/list_view.h"
#include "core/utils/stamped_list.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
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

    // What the figures are computed from, taken from the holders as they are now.
    struct Inputs {
        std::shared_ptr<const ShopLedgerIndex> ledger;
        StampedList<ManualIncome> incomes;
        StampedList<Expense> expenses;
        double openingBalance = 0;
        std::optional<QDateTime> openingBalanceDate;
        ListView<Shop> shops;
        QDateTime now;

        static Inputs of(const FinancialProvider& finances, ListView<Shop> shops, QDateTime now);
    };

    static DashboardKpis compute(const Inputs& inputs);
    static DashboardKpis compute(const FinancialProvider& finances, const std::vector<Shop>& shops, const QDateTime& now);
};

}  // namespace kiv
