#pragma once
// The `tenants` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct TenantsTable {
    static const TableInfo& info();
};

struct TenantRecord {
    QString id;
    QString name;
    std::optional<QString> contactEmail;
    QString status;
    QDateTime createdAt;
    std::optional<QString> customLogo;
    std::optional<QString> primaryColor;

    static const TableInfo& table() { return TenantsTable::info(); }
    // Reads each column by its SQL name, prefixed by "<alias>." when the query aliases the table.
    static TenantRecord fromRow(const SqlRow& row, const QString& alias = {});
    nlohmann::ordered_json toJson() const;
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const TenantRecord&) const = default;
};

struct TenantsCompanion {
    Value<QString> id;
    Value<QString> name;
    Value<std::optional<QString>> contactEmail;
    Value<QString> status;
    Value<QDateTime> createdAt;
    Value<std::optional<QString>> customLogo;
    Value<std::optional<QString>> primaryColor;
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static TenantsCompanion insert(const QString& id,
                                   const QString& name);
    static const TableInfo& table() { return TenantsTable::info(); }
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const TenantsCompanion&) const = default;

    std::uint64_t presentMask() const;
    std::uint64_t nullMask() const;
    void bindPresent(SqlBinder& binder) const;
    SqlValue valueAt(int index) const;
};

}  // namespace kiv
