/*
 * Supplies the database's card picker and uses a picker to narrow a list of card types to those
 * with a free card.
 */
#include "transact_stock_check.h"

#include "core/data/local/vouchers_database.h"

#include <QSet>

namespace kiv {

CardPicker cardPickerOf(AppDatabase& db)
{
    // Holds the database by reference, so it must outlive the picker.
    return [&db](QString cardType, int count) { return VouchersDatabase(db).pickVouchersForShop(std::move(cardType), count); };
}

QCoro::Task<std::optional<std::vector<CardInventorySummary>>> cardTypesInStock(std::vector<CardInventorySummary> templates,
                                                                              CardPicker pick,
                                                                              std::function<bool()> stillWanted)
{
    std::vector<CardInventorySummary> kept;
    QSet<QString> asked;
    for (const CardInventorySummary& summary : templates) {
        // A repeated type is asked once, and its first summary counts.
        if (asked.contains(summary.cardType))
            continue;
        asked.insert(summary.cardType);
        const std::vector<std::int64_t> ids = co_await pick(summary.cardType, 1);
        // Checked after every wait, as the caller may have lost interest meanwhile. None means
        // abandoned; an empty list means nothing in stock.
        if (!stillWanted())
            co_return std::nullopt;
        if (!ids.empty())
            kept.push_back(summary);
    }
    co_return kept;
}

}  // namespace kiv
