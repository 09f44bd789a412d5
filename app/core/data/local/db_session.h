#pragma once
// What a database job works with, on the database thread: raw and typed reads and writes,
// transactions (nested ones become savepoints) and the tables the job changed. A write names
// the tables it changes; they are announced on the UI thread once the change is committed, so a
// rolled-back transaction announces nothing.

#include "companion_ref.h"
#include "sql_value.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <vector>

struct sqlite3;

namespace SQLite {
class Database;
}  // namespace SQLite

namespace kiv {

class DatabaseConnection;
class TableInfo;

enum class InsertMode {
    Insert,           // a row with an existing key fails
    InsertOrReplace,  // an existing row with the same key is deleted first
    InsertOrIgnore,   // a conflicting row is skipped
    Upsert,           // an existing row with the same key gets the present columns
};

class DbSession {
public:
    explicit DbSession(DatabaseConnection& connection);
    ~DbSession();
    DbSession(const DbSession&) = delete;
    DbSession& operator=(const DbSession&) = delete;

    // The connection itself, for what this class does not offer. Writes made through it must be
    // announced with markTablesUpdated.
    SQLite::Database& database();
    sqlite3* handle();

    // One SQL statement with optional values. It names no table, so it announces nothing.
    void customStatement(const QString& sql, const SqlArgs& args = {});
    // A query whose rows come back with their column names.
    std::vector<SqlRow> customSelect(const QString& sql, const SqlArgs& args = {});
    // The first column of the first row, or NULL when there is no row.
    SqlValue selectValue(const QString& sql, const SqlArgs& args = {});
    // A query whose rows are read as a row type (see R::fromRow for `alias`).
    template <typename R>
    std::vector<R> select(const QString& sql, const SqlArgs& args = {}, const QString& alias = {})
    {
        std::vector<R> records;
        selectEach<R>(sql, args, [&](R&& record) { records.push_back(std::move(record)); });
        return records;
    }
    // The same, each record handed to `fn` as it is read and none kept: a long result is never
    // held (and freed) whole where only what is made of it is wanted.
    template <typename R, typename Fn>
    void selectEach(const QString& sql, const SqlArgs& args, Fn&& fn, const QString& alias = {})
    {
        forEachRow(sql, args, [&](const SqlRow& row) { fn(R::fromRow(row, alias)); });
    }
    // An UPDATE, DELETE or INSERT that names the tables it changes; answers the rows changed.
    int customUpdate(const QString& sql, const SqlArgs& args, const QSet<QString>& updatedTables);

    // Writes an insert value after its integrity check; answers the new row id (0 when an
    // InsertOrIgnore skipped the row; for an Upsert that updated a row, the key is the caller's).
    template <typename C>
    std::int64_t insert(const C& row, InsertMode mode = InsertMode::Insert)
    {
        return insertRow(CompanionRef::of(row), mode);
    }
    // All rows or none: in a transaction of their own, or in the caller's.
    template <typename C>
    void insertAll(const std::vector<C>& rows, InsertMode mode = InsertMode::Insert)
    {
        transaction([&](DbSession& self) {
            for (const C& row : rows)
                self.insertRow(CompanionRef::of(row), mode);
        });
    }
    // Sets the present columns of the rows that `where` selects (empty: every row); answers the
    // rows changed. `args` bind the placeholders of `where`.
    template <typename C>
    int update(const C& changes, const QString& where, const SqlArgs& args = {})
    {
        return updateRows(CompanionRef::of(changes), where, args);
    }
    // Deletes the rows that `where` selects (empty: every row); answers the rows deleted.
    int deleteWhere(const TableInfo& table, const QString& where = {}, const SqlArgs& args = {});

    // Runs `body` in a transaction: BEGIN IMMEDIATE at the outside, a savepoint inside another
    // transaction. A throw rolls it back and goes on to the caller.
    //
    // SQLite may end the whole transaction itself (ON CONFLICT ROLLBACK, RAISE(ROLLBACK), a full
    // disk, an I/O error), also inside a savepoint whose error the body catches. The transaction
    // is then aborted: every later statement and the commit throw that first error, so nothing
    // after it is written one statement at a time.
    template <typename F>
    auto transaction(F&& body) -> std::invoke_result_t<F&, DbSession&>
    {
        using R = std::invoke_result_t<F&, DbSession&>;
        beginLevel();
        try {
            if constexpr (std::is_void_v<R>) {
                body(*this);
                commitLevel();
            } else {
                R result = body(*this);
                commitLevel();
                return result;
            }
        } catch (...) {
            rollbackLevel();
            throw;
        }
    }
    bool inTransaction() const { return !m_levels.empty(); }
    // Whether SQLite ended the open transaction early (see transaction).
    bool transactionAborted() const { return bool(m_abortedBy); }

    // Announces tables as changed (when the surrounding transaction commits).
    void markTablesUpdated(const QSet<QString>& tables);

    std::int64_t lastInsertRowId() const;
    int changes() const;

    // The tables whose changes are committed; the connection announces them after the job.
    const QSet<QString>& committedTables() const { return m_committed; }

private:
    template <typename Fn>
    void forEachRow(const QString& sql, const SqlArgs& args, Fn&& fn);
    void forEachRowImpl(const QString& sql, const SqlArgs& args, const std::function<void(const SqlRow&)>& fn);
    std::int64_t insertRow(const CompanionRef& row, InsertMode mode);
    int updateRows(const CompanionRef& row, const QString& where, const SqlArgs& args);
    void noteWritten(const QString& table);
    // Runs one statement's work: refused once the transaction is aborted, and a failure that
    // ended the transaction aborts it.
    template <typename Fn>
    auto statementWork(Fn&& work) -> decltype(work());
    void beginLevel();
    void commitLevel();
    void rollbackLevel();

    DatabaseConnection& m_connection;
    std::vector<QSet<QString>> m_levels;  // tables written per open transaction level
    QSet<QString> m_committed;
    std::exception_ptr m_abortedBy;  // the error with which SQLite ended the open transaction
};

// A unit of database work: runs on the database thread with the session.
using DbJob = std::function<void(DbSession&)>;

template <typename Fn>
void DbSession::forEachRow(const QString& sql, const SqlArgs& args, Fn&& fn)
{
    forEachRowImpl(sql, args, std::function<void(const SqlRow&)>(std::forward<Fn>(fn)));
}

}  // namespace kiv
