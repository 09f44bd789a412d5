#pragma once
// A type-erased view of one insert value, so that the insert, update and integrity-check code
// is written once for all tables. Column i of the table is bit i of the masks; the row-id field
// of the insert types that carry one is bit columnCount().

#include "sql_value.h"

#include <QString>

#include <cstdint>

namespace kiv {

class SqlBinder;
class TableInfo;

struct CompanionRef {
    const TableInfo* table = nullptr;
    std::uint64_t present = 0;  // present fields
    std::uint64_t nulls = 0;    // present with null
    const void* object = nullptr;
    void (*bindPresent)(const void* object, SqlBinder& binder) = nullptr;
    SqlValue (*valueAt)(const void* object, int index) = nullptr;
    QString (*text)(const void* object) = nullptr;

    template <typename C>
    static CompanionRef of(const C& row)
    {
        CompanionRef ref;
        ref.table = &C::table();
        ref.present = row.presentMask();
        ref.nulls = row.nullMask();
        ref.object = &row;
        ref.bindPresent = [](const void* o, SqlBinder& b) { static_cast<const C*>(o)->bindPresent(b); };
        ref.valueAt = [](const void* o, int i) { return static_cast<const C*>(o)->valueAt(i); };
        ref.text = [](const void* o) { return static_cast<const C*>(o)->toString(); };
        return ref;
    }
};

}  // namespace kiv
