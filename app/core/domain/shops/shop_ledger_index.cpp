#include "shop_ledger_index.h"

#include <set>

namespace kiv {

ShopLedgerIndex::ShopLedgerIndex(const std::vector<ShopTransaction>& transactions, std::span<const LocalStamp> stamps)
{
    const bool stamped = stamps.size() == transactions.size();
    std::size_t i = 0;
    m_entries.reserve(transactions.size());
    std::set<std::int64_t> cardTypes;
    for (const ShopTransaction& t : transactions) {
        auto it = m_shopIndex.constFind(t.shopId);
        int shop;
        if (it == m_shopIndex.constEnd()) {
            shop = int(m_shopIds.size());
            m_shopIds.push_back(t.shopId);
            m_shopIndex.insert(t.shopId, shop);
        } else {
            shop = it.value();
        }
        double cards = 0.0;
        if (t.kivCounts)
            for (const auto& [type, count] : *t.kivCounts)
                cards += double(count);
        const auto firstFace = std::uint32_t(m_faces.size());
        forEachCardFace(t, [&](const CardFaceCount& face) {
            m_faces.push_back(face);
            if (face.faceValue > 0)
                cardTypes.insert(face.faceValue);
        });
        m_entries.push_back({stamped ? stamps[i] : LocalStamp::of(t.date), t.type, shop, t.totalAmount, t.amountReceived, t.costOfGoodsSold,
                             cards, kiv::totalQty(t), firstFace, std::uint32_t(m_faces.size()) - firstFace});
        ++i;
    }
    m_cardTypes.assign(cardTypes.begin(), cardTypes.end());
}

}  // namespace kiv
