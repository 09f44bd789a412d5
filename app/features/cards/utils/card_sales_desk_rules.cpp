/*
 * Holds the sales desk's decisions as functions without state. search() turns the typed text into
 * the lower-case query that filter() expects, summarize() totals a card list, and offeredPrice()
 * and checkSalePrice() cover the price before a sale. Odd input gives an empty result, 0 or an
 * error value instead of an exception.
 */
#include "card_sales_desk_rules.h"

#include "core/utils/number_text.h"

#include <QRegularExpression>

#include <cmath>

namespace kiv {

DeskSearch CardSalesDeskRules::search(const QString& fieldText)
{
    QString text = fieldText.trimmed();
    DeskSearch result;
    if (text.contains(QLatin1String("username="))) {
        static const QRegularExpression parameter(QStringLiteral("[?&]username=([^&\\s]+)"));
        const QRegularExpressionMatch match = parameter.match(text);
        if (match.hasMatch()) {
            text = match.captured(1);
            if (fieldText != text)
                result.fieldText = text;
        }
    }
    result.query = text.toLower();
    return result;
}

std::vector<Voucher> CardSalesDeskRules::filter(const std::vector<Voucher>& cards, const DeskFilters& filters,
                                                bool availableTab)
{
    std::vector<Voucher> listed;
    for (const Voucher& card : cards) {
        // The tab decides before the filters, so a status filter that belongs to the other tab
        // leaves the list empty.
        if ((card.status == VoucherStatus::available) != availableTab)
            continue;
        if (filters.status && *filters.status != card.status)
            continue;
        if (filters.blueprintId && card.profileId != filters.blueprintId)
            continue;
        // Only the card's texts are lowered here; a query with capitals would never match.
        if (!filters.query.isEmpty() && !card.username.toLower().contains(filters.query) &&
            !card.batchName.toLower().contains(filters.query))
            continue;
        listed.push_back(card);
    }
    return listed;
}

DeskSummary CardSalesDeskRules::summarize(const std::vector<Voucher>& cards)
{
    DeskSummary summary;
    for (const Voucher& card : cards) {
        // "continue" skips the revenue line below and "break" reaches it. One sold card at 500,
        // one expired at 200 and one available at 300 give 700, with sold at 1: activated, expired
        // and credit cards add money but no count.
        switch (card.status) {
        case VoucherStatus::available: ++summary.available; continue;
        case VoucherStatus::sold: ++summary.sold; break;
        case VoucherStatus::promotional: ++summary.promotional; continue;
        case VoucherStatus::activated:
        case VoucherStatus::expired:
        case VoucherStatus::creditSale: break;
        }
        summary.revenue += card.price;
    }
    return summary;
}

std::int64_t CardSalesDeskRules::offeredPrice(const std::vector<CardTemplate>& blueprints,
                                              const std::optional<QString>& profileId)
{
    if (!profileId)
        return 0;
    for (const CardTemplate& t : blueprints) {
        if (t.id != *profileId)
            continue;
        // Beyond what a whole number holds there is no sensible offer.
        if (!t.salePrice || !std::isfinite(*t.salePrice) || std::fabs(*t.salePrice) >= 9.0e18)
            return 0;
        // The checks above keep the cast defined, since it has no valid result for NaN or beyond
        // about 9.22e18. A price of 1499.9 is offered as 1499.
        return static_cast<std::int64_t>(std::trunc(*t.salePrice));
    }
    return 0;
}

CardSalesDeskRules::SalePrice CardSalesDeskRules::checkSalePrice(const QString& text)
{
    const std::optional<double> price = NumberText::number(text);
    // Comes before the test for decimals, so -2.5 is invalid rather than fractional, and infinity,
    // which equals its own truncation, is caught.
    if (!price || std::isnan(*price) || std::isinf(*price) || *price < 0)
        return {std::nullopt, SalePriceError::invalid};
    if (std::trunc(*price) != *price)
        return {std::nullopt, SalePriceError::decimals};
    return {*price, std::nullopt};
}

}  // namespace kiv
