/*
 * Describes the shops that the credit ledger, credit limits and shop transactions tables refer to
 * by id, and maps them to a record and a companion. insert() needs only an identifier and a name;
 * the other columns are either nullable or carry a default, so a minimal shop is still a complete
 * row.
 */
#include "shops_table.h"

#include "core/data/local/record_codec.h"

namespace kiv {

const TableInfo& ShopsTable::info()
{
    // Default texts are SQL literals, so the string 'No Location' carries its own single quotes
    // while 0.0 and 0 stand bare. location therefore always has a value, unlike address, which may
    // be null. Changing the key column here also affects the tables that reference shops (id).
    static const TableInfo table(QStringLiteral("shops"),
                                 {
                                     textColumn("id", "id"),
                                     textColumn("name", "name"),
                                     textColumn("address", "address").isNullable(),
                                     textColumn("location", "location").withDefault(QStringLiteral("'No Location'")),
                                     textColumn("owner_name", "ownerName").isNullable(),
                                     textColumn("owner_phone", "ownerPhone").isNullable(),
                                     dateTimeColumn("last_transaction_date", "lastTransactionDate").isNullable(),
                                     realColumn("opening_balance", "openingBalance").withDefault(QStringLiteral("0.0")),
                                     booleanColumn("is_archived", "isArchived").withDefault(QStringLiteral("0"))
                                 },
                                 {QStringLiteral("id")});
    return table;
}

// The four std::optional members match the four nullable columns; location, openingBalance and
// isArchived are plain because their columns have defaults rather than nulls.
KIV_DEFINE_RECORD(ShopRecord,
                  &ShopRecord::id,
                  &ShopRecord::name,
                  &ShopRecord::address,
                  &ShopRecord::location,
                  &ShopRecord::ownerName,
                  &ShopRecord::ownerPhone,
                  &ShopRecord::lastTransactionDate,
                  &ShopRecord::openingBalance,
                  &ShopRecord::isArchived)

KIV_DEFINE_COMPANION(ShopsCompanion,
                     &ShopsCompanion::id,
                     &ShopsCompanion::name,
                     &ShopsCompanion::address,
                     &ShopsCompanion::location,
                     &ShopsCompanion::ownerName,
                     &ShopsCompanion::ownerPhone,
                     &ShopsCompanion::lastTransactionDate,
                     &ShopsCompanion::openingBalance,
                     &ShopsCompanion::isArchived,
                     &ShopsCompanion::rowid)

ShopsCompanion ShopsCompanion::insert(const QString& id,
                                      const QString& name)
{
    // A row written with just these two fields reads back with location "No Location", opening
    // balance 0.0 and not archived.
    ShopsCompanion row;
    row.id = id;
    row.name = name;
    return row;
}

}  // namespace kiv
