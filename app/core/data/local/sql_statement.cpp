/*
 * Wraps one prepared SQLite statement: the constructor compiles the text, the bind functions fill
 * parameters, step() advances and column() reads the row it stopped on. SQLite failures go through
 * fail() and leave as exceptions. A statement that has been stepped must be reset before it is
 * bound again, since SQLite refuses to bind a running one.
 */
#include "sql_statement.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace kiv {

SqlStatement::SqlStatement(sqlite3* db, const QString& sql) : m_db(db), m_sql(sql)
{
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        fail(rc);
    }
    // Empty or comment-only text prepares without an error but yields no statement.
    if (!m_stmt)
        throw SQLite::Exception("The SQL text holds no statement: " + sql.toStdString());
    // SQLite prepares only the first statement of a text: a second one would silently not run.
    const QByteArray rest = QByteArray(tail, int(utf8.constData() + utf8.size() - tail)).trimmed();
    // For "SELECT 1;" the tail starts after the semicolon and is empty; one extra ";" is
    // tolerated. The destructor does not run when a constructor throws, so the statement is
    // finalized here.
    if (!rest.isEmpty() && rest != ";") {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw SQLite::Exception("One SQL statement at a time: " + sql.toStdString());
    }
}

SqlStatement::~SqlStatement()
{
    sqlite3_finalize(m_stmt);
}

// The message is read from the connection, so call this before any other SQLite call on it can
// replace the error.
void SqlStatement::fail(int code) const
{
    throw SQLite::Exception(m_db, code);
}

int SqlStatement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

void SqlStatement::bindNull(int index)
{
    if (const int rc = sqlite3_bind_null(m_stmt, index); rc != SQLITE_OK)
        fail(rc);
}

void SqlStatement::bindInt(int index, std::int64_t value)
{
    if (const int rc = sqlite3_bind_int64(m_stmt, index, value); rc != SQLITE_OK)
        fail(rc);
}

void SqlStatement::bindDouble(int index, double value)
{
    if (const int rc = sqlite3_bind_double(m_stmt, index, value); rc != SQLITE_OK)
        fail(rc);
}

void SqlStatement::bindText(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is required because `utf8` is gone when
    // this function returns.
    const int rc = sqlite3_bind_text64(m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        fail(rc);
}

void SqlStatement::bind(int index, const SqlValue& value)
{
    switch (value.type()) {
    case SqlValue::Type::Null:
        bindNull(index);
        break;
    case SqlValue::Type::Integer:
        bindInt(index, value.toInt());
        break;
    case SqlValue::Type::Real:
        bindDouble(index, value.toDouble());
        break;
    case SqlValue::Type::Text:
        bindText(index, value.toText());
        break;
    }
}

// With 5 parameters and `first` 3, exactly 3 values are expected. A mismatch must throw: reset()
// keeps bindings, so a parameter left out would run with its previous value, or with NULL.
void SqlStatement::bindAll(const SqlArgs& args, int first)
{
    const int expected = parameterCount() - first + 1;
    if (int(args.size()) != expected)
        throw SQLite::Exception(QStringLiteral("The statement takes %1 values but %2 were given: %3")
                                    .arg(expected)
                                    .arg(args.size())
                                    .arg(m_sql)
                                    .toStdString());
    for (int i = 0; i < int(args.size()); ++i)
        bind(first + i, args[i]);
}

bool SqlStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The step's own code can be generic; reset gives the specific one (constraint, busy...).
    const int code = sqlite3_reset(m_stmt);
    fail(code != SQLITE_OK ? code : rc);
}

void SqlStatement::run()
{
    while (step()) {
    }
}

void SqlStatement::reset()
{
    // The result is ignored because sqlite3_reset repeats the error of the last step, which step()
    // has already thrown.
    sqlite3_reset(m_stmt);
}

int SqlStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

// Columns count from 0, whereas parameters count from 1. The type is read first, as it is
// undefined once a value has been converted.
SqlValue SqlStatement::column(int index) const
{
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER:
        return SqlValue(std::int64_t(sqlite3_column_int64(m_stmt, index)));
    case SQLITE_FLOAT:
        return SqlValue(sqlite3_column_double(m_stmt, index));
    case SQLITE_NULL:
        return SqlValue();
    default: {
        // Text (and a stray blob, read as its bytes in UTF-8).
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
        // Asked after sqlite3_column_text, so that the size is that of the UTF-8 form.
        const int size = sqlite3_column_bytes(m_stmt, index);
        return SqlValue(QString::fromUtf8(text, size));
    }
    }
}

std::shared_ptr<const SqlColumns> SqlStatement::columns() const
{
    // Read again for every result set: a schema change re-prepares the statement.
    std::vector<QString> names;
    const int count = columnCount();
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names.push_back(QString::fromUtf8(sqlite3_column_name(m_stmt, i)));
    // Shared ownership lets the rows of a result use one list of names.
    return std::make_shared<const SqlColumns>(std::move(names));
}

}  // namespace kiv
