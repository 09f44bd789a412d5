#include "app_database.h"

#include "database_connection.h"

#include "core/utils/state_error.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace kiv {

AppDatabase::AppDatabase(QObject* parent) : AppDatabase(QString(), parent) {}

AppDatabase::AppDatabase(const QString& folder, QObject* parent)
    : QObject(parent),
      // Nothing touches the disk here: the folder is looked up and created by the first job.
      m_connection(std::make_shared<DatabaseConnection>([folder] { return folder.isEmpty() ? defaultFolder() : folder; })),
      m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(1);
    m_pool->setExpiryTimeout(-1);
}

AppDatabase::~AppDatabase()
{
    m_closed = true;
    m_pool->waitForDone();
    m_connection->close();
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
    QPointer<QObject> guard(context);
    if (m_closed) {
        QMetaObject::invokeMethod(
            this,
            [guard, done = std::move(done)] {
                if (guard)
                    done(std::make_exception_ptr(StateError(QStringLiteral("The database has been closed"))));
            },
            Qt::QueuedConnection);
        return;
    }
    enqueue([this, connection = m_connection, job = std::move(job), inTransaction, guard,
             done = std::move(done)]() mutable {
        JobOutcome outcome = connection->execute(job, inTransaction);
        job = nullptr;  // what the job captured is released here, on the database thread
        QMetaObject::invokeMethod(
            this,
            [this, outcome = std::move(outcome), guard, done = std::move(done)] {
                if (!outcome.committedTables.isEmpty())
                    emit tablesUpdated(outcome.committedTables);
                if (guard)
                    done(outcome.error);
            },
            Qt::QueuedConnection);
    });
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
