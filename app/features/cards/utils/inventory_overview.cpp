/*
 * Collects the stock figures of each card template into one snapshot. of() walks the provider's
 * templates, takes the counts through stockOf() and spreads them over the sync entries, the listed
 * templates with their totals, and the full template list. The result holds the figures as they
 * were at that moment, so later changes need another of().
 */
#include "inventory_overview.h"

#include "core/utils/dart_format.h"
#include "features/cards/data/voucher_provider.h"

#include <algorithm>

namespace kiv {

double TemplateStock::stockRatio() const
{
    if (total <= 0)
        return 0;
    // The clamp holds the ratio within 0 to 1 even if the counts disagree.
    return std::clamp(double(inStock) / double(total), 0.0, 1.0);
}

// The limit itself counts as low: 2 of 10 is low at 20 percent. A template without cards is never
// low.
bool TemplateStock::isLowStock(int lowStockPercent) const { return total > 0 && stockRatio() * 100 <= lowStockPercent; }

QString TemplateStock::inStockPercentText() const
{
    if (total < 1)
        return QStringLiteral("—");
    // Uses the raw counts, not the clamped ratio; 3 of 8 gives "37.5%".
    return DartFormat::toStringAsFixed(double(inStock) / double(total) * 100, 1) + QLatin1Char('%');
}

bool InventoryOverview::allSynced() const
{
    // True for an empty list, as std::all_of is.
    return std::all_of(syncEntries.begin(), syncEntries.end(), [](const InventorySyncEntry& e) { return e.isSynced; });
}

TemplateStock InventoryOverview::stockOf(const VoucherProvider& v, const CardTemplate& t)
{
    TemplateStock s;
    s.cardTemplate = t;
    s.total = v.getTotalForProfile(t.id);
    s.inStock = v.getStockForProfile(t.id);
    s.sold = v.getSoldForProfile(t.id);
    s.activated = v.getActivatedForProfile(t.id);
    s.promotional = v.getPromotionalForProfile(t.id);
    s.synced = v.getSyncedCountForProfile(t.id);
    s.notSynced = v.getUnsyncedCountForProfile(t.id);
    s.hasSynced = v.hasSyncedVouchersForProfile(t.id);
    return s;
}

InventoryOverview InventoryOverview::of(const VoucherProvider& vouchers)
{
    InventoryOverview o;
    for (const CardTemplate& t : vouchers.cardTemplates()) {
        TemplateStock s = stockOf(vouchers, t);
        // A template with both synced and waiting cards gets two entries, the synced one first;
        // one with neither gets a single unsynced entry of 0.
        if (s.hasSynced)
            o.syncEntries.push_back({s.synced, true, t});
        if (s.notSynced > 0)
            o.syncEntries.push_back({s.notSynced, false, t});
        if (!s.hasSynced && s.notSynced <= 0)
            o.syncEntries.push_back({0, false, t});
        if (s.total > 0) {
            // Copied, because `s` is still read below and is moved away only as the last step of
            // the round.
            o.listed.push_back(s);
            o.listedTotal += s.total;
            o.activeNow += s.activated;
        }
        o.templates.push_back(std::move(s));
    }
    return o;
}

}  // namespace kiv
