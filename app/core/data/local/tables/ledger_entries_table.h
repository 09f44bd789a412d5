#pragma once
// The `ledger_entries` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct LedgerEntriesTable {
    static const TableInfo& info();
};

struct LedgerEntryRecord {
    QString id;
    QString type;
    QString category;
    double amount = 0.0;
    QDateTime date;
    std::optional<QString> note;
    QString operatorHash;

    KIV_RECORD_MEMBERS(LedgerEntryRecord, LedgerEntriesTable)
};

struct LedgerEntriesCompanion {
    Value<QString> id;
    Value<QString> type;
    Value<QString> category;
    Value<double> amount;
    Value<QDateTime> date;
    Value<std::optional<QString>> note;
    Value<QString> operatorHash;
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static LedgerEntriesCompanion insert(const QString& id,
                                         const QString& type,
                                         const QString& category,
                                         double amount,
                                         const QDateTime& date);

    KIV_COMPANION_MEMBERS(LedgerEntriesCompanion, LedgerEntriesTable)
};

}  // namespace kiv
