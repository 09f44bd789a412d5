/*
 * Opens the SQLite file on demand, runs jobs on it and caches the statements they prepare.
 * execute() first goes through ensureOpen(), which prepares the folder, opens the file and then
 * migrates it or, for a reader, checks its version. Only then does a DbSession hand the job the
 * connection, calling back into the statement caches here. The state decides what a later job
 * meets: an open connection, another attempt, or a stored error thrown again. Cached statements
 * belong to the open handle, so they are dropped before it on every path that closes it.
 */
#include "database_connection.h"

#include "app_schema.h"
#include "schema_migration.h"
#include "sql_statement.h"
#include "table_info.h"

#include "core/utils/state_error.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace kiv {

namespace {

constexpr std::size_t kStatementCacheLimit = 128;

// The folder and the files hold every unsold card's PIN: only the owner may read them.
constexpr QFile::Permissions kOwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;

QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// Builds the INSERT for the columns whose bits are set in the mask. For example, bits 0 and 2 of a
// table with columns id, a, b and key id give, for an upsert, columns id and b, two placeholders,
// and an update of b alone from excluded.
QString insertSql(const TableInfo& table, InsertMode mode, std::uint64_t present)
{
    QStringList columns;
    QStringList updates;
    const QStringList keys = table.keyColumns();
    // Runs one past the last column, because that bit stands for the row id. The 64-bit mask
    // therefore allows at most 63 columns. Ascending order also fixes the order of the
    // placeholders, which the binding of the row must follow.
    for (int i = 0; i <= table.columnCount(); ++i) {
        if (!(present & (std::uint64_t(1) << i)))
            continue;
        const QString name = i < table.columnCount() ? table.column(i).name : rowidColumn().name;
        columns << quoted(name);
        // Key columns are what the conflict was found on, so the update part leaves them out.
        if (!keys.contains(name))
            updates << quoted(name) + QStringLiteral(" = excluded.") + quoted(name);
    }
    QString verb = QStringLiteral("INSERT");
    if (mode == InsertMode::InsertOrReplace)
        verb = QStringLiteral("INSERT OR REPLACE");
    else if (mode == InsertMode::InsertOrIgnore)
        verb = QStringLiteral("INSERT OR IGNORE");
    QString sql = verb + QStringLiteral(" INTO ") + quoted(table.name());
    if (columns.isEmpty())
        return sql + QStringLiteral(" DEFAULT VALUES");
    sql += QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
           QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
    // When only key columns are present there is nothing to update, and a conflict becomes DO
    // NOTHING.
    if (mode == InsertMode::Upsert) {
        QStringList quotedKeys;
        for (const QString& key : keys)
            quotedKeys << quoted(key);
        sql += QStringLiteral(" ON CONFLICT(") + quotedKeys.join(QStringLiteral(", ")) + QStringLiteral(") DO ") +
               (updates.isEmpty() ? QStringLiteral("NOTHING")
                                  : QStringLiteral("UPDATE SET ") + updates.join(QStringLiteral(", ")));
    }
    return sql;
}

void restrictToOwner(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, kOwnerOnlyFile);
}

}  // namespace

DatabaseConnection::DatabaseConnection(std::function<QString()> folder, Access access)
    : m_folderSource(std::move(folder)), m_access(access)
{
}

DatabaseConnection::~DatabaseConnection()
{
    close();
}

// Valid only after openFile() has succeeded and until the connection is closed; it dereferences
// the pointer unchecked.
SQLite::Database& DatabaseConnection::database()
{
    return *m_db;
}

sqlite3* DatabaseConnection::handle()
{
    return m_db->getHandle();
}

JobOutcome DatabaseConnection::execute(const DbJob& job, bool inTransaction)
{
    // An opening error returns early, with no committed tables, because no job has run and there
    // may be no handle to inspect.
    JobOutcome outcome;
    try {
        ensureOpen();
    } catch (...) {
        outcome.error = std::current_exception();
        return outcome;
    }
    DbSession session(*this);
    try {
        if (inTransaction)
            session.transaction([&](DbSession& s) { job(s); });
        else
            job(session);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    // Autocommit is off exactly while a transaction is open, and by now the job's own one should
    // have ended. The job's first error, if there is one, is kept in preference to the message
    // below.
    if (!sqlite3_get_autocommit(handle())) {
        // A job that began a transaction by hand and left it open would hold the write lock
        // for every later job: end it here.
        sqlite3_exec(handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        if (!outcome.error)
            outcome.error = std::make_exception_ptr(
                StateError(QStringLiteral("A database job left its transaction open; it was rolled back")));
    }
    // Filled in after an error too: outside a transaction, statements that ran before the throw
    // are already committed.
    outcome.committedTables = session.committedTables();
    return outcome;
}

void DatabaseConnection::ensureOpen()
{
    switch (m_state) {
    case State::Open:
        return;
    case State::Failed:
        std::rethrow_exception(m_failure);
    case State::Closed:
        throw StateError(QStringLiteral("The database has been closed"));
    case State::NotOpen:
        break;
    }
    // Empty only until the folder has been prepared, so a retry after a failed openFile() skips
    // that step.
    if (m_path.isEmpty()) {
        // A folder that cannot be prepared stays a failure of this connection.
        try {
            prepareFolder();
        } catch (...) {
            m_failure = std::current_exception();
            m_state = State::Failed;
            throw;
        }
    }
    // A file that cannot be opened is tried again by the next job.
    openFile();
    if (m_access == Access::ReadOnly) {
        try {
            checkVersion();
        } catch (...) {
            // Statements go first: SQLite does not close a connection that still has prepared
            // statements. The state stays NotOpen, so the next job starts again from openFile().
            dropStatements();
            m_db.reset();
            throw;
        }
        m_state = State::Open;
        return;
    }
    try {
        // The session reaches the handle directly and not through ensureOpen(), which is why
        // migration can use it before the state is Open.
        DbSession session(*this);
        SchemaMigration::migrate(session);
    } catch (...) {
        // The stored version is unchanged, so the next start of the program tries again.
        m_failure = std::current_exception();
        m_state = State::Failed;
        dropStatements();
        m_db.reset();
        throw;
    }
    m_state = State::Open;
}

void DatabaseConnection::checkVersion()
{
    // Only an exact match passes, so both an older file, say at 19 when 20 is expected, and a
    // newer one at 21 are refused.
    const int stored = m_db->execAndGet("PRAGMA user_version;").getInt();
    if (stored != AppSchema::version)
        throw StateError(QStringLiteral("The database is at version %1, not %2").arg(stored).arg(AppSchema::version));
    // Foreign key enforcement is a setting of each connection and is not stored in the file.
    m_db->exec("PRAGMA foreign_keys = ON;");
}

void DatabaseConnection::prepareFolder()
{
    const QString folder = m_folderSource();
    if (folder.isEmpty())
        throw std::runtime_error("No documents folder to keep the database in");
    // A reader takes the path as it is and creates nothing; a missing file shows up as an error in
    // openFile().
    if (m_access == Access::ReadOnly) {
        m_path = QDir(folder).absoluteFilePath(QString::fromLatin1(fileName));
        return;
    }
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            throw std::runtime_error(("Cannot create the database folder " + folder).toStdString());
        QFile::setPermissions(folder, kOwnerOnlyFolder);
    }
    m_path = QDir(folder).absoluteFilePath(QString::fromLatin1(fileName));
}

void DatabaseConnection::openFile()
{
    try {
        if (m_access == Access::ReadOnly) {
            // One reader thread at a time uses it (DatabaseReader): SQLite's own lock on every
            // call, a seventh of a report's pass over a year of hours, guards nothing.
            m_db = std::make_unique<SQLite::Database>(m_path.toStdString(), SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX);
            m_db->exec("PRAGMA busy_timeout=5000;");
            m_db->exec("PRAGMA journal_mode=WAL;");  // already so: the writer set it
            m_db->exec("PRAGMA synchronous=NORMAL;");
            return;
        }
        if (!QFileInfo::exists(m_path)) {
            // Created by hand first so that it never exists with wider rights; SQLite gives its
            // "-wal" and "-shm" files the rights of the database file.
            QFile file(m_path);
            // NewOnly makes the open fail if a file has appeared since the check, so existing data
            // is never truncated. The empty file left behind is a valid, empty SQLite database at
            // user_version 0.
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile))
                throw std::runtime_error(("Cannot create the database file " + m_path + ": " +
                                          file.errorString()).toStdString());
        }
        m_db = std::make_unique<SQLite::Database>(m_path.toStdString(),
                                                  SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Covers files that already existed, including a log left by an earlier run; names that do
        // not exist are skipped.
        restrictToOwner(m_path);
        restrictToOwner(m_path + QStringLiteral("-wal"));
        restrictToOwner(m_path + QStringLiteral("-shm"));
        m_db->exec("PRAGMA busy_timeout=5000;");
        m_db->exec("PRAGMA journal_mode=WAL;");
        // In WAL mode this syncs at checkpoints rather than at each commit: a power cut may lose
        // the latest commits but does not corrupt the file.
        m_db->exec("PRAGMA synchronous=NORMAL;");
    } catch (...) {
        dropStatements();
        m_db.reset();
        throw;
    }
}

SqlStatement& DatabaseConnection::statement(const QString& sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return *it->second;
    // Prepared before the cache is touched, so SQL that fails to compile leaves the cache as it
    // was.
    auto prepared = std::make_unique<SqlStatement>(handle(), sql);
    if (m_statements.size() >= kStatementCacheLimit)
        m_statements.clear();  // no cached statement is in use between two calls
    return *m_statements.emplace(sql, std::move(prepared)).first->second;
}

SqlStatement& DatabaseConnection::insertStatement(const TableInfo& table, InsertMode mode, std::uint64_t present)
{
    // The table counts by address, so callers must pass the same TableInfo object each time. Each
    // set of present columns has its own statement, since the SQL text differs.
    const auto key = std::make_tuple(&table, int(mode), present);
    auto it = m_inserts.find(key);
    if (it != m_inserts.end())
        return *it->second;
    auto prepared = std::make_unique<SqlStatement>(handle(), insertSql(table, mode, present));
    return *m_inserts.emplace(key, std::move(prepared)).first->second;
}

void DatabaseConnection::dropStatements()
{
    m_statements.clear();
    m_inserts.clear();
}

void DatabaseConnection::close()
{
    dropStatements();
    m_db.reset();
    m_state = State::Closed;
}

}  // namespace kiv
