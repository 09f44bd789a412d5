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

    static const TableInfo& table() { return LedgerEntriesTable::info(); }
    // Reads each column by its SQL name, prefixed by "<alias>." when the query aliases the table.
    static LedgerEntryRecord fromRow(const SqlRow& row, const QString& alias = {});
    nlohmann::ordered_json toJson() const;
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const LedgerEntryRecord&) const = default;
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
    static const TableInfo& table() { return LedgerEntriesTable::info(); }
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const LedgerEntriesCompanion&) const = default;

    std::uint64_t presentMask() const;
    std::uint64_t nullMask() const;
    void bindPresent(SqlBinder& binder) const;
    SqlValue valueAt(int index) const;
};

}  // namespace kiv
