/*
 * Drops choices that are no longer offered, translates the rest into the engine's filter, and puts
 * a chosen sales order on top of the engine's rows.
 */
#include "risk_table_selection.h"

#include <algorithm>

namespace kiv {

bool RiskTableSelection::keepOffered(const QStringList& zones, const std::vector<std::int64_t>& cardTypes)
{
    // Both choices are checked in one call; losing the zone leaves a card type that is still
    // offered untouched.
    bool changed = false;
    if (selectedZone && !zones.contains(*selectedZone)) {
        selectedZone.reset();
        changed = true;
    }
    if (selectedCardType && std::find(cardTypes.begin(), cardTypes.end(), *selectedCardType) == cardTypes.end()) {
        selectedCardType.reset();
        changed = true;
    }
    return changed;
}

RiskTableFilter RiskTableSelection::filter(int year) const
{
    // The sales order is left out, since the engine sorts by repayment only; rows() applies it
    // afterwards.
    return {.rateBracket = rateBracket,
            .denomination = selectedCardType,
            .month = selectedMonth,
            .year = year,
            .zone = selectedZone,
            .sortOrder = sortOrder};
}

std::vector<ShopRiskRow> RiskTableSelection::rows(int year, const ShopLedgerIndex& index,
                                                  const ShopRiskMetricsList& metrics) const
{
    std::vector<ShopRiskRow> rows = RiskClassificationEngine::computeTableRows(filter(year), index, metrics);
    // Sorting must follow the engine's call, whose repayment order then decides between equal
    // sales. Other values of salesSort leave that order alone.
    if (salesSort == 1)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const ShopRiskRow& a, const ShopRiskRow& b) { return a.totalSales > b.totalSales; });
    else if (salesSort == 2)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const ShopRiskRow& a, const ShopRiskRow& b) { return a.totalSales < b.totalSales; });
    return rows;
}

}  // namespace kiv
