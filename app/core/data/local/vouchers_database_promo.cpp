// Free cards: to a shop (a promotion in its ledger) or to nobody in particular.

#include "vouchers_database.h"

#include "core/data/local/amount_check.h"
#include "core/data/local/app_database.h"
#include "core/data/local/finance_database.h"
#include "core/data/local/sql_in_list.h"
#include "core/data/local/tables/ledger_entries_table.h"
#include "core/data/local/tables/shop_transactions_table_table.h"
#include "core/data/local/tables/shops_table.h"
#include "core/data/local/tables/transactions_table.h"
#include "core/utils/clock.h"
#include "core/utils/clock_id_source.h"
#include "core/utils/state_error.h"

#include <nlohmann/json.hpp>

namespace kiv {

void VouchersDatabase::processPromoDistribution(DbSession& s,
                                                const QString& recipient,
                                                double retailValue,
                                                const std::vector<std::int64_t>& voucherIds,
                                                const PromoDistributionOptions& options)
{
    // Checked before the test for an empty list, so an infinite or NaN amount is refused even when
    // there are no cards to give away.
    requireFiniteAmount(retailValue, "retailValue");
    requireFiniteAmount(options.productionCost, "productionCost");
    if (voucherIds.empty())
        return;
    // Duplicates have to go because the number of changed rows is compared with the number of ids
    // below. The list 5, 5, 9 can change only two rows and would otherwise fail against a count of
    // three.
    const std::vector<std::int64_t> ids = distinctInOrder(voucherIds);
    const QDateTime now = clock().now();
    // The transaction and the ledger expense share this number in their ids, which ties the two
    // rows together.
    const QString ms = QString::number(ClockIdSource::instance().nextMs());

    s.transaction([&](DbSession& t) {
        int changed = 0;
        // A long id list is spread over several statements, so the changed rows are summed before
        // they are judged.
        forEachSqlChunk(ids, [&](std::span<const std::int64_t> chunk) {
            // The arguments follow the placeholders: the shop for COALESCE, the ids of this chunk,
            // then the tenant. Without a shop the first one is NULL and each card keeps the shop
            // it had.
            SqlArgs args = sqlInArgs(chunk, {SqlValue(options.shopId)});
            args.emplace_back(defaultTenantId());
            // Only cards with status 0 are taken. IFNULL is needed because NULL !=
            // 'SYS_ONLINE_HUB' is not true in SQL, which would shut out every card without a shop.
            changed += t.customUpdate(
                QStringLiteral("UPDATE vouchers SET status = 4, assigned_shop_id = COALESCE(?, assigned_shop_id) "
                               "WHERE id IN (") +
                    sqlPlaceholders(chunk.size()) + QStringLiteral(") AND tenant_id = ? AND status = 0 "
                                                         "AND IFNULL(assigned_shop_id, '') != 'SYS_ONLINE_HUB'"),
                args, {QStringLiteral("vouchers")});
        });
        // All or nothing: if one of three cards is no longer at status 0, two rows changed, and
        // the exception rolls those two back as well.
        if (changed != int(ids.size()))
            throw StateError(QStringLiteral("Promo distribution aborted: only %1 of %2 vouchers are still available "
                                            "(status 0).")
                                 .arg(changed)
                                 .arg(ids.size()));

        // tenant_id and timestamp take their defaults; client_id stays NULL.
        t.insert(TransactionsCompanion::insert(QStringLiteral("PROMO_") + ms, 0.0, QStringLiteral("promo_distribution")));

        // The shop's ledger row needs both ids; with only one of them, neither this row nor the
        // shop's date is written. Both amounts are zero because the cards are free, and only the
        // cost is recorded.
        if (options.shopId && options.shopTransactionId) {
            ShopTransactionsTableCompanion row = ShopTransactionsTableCompanion::insert(
                *options.shopTransactionId, *options.shopId, QStringLiteral("promotion"), 0.0, 0.0, now,
                options.shopTransactionMetadata);
            row.costOfGoodsSold = options.productionCost;
            t.insert(row);
            // Only the date is set in this companion, so the update leaves the shop's other
            // columns alone.
            ShopsCompanion stamp;
            stamp.lastTransactionDate = std::optional<QDateTime>(now);
            t.update(stamp, QStringLiteral("id = ?"), {*options.shopId});
        }

        // A cost of zero or less writes no expense.
        if (options.productionCost > 0) {
            LedgerEntriesCompanion expense = LedgerEntriesCompanion::insert(
                QStringLiteral("PROMO_EXP_") + ms, QStringLiteral("expense"), QStringLiteral("promotion"),
                options.productionCost, now);
            expense.note = std::optional<QString>(QStringLiteral("Free Distribution to ") + recipient);
            expense.operatorHash = QStringLiteral("SYSTEM_AUTO");
            t.insert(expense);
        }
        // Does not depend on the production cost above: without a shop, both expenses can be
        // written in one distribution.
        if (options.shoplessExpense && !options.shopId)
            FinanceDatabase::insertExpense(t, *options.shoplessExpense, QStringLiteral("SYSTEM_AUTO"));

        nlohmann::ordered_json details = nlohmann::ordered_json::object();
        details["recipient"] = recipient.toStdString();
        // Without a shop the key is still written, with a JSON null, so the audit entry has the
        // same members either way.
        details["shopId"] = options.shopId ? nlohmann::ordered_json(options.shopId->toStdString())
                                           : nlohmann::ordered_json(nullptr);
        // Counts the distinct ids, the same list that is logged below, and not the list as it was
        // passed in.
        details["voucherCount"] = ids.size();
        details["retailValue"] = retailValue;
        details["voucherIds"] = ids;
        insertAuditLog(t, QStringLiteral("PROMO_DISTRIBUTION"), QString::fromStdString(details.dump()),
                       QStringLiteral("system"));
    });
}

QCoro::Task<void> VouchersDatabase::processPromoDistribution(QString recipient,
                                                             double retailValue,
                                                             std::vector<std::int64_t> voucherIds,
                                                             PromoDistributionOptions options)
{
    return m_db.run([recipient = std::move(recipient), retailValue, voucherIds = std::move(voucherIds),
                     options = std::move(options)](DbSession& s) {
        VouchersDatabase::processPromoDistribution(s, recipient, retailValue, voucherIds, options);
    });
}

QString VouchersDatabase::promoShopTransactionId(const QString& shopId)
{
    return ClockIdSource::instance().nextId(QStringLiteral("PROMO_TX_") + shopId + QLatin1Char('_'));
}

}  // namespace kiv
