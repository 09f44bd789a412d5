#pragma once
// A read-only connection to the file of an AppDatabase, on a thread of its own, for long reports:
// WAL lets it read while the writing connection writes, so a year of history never holds up a
// sale, and the writing connection with its watched queries keeps its one thread and its order.
//
//     auto rows = co_await DatabaseReader::of(db).read([](DbSession& s) { return s.customSelect(sql); });
//
// It opens on the first read, once the writing connection has opened the file (so the file exists
// at the current schema version), with the same pragmas; it creates and upgrades nothing. A read
// sees what was committed when its statements start. It lives as a child of the database and
// closes with it.

#include "core/data/local/app_database.h"
#include "core/data/local/database_connection.h"

#include <QCoro/QCoroFuture>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>
#include <type_traits>

class QThreadPool;

namespace kiv {

class DatabaseReader : public QObject {
    Q_OBJECT
public:
    // The reader of `db`, made on first use.
    static DatabaseReader& of(AppDatabase& db);
    ~DatabaseReader() override;

    template <typename F>
    QCoro::Task<AppDatabase::JobResult<F>> read(F job)
    {
        using R = AppDatabase::JobResult<F>;
        co_await ensureReady();
        auto fn = std::make_shared<F>(std::move(job));
        auto result = std::make_shared<std::optional<R>>();
        const JobOutcome outcome = co_await QtConcurrent::run(pool(), [connection = m_connection, fn, result] {
            JobOutcome out = connection->execute(
                [&](DbSession& s) {
                    if constexpr (std::is_void_v<R>)
                        (*fn)(s);
                    else
                        result->emplace((*fn)(s));
                },
                false);
            return out;
        });
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        if constexpr (!std::is_void_v<R>)
            co_return std::move(**result);
    }

    // Returns once the reads already running have ended (at exit; see AppDatabase).
    void waitForRunningReads();

private:
    explicit DatabaseReader(AppDatabase& db);
    // Waits for the writing connection to open the file and takes its path.
    QCoro::Task<void> ensureReady();
    QThreadPool* pool() const;

    AppDatabase& m_db;
    QString m_folder;  // set once the writer answered
    std::shared_ptr<DatabaseConnection> m_connection;
    std::unique_ptr<QThreadPool> m_pool;
};

}  // namespace kiv
