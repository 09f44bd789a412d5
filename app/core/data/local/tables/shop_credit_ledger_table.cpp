/*
 * Describes a ledger in which each row holds an amount together with the balance that follows it,
 * and maps it to a record and a companion. Nothing here computes that balance: the caller works it
 * out and hands both numbers to insert(), which copies them as given. With an earlier balance of
 * 100.0 and an amount of 50.0 that adds to it, for instance, the caller itself passes 150.0 as
 * balanceAfter.
 */
#include "shop_credit_ledger_table.h"

#include "core/data/local/record_codec.h"

namespace kiv {

const TableInfo& ShopCreditLedgerTable::info()
{
    // shop_id refers to shops (id), so where foreign keys are enforced the shop has to be stored
    // before its ledger rows. id is the key but has no default, which leaves the caller to supply
    // a distinct one for each entry.
    static const TableInfo table(QStringLiteral("shop_credit_ledger"),
                                 {
                                     textColumn("id", "id"),
                                     textColumn("shop_id", "shopId").referencing(QStringLiteral("shops (id)")),
                                     textColumn("type", "type"),
                                     realColumn("amount", "amount"),
                                     realColumn("balance_after", "balanceAfter"),
                                     textColumn("note", "note").isNullable(),
                                     textColumn("performed_by", "performedBy"),
                                     dateTimeColumn("date", "date")
                                 },
                                 {QStringLiteral("id")});
    return table;
}

// note is the one optional member, paired with the one nullable column; the order of members
// follows the columns above.
KIV_DEFINE_RECORD(ShopCreditRecord,
                  &ShopCreditRecord::id,
                  &ShopCreditRecord::shopId,
                  &ShopCreditRecord::type,
                  &ShopCreditRecord::amount,
                  &ShopCreditRecord::balanceAfter,
                  &ShopCreditRecord::note,
                  &ShopCreditRecord::performedBy,
                  &ShopCreditRecord::date)

KIV_DEFINE_COMPANION(ShopCreditLedgerCompanion,
                     &ShopCreditLedgerCompanion::id,
                     &ShopCreditLedgerCompanion::shopId,
                     &ShopCreditLedgerCompanion::type,
                     &ShopCreditLedgerCompanion::amount,
                     &ShopCreditLedgerCompanion::balanceAfter,
                     &ShopCreditLedgerCompanion::note,
                     &ShopCreditLedgerCompanion::performedBy,
                     &ShopCreditLedgerCompanion::date,
                     &ShopCreditLedgerCompanion::rowid)

ShopCreditLedgerCompanion ShopCreditLedgerCompanion::insert(const QString& id,
                                                            const QString& shopId,
                                                            const QString& type,
                                                            double amount,
                                                            double balanceAfter,
                                                            const QString& performedBy,
                                                            const QDateTime& date)
{
    // note and rowid are left absent. A caller that has a note assigns it on the returned row.
    ShopCreditLedgerCompanion row;
    row.id = id;
    row.shopId = shopId;
    row.type = type;
    row.amount = amount;
    row.balanceAfter = balanceAfter;
    row.performedBy = performedBy;
    row.date = date;
    return row;
}

}  // namespace kiv
