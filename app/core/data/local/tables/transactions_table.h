#pragma once
// The `transactions` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct TransactionsTable {
    static const TableInfo& info();
};

struct TransactionRecord {
    std::int64_t id = 0;
    QString tenantId;
    QString referenceId;
    double amount = 0.0;
    QString transactionType;
    std::optional<std::int64_t> clientId;
    QDateTime timestamp;
    std::optional<QDateTime> lastSyncedAt;

    static const TableInfo& table() { return TransactionsTable::info(); }
    // Reads each column by its SQL name, prefixed by "<alias>." when the query aliases the table.
    static TransactionRecord fromRow(const SqlRow& row, const QString& alias = {});
    nlohmann::ordered_json toJson() const;
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const TransactionRecord&) const = default;
};

struct TransactionsCompanion {
    Value<std::int64_t> id;
    Value<QString> tenantId;
    Value<QString> referenceId;
    Value<double> amount;
    Value<QString> transactionType;
    Value<std::optional<std::int64_t>> clientId;
    Value<QDateTime> timestamp;
    Value<std::optional<QDateTime>> lastSyncedAt;

    // The insert form: the required columns present, every other field absent until set.
    static TransactionsCompanion insert(const QString& referenceId,
                                        double amount,
                                        const QString& transactionType);
    static const TableInfo& table() { return TransactionsTable::info(); }
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const TransactionsCompanion&) const = default;

    std::uint64_t presentMask() const;
    std::uint64_t nullMask() const;
    void bindPresent(SqlBinder& binder) const;
    SqlValue valueAt(int index) const;
};

}  // namespace kiv
