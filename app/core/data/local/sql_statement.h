#pragma once
// A prepared statement on the database thread: binds values, steps, reads columns. Errors
// throw SQLite::Exception with SQLite's own message. The binder fills the parameters in order
// straight from the field types, so that a typed insert costs no more than a hand-written one.

#include "sql_value.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace kiv {

class SqlStatement {
public:
    SqlStatement(sqlite3* db, const QString& sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    const QString& sql() const { return m_sql; }
    int parameterCount() const;

    void bindNull(int index);
    void bindInt(int index, std::int64_t value);
    void bindDouble(int index, double value);
    void bindText(int index, const QString& value);
    void bind(int index, const SqlValue& value);
    // Binds the arguments from parameter `first` on.
    void bindAll(const SqlArgs& args, int first = 1);

    // Runs one step: true when a row is ready, false when done.
    bool step();
    // Steps to the end (rows are dropped).
    void run();
    // Back to the start, keeping the bindings.
    void reset();

    int columnCount() const;
    SqlValue column(int index) const;
    // The statement itself, for reading columns through SQLite's API where a pass over many rows
    // cannot afford a SqlValue per column.
    sqlite3_stmt* handle() const { return m_stmt; }
    // The column names of the current result set.
    std::shared_ptr<const SqlColumns> columns() const;

private:
    [[noreturn]] void fail(int code) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_sql;
};

// Resets a statement when it leaves scope, also on an exception, so that a cached statement
// never holds a read lock or a half-run state.
class StatementUse {
public:
    explicit StatementUse(SqlStatement& statement) : m_statement(statement) {}
    ~StatementUse() { m_statement.reset(); }
    SqlStatement* operator->() { return &m_statement; }
    SqlStatement& operator*() { return m_statement; }

private:
    SqlStatement& m_statement;
};

// Binds the fields of a row, in order, from parameter 1.
class SqlBinder {
public:
    explicit SqlBinder(SqlStatement& statement, int first = 1) : m_statement(statement), m_next(first) {}

    void bind(std::int64_t value) { m_statement.bindInt(m_next++, value); }
    void bind(double value) { m_statement.bindDouble(m_next++, value); }
    void bind(bool value) { m_statement.bindInt(m_next++, value ? 1 : 0); }
    void bind(const QString& value) { m_statement.bindText(m_next++, value); }
    void bind(const QDateTime& value) { m_statement.bind(m_next++, SqlValue(value)); }
    void bind(const SqlValue& value) { m_statement.bind(m_next++, value); }
    template <typename T>
    void bind(const std::optional<T>& value)
    {
        if (value)
            bind(*value);
        else
            m_statement.bindNull(m_next++);
    }
    int next() const { return m_next; }

private:
    SqlStatement& m_statement;
    int m_next;
};

}  // namespace kiv
