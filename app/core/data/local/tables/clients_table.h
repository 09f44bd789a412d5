#pragma once
// The `clients` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct ClientsTable {
    static const TableInfo& info();
};

struct ClientRecord {
    std::int64_t id = 0;
    QString tenantId;
    std::optional<QString> mikrotikId;
    QString username;
    std::optional<QString> macAddress;
    QString assignedProfile;
    QDateTime createdAt;
    std::optional<QDateTime> lastSyncedAt;
    double openingBalance = 0.0;

    static const TableInfo& table() { return ClientsTable::info(); }
    // Reads each column by its SQL name, prefixed by "<alias>." when the query aliases the table.
    static ClientRecord fromRow(const SqlRow& row, const QString& alias = {});
    nlohmann::ordered_json toJson() const;
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const ClientRecord&) const = default;
};

struct ClientsCompanion {
    Value<std::int64_t> id;
    Value<QString> tenantId;
    Value<std::optional<QString>> mikrotikId;
    Value<QString> username;
    Value<std::optional<QString>> macAddress;
    Value<QString> assignedProfile;
    Value<QDateTime> createdAt;
    Value<std::optional<QDateTime>> lastSyncedAt;
    Value<double> openingBalance;

    // The insert form: the required columns present, every other field absent until set.
    static ClientsCompanion insert(const QString& username,
                                   const QString& assignedProfile);
    static const TableInfo& table() { return ClientsTable::info(); }
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const ClientsCompanion&) const = default;

    std::uint64_t presentMask() const;
    std::uint64_t nullMask() const;
    void bindPresent(SqlBinder& binder) const;
    SqlValue valueAt(int index) const;
};

}  // namespace kiv
