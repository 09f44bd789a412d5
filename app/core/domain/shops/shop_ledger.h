#pragma once
// The whole shop ledger as one delivery: the entries and their index, built together on the
// database thread and then only read, by as many holders as show it. Holders pass it on by
// pointer: a ledger of 100,000 entries is never copied, and a holder hands its entries out as a
// list that shares the ledger's ownership.

#include "core/domain/shops/shop_ledger_index.h"
#include "core/domain/shops/shop_transaction.h"
#include "core/utils/list_view.h"

#include <memory>
#include <span>
#include <vector>

namespace kiv {

class ShopLedger {
public:
    ShopLedger() = default;
    explicit ShopLedger(std::vector<ShopTransaction> transactions)
        : m_transactions(std::move(transactions)), m_index(m_transactions)
    {
    }
    // With the dates' stamps already read, one per transaction in the same order.
    ShopLedger(std::vector<ShopTransaction> transactions, std::span<const LocalStamp> stamps)
        : m_transactions(std::move(transactions)), m_index(m_transactions, stamps)
    {
    }

    const std::vector<ShopTransaction>& transactions() const { return m_transactions; }
    const ShopLedgerIndex& index() const { return m_index; }

private:
    std::vector<ShopTransaction> m_transactions;
    ShopLedgerIndex m_index;
};

using SharedShopLedger = std::shared_ptr<const ShopLedger>;

// The entries of a shared ledger; the ledger lives as long as the list is held.
inline ListView<ShopTransaction> transactionsOf(const SharedShopLedger& ledger)
{
    return {ledger, &ledger->transactions()};
}

// The index of a shared ledger; the ledger lives as long as the index is held.
inline std::shared_ptr<const ShopLedgerIndex> indexOf(const SharedShopLedger& ledger)
{
    return {ledger, &ledger->index()};
}

}  // namespace kiv
