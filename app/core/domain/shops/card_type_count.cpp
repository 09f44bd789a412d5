#include "card_type_count.h"

namespace kiv {

std::int64_t countForDenom(const ShopTransaction& transaction, std::int64_t denomination)
{
    std::int64_t cards = 0;
    forEachCardFace(transaction, [&](const CardFaceCount& face) {
        if (face.faceValue == denomination)
            cards += face.count;
    });
    return cards;
}

std::int64_t totalQty(const ShopTransaction& transaction)
{
    std::int64_t cards = 0;
    if (transaction.kivCounts && !transaction.kivCounts->empty()) {
        for (const auto& [type, count] : *transaction.kivCounts)
            cards += count;
        return cards;
    }
    for (const auto& [value, count] : transaction.cardCounts)
        cards += count;
    return cards;
}

}  // namespace kiv
