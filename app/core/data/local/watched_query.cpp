/*
 * Runs a read once at the start and again when a watched table changes, with one run in flight at
 * a time. AppDatabase signals drive it: an update leads to runNow, which submits the derived
 * class's job, and the callback delivers the result or emits the failure. Updates during a run
 * only set a flag, so several of them cost one more run.
 */
#include "watched_query.h"

#include "app_database.h"

#include "core/observability/debug_log.h"
#include "core/utils/state_error.h"

namespace kiv {

WatchedQueryBase::WatchedQueryBase(AppDatabase& db, QSet<QString> tables, QObject* parent)
    : QObject(parent), m_db(&db), m_tables(std::move(tables))
{
    connect(&db, &AppDatabase::tablesUpdated, this, &WatchedQueryBase::onTablesUpdated);
    connect(&db, &AppDatabase::closed, this, [this] { m_active = false; });
    // Queued: the derived object is complete and the caller has connected before the first run.
    QMetaObject::invokeMethod(this, &WatchedQueryBase::runNow, Qt::QueuedConnection);
}

WatchedQueryBase::~WatchedQueryBase() = default;

void WatchedQueryBase::onTablesUpdated(const QSet<QString>& tables)
{
    if (!m_active || !m_tables.intersects(tables))
        return;
    if (m_running) {
        m_dirty = true;  // read again once the run in flight is delivered
        return;
    }
    runNow();
}

void WatchedQueryBase::runNow()
{
    if (!m_active || !m_db || m_db->isClosed())
        return;
    m_running = true;
    // Cleared before submitting, so an update that arrives during this run is not lost.
    m_dirty = false;
    Run run = prepareRun();
    m_db->submit(std::move(run.job), false, this, [this, deliver = std::move(run.deliver)](std::exception_ptr error) {
        m_running = false;
        // The database closed meanwhile, so the result is dropped.
        if (!m_active)
            return;
        if (error) {
            const QString message = exceptionText(error);
            logLine(QStringLiteral("Database"), QStringLiteral("Watched query failed: ") + message);
            emit failed(message);
        } else {
            deliver();
        }
        if (m_dirty)
            runNow();
    });
}

}  // namespace kiv
