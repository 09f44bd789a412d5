/*
 * Describes the `accounts_receivable` table to the data layer and generates the code that moves
 * its rows in and out. info() holds the schema, the record macro defines how a result row becomes
 * an ArRecord, and the companion macro defines how the present fields reach a typed write. All
 * three lists run in column order, so a new column goes in at the same place in each. Writing
 * normally starts at insert(), after which the caller sets any optional fields before handing the
 * companion over.
 */
#include "accounts_receivable_table.h"

#include "core/data/local/record_codec.h"

namespace kiv {

const TableInfo& AccountsReceivableTable::info()
{
    // Built on the first call and shared from then on; C++ makes that first initialisation
    // thread-safe. Defaults are SQL text, which is why `'pending'` carries its own single quotes
    // while 0.0 does not. `reference_id` is unique, so a second receivable with the same reference
    // conflicts even under a new id. `merchant_id` points at `shops (id)`, so the shop row has to
    // exist first wherever foreign keys are enforced. The trailing list names the primary key.
    static const TableInfo table(QStringLiteral("accounts_receivable"),
                                 {
                                     textColumn("id", "id"),
                                     tenantColumn(),
                                     textColumn("merchant_id", "merchantId").referencing(QStringLiteral("shops (id)")),
                                     textColumn("reference_id", "referenceId").isUnique(),
                                     integerColumn("voucher_count", "voucherCount"),
                                     realColumn("total_retail_value", "totalRetailValue"),
                                     realColumn("wholesale_cost", "wholesaleCost"),
                                     realColumn("discount_applied", "discountApplied").withDefault(QStringLiteral("0.0")),
                                     realColumn("amount_due", "amountDue"),
                                     realColumn("amount_paid", "amountPaid").withDefault(QStringLiteral("0.0")),
                                     textColumn("ar_status", "arStatus").withDefault(QStringLiteral("'pending'")),
                                     dateTimeColumn("due_date", "dueDate").isNullable(),
                                     dateTimeColumn("created_at", "createdAt").defaultsToNow(),
                                     dateTimeColumn("settled_at", "settledAt").isNullable(),
                                     textColumn("ar_metadata", "arMetadata").isNullable(),
                                     textColumn("operator_hash", "operatorHash")
                                 },
                                 {QStringLiteral("id")});
    // The reference stays valid until static destruction at exit, so callers can keep it without
    // copying the description.
    return table;
}

// The types of these fields decide how NULL is read: the std::optional ones accept it, while a
// NULL in a plain one throws. Making a column nullable therefore means changing info(), the record
// field and the companion field together.
KIV_DEFINE_RECORD(ArRecord,
                  &ArRecord::id,
                  &ArRecord::tenantId,
                  &ArRecord::merchantId,
                  &ArRecord::referenceId,
                  &ArRecord::voucherCount,
                  &ArRecord::totalRetailValue,
                  &ArRecord::wholesaleCost,
                  &ArRecord::discountApplied,
                  &ArRecord::amountDue,
                  &ArRecord::amountPaid,
                  &ArRecord::arStatus,
                  &ArRecord::dueDate,
                  &ArRecord::createdAt,
                  &ArRecord::settledAt,
                  &ArRecord::arMetadata,
                  &ArRecord::operatorHash)

KIV_DEFINE_COMPANION(AccountsReceivableCompanion,
                     &AccountsReceivableCompanion::id,
                     &AccountsReceivableCompanion::tenantId,
                     &AccountsReceivableCompanion::merchantId,
                     &AccountsReceivableCompanion::referenceId,
                     &AccountsReceivableCompanion::voucherCount,
                     &AccountsReceivableCompanion::totalRetailValue,
                     &AccountsReceivableCompanion::wholesaleCost,
                     &AccountsReceivableCompanion::discountApplied,
                     &AccountsReceivableCompanion::amountDue,
                     &AccountsReceivableCompanion::amountPaid,
                     &AccountsReceivableCompanion::arStatus,
                     &AccountsReceivableCompanion::dueDate,
                     &AccountsReceivableCompanion::createdAt,
                     &AccountsReceivableCompanion::settledAt,
                     &AccountsReceivableCompanion::arMetadata,
                     &AccountsReceivableCompanion::operatorHash,
                     &AccountsReceivableCompanion::rowid)

AccountsReceivableCompanion AccountsReceivableCompanion::insert(const QString& id,
                                                                const QString& merchantId,
                                                                const QString& referenceId,
                                                                std::int64_t voucherCount,
                                                                double totalRetailValue,
                                                                double wholesaleCost,
                                                                double amountDue,
                                                                const QString& operatorHash)
{
    // Starts with nothing present. What is not assigned below stays out of the column map, so the
    // table supplies it: a row made with amountDue 80.0 and nothing more set gets amount_paid 0.0
    // and ar_status pending.
    AccountsReceivableCompanion row;
    row.id = id;
    row.merchantId = merchantId;
    row.referenceId = referenceId;
    row.voucherCount = voucherCount;
    row.totalRetailValue = totalRetailValue;
    row.wholesaleCost = wholesaleCost;
    // Stored as given, not derived from the retail value, wholesale cost or discount; the caller
    // keeps those amounts consistent.
    row.amountDue = amountDue;
    row.operatorHash = operatorHash;
    return row;
}

}  // namespace kiv
