#pragma once
// The `system_settings` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct SystemSettingsTable {
    static const TableInfo& info();
};

struct SystemSettingRecord {
    QString key;
    QString value;

    static const TableInfo& table() { return SystemSettingsTable::info(); }
    // Reads each column by its SQL name, prefixed by "<alias>." when the query aliases the table.
    static SystemSettingRecord fromRow(const SqlRow& row, const QString& alias = {});
    nlohmann::ordered_json toJson() const;
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const SystemSettingRecord&) const = default;
};

struct SystemSettingsCompanion {
    Value<QString> key;
    Value<QString> value;
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static SystemSettingsCompanion insert(const QString& key,
                                          const QString& value);
    static const TableInfo& table() { return SystemSettingsTable::info(); }
    ColumnMap toColumns() const;
    QString toString() const;
    std::size_t hashCode() const;
    bool operator==(const SystemSettingsCompanion&) const = default;

    std::uint64_t presentMask() const;
    std::uint64_t nullMask() const;
    void bindPresent(SqlBinder& binder) const;
    SqlValue valueAt(int index) const;
};

}  // namespace kiv
