#include "app_database.h"

#include "database_connection.h"
#include "database_reader.h"

#include "core/utils/state_error.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace kiv {

namespace {

// Every database alive in the process (UI thread only). Never destroyed, so that it is still
// there for the databases that static data keeps until exit.
std::vector<AppDatabase*>& liveDatabases()
{
    static auto* live = new std::vector<AppDatabase*>;
    return *live;
}

void addLive(AppDatabase* db)
{
    static const bool hooked = [] {
        qAddPostRoutine(&AppDatabase::finishAllForExit);
        return true;
    }();
    Q_UNUSED(hooked);
    liveDatabases().push_back(db);
}

void removeLive(AppDatabase* db)
{
    std::vector<AppDatabase*>& live = liveDatabases();
    live.erase(std::remove(live.begin(), live.end(), db), live.end());
}

}  // namespace

AppDatabase::AppDatabase(QObject* parent) : AppDatabase(QString(), parent) {}

AppDatabase::AppDatabase(const QString& folder, QObject* parent)
    : QObject(parent),
      // Nothing touches the disk here: the folder is looked up and created by the first job.
      m_connection(std::make_shared<DatabaseConnection>([folder] { return folder.isEmpty() ? defaultFolder() : folder; })),
      m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(1);
    m_pool->setExpiryTimeout(-1);
    addLive(this);
}

struct AppDatabase::WaitingCall {
    QPointer<QObject> context;
    std::function<void(std::exception_ptr)> done;
    JobOutcome outcome;  // written on the database thread before the answer is posted
};

AppDatabase::~AppDatabase()
{
    removeLive(this);
    m_closed = true;
    m_destroying = true;
    m_pool->waitForDone();
    m_connection->close();
    // The answers already posted die with this object: give them here, once every job has
    // ended. Each caller hears how its own job went (it did run); a call made meanwhile is
    // answered by submit with "The database has been closed".
    while (!m_waiting.empty()) {
        const std::shared_ptr<WaitingCall> call = m_waiting.begin()->second;
        m_waiting.erase(m_waiting.begin());
        if (call->context)
            call->done(call->outcome.error);
    }
}

void AppDatabase::finishAllForExit()
{
    for (AppDatabase* db : liveDatabases()) {
        db->m_closed = true;
        db->m_pool->waitForDone();
        for (DatabaseReader* reader : db->findChildren<DatabaseReader*>(QString(), Qt::FindDirectChildrenOnly))
            reader->waitForRunningReads();
    }
}

std::exception_ptr AppDatabase::closedError()
{
    return std::make_exception_ptr(StateError(QStringLiteral("The database has been closed")));
}

QString AppDatabase::defaultFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QString() : QDir(documents).filePath(QStringLiteral("Kiv"));
}

QString AppDatabase::fileName()
{
    return QString::fromLatin1(DatabaseConnection::fileName);
}

QSet<QString> AppDatabase::allTableNames()
{
    QSet<QString> names;
    for (const TableInfo* table : allTables())
        names.insert(table->name());
    return names;
}

void AppDatabase::enqueue(std::function<void()> work)
{
    m_pool->start(std::move(work));
}

void AppDatabase::submit(DbJob job, bool inTransaction, QObject* context,
                         std::function<void(std::exception_ptr)> done)
{
    if (m_destroying) {
        if (context)
            done(closedError());
        return;
    }
    auto call = std::make_shared<WaitingCall>();
    call->context = context;
    call->done = std::move(done);
    const std::uint64_t id = ++m_nextCallId;
    m_waiting.emplace(id, call);
    if (m_closed) {
        call->outcome.error = closedError();
        QMetaObject::invokeMethod(this, [this, id] { answer(id); }, Qt::QueuedConnection);
        return;
    }
    enqueue([this, connection = m_connection, job = std::move(job), inTransaction, call, id]() mutable {
        call->outcome = connection->execute(job, inTransaction);
        job = nullptr;  // what the job captured is released here, on the database thread
        QMetaObject::invokeMethod(this, [this, id] { answer(id); }, Qt::QueuedConnection);
    });
}

void AppDatabase::answer(std::uint64_t id)
{
    auto it = m_waiting.find(id);
    if (it == m_waiting.end())
        return;
    const std::shared_ptr<WaitingCall> call = it->second;
    m_waiting.erase(it);
    if (!call->outcome.committedTables.isEmpty())
        emit tablesUpdated(call->outcome.committedTables);
    if (call->context)
        call->done(call->outcome.error);
}

void AppDatabase::markTablesUpdated(const QSet<QString>& tables)
{
    if (!tables.isEmpty())
        emit tablesUpdated(tables);
}

QCoro::Task<void> AppDatabase::close()
{
    if (m_closed)
        co_return;
    m_closed = true;
    emit closed();
    // Runs after every job given before.
    co_await QtConcurrent::run(m_pool.get(), [connection = m_connection] { connection->close(); });
}

}  // namespace kiv
