#pragma once
// The stock check before the sale dialog: which card types have at least one card in stock.
// Each card template's type is asked for one card, one after the other, and kept when one is
// there; a type met twice (two templates of one name) is kept once, the first with its price,
// so the sale dialog never shows one quantity on two rows.

#include "core/models/card_inventory_summary.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kiv {

// The ids of at most `count` cards of the type in stock (VouchersDatabase::pickVouchersForShop).
using CardPicker = std::function<QCoro::Task<std::vector<std::int64_t>>(QString cardType, int count)>;

class AppDatabase;

// The database's own picker.
CardPicker cardPickerOf(AppDatabase& db);

// The types in stock, in the templates' order; none when `stillWanted` answers false after an
// answer came (the screen asking was closed). A failing pick reaches the caller.
QCoro::Task<std::optional<std::vector<CardInventorySummary>>> cardTypesInStock(std::vector<CardInventorySummary> templates,
                                                                              CardPicker pick,
                                                                              std::function<bool()> stillWanted);

}  // namespace kiv
