#pragma once
// The `online_package_configs` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct OnlinePackageConfigsTable {
    static const TableInfo& info();
};

struct OnlinePackageConfigRecord {
    QString templateId;
    QString profileName;
    double posPrice = 0.0;
    double onlinePrice = 0.0;
    std::int64_t lowStockThreshold = 0;
    bool isOnlineEnabled = false;
    QDateTime updatedAt;

    static const TableInfo& table() { return OnlinePackageConfigsTable::info(); }
    // Reads each column by its SQL name, prefixed by "<alias>." when the query aliases the table.
    static OnlinePackageConfigRecord fromRow(const SqlRow& row, const QString& alias = {});
    nlohmann::ordered_json toJson() const;
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const OnlinePackageConfigRecord&) const = default;
};

struct OnlinePackageConfigsCompanion {
    Value<QString> templateId;
    Value<QString> profileName;
    Value<double> posPrice;
    Value<double> onlinePrice;
    Value<std::int64_t> lowStockThreshold;
    Value<bool> isOnlineEnabled;
    Value<QDateTime> updatedAt;
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static OnlinePackageConfigsCompanion insert(const QString& templateId,
                                                const QString& profileName);
    static const TableInfo& table() { return OnlinePackageConfigsTable::info(); }
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const OnlinePackageConfigsCompanion&) const = default;

    std::uint64_t presentMask() const;
    std::uint64_t nullMask() const;
    void bindPresent(SqlBinder& binder) const;
    SqlValue valueAt(int index) const;
};

}  // namespace kiv
