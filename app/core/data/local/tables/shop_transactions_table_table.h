#pragma once
// The `shop_transactions_table` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct ShopTransactionsTableTable {
    static const TableInfo& info();
};

struct ShopTransactionRecord {
    QString id;
    QString shopId;
    QString type;
    double totalAmount = 0.0;
    double amountReceived = 0.0;
    double costOfGoodsSold = 0.0;
    QDateTime date;
    QString metadata;

    static const TableInfo& table() { return ShopTransactionsTableTable::info(); }
    // Reads each column by its SQL name, prefixed by "<alias>." when the query aliases the table.
    static ShopTransactionRecord fromRow(const SqlRow& row, const QString& alias = {});
    nlohmann::ordered_json toJson() const;
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const ShopTransactionRecord&) const = default;
};

struct ShopTransactionsTableCompanion {
    Value<QString> id;
    Value<QString> shopId;
    Value<QString> type;
    Value<double> totalAmount;
    Value<double> amountReceived;
    Value<double> costOfGoodsSold;
    Value<QDateTime> date;
    Value<QString> metadata;
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static ShopTransactionsTableCompanion insert(const QString& id,
                                                 const QString& shopId,
                                                 const QString& type,
                                                 double totalAmount,
                                                 double amountReceived,
                                                 const QDateTime& date,
                                                 const QString& metadata);
    static const TableInfo& table() { return ShopTransactionsTableTable::info(); }
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const ShopTransactionsTableCompanion&) const = default;

    std::uint64_t presentMask() const;
    std::uint64_t nullMask() const;
    void bindPresent(SqlBinder& binder) const;
    SqlValue valueAt(int index) const;
};

}  // namespace kiv
