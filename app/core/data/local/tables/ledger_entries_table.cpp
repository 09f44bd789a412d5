/*
 * Defines the `ledger_entries` table and the mapping of its columns to the record and companion
 * types. Entries are keyed by a text id that the caller supplies, and the table has no tenant
 * column, unlike `accounts_receivable`, `audit_logs` and `clients`.
 */
#include "ledger_entries_table.h"

#include "core/data/local/record_codec.h"

namespace kiv {

const TableInfo& LedgerEntriesTable::info()
{
    // `date` has no default, so an entry carries the date the caller chose and not the time it was
    // stored. `operator_hash` cannot be NULL but has a default, which is why insert() does not ask
    // for it. The key is `id`, so writing a second entry with the same id conflicts with the
    // first.
    static const TableInfo table(QStringLiteral("ledger_entries"),
                                 {
                                     textColumn("id", "id"),
                                     textColumn("type", "type"),
                                     textColumn("category", "category"),
                                     realColumn("amount", "amount"),
                                     dateTimeColumn("date", "date"),
                                     textColumn("note", "note").isNullable(),
                                     textColumn("operator_hash", "operatorHash").withDefault(QStringLiteral("''"))
                                 },
                                 {QStringLiteral("id")});
    return table;
}

KIV_DEFINE_RECORD(LedgerEntryRecord,
                  &LedgerEntryRecord::id,
                  &LedgerEntryRecord::type,
                  &LedgerEntryRecord::category,
                  &LedgerEntryRecord::amount,
                  &LedgerEntryRecord::date,
                  &LedgerEntryRecord::note,
                  &LedgerEntryRecord::operatorHash)

KIV_DEFINE_COMPANION(LedgerEntriesCompanion,
                     &LedgerEntriesCompanion::id,
                     &LedgerEntriesCompanion::type,
                     &LedgerEntriesCompanion::category,
                     &LedgerEntriesCompanion::amount,
                     &LedgerEntriesCompanion::date,
                     &LedgerEntriesCompanion::note,
                     &LedgerEntriesCompanion::operatorHash,
                     &LedgerEntriesCompanion::rowid)

LedgerEntriesCompanion LedgerEntriesCompanion::insert(const QString& id,
                                                      const QString& type,
                                                      const QString& category,
                                                      double amount,
                                                      const QDateTime& date)
{
    // `type` and `category` are free text and the amount keeps whatever sign it was given; nothing
    // here ties one to another. The note stays absent and is stored as NULL unless set later.
    LedgerEntriesCompanion row;
    row.id = id;
    row.type = type;
    row.category = category;
    row.amount = amount;
    row.date = date;
    return row;
}

}  // namespace kiv
