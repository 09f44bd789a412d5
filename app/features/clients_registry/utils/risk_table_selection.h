#pragma once
// What the shop performance table of the risk dashboard is filtered and ordered by, kept across
// refreshes for the life of the table, and the rows it gives.

#include "features/clients_registry/utils/risk_classification_engine.h"

#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

struct RiskTableSelection {
    int selectedMonth = 0;                         // 0 all months, 1 … 12 a month of the year
    std::optional<QString> selectedZone;           // none: every zone
    int sortOrder = 0;                             // 0 highest collection first, 1 lowest first
    int rateBracket = -1;                          // -1 every rate, 0 … 4 a bracket
    std::optional<std::int64_t> selectedCardType;  // none: every card type
    int salesSort = 0;                             // 0 none, 1 sales high to low, 2 low to high

    // A zone or card type no longer offered falls back to all; true when something changed.
    bool keepOffered(const QStringList& zones, const std::vector<std::int64_t>& cardTypes);

    RiskTableFilter filter(int year) const;

    // The engine's rows for this selection, then in sales order when one is chosen (it
    // replaces the collection order; equal sales keep their places).
    std::vector<ShopRiskRow> rows(int year, const ShopLedgerIndex& index, const ShopRiskMetricsList& metrics) const;

    bool operator==(const RiskTableSelection&) const = default;
};

}  // namespace kiv
