/*
 * Holds the rules of selling cards to a shop and collecting money, from typed texts to the stored
 * record. plan checks the input and yields either a refusal, which refusalText words, or a
 * SalePlan that the record, the confirmation, the delegated details and the invoice all draw on,
 * so they show the same amounts. Throughout, the quantity text at a position belongs to the card
 * type at the same position.
 */
#include "unified_transact_rules.h"

#include "core/data/local/finance_database.h"
#include "core/domain/shops/shop_transaction.h"
#include "core/locale/app_strings.h"
#include "core/repositories/shop_transaction_metadata.h"
#include "core/utils/kiv_format.h"
#include "core/utils/number_text.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/utils/opening_balance_text.h"

#include <cmath>

namespace kiv {

namespace {

// A value inside an Arabic sentence keeps its own direction.
QString isolated(const QString& text, const AppStrings& s) { return s.isArabic() ? QChar(0x2068) + text + QChar(0x2069) : text; }

}  // namespace

// Text that gives no integer counts as 0, so such a field adds nothing to the sale.
std::int64_t UnifiedTransactRules::quantityOf(const QString& text) { return NumberText::integer(text).value_or(0); }

double UnifiedTransactRules::expectedRevenue(const std::vector<CardInventorySummary>& types, const QStringList& texts)
{
    double revenue = 0.0;
    // Stops at the shorter list, so a type without a text is skipped. Quantities 3 and 2 at prices
    // 500 and 200 give 1900.
    for (std::size_t i = 0; i < types.size() && qsizetype(i) < texts.size(); ++i)
        revenue += double(quantityOf(texts[qsizetype(i)])) * types[i].price;
    return revenue;
}

UnifiedTransactRules::ScanApplied UnifiedTransactRules::applyScan(const std::vector<CardInventorySummary>& types,
                                                                  const QStringList& texts,
                                                                  const std::vector<ScannedCartItem>& cart)
{
    // Starts from a copy of the typed texts, so types that were not scanned keep what was typed.
    ScanApplied applied{texts, {}};
    for (const ScannedCartItem& item : cart)
        applied.scanned[item.profileName].push_back(item.id);
    // The number of scanned ids replaces the typed quantity instead of adding to it: "5" typed and
    // 3 scanned gives "3". A scanned name that matches no card type stays in the scanned map but
    // fills no field.
    for (std::size_t i = 0; i < types.size() && qsizetype(i) < applied.texts.size(); ++i) {
        const auto it = applied.scanned.constFind(types[i].cardType);
        if (it != applied.scanned.constEnd())
            applied.texts[qsizetype(i)] = QString::number(it->size());
    }
    return applied;
}

double UnifiedTransactRules::amountCollected(const QString& text) { return openingBalanceFromText(text.trimmed()); }

std::variant<SalePlan, SaleRefusal> UnifiedTransactRules::plan(const std::vector<CardInventorySummary>& types,
                                                               const QStringList& texts, const QString& amountText)
{
    SalePlan plan;
    plan.amountCollected = amountCollected(amountText);
    // Must come first: comparisons with NaN are false, so a NaN amount would slip past the checks
    // below.
    if (!std::isfinite(plan.amountCollected))
        return SaleRefusal::notFinite;
    plan.expectedRevenue = expectedRevenue(types, texts);
    // An amount of -50 without cards ends here as nothingToDo; the negative refusal below is
    // reached when there is revenue beside it.
    if (plan.expectedRevenue <= 0 && plan.amountCollected <= 0)
        return SaleRefusal::nothingToDo;
    // Money received without revenue, say 300 against 0, is a payment alone, and its quantities
    // stay empty.
    plan.collectionAlone = plan.expectedRevenue <= 0 && plan.amountCollected > 0;
    if (plan.amountCollected < 0)
        return SaleRefusal::negative;
    if (!plan.collectionAlone)
        for (std::size_t i = 0; i < types.size() && qsizetype(i) < texts.size(); ++i)
            if (const std::int64_t q = quantityOf(texts[qsizetype(i)]); q >= 1)
                plan.quantities.emplace_back(types[i].cardType, q);
    return plan;
}

AtomicSaleArgs UnifiedTransactRules::saleRecord(const SalePlan& plan, const Shop& shop, const QString& transactionId,
                                                const QDateTime& date, std::vector<std::int64_t> voucherIds)
{
    // Carries the plan's quantities into the entry, from which the metadata is made.
    KivCounts sold;
    for (const auto& [type, quantity] : plan.quantities)
        sold.set(type, quantity);
    // The arguments and the metadata text are both read from this one entry, so the stored columns
    // and the metadata cannot disagree.
    const ShopTransaction entry({.id = transactionId,
                                 .shopId = shop.id,
                                 .cardCounts = {},
                                 .totalAmount = plan.expectedRevenue,
                                 .amountReceived = plan.amountCollected,
                                 .costOfGoodsSold = 0.0,
                                 .date = date,
                                 .type = TransactionType::sale,
                                 .adjustmentStatus = QStringLiteral("none"),
                                 .kivCounts = sold});
    AtomicSaleArgs args;
    args.transactionId = entry.id;
    args.shopId = entry.shopId;
    args.shopName = shop.name;
    args.totalAmount = entry.totalAmount;
    args.amountReceived = entry.amountReceived;
    args.costOfGoodsSold = entry.costOfGoodsSold;
    args.date = entry.date;
    args.metadata = ShopTransactionMetadata::of(entry).toJsonText();
    // The ids were passed by value, so they can be moved out without a further copy.
    args.voucherIds = std::move(voucherIds);
    return args;
}

QString UnifiedTransactRules::cardSummary(const SaleQuantities& quantities)
{
    QStringList parts;
    // Gives "3× A | 2× B" for two types, and an empty text for a payment alone.
    for (const auto& [type, quantity] : quantities)
        parts << QString::number(quantity) + QStringLiteral("× ") + type;
    return parts.join(QStringLiteral(" | "));
}

QString UnifiedTransactRules::confirmationText(const AppStrings& s, const QString& shopName, const SalePlan& plan)
{
    // Concerns this sale alone, not the shop's earlier debt: 1000 sold and 400 collected leaves
    // 600 outstanding. A payment alone has a remainder below 0 and so reads as fully paid.
    const double remainder = plan.expectedRevenue - plan.amountCollected;
    QString last = isolated(KivFormat::money(plan.expectedRevenue), s) + QLatin1Char(' ') + s.totalLabel() + QStringLiteral("  •  ");
    last += remainder > 0 ? isolated(KivFormat::money(remainder), s) + QLatin1Char(' ') + s.outstanding() : s.fullyPaid();
    return s.saleConfirmedFor() + QLatin1Char(' ') + isolated(shopName, s) + QLatin1Char('\n') + QStringLiteral("🎫 ")
        + isolated(cardSummary(plan.quantities), s) + QLatin1Char('\n') + last;
}

QString UnifiedTransactRules::delegatedDetails(const QString& shopName, const SalePlan& plan)
{
    // Fixed English wording without AppStrings, so the text does not change with the app's
    // language.
    return QStringLiteral("Sold to \"") + shopName + QStringLiteral("\": ") + cardSummary(plan.quantities)
        + QStringLiteral(" — Total: ") + KivFormat::money(plan.expectedRevenue);
}

QString UnifiedTransactRules::insufficientText(const AppStrings& s, const QString& cardType, std::int64_t requested,
                                               std::int64_t found)
{
    // The card type is isolated because it may run in another direction than the sentence around
    // it; the counts are plain digits.
    return QStringLiteral("⚠️ ") + s.insufficientCards() + QStringLiteral(" \"") + isolated(cardType, s) + QStringLiteral("\". ")
        + s.requested() + QStringLiteral(": ") + QString::number(requested) + QStringLiteral(", ") + s.available()
        + QStringLiteral(": ") + QString::number(found) + QLatin1Char('.');
}

QString UnifiedTransactRules::refusalText(const AppStrings& s, SaleRefusal refusal)
{
    switch (refusal) {
    case SaleRefusal::notFinite:
        return ClientsProvider::kNotFinite;
    case SaleRefusal::nothingToDo:
        return s.enterAtLeast1CardSell();
    case SaleRefusal::negative:
        // Leaves the switch for the last return, which also ensures that every path returns a
        // text.
        break;
    }
    return s.amountCannotBeNegative();
}

InvoicePayload UnifiedTransactRules::invoicePayload(const SalePlan& plan, const std::vector<CardInventorySummary>& types,
                                                    const Shop& shop, const QString& issuerName, const QDateTime& date)
{
    InvoicePayload payload;
    payload.issuerName = issuerName;
    payload.shopName = shop.name;
    // The shop's location stands in when no address is stored.
    payload.shopAddress = shop.address.isEmpty() ? shop.location : shop.address;
    payload.shopPhone = shop.ownerPhone;
    for (const auto& line : plan.quantities) {
        // The plan holds no prices, so they are looked up by card type. Pass the types the plan
        // was made from: a type not found gets price 0 and its line no longer fits the total.
        const auto it = std::find_if(types.begin(), types.end(), [&](const CardInventorySummary& t) { return t.cardType == line.first; });
        payload.items.push_back({line.first, line.second, it != types.end() ? it->price : 0.0});
    }
    // Taken from the plan, not summed from the lines, so the invoice total equals the recorded
    // one.
    payload.totalAmount = plan.expectedRevenue;
    payload.amountCollected = plan.amountCollected;
    payload.date = date;
    return payload;
}

}  // namespace kiv
