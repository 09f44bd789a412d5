#include "shop_ledger_index.h"

namespace kiv {

ShopLedgerIndex::ShopLedgerIndex(const std::vector<ShopTransaction>& transactions)
{
    m_entries.reserve(transactions.size());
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
        m_entries.push_back(
            {LocalStamp::of(t.date), t.type, shop, t.totalAmount, t.amountReceived, t.costOfGoodsSold, cards});
    }
}

}  // namespace kiv
