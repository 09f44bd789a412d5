/*
 * Declares the types through which receivables are read and written: the table struct gives the
 * shared description, the record is a complete row, and the companion is a partial one that tracks
 * which fields were set. The macros at the end of the two row types declare the members that the
 * source file defines from its field lists.
 */
#pragma once
// The `accounts_receivable` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct AccountsReceivableTable {
    static const TableInfo& info();
};

// Amounts are doubles and equality compares them exactly, so a record holding 0.1 + 0.2 differs
// from one holding 0.3.
struct ArRecord {
    QString id;
    QString tenantId;
    QString merchantId;
    QString referenceId;
    std::int64_t voucherCount = 0;
    double totalRetailValue = 0.0;
    double wholesaleCost = 0.0;
    double discountApplied = 0.0;
    double amountDue = 0.0;
    double amountPaid = 0.0;
    // Empty in a default-constructed record; the `pending` default belongs to the table and
    // appears here once a row is read back.
    QString arStatus;
    std::optional<QDateTime> dueDate;
    QDateTime createdAt;
    std::optional<QDateTime> settledAt;
    std::optional<QString> arMetadata;
    QString operatorHash;

    KIV_RECORD_MEMBERS(ArRecord, AccountsReceivableTable)
};

struct AccountsReceivableCompanion {
    Value<QString> id;
    Value<QString> tenantId;
    Value<QString> merchantId;
    Value<QString> referenceId;
    Value<std::int64_t> voucherCount;
    Value<double> totalRetailValue;
    Value<double> wholesaleCost;
    Value<double> discountApplied;
    Value<double> amountDue;
    Value<double> amountPaid;
    Value<QString> arStatus;
    // Has three states: absent leaves the column out of the write, present with nullopt writes
    // NULL, and present with a date writes that date.
    Value<std::optional<QDateTime>> dueDate;
    Value<QDateTime> createdAt;
    Value<std::optional<QDateTime>> settledAt;
    Value<std::optional<QString>> arMetadata;
    Value<QString> operatorHash;
    // Has no counterpart in ArRecord or in info(), because the declared key is the text `id`;
    // insert() leaves it absent.
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static AccountsReceivableCompanion insert(const QString& id,
                                              const QString& merchantId,
                                              const QString& referenceId,
                                              std::int64_t voucherCount,
                                              double totalRetailValue,
                                              double wholesaleCost,
                                              double amountDue,
                                              const QString& operatorHash);

    KIV_COMPANION_MEMBERS(AccountsReceivableCompanion, AccountsReceivableTable)
};

}  // namespace kiv
