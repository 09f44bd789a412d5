/*
 * Describes tenant-scoped transactions and maps them to a record and a companion. The table
 * assigns the integer key, while the caller gives insert() its own reference, an amount and a
 * type. The time comes from a column default, and the client link and last sync time start as
 * null. As the key is a generated integer, there is no separate key list and no rowid member.
 */
#include "transactions_table.h"

#include "core/data/local/record_codec.h"

namespace kiv {

const TableInfo& TransactionsTable::info()
{
    // reference_id is unique, so storing the same reference twice fails on the constraint instead
    // of adding a second row. client_id is both nullable and a reference to clients (id): null
    // means no client is linked, and any other value has to match a client where foreign keys are
    // enforced.
    static const TableInfo table(QStringLiteral("transactions"),
                                 {
                                     autoIncrementKey("id", "id"),
                                     tenantColumn(),
                                     textColumn("reference_id", "referenceId").isUnique(),
                                     realColumn("amount", "amount"),
                                     textColumn("transaction_type", "transactionType"),
                                     integerColumn("client_id", "clientId").isNullable().referencing(QStringLiteral("clients (id)")),
                                     dateTimeColumn("timestamp", "timestamp").defaultsToNow(),
                                     dateTimeColumn("last_synced_at", "lastSyncedAt").isNullable()
                                 });
    return table;
}

// clientId is an optional integer, so an unlinked transaction reads as empty and not as client 0.
KIV_DEFINE_RECORD(TransactionRecord,
                  &TransactionRecord::id,
                  &TransactionRecord::tenantId,
                  &TransactionRecord::referenceId,
                  &TransactionRecord::amount,
                  &TransactionRecord::transactionType,
                  &TransactionRecord::clientId,
                  &TransactionRecord::timestamp,
                  &TransactionRecord::lastSyncedAt)

KIV_DEFINE_COMPANION(TransactionsCompanion,
                     &TransactionsCompanion::id,
                     &TransactionsCompanion::tenantId,
                     &TransactionsCompanion::referenceId,
                     &TransactionsCompanion::amount,
                     &TransactionsCompanion::transactionType,
                     &TransactionsCompanion::clientId,
                     &TransactionsCompanion::timestamp,
                     &TransactionsCompanion::lastSyncedAt)

TransactionsCompanion TransactionsCompanion::insert(const QString& referenceId,
                                                    double amount,
                                                    const QString& transactionType)
{
    // tenantId, clientId and timestamp are among the absent fields; set them on the returned row
    // when a particular tenant, client or time is wanted.
    TransactionsCompanion row;
    row.referenceId = referenceId;
    row.amount = amount;
    row.transactionType = transactionType;
    return row;
}

}  // namespace kiv
