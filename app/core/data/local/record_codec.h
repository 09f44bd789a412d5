/*
 * Converts record and companion structs to and from SQL rows, JSON, column maps, text and hashes
 * by walking a tuple of member pointers. The position in the tuple is the link to the table: field
 * i is matched with column i for its name and with bit i in the masks. The macros at the end build
 * each tuple once, check its length against the table and forward the type's members to these
 * templates. A record holds a value for each column, while a companion field may be absent, which
 * is kept apart from a present NULL throughout.
 */
#pragma once
// The one implementation of the row and insert types' members, over a tuple of member pointers
// in column order. Included only by the table files, which define their types' members with
// KIV_DEFINE_RECORD and KIV_DEFINE_COMPANION.

#include "sql_statement.h"
#include "sql_value.h"
#include "table_info.h"
#include "value.h"

#include "core/utils/dart_format.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kiv::codec {

// The comma fold runs from left to right, so `fn` gets the indexes 0, 1, 2 in tuple order. The
// members differ in type, so `fn` has to be generic.
template <typename Tuple, typename Fn>
void forEachField(const Tuple& fields, Fn&& fn)
{
    std::apply([&](const auto&... member) {
        int index = 0;
        (fn(index++, member), ...);
    }, fields);
}

// `extra` is 1 for a companion with a row-id field: a table of 5 columns then needs 6 fields. Only
// the number is compared; keeping the pointers in column order is up to the table file.
inline void checkFieldCount(const TableInfo& table, int fieldCount, int extra = 0)
{
    if (fieldCount != table.columnCount() + extra)
        throw std::logic_error("Field list does not match the columns of " + table.name().toStdString());
}

// The index just past the last column belongs to the row-id field, which is why that field must
// come last in the tuple.
inline const ColumnInfo& columnAt(const TableInfo& table, int index)
{
    return index < table.columnCount() ? table.column(index) : rowidColumn();
}

// ---- one field value ----

inline nlohmann::ordered_json jsonOf(std::int64_t v) { return v; }
inline nlohmann::ordered_json jsonOf(double v) { return v; }
inline nlohmann::ordered_json jsonOf(bool v) { return v; }
// The JSON library expects UTF-8, which toStdString produces.
inline nlohmann::ordered_json jsonOf(const QString& v) { return v.toStdString(); }
// Date-times go to JSON as milliseconds since the epoch.
inline nlohmann::ordered_json jsonOf(const QDateTime& v) { return std::int64_t(v.toMSecsSinceEpoch()); }
// An empty optional becomes an explicit JSON null, so the key is still there.
template <typename T>
nlohmann::ordered_json jsonOf(const std::optional<T>& v)
{
    return v ? jsonOf(*v) : nlohmann::ordered_json(nullptr);
}

inline QString textOf(std::int64_t v) { return QString::number(v); }
inline QString textOf(double v) { return DartFormat::doubleToString(v); }
inline QString textOf(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString textOf(const QString& v) { return v; }
// Shown in the local time zone, so the text for one instant varies with the machine's zone, unlike
// the milliseconds used for JSON.
inline QString textOf(const QDateTime& v)
{
    return v.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}
template <typename T>
QString textOf(const std::optional<T>& v)
{
    return v ? textOf(*v) : QStringLiteral("null");
}

inline std::size_t hashOf(const QString& v) { return qHash(v); }
// Hashes the instant, so the same moment held in UTC and in local time gives the same hash, in
// line with how QDateTime compares.
inline std::size_t hashOf(const QDateTime& v) { return std::hash<qint64>()(v.toMSecsSinceEpoch()); }
// Takes the types without an overload of their own, such as integers, doubles and bools; the
// QString and QDateTime overloads win over it as exact non-template matches.
template <typename T>
std::size_t hashOf(const T& v)
{
    return std::hash<T>()(v);
}
// More specialised than the template above, so optionals come here. Empty ones share a fixed hash,
// and a filled one hashes like its content.
template <typename T>
std::size_t hashOf(const std::optional<T>& v)
{
    return v ? hashOf(*v) : std::size_t(0x51ed27);
}

// The shifts of the running seed make the result depend on order, so the same two values swapped
// between fields normally hash differently.
inline void combine(std::size_t& seed, std::size_t h)
{
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Lets nullMask decide at compile time whether a field can hold NULL at all.
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// ---- row types ----

template <typename R, typename Fields>
R recordFromRow(const TableInfo& table, const Fields& fields, const SqlRow& row, const QString& alias)
{
    R record{};
    forEachField(fields, [&](int i, auto member) {
        using T = std::remove_cvref_t<decltype(record.*member)>;
        // Values are looked up by column name, so the order of columns in the query does not
        // matter.
        const QString& name = table.column(i).name;
        if (alias.isEmpty()) {
            record.*member = readSql<T>(row[name], name);
        } else {
            // With an alias the lookup key is prefixed: alias "s" and column "name" read "s.name".
            // A join must therefore label its result columns this way, which keeps equal names
            // from two tables apart.
            const QString key = alias + QLatin1Char('.') + name;
            record.*member = readSql<T>(row[key], key);
        }
    });
    return record;
}

template <typename R, typename Fields>
nlohmann::ordered_json recordToJson(const TableInfo& table, const Fields& fields, const R& record)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    forEachField(fields, [&](int i, auto member) {
        // JSON keys are the field names, not the SQL column names that recordToColumns uses.
        json[table.column(i).field.toStdString()] = jsonOf(record.*member);
    });
    return json;
}

template <typename R, typename Fields>
ColumnMap recordToColumns(const TableInfo& table, const Fields& fields, const R& record)
{
    ColumnMap map;
    forEachField(fields, [&](int i, auto member) {
        SqlValue value(record.*member);
        // A NULL is left out of the map, so a record's map cannot tell a NULL column from one that
        // is not listed. companionToColumns does keep a present NULL.
        if (!value.isNull())
            map.emplace_back(table.column(i).name, std::move(value));
    });
    return map;
}

template <typename R, typename Fields>
QString recordToString(const char* typeName, const TableInfo& table, const Fields& fields, const R& record)
{
    QStringList parts;
    forEachField(fields, [&](int i, auto member) {
        // Gives text such as "Type(id: 5, note: null)", in column order.
        parts << table.column(i).field + QStringLiteral(": ") + textOf(record.*member);
    });
    return QString::fromUtf8(typeName) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

template <typename R, typename Fields>
std::size_t recordHash(const Fields& fields, const R& record)
{
    std::size_t seed = 0;
    // Each field takes part, including the empty optionals, so records that differ in a single
    // field normally get different hashes.
    forEachField(fields, [&](int, auto member) { combine(seed, hashOf(record.*member)); });
    return seed;
}

// ---- insert types ----

template <typename C, typename Fields>
std::uint64_t presentMask(const Fields& fields, const C& row)
{
    std::uint64_t mask = 0;
    forEachField(fields, [&](int i, auto member) {
        // Fields 0 and 2 present give 0b101, or 5. The 1 is widened before the shift so that bits
        // above 31 work, and 64 bits set the limit of 64 fields. A row-id field takes the bit
        // after the last column.
        if ((row.*member).present())
            mask |= std::uint64_t(1) << i;
    });
    return mask;
}

template <typename C, typename Fields>
std::uint64_t nullMask(const Fields& fields, const C& row)
{
    std::uint64_t mask = 0;
    forEachField(fields, [&](int i, auto member) {
        using T = typename std::remove_cvref_t<decltype(row.*member)>::value_type;
        // A field of a plain type cannot hold NULL and has no has_value(), so the test must be
        // dropped at compile time for it.
        if constexpr (IsOptional<T>::value) {
            // Absent fields are not marked: only a value that was set, and set to NULL, counts.
            // This makes the result a subset of presentMask.
            if ((row.*member).present() && !(row.*member).value().has_value())
                mask |= std::uint64_t(1) << i;
        }
    });
    return mask;
}

template <typename C, typename Fields>
void bindPresent(const Fields& fields, const C& row, SqlBinder& binder)
{
    forEachField(fields, [&](int, auto member) {
        // An absent field binds nothing, not even NULL. The statement must therefore list exactly
        // the present columns, in tuple order, or the values land on the wrong placeholders.
        if ((row.*member).present())
            binder.bind((row.*member).value());
    });
}

template <typename C, typename Fields>
SqlValue valueAt(const Fields& fields, const C& row, int index)
{
    // The fields differ in type, so a run-time index cannot pick one directly and the whole tuple
    // is walked. An absent field or an index out of range leaves the default SqlValue.
    SqlValue result;
    forEachField(fields, [&](int i, auto member) {
        if (i == index && (row.*member).present())
            result = SqlValue((row.*member).value());
    });
    return result;
}

template <typename C, typename Fields>
ColumnMap companionToColumns(const TableInfo& table, const Fields& fields, const C& row)
{
    ColumnMap map;
    forEachField(fields, [&](int i, auto member) {
        // A present NULL stays in the map and an absent field does not, so the map shows which
        // columns a write would touch.
        if ((row.*member).present())
            map.emplace_back(columnAt(table, i).name, SqlValue((row.*member).value()));
    });
    return map;
}

template <typename C, typename Fields>
QString companionToString(const char* typeName, const TableInfo& table, const Fields& fields, const C& row)
{
    QStringList parts;
    forEachField(fields, [&](int i, auto member) {
        const auto& value = row.*member;
        // Keeps the two kinds of empty apart: a field set to NULL prints as "note: Value(null)",
        // one never set as "note: Value.absent()".
        parts << columnAt(table, i).field + QStringLiteral(": ") +
                     (value.present() ? QStringLiteral("Value(") + textOf(value.value()) + QLatin1Char(')')
                                      : QStringLiteral("Value.absent()"));
    });
    return QString::fromUtf8(typeName) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

template <typename C, typename Fields>
std::size_t companionHash(const TableInfo& table, const Fields& fields, const C& row)
{
    // Equal column maps give equal hashes.
    std::size_t seed = 0;
    for (const auto& [name, value] : companionToColumns(table, fields, row)) {
        // The name is mixed in along with the value, so the same value in another column gives
        // another hash. Absent fields are not in the map and add nothing.
        combine(seed, qHash(name));
        combine(seed, value.hash());
    }
    return seed;
}

}  // namespace kiv::codec

// Members of a row type; the arguments after the type are its member pointers in column order.
#define KIV_DEFINE_RECORD(Type, ...)                                                                   \
    namespace {                                                                                        \
    const auto& Type##Fields()                                                                         \
    {                                                                                                  \
        static const auto fields = std::make_tuple(__VA_ARGS__);                                       \
        codec::checkFieldCount(Type::table(), int(std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>)); \
        return fields;                                                                                 \
    }                                                                                                  \
    }                                                                                                  \
    Type Type::fromRow(const SqlRow& row, const QString& alias)                                        \
    {                                                                                                  \
        return codec::recordFromRow<Type>(table(), Type##Fields(), row, alias);                        \
    }                                                                                                  \
    nlohmann::ordered_json Type::toJson() const { return codec::recordToJson(table(), Type##Fields(), *this); } \
    ColumnMap Type::toColumns() const { return codec::recordToColumns(table(), Type##Fields(), *this); } \
    QString Type::toString() const { return codec::recordToString(#Type, table(), Type##Fields(), *this); } \
    std::size_t Type::hashCode() const { return codec::recordHash(Type##Fields(), *this); }

// Members of an insert type; the arguments after the type are its member pointers in column
// order, the row-id field last where the type has one.
#define KIV_DEFINE_COMPANION(Type, ...)                                                                \
    namespace {                                                                                        \
    const auto& Type##Fields()                                                                         \
    {                                                                                                  \
        static const auto fields = std::make_tuple(__VA_ARGS__);                                       \
        codec::checkFieldCount(Type::table(), int(std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>), \
                               Type::table().hasRowidField() ? 1 : 0);                                 \
        return fields;                                                                                 \
    }                                                                                                  \
    }                                                                                                  \
    std::uint64_t Type::presentMask() const { return codec::presentMask(Type##Fields(), *this); }      \
    std::uint64_t Type::nullMask() const { return codec::nullMask(Type##Fields(), *this); }            \
    void Type::bindPresent(SqlBinder& binder) const { codec::bindPresent(Type##Fields(), *this, binder); } \
    SqlValue Type::valueAt(int index) const { return codec::valueAt(Type##Fields(), *this, index); }   \
    ColumnMap Type::toColumns() const { return codec::companionToColumns(table(), Type##Fields(), *this); } \
    QString Type::toString() const { return codec::companionToString(#Type, table(), Type##Fields(), *this); } \
    std::size_t Type::hashCode() const { return codec::companionHash(table(), Type##Fields(), *this); }
