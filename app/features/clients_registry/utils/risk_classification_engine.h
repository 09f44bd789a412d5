#pragma once
// The figures of the risk views, computed afresh from the shops registry at every refresh and
// never stored: each shop's metrics, the five collection-ratio brackets, the three inactivity
// tiers, the rows of the shop performance table and those of its export.
//
// The operations are static and work on plain inputs (the shops, their figures, the ledger's
// index); buildShopMetrics(ClientsProvider&) reads them from the holder. "Now" is kiv::clock();
// "this year" is its local calendar year. Sales can be zero or negative (returns are sales with
// negative amounts); credit sales count nowhere.

#include "core/domain/shops/shop.h"
#include "core/domain/shops/shop_financials.h"
#include "core/domain/shops/shop_ledger_index.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

class ClientsProvider;

// One shop's risk figures; all-time unless said.
struct ShopRiskMetrics {
    Shop shop;
    double totalSales = 0.0;
    double totalCollected = 0.0;
    double outstanding = 0.0;  // sales − collected; below 0 when the shop paid more than it bought
    double ratio = 1.0;        // collected / sales; exactly 1 without sales
    int daysInactive = -1;     // whole 24-hour periods since the last transaction; -1 without one
    double avgMonthlyAmount = 0.0;  // this year's active months' average
    double freeCardsValue = 0.0;
    double freeCardsPct = 0.0;
    std::array<double, 12> monthlySales{};      // this year's, January first
    std::array<double, 12> monthlyCollected{};

    double salesOf(int month) const { return monthlySales[std::size_t(month - 1)]; }
    double collectedOf(int month) const { return monthlyCollected[std::size_t(month - 1)]; }
};

using ShopRiskMetricsList = std::vector<ShopRiskMetrics>;

// Shops with sales above 0 by their collection ratio, each list in input order.
struct RiskBrackets {
    ShopRiskMetricsList rate95Plus;
    ShopRiskMetricsList rate90to94;
    ShopRiskMetricsList rate80to89;
    ShopRiskMetricsList rate70to79;
    ShopRiskMetricsList rateBelow70;
};

// Shops by whole days without a transaction, each list in input order.
struct InactivityBuckets {
    ShopRiskMetricsList oneWeek;         // 7 to 13
    ShopRiskMetricsList twoWeeks;        // 14 to 20
    ShopRiskMetricsList threeWeeksPlus;  // 21 and more
};

// A shop's best and worst month of this year's sales above 0 ("-" and 0 without one).
struct BestWorstMonths {
    QString bestMonth = QStringLiteral("-");
    double bestMonthSales = 0.0;
    QString worstMonth = QStringLiteral("-");
    double worstMonthSales = 0.0;

    bool operator==(const BestWorstMonths&) const = default;
};

// One row of the shop performance table, in the scope of its filters (month, card type).
struct ShopRiskRow {
    Shop shop;
    double totalSales = 0.0;
    double repaymentPct = 0.0;
    double totalDue = 0.0;
    double freeCardsValue = 0.0;  // always all-time, every card type
    double freeCardsPct = 0.0;
    double avgMonthly = 0.0;
    BestWorstMonths months;

    bool operator==(const ShopRiskRow&) const = default;
};

// One row of the shop performance export: all-time figures.
struct ShopRiskExportRow {
    Shop shop;
    double totalSales = 0.0;
    double repaymentPct = 0.0;
    double avgMonthly = 0.0;
    double freeCardsPct = 0.0;
    double freeCardsValue = 0.0;
    double outstanding = 0.0;
    BestWorstMonths months;
};

// The table's filters as the engine takes them.
struct RiskTableFilter {
    int rateBracket = -1;                     // negative: every rate; 0 … 4 the brackets; above: none
    std::optional<std::int64_t> denomination;  // a card type's face value
    int month = 0;                            // 0 all months, else 1 … 12 of `year`
    int year = 0;
    std::optional<QString> zone;              // the shop's location, exactly
    int sortOrder = 0;                        // 0 highest repayment first, else lowest first
};

class RiskClassificationEngine {
public:
    // The bracket labels, the same in every language, in bracket order.
    static const std::array<QString, 5>& bracketLabels();
    // "" then "Jan" … "Dec": the months of the rows, English in every language.
    static const std::array<QString, 13>& monthAbbreviations();

    // One metric set per shop, in the holder's order of shops.
    static ShopRiskMetricsList buildShopMetrics(ClientsProvider& provider);
    // The same from plain inputs: `financials[i]` are the figures of `shops[i]`; `nowUs` is
    // microseconds since the epoch.
    static ShopRiskMetricsList buildShopMetrics(const std::vector<Shop>& shops, const std::vector<ShopFinancials>& financials,
                                                std::int64_t nowUs);
    // The same from figures by the slots of `index` (the holder's figuresSnapshot): a shop
    // without a slot has none. Reads only its arguments, so it runs on any thread.
    static ShopRiskMetricsList buildShopMetrics(const std::vector<Shop>& shops, const ShopLedgerIndex& index,
                                                const std::vector<ShopFinancials>& figures, std::int64_t nowUs);

    static RiskBrackets computeBrackets(const ShopRiskMetricsList& metrics);
    static InactivityBuckets computeInactivityBuckets(const ShopRiskMetricsList& metrics);

    // The table's rows: filtered by zone and bracket, scoped by month or card type, sorted by
    // repayment (ties keep input order). A card type costs one pass over the ledger's index.
    static std::vector<ShopRiskRow> computeTableRows(const RiskTableFilter& filter, const ShopLedgerIndex& index,
                                                     const ShopRiskMetricsList& metrics);
    // The export's rows: filtered by bracket, highest repayment first (ties keep input order).
    static std::vector<ShopRiskExportRow> computeExportRows(int rateBracket, const ShopRiskMetricsList& metrics);

    // Whether the shop passes the bracket filter: every shop with a negative index; otherwise
    // none with sales exactly 0, every one with sales below 0, and those above 0 whose ratio
    // lies in the bracket.
    static bool passesBracket(int rateBracket, const ShopRiskMetrics& metrics);
    static BestWorstMonths bestAndWorstMonths(const ShopRiskMetrics& metrics);

    // One decimal and "%" ("12.5%"); a value that rounds to zero has no sign.
    static QString percentText(double percent);

    // The 13 texts of an export row at position `position` from 0 ("#1", …); `settled` is
    // the text for a due of 0 or below.
    static std::vector<QString> exportTexts(const ShopRiskExportRow& row, std::size_t position, const QString& settled);
};

}  // namespace kiv
