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
    QString smsDeliveryStatus;
    std::optional<QString> rawSms;
    QDateTime createdAt;
    std::optional<QString> smsTransactionRef;

    static const TableInfo& table() { return OnlineVendingSalesTable::info(); }
    // Reads each column by its SQL name, prefixed by "<alias>." when the query aliases the table.
    static OnlineVendingSaleRecord fromRow(const SqlRow& row, const QString& alias = {});
    nlohmann::ordered_json toJson() const;
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const OnlineVendingSaleRecord&) const = default;
};

struct OnlineVendingSalesCompanion {
    Value<QString> id;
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
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static OnlineVendingSalesCompanion insert(const QString& id,
                                              const QString& walletName,
                                              const QString& walletReference,
                                              double amountPaid);
    static const TableInfo& table() { return OnlineVendingSalesTable::info(); }
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const OnlineVendingSalesCompanion&) const = default;

    std::uint64_t presentMask() const;
    std::uint64_t nullMask() const;
    void bindPresent(SqlBinder& binder) const;
    SqlValue valueAt(int index) const;
};

}  // namespace kiv
