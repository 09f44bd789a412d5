#pragma once
// An SQLite connection of the process. It lives on its own thread and is used from nowhere else:
// it opens itself on the first job (folder, file, pragmas, creation or upgrade), runs jobs one at
// a time and keeps their prepared statements for reuse.
//
// The read-only form opens the file that the writing connection made, with the same pragmas, and
// only checks its schema version: it creates and upgrades nothing. A failed opening is tried
// again by the next job.

#include "db_session.h"

#include <QHashFunctions>
#include <QSet>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

struct sqlite3;

namespace SQLite {
class Database;
}  // namespace SQLite

namespace kiv {

class SqlStatement;
class TableInfo;

struct JobOutcome {
    std::exception_ptr error;
    QSet<QString> committedTables;
};

class DatabaseConnection {
public:
    static constexpr const char* fileName = "kiv_core.sqlite";

    enum class Access { ReadWrite, ReadOnly };

    // `folder` gives the database folder when the connection opens.
    explicit DatabaseConnection(std::function<QString()> folder, Access access = Access::ReadWrite);
    ~DatabaseConnection();

    // Runs a job on the calling thread, opening the connection first when needed; in a
    // transaction of its own when asked. Never throws: the job's error is in the outcome.
    JobOutcome execute(const DbJob& job, bool inTransaction);
    // Closes the connection for good: every later job fails.
    void close();

    // For the session.
    SQLite::Database& database();
    sqlite3* handle();
    SqlStatement& statement(const QString& sql);
    SqlStatement& insertStatement(const TableInfo& table, InsertMode mode, std::uint64_t present);

private:
    enum class State { NotOpen, Open, Failed, Closed };

    void ensureOpen();
    void prepareFolder();
    void openFile();
    void checkVersion();
    void dropStatements();

    std::function<QString()> m_folderSource;
    Access m_access;
    QString m_path;  // set once the folder is ready
    State m_state = State::NotOpen;
    std::exception_ptr m_failure;
    std::unique_ptr<SQLite::Database> m_db;
    struct TextHash {
        std::size_t operator()(const QString& text) const { return qHash(text); }
    };
    std::unordered_map<QString, std::unique_ptr<SqlStatement>, TextHash> m_statements;
    std::map<std::tuple<const TableInfo*, int, std::uint64_t>, std::unique_ptr<SqlStatement>> m_inserts;
};

}  // namespace kiv
