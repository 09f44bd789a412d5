#pragma once
// What the returns tab files for a card return: the approval payloads and one-line descriptions
// of a scanned and a manual return (stored with a request, so their member order and number
// forms are fixed), and the figures of the manual entry, recomputed at every edit.

#include "features/accounts/data/approval_targets.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace kiv {

// "clients.return_cards_scan": shopId, shopName, voucherIds, cardBreakdown, totalRefundValue,
// includeAmounts.
nlohmann::ordered_json scanReturnPayload(const ScannedCardReturn& cardReturn);
// "<shop> - <n> x (<V without decimals>)".
QString scanReturnDescription(const QString& shopName, std::int64_t cardCount, double value);

// "clients.return_cards_manual": shopId, shopName, cardBreakdown, includeAmounts.
nlohmann::ordered_json manualReturnPayload(const ManualCardReturn& cardReturn);
// "<shop> - 5x Basic, 2x Gold".
QString manualReturnDescription(const QString& shopName, const CardBreakdown& breakdown);

// The cards of a scanned list per card type, in the order each type first appears.
CardBreakdown breakdownOf(const std::vector<QString>& cardTypes);

// One quantity field of the manual entry.
struct ManualReturnRow {
    QString cardType;
    int quantity = 0;        // the text as an integer; empty or not a number is 0
    std::int64_t held = 0;   // the shop's cards of the type (0 when absent)
    double unitPrice = 0.0;
    bool over = false;       // more than held
};

struct ManualReturnFigures {
    std::vector<ManualReturnRow> rows;  // field order
    CardBreakdown breakdown;            // the quantities above 0, in field order
    std::int64_t count = 0;
    double value = 0.0;                 // V
    bool over = false;
    // The confirm button: some cards and none over.
    bool canConfirm() const { return count > 0 && !over; }
};

ManualReturnFigures manualReturnFigures(const std::vector<std::pair<QString, QString>>& fields,
                                        const std::map<QString, std::int64_t>& inventory,
                                        const std::function<double(const QString&)>& priceOf);

}  // namespace kiv
