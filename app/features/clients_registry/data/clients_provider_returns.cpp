// Cards given back by a shop: what the return does to the shop's money, its ledger entry, and
// the one transaction that books it and moves the cards back to stock.

#include "clients_provider.h"

#include "core/data/local/app_database.h"
#include "core/data/local/finance_database.h"
#include "core/data/local/sql_in_list.h"
#include "core/data/local/vouchers_database.h"
#include "core/di/service_locator.h"
#include "core/domain/shops/card_face_value.h"
#include "core/observability/debug_log.h"
#include "core/repositories/shop_transaction_metadata.h"
#include "core/security/rbac_session.h"
#include "core/utils/clock.h"
#include "features/financial_center/data/financial_provider.h"

#include <QHash>

#include <algorithm>

namespace kiv {

namespace {

const QString kProviderReturnsTag = QStringLiteral("ClientsProvider");

// What a return books: the value of its cards and their counts per type (returned, positive).
struct ReturnedCards {
    double value = 0.0;
    KivCounts counts;
    bool alreadyBooked = false;
};

// An approved request books under its own id, so that carrying it out again (pending again
// after a failed save, or a synced list) books nothing.
QString returnIdFor(const std::optional<QString>& requestId, const QString& prefix, QString (*fresh)())
{
    return requestId ? prefix + *requestId : fresh();
}

// The cards' own rows: their price and type, in the request's type order, then any type the
// request did not name in the order its first card was given.
ReturnedCards readReturnedCards(DbSession& s, const std::vector<std::int64_t>& ids, const CardBreakdown& requested)
{
    QHash<std::int64_t, std::pair<QString, double>> rows;
    forEachSqlChunk(ids, [&](std::span<const std::int64_t> chunk) {
        const QString sql = QStringLiteral("SELECT id, profile_name, price FROM vouchers WHERE tenant_id = ? AND id IN (") +
                            sqlPlaceholders(chunk.size()) + QStringLiteral(")");
        for (const SqlRow& row : s.customSelect(sql, sqlInArgs(chunk, {defaultTenantId()})))
            rows.insert(row.at(0).toInt(), {row.at(1).toText(), row.at(2).toDouble()});
    });
    ReturnedCards cards;
    for (const auto& [type, count] : requested)
        if (!cards.counts.contains(type))
            for (const auto& row : rows)
                if (row.first == type) {
                    cards.counts.set(type, 0);
                    break;
                }
    for (const std::int64_t id : ids) {
        const auto row = rows.constFind(id);
        if (row == rows.cend())
            continue;
        cards.value += row->second;
        cards.counts.set(row->first, cards.counts.value(row->first).value_or(0) + 1);
    }
    return cards;
}

// The older per-value breakdown of a return: minus the cards under the digits of each type's
// name, types of the same number summed. `keepUnreadable`: a type without a readable number is
// filed under 0 (the scanned return) instead of being left out (the manual return).
CardCounts returnedFaceValues(const KivCounts& returned, bool keepUnreadable)
{
    CardCounts counts;
    for (const auto& [type, count] : returned) {
        std::optional<std::int64_t> key = cardFaceValue(type);
        if (!key && keepUnreadable)
            key = 0;
        if (!key || (!keepUnreadable && *key <= 0))
            continue;
        counts.set(*key, counts.value(*key).value_or(0) - count);
    }
    return counts;
}

KivCounts negated(const KivCounts& counts)
{
    KivCounts result;
    for (const auto& [type, count] : counts)
        result.set(type, -count);
    return result;
}

QString breakdownText(const KivCounts& counts)
{
    QStringList parts;
    for (const auto& [type, count] : counts)
        parts << QString::number(count) + QStringLiteral(" ") + type;
    return parts.join(QStringLiteral(", "));
}

}  // namespace

std::pair<double, double> ClientsProvider::returnAmounts(bool includeAmounts, double due, double value)
{
    if (!includeAmounts || !(value > 0))
        return {0.0, 0.0};
    const double deduction = due <= 0 ? 0.0 : std::min(due, value);
    const double refund = value - deduction;
    return {refund > 0 ? -refund : 0.0, -value};
}

std::pair<double, double> ClientsProvider::previewReturnAmounts(const QString& shopId, double value)
{
    return returnAmounts(true, shopDue(shopId), value);
}

QCoro::Task<void> ClientsProvider::processReturnCards(ScannedCardReturn cardReturn)
{
    requireRight(RbacSession::isOwner());
    const double due = shopDue(cardReturn.shopId);
    AtomicReturnArgs args{.transactionId = returnIdFor(cardReturn.requestId, QStringLiteral("RTN_"),
                                                       &FinanceDatabase::returnTransactionId),
                          .shopId = cardReturn.shopId,
                          .shopName = cardReturn.shopName,
                          .date = clock().now(),
                          .voucherIds = cardReturn.voucherIds};
    const std::vector<std::int64_t> ids = distinctInOrder(cardReturn.voucherIds);
    const bool includeAmounts = cardReturn.includeAmounts;
    const CardBreakdown requested = cardReturn.cardBreakdown;

    QPointer<ClientsProvider> self = this;
    // The value and the counts booked are read in the transaction that moves the cards, so that
    // they are those of the cards moved, whatever the request (a synced payload) claims.
    const ReturnedCards booked = co_await getIt().get<AppDatabase>().transaction(
        [args, ids, includeAmounts, due, requested](DbSession& s) mutable {
            if (FinanceDatabase::hasShopTransaction(s, args.transactionId))
                return ReturnedCards{.alreadyBooked = true};
            ReturnedCards cards = readReturnedCards(s, ids, requested);
            const auto [received, total] = returnAmounts(includeAmounts, due, cards.value);
            args.amountReceived = received;
            args.totalAmount = total;
            args.metadata = ShopTransactionMetadata::forCardMove(returnedFaceValues(cards.counts, true), negated(cards.counts));
            FinanceDatabase::atomicReturnRecord(s, args);
            return cards;
        });

    if (booked.alreadyBooked) {
        logLine(kProviderReturnsTag, QStringLiteral("Return %1 is already booked; nothing booked again.").arg(args.transactionId));
        co_return;
    }
    KivCounts claimed;
    for (const auto& [type, count] : requested)
        claimed.set(type, claimed.value(type).value_or(0) + count);
    if (booked.value != cardReturn.totalRefundValue || booked.counts != claimed)
        logLine(kProviderReturnsTag, QStringLiteral("Return %1 of shop %2 booked from its cards: value %3 (%4), the request named %5 (%6).")
                          .arg(args.transactionId, cardReturn.shopId, QString::number(booked.value),
                               breakdownText(booked.counts), QString::number(cardReturn.totalRefundValue),
                               breakdownText(claimed)));
    if (self)
        notifyFinancialProvider();
}

QCoro::Task<std::optional<QString>> ClientsProvider::processManualReturnCards(ManualCardReturn cardReturn)
{
    if (!RbacSession::isOwner())
        co_return kNoPermission;
    QPointer<ClientsProvider> self = this;
    AppDatabase& db = getIt().get<AppDatabase>();
    const QString transactionId =
        returnIdFor(cardReturn.requestId, QStringLiteral("RTN_MANUAL_"), &FinanceDatabase::manualReturnTransactionId);
    const auto booked = [transactionId](DbSession& s) { return FinanceDatabase::hasShopTransaction(s, transactionId); };
    // Checked before the pick too: once booked, the shop may no longer hold the cards asked for.
    if (cardReturn.requestId && co_await db.run(booked))
        co_return std::nullopt;
    VouchersDatabase vouchers(db);
    std::vector<std::int64_t> ids;
    KivCounts returned;
    double value = 0.0;
    for (const auto& [type, wanted] : cardReturn.cardBreakdown) {
        if (wanted <= 0)
            continue;
        const double price = getProfilePrice(type);
        const std::vector<std::int64_t> picked = co_await vouchers.pickShopCardsForReturn(type, wanted, cardReturn.shopId);
        if (!self)
            co_return std::nullopt;
        const auto found = std::int64_t(picked.size());
        if (found < wanted)
            co_return QStringLiteral("Shop holds only %1 of %2 \"%3\" card(s) in live inventory.").arg(found).arg(wanted).arg(type);
        ids.insert(ids.end(), picked.begin(), picked.end());
        returned.set(type, found);
        value += double(found) * price;
    }
    if (ids.empty())
        co_return kNoCardsToReturn;

    const auto [received, total] = returnAmounts(cardReturn.includeAmounts, shopDue(cardReturn.shopId), value);
    const AtomicReturnArgs args{.transactionId = transactionId,
                                .shopId = cardReturn.shopId,
                                .shopName = cardReturn.shopName,
                                .totalAmount = total,
                                .amountReceived = received,
                                .date = clock().now(),
                                .metadata = ShopTransactionMetadata::forCardMove(
                                    returnedFaceValues(returned, false),
                                    returned.empty() ? std::nullopt : std::optional<KivCounts>(negated(returned))),
                                .voucherIds = std::move(ids)};
    const bool again = co_await db.transaction([args, booked](DbSession& s) {
        if (booked(s))
            return true;
        FinanceDatabase::atomicReturnRecord(s, args);
        return false;
    });
    if (again)
        co_return std::nullopt;
    if (self)
        notifyFinancialProvider();
    co_return std::nullopt;
}

}  // namespace kiv
