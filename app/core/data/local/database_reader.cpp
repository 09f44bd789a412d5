/*
 * Runs read jobs on a private one-thread pool over a read-only connection. Before a read is
 * queued, ensureReady() asks the writing connection for its file path, which also makes that
 * connection open the file. The folder found there is what the reader's connection asks for when
 * it opens on the pool thread.
 */
#include "database_reader.h"

#include "core/utils/state_error.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QThreadPool>

namespace kiv {

DatabaseReader& DatabaseReader::of(AppDatabase& db)
{
    if (auto* reader = db.findChild<DatabaseReader*>(QString(), Qt::FindDirectChildrenOnly))
        return *reader;
    return *new DatabaseReader(db);
}

DatabaseReader::DatabaseReader(AppDatabase& db)
    : QObject(&db),
      m_db(db),
      m_connection(std::make_shared<DatabaseConnection>([this] { return m_folder; },
                                                        DatabaseConnection::Access::ReadOnly)),
      m_pool(std::make_unique<QThreadPool>())
{
    // One thread keeps reads in order and the connection, opened without SQLite's mutex, free of
    // concurrent use. It never expires, so the connection stays on the same thread.
    m_pool->setMaxThreadCount(1);
    m_pool->setExpiryTimeout(-1);
    // Closed for good with the database, once the reads already given have run.
    connect(&db, &AppDatabase::closed, this,
            [this] { m_pool->start([connection = m_connection] { connection->close(); }); });
}

DatabaseReader::~DatabaseReader()
{
    // Queued jobs use the connection, and its folder callback reads a member of this object, so
    // they must finish first.
    m_pool->waitForDone();
    m_connection->close();
}

void DatabaseReader::waitForRunningReads()
{
    m_pool->waitForDone();
}

QThreadPool* DatabaseReader::pool() const
{
    return m_pool.get();
}

QCoro::Task<void> DatabaseReader::ensureReady()
{
    if (m_db.isClosed())
        throw StateError(QStringLiteral("The database has been closed"));
    if (!m_folder.isEmpty())
        co_return;
    // The writing connection opens (and creates or upgrades) the file; the reader opens that file.
    const QString path = co_await m_db.run(
        [](DbSession& s) { return QString::fromUtf8(sqlite3_db_filename(s.handle(), "main")); });
    if (path.isEmpty())
        throw StateError(QStringLiteral("The database has no file to read"));
    // Only the folder is kept; the connection appends its own fixed file name to it.
    m_folder = QFileInfo(path).absolutePath();
}

}  // namespace kiv
