#pragma once
// Where the entries that the corrections read stand in one delivered ledger: the waiting
// corrections and each shop's entries, in the ledger's order (newest first). Found once per
// ledger on the worker that computes its figures, so that the approval bell, the queue and
// every keystroke of the correction form read a few entries instead of the whole ledger.

#include "core/domain/shops/shop_ledger.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace kiv {

class ShopLedgerPositions {
public:
    ShopLedgerPositions() = default;
    explicit ShopLedgerPositions(const ShopLedger& ledger);

    // The entries whose correction waits ("pending").
    const std::vector<std::uint32_t>& pending() const { return m_pending; }
    // The shop's entries (by the ledger index's shop number); empty for a shop without any.
    std::span<const std::uint32_t> ofShop(const ShopLedger& ledger, const QString& shopId) const;

private:
    std::vector<std::uint32_t> m_pending;
    std::vector<std::vector<std::uint32_t>> m_byShop;
};

}  // namespace kiv
