/*
 * Describes shop transactions and maps them to a record for complete rows and a companion for
 * writes. Total and received amounts are kept as separate numbers, and no column holds their
 * difference: a total of 100.0 with 60.0 received is stored as just those two values, and the
 * remaining 40.0 has to be derived by whoever reads the row. insert() takes every column except
 * the cost of goods sold, which has a default.
 */
#include "shop_transactions_table_table.h"

#include "core/data/local/record_codec.h"

namespace kiv {

const TableInfo& ShopTransactionsTableTable::info()
{
    // The shop named by shop_id has to exist first where foreign keys are enforced. date has no
    // default, unlike the creation times of some other tables, so the caller decides which moment
    // is recorded. metadata is not nullable either, so a transaction with nothing to add still
    // needs a string.
    static const TableInfo table(QStringLiteral("shop_transactions_table"),
                                 {
                                     textColumn("id", "id"),
                                     textColumn("shop_id", "shopId").referencing(QStringLiteral("shops (id)")),
                                     textColumn("type", "type"),
                                     realColumn("total_amount", "totalAmount"),
                                     realColumn("amount_received", "amountReceived"),
                                     realColumn("cost_of_goods_sold", "costOfGoodsSold").withDefault(QStringLiteral("0.0")),
                                     dateTimeColumn("date", "date"),
                                     textColumn("metadata", "metadata")
                                 },
                                 {QStringLiteral("id")});
    return table;
}

// Members follow the column order of info(), and the companion list below repeats it with rowid at
// the end; keep the three in step when a column is added or moved.
KIV_DEFINE_RECORD(ShopTransactionRecord,
                  &ShopTransactionRecord::id,
                  &ShopTransactionRecord::shopId,
                  &ShopTransactionRecord::type,
                  &ShopTransactionRecord::totalAmount,
                  &ShopTransactionRecord::amountReceived,
                  &ShopTransactionRecord::costOfGoodsSold,
                  &ShopTransactionRecord::date,
                  &ShopTransactionRecord::metadata)

KIV_DEFINE_COMPANION(ShopTransactionsTableCompanion,
                     &ShopTransactionsTableCompanion::id,
                     &ShopTransactionsTableCompanion::shopId,
                     &ShopTransactionsTableCompanion::type,
                     &ShopTransactionsTableCompanion::totalAmount,
                     &ShopTransactionsTableCompanion::amountReceived,
                     &ShopTransactionsTableCompanion::costOfGoodsSold,
                     &ShopTransactionsTableCompanion::date,
                     &ShopTransactionsTableCompanion::metadata,
                     &ShopTransactionsTableCompanion::rowid)

ShopTransactionsTableCompanion ShopTransactionsTableCompanion::insert(const QString& id,
                                                                      const QString& shopId,
                                                                      const QString& type,
                                                                      double totalAmount,
                                                                      double amountReceived,
                                                                      const QDateTime& date,
                                                                      const QString& metadata)
{
    // costOfGoodsSold is left absent, so the row gets 0.0 from the column default unless the
    // caller sets the field on the returned companion.
    ShopTransactionsTableCompanion row;
    row.id = id;
    row.shopId = shopId;
    row.type = type;
    row.totalAmount = totalAmount;
    row.amountReceived = amountReceived;
    row.date = date;
    row.metadata = metadata;
    return row;
}

}  // namespace kiv
