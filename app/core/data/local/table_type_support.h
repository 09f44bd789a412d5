#pragma once
// What every table file's row and insert types are built from, and the members they all have
// (defined in the table files with KIV_DEFINE_RECORD and KIV_DEFINE_COMPANION).

#include "sql_value.h"
#include "table_info.h"
#include "value.h"

#include <nlohmann/json_fwd.hpp>

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kiv {
class SqlBinder;
}  // namespace kiv

// A row type: read from a result row by SQL column names (prefixed by "<alias>." when the query
// aliases the table; a NULL in a required column throws), JSON with the field names as keys and
// date-times in milliseconds, the column map of its non-null fields, its text form, and equality
// and hash over every field.
#define KIV_RECORD_MEMBERS(Type, Table)                                      \
    static const TableInfo& table() { return Table::info(); }                \
    static Type fromRow(const SqlRow& row, const QString& alias = {});       \
    nlohmann::ordered_json toJson() const;                                   \
    ColumnMap toColumns() const;                                             \
    QString toString() const;                                                \
    std::size_t hashCode() const;                                            \
    bool operator==(const Type&) const = default;

// An insert type: the column map of its present fields, its text form, equality and hash over
// the present fields, and what the typed writes of DbSession read from it.
#define KIV_COMPANION_MEMBERS(Type, Table)                                   \
    static const TableInfo& table() { return Table::info(); }                \
    ColumnMap toColumns() const;                                             \
    QString toString() const;                                                \
    std::size_t hashCode() const;                                            \
    bool operator==(const Type&) const = default;                            \
    std::uint64_t presentMask() const;                                       \
    std::uint64_t nullMask() const;                                          \
    void bindPresent(SqlBinder& binder) const;                               \
    SqlValue valueAt(int index) const;
