#pragma once
// Which cards a sale takes: per card type in order, the scanned ones first (at most the
// quantity), then free cards from stock, lowest sequence number first, that were not scanned.
// The first card type that falls short ends the choice; nothing is taken then.

#include "features/clients_registry/services/transact_stock_check.h"
#include "features/clients_registry/utils/unified_transact_rules.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace kiv {

struct SaleVoucherChoice {
    std::vector<std::int64_t> ids;
    // The card type that fell short, with the quantity asked and the cards found.
    struct Shortfall {
        QString cardType;
        std::int64_t requested = 0;
        std::int64_t found = 0;
    };
    std::optional<Shortfall> shortfall;
};

QCoro::Task<SaleVoucherChoice> resolveVoucherIds(SaleQuantities quantities, ScannedIds scanned, CardPicker pick);

}  // namespace kiv
