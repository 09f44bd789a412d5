#pragma once
// The `shop_credit_limits` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct ShopCreditLimitsTable {
    static const TableInfo& info();
};

struct ShopCreditLimitRecord {
    QString shopId;
    double creditLimit = 0.0;
    double warningThreshold = 0.0;
    bool isEnabled = false;
    QDateTime updatedAt;

    static const TableInfo& table() { return ShopCreditLimitsTable::info(); }
    // Reads each column by its SQL name, prefixed by "<alias>." when the query aliases the table.
    static ShopCreditLimitRecord fromRow(const SqlRow& row, const QString& alias = {});
    nlohmann::ordered_json toJson() const;
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const ShopCreditLimitRecord&) const = default;
};

struct ShopCreditLimitsCompanion {
    Value<QString> shopId;
    Value<double> creditLimit;
    Value<double> warningThreshold;
    Value<bool> isEnabled;
    Value<QDateTime> updatedAt;
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static ShopCreditLimitsCompanion insert(const QString& shopId);
    static const TableInfo& table() { return ShopCreditLimitsTable::info(); }
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const ShopCreditLimitsCompanion&) const = default;

    std::uint64_t presentMask() const;
    std::uint64_t nullMask() const;
    void bindPresent(SqlBinder& binder) const;
    SqlValue valueAt(int index) const;
};

}  // namespace kiv
