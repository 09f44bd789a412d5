#pragma once
// Every shop's figures from the ledger's index in one pass, for a calendar year: a pure function
// of an immutable ledger, so that it runs on a worker while the holder keeps showing the figures
// it has.

#include "core/domain/shops/shop_financials.h"
#include "core/domain/shops/shop_ledger_index.h"

#include <vector>

namespace kiv {

// One record per shop of index.shopIds(), in that order; `year` is the current calendar year.
std::vector<ShopFinancials> shopFinancialsOf(const ShopLedgerIndex& index, int year);

}  // namespace kiv
