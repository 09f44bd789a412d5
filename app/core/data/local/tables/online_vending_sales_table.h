/*
 * Declares the types for reading and writing online sales. The record shows a missing voucher or
 * customer as nullopt, and the companion additionally tells a field that was not set from one set
 * to NULL, which matters when an update must leave the other columns alone.
 */
#pragma once
// The `online_vending_sales` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct OnlineVendingSalesTable {
    static const TableInfo& info();
};

struct OnlineVendingSaleRecord {
    QString id;
    std::optional<QString> voucherId;
    std::optional<QString> voucherUsername;
    std::optional<QString> profileName;
    std::optional<QString> customerPhone;
    QString walletName;
    QString walletReference;
    double amountPaid = 0.0;
    double profit = 0.0;
    // Plain text and not an enum, so nothing in the type limits it to known statuses.
    QString smsDeliveryStatus;
    std::optional<QString> rawSms;
    QDateTime createdAt;
    std::optional<QString> smsTransactionRef;

    KIV_RECORD_MEMBERS(OnlineVendingSaleRecord, OnlineVendingSalesTable)
};

struct OnlineVendingSalesCompanion {
    Value<QString> id;
    // Assigning nullopt makes the field present and clears the column on an update; leaving it
    // untouched keeps the stored voucher.
    Value<std::optional<QString>> voucherId;
    Value<std::optional<QString>> voucherUsername;
    Value<std::optional<QString>> profileName;
    Value<std::optional<QString>> customerPhone;
    Value<QString> walletName;
    Value<QString> walletReference;
    Value<double> amountPaid;
    Value<double> profit;
    Value<QString> smsDeliveryStatus;
    Value<std::optional<QString>> rawSms;
    Value<QDateTime> createdAt;
    Value<std::optional<QString>> smsTransactionRef;
    // Separate from the text `id` that serves as the primary key; the record type does not read it
    // back.
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static OnlineVendingSalesCompanion insert(const QString& id,
                                              const QString& walletName,
                                              const QString& walletReference,
                                              double amountPaid);

    KIV_COMPANION_MEMBERS(OnlineVendingSalesCompanion, OnlineVendingSalesTable)
};

}  // namespace kiv
