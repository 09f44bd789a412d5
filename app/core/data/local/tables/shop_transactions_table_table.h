/*
 * Gives shop transactions a shared description, a record for a complete row and a companion in
 * which each field can be absent. The record cannot say that a value was never supplied, whereas
 * the companion can, and that is what lets a column default take effect on insert.
 */
#pragma once
// The `shop_transactions_table` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct ShopTransactionsTableTable {
    static const TableInfo& info();
};

struct ShopTransactionRecord {
    QString id;
    QString shopId;
    QString type;
    // The three amounts start at zero so that a default-constructed record never holds
    // indeterminate numbers.
    double totalAmount = 0.0;
    double amountReceived = 0.0;
    double costOfGoodsSold = 0.0;
    QDateTime date;
    QString metadata;

    KIV_RECORD_MEMBERS(ShopTransactionRecord, ShopTransactionsTableTable)
};

struct ShopTransactionsTableCompanion {
    Value<QString> id;
    Value<QString> shopId;
    Value<QString> type;
    Value<double> totalAmount;
    Value<double> amountReceived;
    // Absent after insert(). Setting it to 0.0 stores the same number as the default, but as an
    // explicit value.
    Value<double> costOfGoodsSold;
    Value<QDateTime> date;
    Value<QString> metadata;
    // Companion only: neither the record nor info() lists it.
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static ShopTransactionsTableCompanion insert(const QString& id,
                                                 const QString& shopId,
                                                 const QString& type,
                                                 double totalAmount,
                                                 double amountReceived,
                                                 const QDateTime& date,
                                                 const QString& metadata);

    KIV_COMPANION_MEMBERS(ShopTransactionsTableCompanion, ShopTransactionsTableTable)
};

}  // namespace kiv
