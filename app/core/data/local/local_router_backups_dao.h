#pragma once
// The rows of `local_router_backups`: one per router configuration backup kept on the PC.
// Database errors are not caught here; they reach the caller. Every write names the table, so
// watchers of it read again after the commit.

#include "core/data/local/tables/local_router_backups_table.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class AppDatabase;

class LocalRouterBackupsDao {
public:
    explicit LocalRouterBackupsDao(std::shared_ptr<AppDatabase> db);

    // Rows whose router address equals `routerIp` exactly, newest capture first.
    QCoro::Task<std::vector<RouterBackupRecord>> getBackupsForRouter(QString routerIp);
    QCoro::Task<std::optional<RouterBackupRecord>> getBackupById(std::int64_t id);
    // The new row's id; the id itself is left to the database.
    QCoro::Task<std::int64_t> insertBackup(LocalRouterBackupsCompanion row);
    // Sets only the Drive file id; the number of rows changed.
    QCoro::Task<int> markAsUploaded(QString cloudFileId, std::int64_t id);
    // The number of rows deleted.
    QCoro::Task<int> deleteBackupById(std::int64_t id);

private:
    std::shared_ptr<AppDatabase> m_db;
};

}  // namespace kiv
