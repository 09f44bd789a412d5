/*
 * Computes a year's sales, collections and dues by month for one shop, some zones or all shops. It
 * first marks which ledger shops pass the filter and finds each shop's first sale year. Opening
 * balances and unpaid parts of earlier sales then form the due carried into the year, and the
 * year's own sales are added up by month. A last pass carries the due from month to month, while
 * totals and averages stop at the current month.
 */
#include "financial_calculation_service.h"

#include "core/utils/clock.h"
#include "core/utils/kiv_math.h"

#include <climits>

namespace kiv {

namespace {

const QString kNoLocation = QStringLiteral("No Location");

// The comparison is exact, so the same words in another case count as a real zone.
bool hasNoZone(const QString& location) { return location.isEmpty() || location == kNoLocation; }

enum class Mode { oneShop, zones, allShops };

}  // namespace

MonthlyPerformanceMatrix FinancialCalculationService::getMonthlyPerformanceMatrix(
    const std::vector<ShopTransaction>& transactions, int year, const std::vector<Shop>& shops,
    const std::optional<QString>& specificShopId, const std::optional<QSet<QString>>& allowedLocations)
{
    // The index made here lasts only for this call; callers that ask repeatedly can keep one and
    // use the other overload.
    return getMonthlyPerformanceMatrix(ShopLedgerIndex(transactions), year, shops, specificShopId, allowedLocations);
}

MonthlyPerformanceMatrix FinancialCalculationService::getMonthlyPerformanceMatrix(
    const ShopLedgerIndex& ledger, int year, const std::vector<Shop>& shops,
    const std::optional<QString>& specificShopId, const std::optional<QSet<QString>>& allowedLocations)
{
    MonthlyPerformanceMatrix m;
    m.months = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
                QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
                QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};

    const QDate today = clock().now().date();
    // A past year counts in full, the running one up to today's month: in March 2025, 2024 gives
    // 12 and 2025 gives 3. The lower bound of 1 keeps the index `currentMonth - 1` and the
    // divisions below valid.
    m.currentMonth = year < today.year() ? 12 : std::max(1, today.month());

    const Mode mode = specificShopId                                   ? Mode::oneShop
                      : (allowedLocations && !allowedLocations->isEmpty()) ? Mode::zones
                                                                       : Mode::allShops;

    // Which shops of the ledger pass the transaction filter, by the ledger's shop index.
    const std::vector<QString>& ids = ledger.shopIds();
    std::vector<char> passes(ids.size(), mode == Mode::allShops ? 1 : 0);
    if (mode == Mode::oneShop) {
        const int only = ledger.shopIndex(*specificShopId);
        // A shop without ledger entries has no index, so no sale passes, yet its opening balance
        // can still count below.
        if (only >= 0)
            passes[std::size_t(only)] = 1;
    } else if (mode == Mode::zones) {
        QHash<QString, QString> zones;
        for (const Shop& shop : shops)
            if (!zones.contains(shop.id))
                zones.insert(shop.id, shop.location);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const auto zone = zones.constFind(ids[i]);
            // The test for a missing shop must come first, as the iterator may not be read at the
            // end.
            passes[i] = zone == zones.constEnd() || hasNoZone(*zone) || allowedLocations->contains(*zone);
        }
    }

    // The year of each shop's first sale, over the whole ledger without a filter.
    std::vector<int> firstSaleYear(ids.size(), INT_MAX);
    for (const ShopLedgerIndex::Entry& e : ledger.entries())
        if (e.type == TransactionType::sale && e.at.year < firstSaleYear[std::size_t(e.shop)])
            firstSaleYear[std::size_t(e.shop)] = e.at.year;

    double openingDue = 0.0;
    // An opening balance counts from the year of the shop's first sale, or from today's year if it
    // has none. With 500 and a first sale in 2023, the year 2022 gets nothing, and 2023 and later
    // years get 500.
    for (const Shop& shop : shops) {
        if (shop.openingBalance == 0)
            continue;
        // Decided from the shop itself and not from `passes`, which has no place for shops without
        // ledger entries.
        const bool shopPasses = mode == Mode::oneShop ? shop.id == *specificShopId
                                : mode == Mode::zones ? hasNoZone(shop.location) || allowedLocations->contains(shop.location)
                                                      : true;
        if (!shopPasses)
            continue;
        const int index = ledger.shopIndex(shop.id);
        const int first = index >= 0 && firstSaleYear[std::size_t(index)] != INT_MAX ? firstSaleYear[std::size_t(index)]
                                                                                    : today.year();
        if (year >= first)
            openingDue += shop.openingBalance;
    }

    for (const ShopLedgerIndex::Entry& e : ledger.entries()) {
        if (e.type != TransactionType::sale || e.at.year > year || !passes[std::size_t(e.shop)])
            continue;
        if (e.at.year < year) {
            // Only the unpaid part is carried over. An overpaid sale lowers the due: 100 sold and
            // 120 received adds -20.
            openingDue += e.totalAmount - e.amountReceived;
        } else {
            m.monthlySales[std::size_t(e.at.month - 1)] += e.totalAmount;
            m.monthlyCollected[std::size_t(e.at.month - 1)] += e.amountReceived;
        }
    }

    m.openingDueYear = openingDue;
    double running = openingDue;
    // All twelve months are filled, each opening with the previous closing. With 100 carried in,
    // January sales of 500 and 450 collected close at 150; February sales of 200 and 260 collected
    // then close at 90.
    for (std::size_t i = 0; i < 12; ++i) {
        m.monthlyDue[i] = m.monthlySales[i] - m.monthlyCollected[i];
        m.monthlyOpeningDue[i] = running;
        running += m.monthlyDue[i];
        m.monthlyClosingDue[i] = running;
    }
    // Taken at the same month where the totals below stop, so it equals the opening due plus
    // totalDueYear, apart from rounding.
    m.closingDueYear = m.monthlyClosingDue[std::size_t(m.currentMonth - 1)];
    for (std::size_t i = 0; i < std::size_t(m.currentMonth); ++i) {
        m.totalSalesYear += m.monthlySales[i];
        m.totalCollectedYear += m.monthlyCollected[i];
        m.totalDueYear += m.monthlyDue[i];
    }
    // Months without sales count in the divisor: 300, 0 and 600 by March average 300.
    m.avgSales = KivMath::safeDivide(m.totalSalesYear, m.currentMonth);
    m.avgCollected = KivMath::safeDivide(m.totalCollectedYear, m.currentMonth);
    m.avgDue = KivMath::safeDivide(m.totalDueYear, m.currentMonth);
    // A percentage: 900 collected of 1200 sold gives 75.
    m.annualRatio = KivMath::safeDivide(m.totalCollectedYear * 100, m.totalSalesYear);
    return m;
}

}  // namespace kiv
