#pragma once
// One SQLite value (NULL, integer, real or text; the schema has no BLOB column), the argument
// list bound to a statement, a result row read by column name, and the typed reads that turn a
// value into a field. Date-times travel as whole seconds since the epoch, booleans as 0 or 1.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kiv {

class SqlValue {
public:
    enum class Type { Null, Integer, Real, Text };

    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(std::nullopt_t) {}
    SqlValue(bool value) : m_value(std::int64_t(value ? 1 : 0)) {}
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    SqlValue(I value) : m_value(std::int64_t(value))
    {
    }
    SqlValue(double value) : m_value(value) {}
    SqlValue(const QString& value) : m_value(value) {}
    SqlValue(QString&& value) : m_value(std::move(value)) {}
    SqlValue(const char* utf8) : m_value(QString::fromUtf8(utf8)) {}
    SqlValue(const std::string& utf8) : m_value(QString::fromStdString(utf8)) {}
    // Whole seconds since the epoch, the fraction dropped toward zero; an invalid date-time is NULL.
    SqlValue(const QDateTime& value);
    template <typename T>
    SqlValue(const std::optional<T>& value)
    {
        if (value)
            *this = SqlValue(*value);
    }

    Type type() const { return Type(m_value.index()); }
    bool isNull() const { return type() == Type::Null; }

    // Conversions as SQLite makes them: text is parsed, a real is truncated toward zero.
    std::int64_t toInt() const;
    double toDouble() const;
    QString toText() const;

    // The value as the mapping layer prints it ("null", "12", "5.0", the text itself).
    QString toDisplayText() const;
    std::size_t hash() const;

    bool operator==(const SqlValue& other) const = default;

private:
    std::variant<std::monostate, std::int64_t, double, QString> m_value;
};

using SqlArgs = std::vector<SqlValue>;

// Column name → value, in column order.
using ColumnMap = std::vector<std::pair<QString, SqlValue>>;

// The column names of one result set, shared by all its rows.
class SqlColumns {
public:
    explicit SqlColumns(std::vector<QString> names);
    const std::vector<QString>& names() const { return m_names; }
    int indexOf(const QString& name) const { return m_index.value(name, -1); }

private:
    std::vector<QString> m_names;
    QHash<QString, int> m_index;
};

class SqlRow {
public:
    SqlRow(std::shared_ptr<const SqlColumns> columns, std::vector<SqlValue> values);

    int size() const { return int(m_values.size()); }
    const QString& columnName(int index) const { return m_columns->names().at(index); }
    const SqlValue& at(int index) const { return m_values.at(index); }
    bool contains(const QString& column) const { return m_columns->indexOf(column) >= 0; }
    // Throws std::out_of_range when the row has no such column.
    const SqlValue& operator[](const QString& column) const;

    // The value of a column read as a field type (see readSql).
    template <typename T>
    T get(const QString& column) const;

    ColumnMap toColumnMap() const;

private:
    std::shared_ptr<const SqlColumns> m_columns;
    std::vector<SqlValue> m_values;
};

// Reads a value as a field type: std::int64_t, double, QString, bool, QDateTime (local time)
// or std::optional of one of them. A NULL read as a non-optional type throws; `column` names
// the column in that message.
template <typename T>
struct SqlRead;

template <>
struct SqlRead<std::int64_t> {
    static std::int64_t read(const SqlValue& value, const QString& column);
};
template <>
struct SqlRead<double> {
    static double read(const SqlValue& value, const QString& column);
};
template <>
struct SqlRead<QString> {
    static QString read(const SqlValue& value, const QString& column);
};
template <>
struct SqlRead<bool> {
    static bool read(const SqlValue& value, const QString& column);
};
template <>
struct SqlRead<QDateTime> {
    static QDateTime read(const SqlValue& value, const QString& column);
};
template <typename T>
struct SqlRead<std::optional<T>> {
    static std::optional<T> read(const SqlValue& value, const QString& column)
    {
        if (value.isNull())
            return std::nullopt;
        return SqlRead<T>::read(value, column);
    }
};

template <typename T>
T readSql(const SqlValue& value, const QString& column)
{
    return SqlRead<T>::read(value, column);
}

template <typename T>
T SqlRow::get(const QString& column) const
{
    return readSql<T>((*this)[column], column);
}

// The storage form of a date-time: whole seconds since the epoch, truncated toward zero.
std::int64_t toEpochSeconds(const QDateTime& value);
// A stored date-time back as local time.
QDateTime fromEpochSeconds(std::int64_t seconds);

}  // namespace kiv
