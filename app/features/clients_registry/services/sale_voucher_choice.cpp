/*
 * Fills each card type's quantity from its scanned ids and then from the picker, and joins the
 * results into one list for the sale.
 */
#include "sale_voucher_choice.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace kiv {

QCoro::Task<SaleVoucherChoice> resolveVoucherIds(SaleQuantities quantities, ScannedIds scanned, CardPicker pick)
{
    SaleVoucherChoice choice;
    for (const auto& [type, quantity] : quantities) {
        const std::vector<std::int64_t>& list = scanned.value(type);
        // With 7 cards scanned for a quantity of 5, the first 5 are used and the picker is not
        // asked.
        const std::size_t take = std::min<std::size_t>(list.size(), std::size_t(quantity));
        std::vector<std::int64_t> chosen(list.begin(), list.begin() + std::ptrdiff_t(take));
        const std::int64_t needed = quantity - std::int64_t(chosen.size());
        if (needed > 0) {
            const QSet<std::int64_t> taken(chosen.begin(), chosen.end());
            // Asks for the full quantity, as the answer may repeat scanned cards. With 5 wanted
            // and 2 scanned, at most 2 of the 5 answered are repeats, so 3 remain. The cap fits
            // the picker's int.
            const int ask = int(std::min<std::int64_t>(quantity, std::numeric_limits<int>::max()));
            for (const std::int64_t id : co_await pick(type, ask)) {
                if (std::int64_t(chosen.size()) == quantity)
                    break;
                if (!taken.contains(id))
                    chosen.push_back(id);
            }
        }
        if (std::int64_t(chosen.size()) < quantity) {
            // Drops the ids of earlier card types too, so a shortfall never comes with part of a
            // sale.
            choice.ids.clear();
            choice.shortfall = SaleVoucherChoice::Shortfall{type, quantity, std::int64_t(chosen.size())};
            co_return choice;
        }
        choice.ids.insert(choice.ids.end(), chosen.begin(), chosen.end());
    }
    co_return choice;
}

}  // namespace kiv
