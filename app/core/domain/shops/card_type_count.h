#pragma once
// How many cards of one card type a ledger entry moved, and how many cards in all: the counting
// that the risk table and the shop dashboards share. A card type is a face value; an entry names
// its cards by per-type names (counted under the name's face value, cardFaceValue: "T-500",
// "500" and "Card 500" are all 500) and, in older entries, by face value directly.

#include "core/domain/shops/shop_transaction.h"

#include <cstdint>

namespace kiv {

struct CardFaceCount {
    std::int64_t faceValue = 0;
    std::int64_t count = 0;
};

// Calls `visit(CardFaceCount)` for each older per-value count, then for each per-type count
// whose name carries a face value, in stored order.
template <typename Visit>
void forEachCardFace(const ShopTransaction& transaction, Visit&& visit);

// The cards of face value `denomination`: the older count under that value plus every per-type
// count whose name's face value it is.
std::int64_t countForDenom(const ShopTransaction& transaction, std::int64_t denomination);

// All the entry's cards: the per-type counts when it has any, else the older per-value counts.
std::int64_t totalQty(const ShopTransaction& transaction);

}  // namespace kiv

#include "core/domain/shops/card_face_value.h"

namespace kiv {

template <typename Visit>
void forEachCardFace(const ShopTransaction& transaction, Visit&& visit)
{
    for (const auto& [value, count] : transaction.cardCounts)
        visit(CardFaceCount{value, count});
    if (!transaction.kivCounts)
        return;
    for (const auto& [type, count] : *transaction.kivCounts)
        if (const std::optional<std::int64_t> value = cardFaceValue(type))
            visit(CardFaceCount{*value, count});
}

}  // namespace kiv
