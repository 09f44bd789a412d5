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

    KIV_RECORD_MEMBERS(TransactionRecord, TransactionsTable)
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

    KIV_COMPANION_MEMBERS(TransactionsCompanion, TransactionsTable)
};

}  // namespace kiv
