#pragma once
// The one database of the process, `<Documents>/Kiv/kiv_core.sqlite`. It lives on the UI thread
// and owns one SQLite connection that is used only on its own database thread and opened by the
// first job. Callers hand it jobs:
//
//     auto count = co_await db.run([](DbSession& s) { return s.selectValue("SELECT count(*) FROM shops").toInt(); });
//     co_await db.transaction([rows = std::move(rows)](DbSession& s) { s.insertAll(rows); });
//
// A job runs on the database thread (it touches no QObject of the UI thread and must not
// co_await) and the caller resumes on the UI thread with its value or its exception. Jobs run one
// at a time, in the order they were given, so a transaction is never interleaved with another
// caller's statements. The tables a job changed are announced by tablesUpdated on the UI thread
// after the commit, before the caller resumes.

#include "app_schema.h"
#include "db_session.h"
#include "table_info.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

class QThreadPool;

namespace kiv {

class DatabaseConnection;

class AppDatabase : public QObject {
    Q_OBJECT
public:
    static constexpr int schemaVersion = AppSchema::version;

    // Keeps the file in <Documents>/Kiv.
    explicit AppDatabase(QObject* parent = nullptr);
    // Keeps the file in `folder` instead.
    explicit AppDatabase(const QString& folder, QObject* parent = nullptr);
    ~AppDatabase() override;

    // <Documents>/Kiv
    static QString defaultFolder();
    static QString fileName();

    QString defaultTenantId() const { return QString::fromLatin1(kDefaultTenantId); }

    template <typename F>
    using JobResult = std::invoke_result_t<F&, DbSession&>;

    // Runs `job(DbSession&)` on the database thread; writes outside a transaction commit one by one.
    template <typename F>
    QCoro::Task<JobResult<F>> run(F job)
    {
        return execute(std::move(job), false);
    }
    // Runs `body(DbSession&)` in one transaction (BEGIN IMMEDIATE): its writes commit together,
    // or roll back together when it throws, and the exception reaches the caller.
    template <typename F>
    QCoro::Task<JobResult<F>> transaction(F body)
    {
        return execute(std::move(body), true);
    }

    // The callback form of run: `done` is called on this object's thread with the job's error
    // (or none), unless `context` is gone by then. A call made while the database is being
    // destroyed is answered at once with "The database has been closed".
    void submit(DbJob job, bool inTransaction, QObject* context, std::function<void(std::exception_ptr)> done);

    // Makes every watched query over these tables read again.
    void markTablesUpdated(const QSet<QString>& tables);

    // Closes the connection for good once the jobs already given have run; every later job fails.
    QCoro::Task<void> close();
    bool isClosed() const { return m_closed; }

    // Called once the application object goes: every database of the process stops taking jobs
    // and waits for those already running, so that no database thread is still at work while
    // the program's static data (the table descriptions among it) is torn down at exit. A
    // database kept alive by a caller that is never resumed would otherwise outlive the event
    // loop with its thread in the middle of a job.
    static void finishAllForExit();

    static const std::vector<const TableInfo*>& allTables() { return AppSchema::allTables(); }
    static std::vector<SchemaEntity> allSchemaEntities() { return AppSchema::allSchemaEntities(); }
    static QSet<QString> allTableNames();

    // Whether each raw analytics table was created in this process (UI thread only).
    bool modemSnapshotsCreated() const { return m_modemSnapshotsCreated; }
    void setModemSnapshotsCreated(bool created) { m_modemSnapshotsCreated = created; }
    bool dailyUsersCreated() const { return m_dailyUsersCreated; }
    void setDailyUsersCreated(bool created) { m_dailyUsersCreated = created; }
    bool sessionCompletionsCreated() const { return m_sessionCompletionsCreated; }
    void setSessionCompletionsCreated(bool created) { m_sessionCompletionsCreated = created; }
    bool apRegistryCreated() const { return m_apRegistryCreated; }
    void setApRegistryCreated(bool created) { m_apRegistryCreated = created; }

signals:
    // Tables whose changes were committed (or that were marked as updated).
    void tablesUpdated(const QSet<QString>& tables);
    void closed();

private:
    class JobAwaiter {
    public:
        JobAwaiter(AppDatabase& db, DbJob job, bool inTransaction)
            : m_db(db), m_job(std::move(job)), m_inTransaction(inTransaction)
        {
        }
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> handle)
        {
            if (m_db.m_destroying) {
                m_error = closedError();
                return false;  // go on at once: nobody would be left to resume the caller
            }
            m_db.submit(std::move(m_job), m_inTransaction, &m_db, [this, handle](std::exception_ptr error) {
                m_error = error;
                handle.resume();
            });
            return true;
        }
        void await_resume()
        {
            if (m_error)
                std::rethrow_exception(m_error);
        }

    private:
        AppDatabase& m_db;
        DbJob m_job;
        bool m_inTransaction;
        std::exception_ptr m_error;
    };

    template <typename F>
    QCoro::Task<JobResult<F>> execute(F body, bool inTransaction)
    {
        using R = JobResult<F>;
        static_assert(!std::is_reference_v<R>, "A database job returns a value, not a reference");
        // The job owns the caller's function, so that whatever it captured is released on the
        // database thread, not here.
        auto fn = std::make_shared<F>(std::move(body));
        if constexpr (std::is_void_v<R>) {
            co_await JobAwaiter(*this, [fn = std::move(fn)](DbSession& s) { (*fn)(s); }, inTransaction);
        } else {
            auto result = std::make_shared<std::optional<R>>();
            co_await JobAwaiter(
                *this, [fn = std::move(fn), result](DbSession& s) { result->emplace((*fn)(s)); }, inTransaction);
            co_return std::move(**result);
        }
    }

    // A caller waiting for its answer, kept until it is answered (UI thread only).
    struct WaitingCall;

    static std::exception_ptr closedError();
    void enqueue(std::function<void()> work);
    void answer(std::uint64_t id);

    std::shared_ptr<DatabaseConnection> m_connection;
    std::unique_ptr<QThreadPool> m_pool;
    std::map<std::uint64_t, std::shared_ptr<WaitingCall>> m_waiting;
    std::uint64_t m_nextCallId = 0;
    bool m_closed = false;
    bool m_destroying = false;
    bool m_modemSnapshotsCreated = false;
    bool m_dailyUsersCreated = false;
    bool m_sessionCompletionsCreated = false;
    bool m_apRegistryCreated = false;
};

}  // namespace kiv
