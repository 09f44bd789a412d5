/*
 * Reads and writes router backup rows by handing each operation to the database as a job and
 * awaiting its result. The jobs capture copies of their arguments, so they do not refer to the
 * coroutine's parameters.
 */
#include "local_router_backups_dao.h"

#include "core/data/local/app_database.h"
#include "core/data/local/db_session.h"

namespace kiv {

namespace {
QString table() { return LocalRouterBackupsTable::info().name(); }
}  // namespace

LocalRouterBackupsDao::LocalRouterBackupsDao(std::shared_ptr<AppDatabase> db) : m_db(std::move(db)) {}

QCoro::Task<std::vector<RouterBackupRecord>> LocalRouterBackupsDao::getBackupsForRouter(QString routerIp)
{
    co_return co_await m_db->run([routerIp](DbSession& s) {
        return s.select<RouterBackupRecord>(
            QStringLiteral("SELECT * FROM local_router_backups WHERE router_ip = ? ORDER BY captured_at DESC"),
            {routerIp});
    });
}

QCoro::Task<std::optional<RouterBackupRecord>> LocalRouterBackupsDao::getBackupById(std::int64_t id)
{
    co_return co_await m_db->run([id](DbSession& s) -> std::optional<RouterBackupRecord> {
        std::vector<RouterBackupRecord> rows =
            s.select<RouterBackupRecord>(QStringLiteral("SELECT * FROM local_router_backups WHERE id = ?"), {id});
        // An unknown id is a normal outcome and gives an empty optional, not an error.
        if (rows.empty())
            return std::nullopt;
        return rows.front();
    });
}

QCoro::Task<std::int64_t> LocalRouterBackupsDao::insertBackup(LocalRouterBackupsCompanion row)
{
    // Drops an id the caller may have set, so a row copied from an existing backup is added as a
    // new one.
    row.id = Value<std::int64_t>();  // always the database's
    co_return co_await m_db->run([row](DbSession& s) { return s.insert(row); });
}

QCoro::Task<int> LocalRouterBackupsDao::markAsUploaded(QString cloudFileId, std::int64_t id)
{
    co_return co_await m_db->run([cloudFileId, id](DbSession& s) {
        // Raw SQL does not tell the session which table it changes, so the name is passed along.
        return s.customUpdate(QStringLiteral("UPDATE local_router_backups SET cloud_file_id = ? WHERE id = ?"),
                              {cloudFileId, id}, {table()});
    });
}

QCoro::Task<int> LocalRouterBackupsDao::deleteBackupById(std::int64_t id)
{
    co_return co_await m_db->run([id](DbSession& s) {
        // The condition must not be empty, as that would delete every row.
        return s.deleteWhere(LocalRouterBackupsTable::info(), QStringLiteral("id = ?"), {id});
    });
}

}  // namespace kiv
