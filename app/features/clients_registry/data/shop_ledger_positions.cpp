/*
 * One pass over the ledger files each entry's position under its shop number and, when it waits,
 * in the pending list, so both keep the ledger's order.
 */
#include "shop_ledger_positions.h"

namespace kiv {

ShopLedgerPositions::ShopLedgerPositions(const ShopLedger& ledger)
{
    const std::vector<ShopTransaction>& entries = ledger.transactions();
    const std::vector<ShopLedgerIndex::Entry>& indexed = ledger.index().entries();
    m_byShop.resize(ledger.index().shopIds().size());
    const QString pending = QStringLiteral("pending");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].adjustmentStatus == pending)
            m_pending.push_back(std::uint32_t(i));
        if (i < indexed.size())
            m_byShop[std::size_t(indexed[i].shop)].push_back(std::uint32_t(i));
    }
}

std::span<const std::uint32_t> ShopLedgerPositions::ofShop(const ShopLedger& ledger, const QString& shopId) const
{
    const int shop = ledger.index().shopIndex(shopId);
    if (shop < 0 || std::size_t(shop) >= m_byShop.size())
        return {};
    // The span points into m_byShop, so it must not outlive this object or its lists.
    return m_byShop[std::size_t(shop)];
}

}  // namespace kiv
