#pragma once
// The figures of the reports' dashboards for one calendar year, from the ledger's index in one
// pass: sales and collections per month, and per card type its cards and its share of the money
// per month, for every type of the list at once (so a change of mode or of the drawn types needs
// no new pass). Only sales count (a collection without cards too); promotions and credit sales
// never. Which shops count is given per shop of the index (the zone filter, or one shop).

#include "core/domain/shops/shop.h"
#include "core/domain/shops/shop_ledger_index.h"

#include <QColor>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace kiv {

using MonthValues = std::array<double, 12>;

// One drawn line of the card-type chart: the type, its colour (by its place in the whole list,
// so it keeps it while others are hidden) and its twelve points.
struct CardTypeSeries {
    std::int64_t type = 0;
    QColor color;
    MonthValues points{};
};

struct DashboardFigures {
    int year = 0;
    MonthValues sales{};
    MonthValues collected{};
    std::vector<std::int64_t> cardTypes;      // the types the figures are for, ascending
    std::vector<MonthValues> typeCounts;      // per type of cardTypes
    std::vector<MonthValues> typeAmounts;     // per type: its share of the entries' totals

    // Collected ÷ sales × 100 over the year; 0 without sales. Not capped.
    double annualRate() const;
    // The drawn lines: the selected types in list order, counts or money.
    std::vector<CardTypeSeries> cardTypeSeries(const QSet<std::int64_t>& selected, bool amountMode) const;
};

class ReportDashboard {
public:
    // Which shops of the index pass the dashboard's zone filter. With nothing selected all pass;
    // otherwise a shop's zone is its listed location (the first listed shop of an id wins), "No
    // Location" when it is not listed, and an empty zone or "No Location" always passes.
    static std::vector<char> zoneFilterSlots(const ShopLedgerIndex& index, const std::vector<Shop>& shops,
                                             const QSet<QString>& selectedZones);
    // Only that shop passes.
    static std::vector<char> shopSlots(const ShopLedgerIndex& index, const QString& shopId);

    // The year's figures of the passing shops, for the types of `cardTypes` (ascending).
    static DashboardFigures compute(const ShopLedgerIndex& index, int year, const std::vector<char>& passing,
                                    std::vector<std::int64_t> cardTypes);

    // The colour of the type at position i of the list.
    static QColor cardTypeColor(std::size_t position);
    // All points of the drawn lines added up.
    static double grandTotal(const std::vector<CardTypeSeries>& series);
    // "Annual Collection Rate: 125.0%" (label given); right to left the figure is kept in
    // reading order between isolates.
    static QString rateChipText(const QString& label, double rate, bool rightToLeft = false);
};

}  // namespace kiv
