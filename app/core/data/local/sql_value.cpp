/*
 * Converts between Qt values and the four kinds SQLite stores here: null, integer, real and text.
 * Dates travel as whole seconds since the epoch. The SqlValue conversions are lenient, turning
 * null into 0 or empty text, while the SqlRead readers check for null first and throw with the
 * column's name. SqlRow finds its values by name through a SqlColumns list it shares.
 */
#include "sql_value.h"

#include "core/utils/dart_format.h"

#include <cmath>
#include <functional>
#include <stdexcept>

namespace kiv {

namespace {
[[noreturn]] void throwNull(const QString& column)
{
    throw std::runtime_error(
        QStringLiteral("Unexpected null value in the required column \"%1\"").arg(column).toStdString());
}
}  // namespace

// 1999 ms becomes 1, and -1500 ms becomes -1 rather than -2. The fraction is lost, so a date read
// back can differ from the one written by under a second.
std::int64_t toEpochSeconds(const QDateTime& value)
{
    // Integer division truncates toward zero, as the storage convention asks.
    return value.toMSecsSinceEpoch() / 1000;
}

QDateTime fromEpochSeconds(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds);
}

// An invalid date stores nothing and so stays null, instead of becoming a number that reads as a
// real date.
SqlValue::SqlValue(const QDateTime& value)
{
    if (value.isValid())
        m_value = toEpochSeconds(value);
}

std::int64_t SqlValue::toInt() const
{
    switch (type()) {
    case Type::Null:
        return 0;
    case Type::Integer:
        return std::get<std::int64_t>(m_value);
    case Type::Real:
        return std::int64_t(std::get<double>(m_value));
    case Type::Text: {
        const QString& text = std::get<QString>(m_value);
        bool ok = false;
        // Whole numbers are parsed directly, because going through double would lose digits above
        // 2^53. "12.7" fails here and falls to the double parse, giving 12; text that is no number
        // gives 0.
        const qlonglong asInt = text.trimmed().toLongLong(&ok);
        if (ok)
            return asInt;
        return std::int64_t(text.trimmed().toDouble());
    }
    }
    return 0;
}

double SqlValue::toDouble() const
{
    switch (type()) {
    case Type::Null:
        return 0.0;
    case Type::Integer:
        return double(std::get<std::int64_t>(m_value));
    case Type::Real:
        return std::get<double>(m_value);
    case Type::Text:
        return std::get<QString>(m_value).trimmed().toDouble();
    }
    return 0.0;
}

QString SqlValue::toText() const
{
    switch (type()) {
    case Type::Null:
        return {};
    case Type::Integer:
        return QString::number(std::get<std::int64_t>(m_value));
    case Type::Real:
        return DartFormat::doubleToString(std::get<double>(m_value));
    case Type::Text:
        return std::get<QString>(m_value);
    }
    return {};
}

// Keeps null distinguishable from empty text, which toText() does not.
QString SqlValue::toDisplayText() const
{
    return isNull() ? QStringLiteral("null") : toText();
}

std::size_t SqlValue::hash() const
{
    switch (type()) {
    case Type::Null:
        return 0x9e3779b9u;
    case Type::Integer:
        return std::hash<std::int64_t>()(std::get<std::int64_t>(m_value));
    case Type::Real:
        return std::hash<double>()(std::get<double>(m_value));
    case Type::Text:
        return qHash(std::get<QString>(m_value));
    }
    return 0;
}

SqlColumns::SqlColumns(std::vector<QString> names) : m_names(std::move(names))
{
    // The first of several equal names wins: for "id", "name", "id" a lookup of "id" gives 0, and
    // the third column is reachable by position only.
    for (int i = 0; i < int(m_names.size()); ++i)
        if (!m_index.contains(m_names[i]))
            m_index.insert(m_names[i], i);
}

SqlRow::SqlRow(std::shared_ptr<const SqlColumns> columns, std::vector<SqlValue> values)
    : m_columns(std::move(columns)), m_values(std::move(values))
{
}

// An unknown name throws instead of reading as null, so a misspelled column is not mistaken for an
// empty one.
const SqlValue& SqlRow::operator[](const QString& column) const
{
    const int index = m_columns->indexOf(column);
    if (index < 0)
        throw std::out_of_range(
            QStringLiteral("The result row has no column \"%1\"").arg(column).toStdString());
    return m_values[index];
}

ColumnMap SqlRow::toColumnMap() const
{
    ColumnMap map;
    map.reserve(m_values.size());
    // Appends in result order, so repeated column names are kept here.
    for (int i = 0; i < size(); ++i)
        map.emplace_back(columnName(i), m_values[i]);
    return map;
}

// The null check has to come before toInt(), which would turn a missing value into a plausible 0.
// The other readers follow the same pattern.
std::int64_t SqlRead<std::int64_t>::read(const SqlValue& value, const QString& column)
{
    if (value.isNull())
        throwNull(column);
    return value.toInt();
}

double SqlRead<double>::read(const SqlValue& value, const QString& column)
{
    if (value.isNull())
        throwNull(column);
    return value.toDouble();
}

QString SqlRead<QString>::read(const SqlValue& value, const QString& column)
{
    if (value.isNull())
        throwNull(column);
    return value.toText();
}

bool SqlRead<bool>::read(const SqlValue& value, const QString& column)
{
    if (value.isNull())
        throwNull(column);
    // Any non-zero number counts as true; text that does not parse as a number reads as false.
    return value.toInt() != 0;
}

QDateTime SqlRead<QDateTime>::read(const SqlValue& value, const QString& column)
{
    if (value.isNull())
        throwNull(column);
    return fromEpochSeconds(value.toInt());
}

}  // namespace kiv
