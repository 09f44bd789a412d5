#pragma once
// The Live Inventory tab's figures, read from the card holder's per-profile counters: each
// blueprint's stock and sync figures, its sync entries (synced cards first, then the waiting
// ones, or one empty entry), the blueprints with cards, their total and the cards live now.

#include "core/domain/cards/card_template.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace kiv {

class VoucherProvider;

struct TemplateStock {
    CardTemplate cardTemplate;
    std::int64_t total = 0;
    std::int64_t inStock = 0;
    std::int64_t sold = 0;
    std::int64_t activated = 0;
    std::int64_t promotional = 0;
    std::int64_t synced = 0;
    std::int64_t notSynced = 0;
    bool hasSynced = false;

    // In stock over total, within 0 … 1; 0 without cards.
    double stockRatio() const;
    // Cards on file and the stock at or below the percentage.
    bool isLowStock(int lowStockPercent) const;
    // "—" without cards, else the stock share with one decimal and "%".
    QString inStockPercentText() const;
};

struct InventorySyncEntry {
    std::int64_t cardCount = 0;
    bool isSynced = false;
    CardTemplate cardTemplate;
};

struct InventoryOverview {
    std::vector<TemplateStock> templates;  // every blueprint, in stored order
    std::vector<InventorySyncEntry> syncEntries;
    std::vector<TemplateStock> listed;  // the blueprints with cards
    std::int64_t listedTotal = 0;
    std::int64_t activeNow = 0;

    bool allSynced() const;

    static TemplateStock stockOf(const VoucherProvider& vouchers, const CardTemplate& cardTemplate);
    static InventoryOverview of(const VoucherProvider& vouchers);
};

}  // namespace kiv
