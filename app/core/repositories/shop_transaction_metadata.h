#pragma once
// The JSON text kept in `shop_transactions_table.metadata`: a compact object (no blanks, so
// that LAN sync can find `"adjustmentStatus":"pending"` by text) with its keys in this order:
//   "cardCounts"              {"500":3}      always
//   "proposedCardCounts"      {"500":2}      only when there are proposed counts
//   "proposedTotalAmount"     number|null    always, rounded to 2 decimals
//   "proposedAmountReceived"  number|null    always, rounded to 2 decimals
//   "adjustmentStatus"        text           always
//   "kivCounts"               {"Gold":3}     see the writers
//   "proposedKivCounts"       {"Gold":2}     only when there are proposed per-type counts
// Amounts are JSON numbers in their shortest form, whole values with ".0" (1500.0).

#include "core/domain/shops/shop_transaction.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kiv {

// Multiplied by 100, rounded half away from zero, divided by 100 (2.125 → 2.13, -2.125 → -2.13).
double roundToCents(double value);

struct ShopTransactionMetadata {
    CardCounts cardCounts;
    std::optional<CardCounts> proposedCardCounts;
    std::optional<double> proposedTotalAmount;
    std::optional<double> proposedAmountReceived;
    QString adjustmentStatus = QStringLiteral("none");
    std::optional<KivCounts> kivCounts;
    std::optional<KivCounts> proposedKivCounts;

    // The metadata fields of a transaction.
    static ShopTransactionMetadata of(const ShopTransaction& transaction);

    // The stored text of a saved transaction: "kivCounts" only when present and not empty.
    QString toJsonText() const;

    // The text written with a card move (a sale, a return, free cards): no proposals, status
    // "none", "kivCounts" whenever given (an empty map too).
    static QString forCardMove(const CardCounts& cardCounts, const std::optional<KivCounts>& kivCounts);

    // Reads stored text and never fails: text that is not a JSON object gives every default;
    // count entries whose key is no integer or whose value is no number are skipped; a field of
    // the wrong kind takes its default and its key is added to `malformed` (when given).
    static ShopTransactionMetadata fromJsonText(const QString& text, QStringList* malformed = nullptr);

    bool operator==(const ShopTransactionMetadata&) const = default;
};

}  // namespace kiv
