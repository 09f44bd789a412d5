#pragma once
// The monthly performance matrix of the shops' ledger: card sales, money collected and dues per
// month of a year, the dues carried into the year and from month to month, year totals over the
// months that have begun, their averages and the collection ratio. Pure: it reads its arguments
// and the current date (kiv::clock()). Only sales take part; promotions and credit sales never.

#include "core/domain/shops/shop.h"
#include "core/domain/shops/shop_transaction.h"
#include "core/domain/finance/monthly_performance_matrix.h"
#include "core/domain/shops/shop_ledger_index.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace kiv {

class FinancialCalculationService {
public:
    // One shop when `specificShopId` is given (the zones are then ignored); the shops of the
    // zones when `allowedLocations` is given and not empty; otherwise every shop. Shops without
    // a zone ("No Location" or empty), and sales of shops missing from `shops`, always count in
    // zone mode.
    static MonthlyPerformanceMatrix getMonthlyPerformanceMatrix(
        const std::vector<ShopTransaction>& transactions, int year, const std::vector<Shop>& shops,
        const std::optional<QString>& specificShopId = std::nullopt,
        const std::optional<QSet<QString>>& allowedLocations = std::nullopt);
    // The same over a ledger already indexed (FinancialProvider keeps one of its transactions).
    static MonthlyPerformanceMatrix getMonthlyPerformanceMatrix(
        const ShopLedgerIndex& ledger, int year, const std::vector<Shop>& shops,
        const std::optional<QString>& specificShopId = std::nullopt,
        const std::optional<QSet<QString>>& allowedLocations = std::nullopt);
};

}  // namespace kiv
