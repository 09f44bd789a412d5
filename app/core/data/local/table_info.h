#pragma once
// The description of one mapped table: its columns in order, with SQL type, nullability,
// default and constraints, from which the create statement and the column definitions of the
// upgrade steps are written, and against which inserts are checked.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kiv {

// The tenant of every row this program writes, and the value every tenant filter binds.
inline constexpr char kDefaultTenantId[] = "PWHOPE_482";
inline QString defaultTenantId() { return QString::fromLatin1(kDefaultTenantId); }

enum class ColumnKind { Integer, Real, Text, Boolean, DateTime };

struct ColumnInfo {
    QString name;   // SQL name, snake_case
    QString field;  // field name of the row and insert types, lower camel case
    ColumnKind kind = ColumnKind::Text;
    bool nullable = false;
    QString defaultSql;  // empty: no default
    bool autoIncrementKey = false;
    bool unique = false;
    QString references;  // "shops (id)"
    int minLength = 0;   // checked on insert and update through an insert type, 0: none
    int maxLength = 0;

    // Builders, so that a table reads like its documentation.
    ColumnInfo& isNullable()
    {
        nullable = true;
        return *this;
    }
    ColumnInfo& withDefault(const QString& sql)
    {
        defaultSql = sql;
        return *this;
    }
    // The current time in whole seconds, computed by SQLite at the insert.
    ColumnInfo& defaultsToNow();
    ColumnInfo& isUnique()
    {
        unique = true;
        return *this;
    }
    ColumnInfo& referencing(const QString& target)
    {
        references = target;
        return *this;
    }
    ColumnInfo& withLength(int min, int max)
    {
        minLength = min;
        maxLength = max;
        return *this;
    }

    bool hasDefault() const { return !defaultSql.isEmpty(); }
    // Required on insert: NOT NULL, no default, not the auto-increment key.
    bool requiredOnInsert() const { return !nullable && !hasDefault() && !autoIncrementKey; }
    QString sqlType() const;
    // "name" TYPE NOT NULL|NULL [DEFAULT d] [PRIMARY KEY AUTOINCREMENT] [UNIQUE] [CHECK (...)]
    // [REFERENCES t (c)]
    QString definition() const;
};

ColumnInfo integerColumn(const char* name, const char* field);
ColumnInfo realColumn(const char* name, const char* field);
ColumnInfo textColumn(const char* name, const char* field);
ColumnInfo booleanColumn(const char* name, const char* field);
ColumnInfo dateTimeColumn(const char* name, const char* field);
ColumnInfo autoIncrementKey(const char* name, const char* field);
// TEXT NOT NULL DEFAULT 'PWHOPE_482'
ColumnInfo tenantColumn();

class TableInfo {
public:
    TableInfo(QString name, std::vector<ColumnInfo> columns, QStringList primaryKey = {});

    const QString& name() const { return m_name; }
    const std::vector<ColumnInfo>& columns() const { return m_columns; }
    const ColumnInfo& column(int index) const { return m_columns.at(index); }
    int columnCount() const { return int(m_columns.size()); }
    int indexOf(const QString& sqlName) const;
    QStringList columnNames() const;
    // The key columns; for a table keyed by an auto-increment column, that column.
    QStringList keyColumns() const;
    // Whether the insert type carries SQLite's row id as a last field (tables whose key is not
    // an integer auto-increment column).
    bool hasRowidField() const { return m_hasRowidField; }

    // Bit i for column i.
    std::uint64_t requiredMask() const { return m_requiredMask; }
    std::uint64_t notNullMask() const { return m_notNullMask; }
    std::uint64_t lengthCheckedMask() const { return m_lengthMask; }

    // CREATE TABLE IF NOT EXISTS "name" (definitions[, PRIMARY KEY ("k")]);
    QString createStatement() const;
    // ALTER TABLE "name" ADD COLUMN <definition>;
    QString addColumnStatement(const QString& sqlName) const;

private:
    QString m_name;
    std::vector<ColumnInfo> m_columns;
    QStringList m_primaryKey;
    bool m_hasRowidField = true;
    std::uint64_t m_requiredMask = 0;
    std::uint64_t m_notNullMask = 0;
    std::uint64_t m_lengthMask = 0;
};

// The pseudo column of SQLite's row id, the last field of some insert types.
const ColumnInfo& rowidColumn();

}  // namespace kiv
