// Free cards: which cards a giveaway takes and the one transaction that stores it.

#include "clients_provider.h"

#include "core/data/local/app_database.h"
#include "core/data/local/vouchers_database.h"
#include "core/di/service_locator.h"
#include "core/observability/debug_log.h"
#include "core/security/rbac_session.h"
#include "core/utils/clock.h"
#include "core/utils/state_error.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace kiv {

namespace {

// Gives cards away for free, to a shop or to someone named only in the notes. distributeFreeCards
// checks the right and the input, has chooseCards pick voucher ids from the scanned cards and then
// from stock, and passes them to one processPromoDistribution call, the single step that stores
// the giveaway. A shop gets a ledger entry with metadata; without a shop an expense is passed
// instead. Results, refusals and caught errors come back as the kind of a FreeCardsOutcome.
const QString kFreeCardsTag = QStringLiteral("FreeCards");

// With a shortfall set, ids holds at most the cards of the types handled before it and must not be
// given out.
struct ChosenCards {
    std::vector<std::int64_t> ids;
    std::optional<FreeCardsOutcome> shortfall;
};

// Per card type in the quantities' order: its first scanned cards, then available stock cards
// that were not scanned. The stock query runs only for a type that needs stock.
QCoro::Task<ChosenCards> chooseCards(VouchersDatabase vouchers, KivCounts quantities,
                                     QHash<QString, std::vector<std::int64_t>> scanned)
{
    ChosenCards chosen;
    for (const auto& [type, quantity] : quantities) {
        const std::vector<std::int64_t>& ofType = scanned.value(type);
        // At most the quantity is taken: with 7 scanned and 5 wanted, the first 5. The quantity
        // must not be negative, since the conversion to size_t would make it huge;
        // distributeFreeCards passes counts of 1 or more.
        std::vector<std::int64_t> taken(ofType.begin(), ofType.begin() + std::min<std::size_t>(ofType.size(), quantity));
        const std::int64_t shortfall = quantity - std::int64_t(taken.size());
        std::vector<std::int64_t> stock;
        if (shortfall > 0) {
            // Asks for the full quantity, not the shortfall, because stock may contain the scanned
            // cards. With 5 wanted and 3 scanned, at most 3 of the 5 drop out, which leaves the 2
            // needed.
            for (const std::int64_t id : co_await vouchers.pickVouchersForShop(type, int(quantity))) {
                if (std::int64_t(stock.size()) == shortfall)
                    break;
                if (std::find(taken.begin(), taken.end(), id) == taken.end())
                    stock.push_back(id);
            }
        }
        const std::int64_t found = std::int64_t(taken.size() + stock.size());
        // The first type that cannot be filled ends the choice, so a giveaway is made whole or not
        // at all.
        if (found < quantity) {
            FreeCardsOutcome outcome;
            outcome.kind = FreeCardsOutcome::Kind::shortfall;
            outcome.cardType = type;
            outcome.requested = quantity;
            outcome.found = found;
            chosen.shortfall = outcome;
            co_return chosen;
        }
        chosen.ids.insert(chosen.ids.end(), taken.begin(), taken.end());
        chosen.ids.insert(chosen.ids.end(), stock.begin(), stock.end());
    }
    co_return chosen;
}

FreeCardsOutcome failure(const QString& error)
{
    FreeCardsOutcome outcome;
    outcome.kind = FreeCardsOutcome::Kind::failed;
    outcome.error = error;
    return outcome;
}

}  // namespace

// Blank text, "1.5" or a number beyond int gives 0; spaces around the digits are ignored.
int freeCardsQuantity(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

double freeCardsTotal(const std::vector<FreeCardsLine>& lines)
{
    double total = 0.0;
    for (const FreeCardsLine& line : lines)
        total += double(line.quantity) * line.price;
    return total;
}

QCoro::Task<FreeCardsOutcome> ClientsProvider::distributeFreeCards(FreeCardsRequest request)
{
    if (!RbacSession::canAct(SystemPermission::canSellCards))
        co_return failure(kNoPermission);

    FreeCardsOutcome outcome;
    for (const FreeCardsLine& line : request.lines)
        if (line.quantity >= 1) {
            outcome.quantities.set(line.cardType, line.quantity);
            outcome.cardCount += line.quantity;
        }
    outcome.totalValue = freeCardsTotal(request.lines);
    // Cards without a value are refused like an empty request; the negated test also catches a NaN
    // total.
    if (outcome.cardCount == 0 || !(outcome.totalValue > 0)) {
        outcome.kind = FreeCardsOutcome::Kind::noQuantity;
        co_return outcome;
    }
    const QString notes = request.notes.trimmed();
    // Without a shop the notes are the only name of the recipient, so they may not be blank.
    if (!request.shop && notes.isEmpty()) {
        outcome.kind = FreeCardsOutcome::Kind::commentRequired;
        co_return outcome;
    }

    AppDatabase& db = getIt().get<AppDatabase>();
    ChosenCards chosen;
    try {
        chosen = co_await chooseCards(VouchersDatabase(db), outcome.quantities, request.scannedIdsByType);
    } catch (...) {
        const QString error = exceptionText(std::current_exception());
        logLine(kFreeCardsTag, QStringLiteral("Free cards voucher resolve failed: ") + error);
        co_return failure(error);
    }
    if (chosen.shortfall)
        co_return *chosen.shortfall;

    PromoDistributionOptions options;
    if (request.shop) {
        outcome.recipient = notes.isEmpty() ? request.shop->name : request.shop->name + QStringLiteral(" — ") + notes;
        nlohmann::ordered_json metadata = nlohmann::ordered_json::object();
        metadata["cardCounts"] = nlohmann::ordered_json::object();
        metadata["proposedTotalAmount"] = nullptr;
        metadata["proposedAmountReceived"] = nullptr;
        metadata["adjustmentStatus"] = "none";
        // The given cards are listed by type under kivCounts, while cardCounts stays an empty
        // object.
        nlohmann::ordered_json kivCounts = nlohmann::ordered_json::object();
        for (const auto& [type, quantity] : outcome.quantities)
            kivCounts[type.toStdString()] = quantity;
        metadata["kivCounts"] = kivCounts;
        options.shopId = request.shop->id;
        options.productionCost = outcome.totalValue;
        options.shopTransactionId = VouchersDatabase::promoShopTransactionId(request.shop->id);
        options.shopTransactionMetadata = QString::fromStdString(metadata.dump());
    } else {
        outcome.recipient = notes;
        options.shoplessExpense = promoExpense(outcome.quantities, clock().now(), outcome.totalValue, outcome.recipient);
    }
    try {
        co_await VouchersDatabase(db).processPromoDistribution(outcome.recipient, outcome.totalValue, chosen.ids, options);
    } catch (...) {
        const QString error = exceptionText(std::current_exception());
        logLine(kFreeCardsTag, QStringLiteral("Free cards distribution failed: ") + error);
        co_return failure(error);
    }
    // Set only after the write came back without an error.
    outcome.kind = FreeCardsOutcome::Kind::distributed;
    co_return outcome;
}

}  // namespace kiv
