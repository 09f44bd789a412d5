#pragma once
// The `shops` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct ShopsTable {
    static const TableInfo& info();
};

struct ShopRecord {
    QString id;
    QString name;
    std::optional<QString> address;
    QString location;
    std::optional<QString> ownerName;
    std::optional<QString> ownerPhone;
    std::optional<QDateTime> lastTransactionDate;
    double openingBalance = 0.0;
    bool isArchived = false;

    static const TableInfo& table() { return ShopsTable::info(); }
    // Reads each column by its SQL name, prefixed by "<alias>." when the query aliases the table.
    static ShopRecord fromRow(const SqlRow& row, const QString& alias = {});
    nlohmann::ordered_json toJson() const;
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const ShopRecord&) const = default;
};

struct ShopsCompanion {
    Value<QString> id;
    Value<QString> name;
    Value<std::optional<QString>> address;
    Value<QString> location;
    Value<std::optional<QString>> ownerName;
    Value<std::optional<QString>> ownerPhone;
    Value<std::optional<QDateTime>> lastTransactionDate;
    Value<double> openingBalance;
    Value<bool> isArchived;
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static ShopsCompanion insert(const QString& id,
                                 const QString& name);
    static const TableInfo& table() { return ShopsTable::info(); }
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const ShopsCompanion&) const = default;

    std::uint64_t presentMask() const;
    std::uint64_t nullMask() const;
    void bindPresent(SqlBinder& binder) const;
    SqlValue valueAt(int index) const;
};

}  // namespace kiv
