#pragma once
// The card sales desk's rules, apart from its widgets: what a search text looks for, which cards
// each tab lists under the filters, the summary figures, the price a sale starts from and the
// check of the price typed.

#include "core/domain/cards/card_template.h"
#include "core/domain/cards/voucher.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

struct DeskSearch {
    // Lower case; empty lists every card.
    QString query;
    // The text the search field should show instead of what was typed: the user name taken from
    // a pasted login address. None when the field keeps its text.
    std::optional<QString> fieldText;
};

struct DeskFilters {
    std::optional<VoucherStatus> status;
    std::optional<QString> blueprintId;
    QString query;  // lower case
};

struct DeskSummary {
    std::int64_t available = 0;
    std::int64_t sold = 0;
    std::int64_t promotional = 0;
    double revenue = 0;
};

enum class SalePriceError { invalid, decimals };

class CardSalesDeskRules {
public:
    // A text holding a login address's "username=" parameter (after "?" or "&") searches for
    // that parameter's value, percent escapes kept; any other text searches for itself.
    static DeskSearch search(const QString& fieldText);

    // The cards a tab lists, in their order: Available Stock the available ones, Transaction
    // History every other; then the status and blueprint filters and the query (in the user
    // name or the batch name, any case).
    static std::vector<Voucher> filter(const std::vector<Voucher>& cards, const DeskFilters& filters, bool availableTab);

    // Over all cards. Revenue: the prices of the cards sold in any way (sold, on credit, and
    // those activated or expired since); available and promotional cards add nothing.
    static DeskSummary summarize(const std::vector<Voucher>& cards);

    // The sale price offered for a card: its blueprint's price cut to a whole number toward
    // zero; 0 without a blueprint or a price.
    static std::int64_t offeredPrice(const std::vector<CardTemplate>& blueprints, const std::optional<QString>& profileId);

    // A whole number of 0 or more; "nan" counts as no number.
    struct SalePrice {
        std::optional<double> price;
        std::optional<SalePriceError> error;
    };
    static SalePrice checkSalePrice(const QString& text);
};

}  // namespace kiv
