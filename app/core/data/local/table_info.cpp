/*
 * Turns column descriptions into SQLite DDL and into bit masks for checking inserts. The column
 * factories give a ColumnInfo its names and kind, the chained builders add constraints, and
 * TableInfo takes the finished list and computes its masks once in the constructor. The create and
 * add-column statements both use ColumnInfo::definition, so a column reads the same in a new table
 * and in an upgrade step. A column's position in the list is also its mask bit, so order matters.
 */
#include "table_info.h"

#include <stdexcept>

namespace kiv {

namespace {
ColumnInfo makeColumn(const char* name, const char* field, ColumnKind kind)
{
    ColumnInfo c;
    c.name = QString::fromUtf8(name);
    c.field = QString::fromUtf8(field);
    c.kind = kind;
    return c;
}

QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}
}  // namespace

ColumnInfo& ColumnInfo::defaultsToNow()
{
    // strftime returns text, hence the cast to an integer. SQLite requires the outer parentheses
    // around a default that is an expression.
    defaultSql = QStringLiteral("(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))");
    return *this;
}

QString ColumnInfo::sqlType() const
{
    switch (kind) {
    case ColumnKind::Real:
        return QStringLiteral("REAL");
    case ColumnKind::Text:
        return QStringLiteral("TEXT");
    case ColumnKind::Integer:
    case ColumnKind::Boolean:
    case ColumnKind::DateTime:
        return QStringLiteral("INTEGER");
    }
    // Reached only if kind holds no listed value; without a default label, the compiler can warn
    // when a new kind is not handled.
    return {};
}

QString ColumnInfo::definition() const
{
    QString sql = quoted(name) + QLatin1Char(' ') + sqlType();
    sql += nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
    if (hasDefault())
        sql += QStringLiteral(" DEFAULT ") + defaultSql;
    if (autoIncrementKey)
        sql += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    if (unique)
        sql += QStringLiteral(" UNIQUE");
    // SQLite has no boolean type, so the check keeps other integers out of the INTEGER column.
    if (kind == ColumnKind::Boolean)
        sql += QStringLiteral(" CHECK (%1 IN (0, 1))").arg(quoted(name));
    if (!references.isEmpty())
        sql += QStringLiteral(" REFERENCES ") + references;
    return sql;
}

ColumnInfo integerColumn(const char* name, const char* field)
{
    return makeColumn(name, field, ColumnKind::Integer);
}
ColumnInfo realColumn(const char* name, const char* field)
{
    return makeColumn(name, field, ColumnKind::Real);
}
ColumnInfo textColumn(const char* name, const char* field)
{
    return makeColumn(name, field, ColumnKind::Text);
}
ColumnInfo booleanColumn(const char* name, const char* field)
{
    return makeColumn(name, field, ColumnKind::Boolean);
}
ColumnInfo dateTimeColumn(const char* name, const char* field)
{
    return makeColumn(name, field, ColumnKind::DateTime);
}
ColumnInfo autoIncrementKey(const char* name, const char* field)
{
    ColumnInfo c = makeColumn(name, field, ColumnKind::Integer);
    c.autoIncrementKey = true;
    return c;
}
ColumnInfo tenantColumn()
{
    // The default is pasted into the statement as SQL, so the text literal has to bring its own
    // single quotes.
    return textColumn("tenant_id", "tenantId")
        .withDefault(QLatin1Char('\'') + QLatin1String(kDefaultTenantId) + QLatin1Char('\''));
}

const ColumnInfo& rowidColumn()
{
    static const ColumnInfo rowid = integerColumn("rowid", "rowid");
    return rowid;
}

TableInfo::TableInfo(QString name, std::vector<ColumnInfo> columns, QStringList primaryKey)
    : m_name(std::move(name)), m_columns(std::move(columns)), m_primaryKey(std::move(primaryKey))
{
    // At most 62 columns pass, using bits 0 to 61 of the 64-bit masks.
    if (m_columns.size() >= 63)
        throw std::logic_error("Too many columns for the column masks");
    for (int i = 0; i < int(m_columns.size()); ++i) {
        const ColumnInfo& c = m_columns[i];
        // For an auto-increment id, a NOT NULL name without default and a nullable note, the
        // required mask is 2 (name) and the not-null mask 3 (id and name).
        const std::uint64_t bit = std::uint64_t(1) << i;
        if (c.requiredOnInsert())
            m_requiredMask |= bit;
        if (!c.nullable)
            m_notNullMask |= bit;
        if (c.minLength > 0 || c.maxLength > 0)
            m_lengthMask |= bit;
        // An INTEGER PRIMARY KEY column is itself SQLite's row id, so a separate field would name
        // the same value twice.
        if (c.autoIncrementKey)
            m_hasRowidField = false;
    }
}

int TableInfo::indexOf(const QString& sqlName) const
{
    for (int i = 0; i < int(m_columns.size()); ++i)
        if (m_columns[i].name == sqlName)
            return i;
    return -1;
}

QStringList TableInfo::columnNames() const
{
    QStringList names;
    for (const ColumnInfo& c : m_columns)
        names << c.name;
    return names;
}

QStringList TableInfo::keyColumns() const
{
    // An explicit key wins; a table with neither kind of key gives an empty list.
    if (!m_primaryKey.isEmpty())
        return m_primaryKey;
    for (const ColumnInfo& c : m_columns)
        if (c.autoIncrementKey)
            return {c.name};
    return {};
}

QString TableInfo::createStatement() const
{
    QStringList definitions;
    for (const ColumnInfo& c : m_columns)
        definitions << c.definition();
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(m_name) + QStringLiteral(" (") +
                  definitions.join(QStringLiteral(", "));
    // An auto-increment key is already declared in its column definition. A table must not also
    // list a primary key here, because SQLite rejects a second one.
    if (!m_primaryKey.isEmpty()) {
        QStringList keys;
        for (const QString& k : m_primaryKey)
            keys << quoted(k);
        sql += QStringLiteral(", PRIMARY KEY (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return sql + QStringLiteral(");");
}

QString TableInfo::addColumnStatement(const QString& sqlName) const
{
    const int index = indexOf(sqlName);
    // Throws rather than writing a statement for a column the description lacks.
    if (index < 0)
        throw std::logic_error("Unknown column " + sqlName.toStdString());
    return QStringLiteral("ALTER TABLE ") + quoted(m_name) + QStringLiteral(" ADD COLUMN ") +
           m_columns[index].definition() + QLatin1Char(';');
}

}  // namespace kiv
