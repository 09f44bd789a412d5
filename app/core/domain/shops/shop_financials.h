#pragma once
// The figures of one shop, derived from its ledger. Sums are not rounded. A shop without ledger
// entries has the zero record.

#include <map>

namespace kiv {

struct ShopFinancials {
    double totalSales = 0.0;      // every sale entry, returns included (they are negative)
    double totalCollected = 0.0;
    double yearSales = 0.0;       // the same for the current calendar year
    double yearCollected = 0.0;
    double yearCardCount = 0.0;   // per-type card counts of the year's sales
    int activeMonths = 0;         // months of the year whose net sales are above 0
    double activeMonthsSales = 0.0;
    double freeCardsCost = 0.0;   // value of the free cards given (promotions)
    std::map<int, double> monthlySales;      // month 1-12 of the current year
    std::map<int, double> monthlyCollected;

    bool operator==(const ShopFinancials&) const = default;
};

}  // namespace kiv
