/*
 * Gives the ledger three matching forms: a shared static description, a record for a complete row,
 * and a companion in which each field can be absent. A new entry starts from the companion's
 * insert(), and the optional note is set on the result afterwards.
 */
#pragma once
// The `shop_credit_ledger` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct ShopCreditLedgerTable {
    static const TableInfo& info();
};

struct ShopCreditRecord {
    QString id;
    QString shopId;
    QString type;
    // The initialiser matters because a bare double would be indeterminate in a
    // default-constructed record, while the Qt members construct themselves.
    double amount = 0.0;
    double balanceAfter = 0.0;
    std::optional<QString> note;
    QString performedBy;
    QDateTime date;

    KIV_RECORD_MEMBERS(ShopCreditRecord, ShopCreditLedgerTable)
};

struct ShopCreditLedgerCompanion {
    Value<QString> id;
    Value<QString> shopId;
    Value<QString> type;
    Value<double> amount;
    Value<double> balanceAfter;
    // Two layers: the outer Value tells whether the field is present at all, the inner optional
    // whether a present value is null.
    Value<std::optional<QString>> note;
    Value<QString> performedBy;
    Value<QDateTime> date;
    // Has no counterpart in the record or in the column list.
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static ShopCreditLedgerCompanion insert(const QString& id,
                                            const QString& shopId,
                                            const QString& type,
                                            double amount,
                                            double balanceAfter,
                                            const QString& performedBy,
                                            const QDateTime& date);

    KIV_COMPANION_MEMBERS(ShopCreditLedgerCompanion, ShopCreditLedgerTable)
};

}  // namespace kiv
