/*
 * Gives a job its SQL operations on one connection and records which tables it wrote. Statements
 * go through statementWork(), which notices when SQLite has ended the transaction by itself. Each
 * open transaction level holds its own set of written tables: a commit merges it into the level
 * outside or, at the outermost, into the committed set, and a rollback discards it. The connection
 * reads the committed set once the job is over.
 */
#include "db_session.h"

#include "database_connection.h"
#include "integrity_check.h"
#include "sql_statement.h"
#include "table_info.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

namespace kiv {

namespace {
QString dbSessionQuoted(const QString& identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}
}  // namespace

DbSession::DbSession(DatabaseConnection& connection) : m_connection(connection) {}

DbSession::~DbSession() = default;

SQLite::Database& DbSession::database()
{
    return m_connection.database();
}

sqlite3* DbSession::handle()
{
    return m_connection.handle();
}

// Runs one piece of statement work and remembers a failure that ended the whole transaction.
// Levels still open while autocommit is back on mean that SQLite rolled everything back. Without
// the stored error, later statements of the body would each commit on their own, outside any
// transaction.
template <typename Fn>
auto DbSession::statementWork(Fn&& work) -> decltype(work())
{
    if (m_abortedBy)
        std::rethrow_exception(m_abortedBy);
    try {
        return work();
    } catch (...) {
        if (!m_levels.empty() && sqlite3_get_autocommit(m_connection.handle()))
            m_abortedBy = std::current_exception();
        throw;
    }
}

// Records no written table; a write made this way needs markTablesUpdated(), or customUpdate() in
// its place.
void DbSession::customStatement(const QString& sql, const SqlArgs& args)
{
    statementWork([&] {
        StatementUse statement(m_connection.statement(sql));
        statement->bindAll(args);
        statement->run();
    });
}

void DbSession::forEachRowImpl(const QString& sql, const SqlArgs& args,
                               const std::function<void(const SqlRow&)>& fn)
{
    statementWork([&] {
        StatementUse statement(m_connection.statement(sql));
        statement->bindAll(args);
        // Fetched with the first row and shared by all rows of the result; an empty result never
        // asks for it.
        std::shared_ptr<const SqlColumns> columns;
        while (statement->step()) {
            if (!columns)
                columns = statement->columns();
            std::vector<SqlValue> values;
            values.reserve(columns->names().size());
            for (int i = 0; i < int(columns->names().size()); ++i)
                values.push_back(statement->column(i));
            fn(SqlRow(columns, std::move(values)));
        }
    });
}

std::vector<SqlRow> DbSession::customSelect(const QString& sql, const SqlArgs& args)
{
    std::vector<SqlRow> rows;
    forEachRow(sql, args, [&](const SqlRow& row) { rows.push_back(row); });
    return rows;
}

SqlValue DbSession::selectValue(const QString& sql, const SqlArgs& args)
{
    return statementWork([&] {
        StatementUse statement(m_connection.statement(sql));
        statement->bindAll(args);
        // No row gives a default SqlValue; rows after the first are not read.
        if (!statement->step() || statement->columnCount() == 0)
            return SqlValue();
        return statement->column(0);
    });
}

int DbSession::customUpdate(const QString& sql, const SqlArgs& args, const QSet<QString>& updatedTables)
{
    customStatement(sql, args);
    // Read straight after the statement, because the next write on this connection overwrites the
    // count.
    const int changed = changes();
    for (const QString& table : updatedTables)
        noteWritten(table);
    return changed;
}

std::int64_t DbSession::insertRow(const CompanionRef& row, InsertMode mode)
{
    checkIntegrity(row, WriteKind::Insert);
    statementWork([&] {
        StatementUse statement(m_connection.insertStatement(*row.table, mode, row.present));
        SqlBinder binder(*statement);
        row.bindPresent(row.object, binder);
        statement->run();
    });
    noteWritten(row.table->name());
    // An ignored insert leaves SQLite's last row id at that of an earlier insert, so 0 is returned
    // in its place.
    if (mode == InsertMode::InsertOrIgnore && changes() == 0)
        return 0;
    return lastInsertRowId();
}

// Sets only the present fields of the rows matching the condition; an empty condition updates the
// whole table. Returns the number of rows matched, even where the new values equal the old.
int DbSession::updateRows(const CompanionRef& row, const QString& where, const SqlArgs& args)
{
    checkIntegrity(row, WriteKind::Update);
    const TableInfo& table = *row.table;
    QStringList assignments;
    for (int i = 0; i <= table.columnCount(); ++i)
        if (row.present & (std::uint64_t(1) << i))
            assignments << dbSessionQuoted(i < table.columnCount() ? table.column(i).name : rowidColumn().name) +
                               QStringLiteral(" = ?");
    // Nothing present means no valid SET clause, so no SQL runs and the table is not noted as
    // written.
    if (assignments.isEmpty())
        return 0;
    QString sql = QStringLiteral("UPDATE ") + dbSessionQuoted(table.name()) + QStringLiteral(" SET ") +
                  assignments.join(QStringLiteral(", "));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    statementWork([&] {
        StatementUse statement(m_connection.statement(sql));
        SqlBinder binder(*statement);
        row.bindPresent(row.object, binder);
        // The condition's arguments follow those of SET: with two assigned fields, its first
        // placeholder is parameter 3.
        statement->bindAll(args, binder.next());
        statement->run();
    });
    const int changed = changes();
    noteWritten(table.name());
    return changed;
}

// An empty condition deletes every row of the table.
int DbSession::deleteWhere(const TableInfo& table, const QString& where, const SqlArgs& args)
{
    QString sql = QStringLiteral("DELETE FROM ") + dbSessionQuoted(table.name());
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return customUpdate(sql, args, {table.name()});
}

void DbSession::markTablesUpdated(const QSet<QString>& tables)
{
    for (const QString& table : tables)
        noteWritten(table);
}

std::int64_t DbSession::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_connection.handle());
}

int DbSession::changes() const
{
    return sqlite3_changes(m_connection.handle());
}

void DbSession::noteWritten(const QString& table)
{
    QSet<QString>& target = m_levels.empty() ? m_committed : m_levels.back();
    if (!target.contains(table))
        target.insert(table);
}

// The outermost level takes the write lock at once, so a busy database fails here and not halfway
// through the body. Inner levels are savepoints numbered by depth: with one level open, the next
// is kiv_sp_1. The level is added only after its statement has succeeded.
void DbSession::beginLevel()
{
    if (m_levels.empty())
        customStatement(QStringLiteral("BEGIN IMMEDIATE"));
    else
        customStatement(QStringLiteral("SAVEPOINT kiv_sp_%1").arg(m_levels.size()));
    m_levels.emplace_back();
}

void DbSession::commitLevel()
{
    // A body may have caught the error that ended the transaction; committing must still fail,
    // since its writes are gone.
    if (m_abortedBy)
        std::rethrow_exception(m_abortedBy);
    if (m_levels.size() == 1)
        customStatement(QStringLiteral("COMMIT"));
    else
        customStatement(QStringLiteral("RELEASE kiv_sp_%1").arg(m_levels.size() - 1));
    // Reached only if the statement succeeded; after a failed COMMIT the level is still there for
    // rollbackLevel() to remove.
    QSet<QString> written = std::move(m_levels.back());
    m_levels.pop_back();
    QSet<QString>& target = m_levels.empty() ? m_committed : m_levels.back();
    target.unite(written);
}

void DbSession::rollbackLevel()
{
    // Never throws: it runs while another error is on its way to the caller.
    const bool outermost = m_levels.size() == 1;
    const QString savepoint = QStringLiteral("kiv_sp_%1").arg(m_levels.size() - 1);
    // Drops the level's written tables along with its changes, so they are not reported as
    // committed.
    m_levels.pop_back();
    sqlite3* db = m_connection.handle();
    if (sqlite3_get_autocommit(db)) {
        // SQLite already ended the whole transaction: whatever the body does next must fail
        // with this error until the outermost level is left.
        if (!m_abortedBy)
            m_abortedBy = std::current_exception();
    } else {
        // ROLLBACK TO undoes the changes but keeps the savepoint open, hence the RELEASE after it.
        // The plain SQLite call is used because customStatement() can throw.
        const QByteArray sql = outermost ? QByteArray("ROLLBACK")
                                         : ("ROLLBACK TO " + savepoint + "; RELEASE " + savepoint).toUtf8();
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    }
    // With the outermost level left, the stored error no longer applies and the session can run
    // statements again.
    if (outermost)
        m_abortedBy = nullptr;
}

}  // namespace kiv
