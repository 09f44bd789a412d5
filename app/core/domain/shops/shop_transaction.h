#pragma once
// One entry of a shop's ledger, immutable: a sale and/or a collection of cash, a return (a sale
// with negative amounts and counts) or free cards (a promotion).

#include "transaction_type.h"

#include "core/utils/ordered_map.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace kiv {

// Face value (the digits of a card type's name) → cards.
using CardCounts = OrderedMap<std::int64_t, std::int64_t>;
// Card type name → cards.
using KivCounts = OrderedMap<QString, std::int64_t>;

struct ShopTransaction {
    // Named construction: ShopTransaction({.shopId = ..., .cardCounts = {}, .totalAmount = ...,
    // .amountReceived = ..., .type = TransactionType::sale}); those five are required.
    struct Args {
        std::optional<QString> id;  // a new UUID v4 when not given
        QString shopId;
        CardCounts cardCounts;
        double totalAmount = 0.0;
        double amountReceived = 0.0;
        double costOfGoodsSold = 0.0;
        std::optional<QDateTime> date;  // now (local time) when not given
        TransactionType type = TransactionType::sale;
        std::optional<CardCounts> proposedCardCounts;
        std::optional<double> proposedTotalAmount;
        std::optional<double> proposedAmountReceived;
        QString adjustmentStatus = QStringLiteral("none");
        std::optional<KivCounts> proposedKivCounts;
        std::optional<KivCounts> kivCounts;
    };

    explicit ShopTransaction(Args args);

    QString id;
    QString shopId;  // "DIRECT_SALE" for a walk-in sale
    CardCounts cardCounts;
    double totalAmount = 0.0;      // negative in a return
    double amountReceived = 0.0;   // negative when cash was paid back
    double costOfGoodsSold = 0.0;  // a promotion: the value of the free cards
    QDateTime date;
    TransactionType type = TransactionType::sale;
    std::optional<CardCounts> proposedCardCounts;
    std::optional<double> proposedTotalAmount;
    std::optional<double> proposedAmountReceived;
    QString adjustmentStatus;  // "none", "pending", "approved" or "rejected"
    std::optional<KivCounts> proposedKivCounts;
    std::optional<KivCounts> kivCounts;

    // What copyWith changes: the status and the four proposals are set exactly as given (absent
    // clears a proposal); the amounts and counts are kept unless given.
    struct Changes {
        QString adjustmentStatus;
        std::optional<double> amountReceived;
        std::optional<CardCounts> cardCounts;
        std::optional<KivCounts> kivCounts;
        std::optional<double> totalAmount;
        std::optional<double> proposedAmountReceived;
        std::optional<CardCounts> proposedCardCounts;
        std::optional<KivCounts> proposedKivCounts;
        std::optional<double> proposedTotalAmount;
    };
    ShopTransaction copyWith(Changes changes) const;

    bool operator==(const ShopTransaction&) const = default;
};

}  // namespace kiv
