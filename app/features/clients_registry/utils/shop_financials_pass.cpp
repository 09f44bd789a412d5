/*
 * Adds the index's entries into one record per shop: all-time sums go straight into the record,
 * while the requested year's months gather in fixed arrays beside it. A second loop then copies
 * the months that had a sale into the record's maps. Both vectors are indexed by the entry's shop
 * number.
 */
#include "shop_financials_pass.h"

#include <array>

namespace kiv {

std::vector<ShopFinancials> shopFinancialsOf(const ShopLedgerIndex& index, int year)
{
    // The index came with the ledger: this pass only adds plain numbers, in ledger order.
    struct Work {
        // A month number indexes directly, 1 to 12; slot 0 stays unused.
        std::array<double, 13> sales{};
        std::array<double, 13> collected{};
        std::array<bool, 13> hasMonth{};
    };
    std::vector<Work> work(index.shopIds().size());
    std::vector<ShopFinancials> figures(index.shopIds().size());
    for (const ShopLedgerIndex::Entry& e : index.entries()) {
        ShopFinancials& f = figures[std::size_t(e.shop)];
        // Free cards add their cost whatever their year and touch no sales figure.
        if (e.type == TransactionType::promotion) {
            f.freeCardsCost += e.costOfGoodsSold;
            continue;
        }
        if (e.type != TransactionType::sale)
            continue;
        f.totalSales += e.totalAmount;
        f.totalCollected += e.amountReceived;
        if (e.at.year != year)
            continue;
        f.yearSales += e.totalAmount;
        f.yearCollected += e.amountReceived;
        f.yearCardCount += e.cardCount;
        Work& w = work[std::size_t(e.shop)];
        w.sales[std::size_t(e.at.month)] += e.totalAmount;
        w.collected[std::size_t(e.at.month)] += e.amountReceived;
        // Kept apart from the sums: a month with 500 sold and 500 returned adds up to 0 but is
        // still listed.
        w.hasMonth[std::size_t(e.at.month)] = true;
    }

    for (std::size_t shop = 0; shop < figures.size(); ++shop) {
        ShopFinancials& f = figures[shop];
        const Work& w = work[shop];
        for (int month = 1; month <= 12; ++month) {
            if (!w.hasMonth[std::size_t(month)])
                continue;
            // Months come in ascending order, so the end is the right hint for each insertion.
            f.monthlySales.emplace_hint(f.monthlySales.end(), month, w.sales[std::size_t(month)]);
            f.monthlyCollected.emplace_hint(f.monthlyCollected.end(), month, w.collected[std::size_t(month)]);
            if (w.sales[std::size_t(month)] > 0) {
                ++f.activeMonths;
                f.activeMonthsSales += w.sales[std::size_t(month)];
            }
        }
    }
    return figures;
}

}  // namespace kiv
