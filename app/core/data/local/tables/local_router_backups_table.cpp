/*
 * Defines the `local_router_backups` table, which keeps data about captured router files: where
 * each came from, its local path and when it was captured. The file contents are not a column, so
 * a row is useful only while the file at its path exists. The record macro covers reading and the
 * companion macro writing, both over the same eight columns that info() describes.
 */
#include "local_router_backups_table.h"

#include "core/data/local/record_codec.h"

namespace kiv {

const TableInfo& LocalRouterBackupsTable::info()
{
    // No column here has a default, so apart from the generated id and the nullable
    // `cloud_file_id` everything must be supplied on insert. Neither the path nor the filename is
    // unique, so the same file can be listed twice under different ids.
    static const TableInfo table(QStringLiteral("local_router_backups"),
                                 {
                                     autoIncrementKey("id", "id"),
                                     textColumn("router_ip", "routerIp"),
                                     textColumn("filename", "filename"),
                                     textColumn("local_file_path", "localFilePath"),
                                     textColumn("file_type", "fileType"),
                                     dateTimeColumn("captured_at", "capturedAt"),
                                     integerColumn("router_os_version", "routerOsVersion"),
                                     textColumn("cloud_file_id", "cloudFileId").isNullable()
                                 });
    return table;
}

KIV_DEFINE_RECORD(RouterBackupRecord,
                  &RouterBackupRecord::id,
                  &RouterBackupRecord::routerIp,
                  &RouterBackupRecord::filename,
                  &RouterBackupRecord::localFilePath,
                  &RouterBackupRecord::fileType,
                  &RouterBackupRecord::capturedAt,
                  &RouterBackupRecord::routerOsVersion,
                  &RouterBackupRecord::cloudFileId)

KIV_DEFINE_COMPANION(LocalRouterBackupsCompanion,
                     &LocalRouterBackupsCompanion::id,
                     &LocalRouterBackupsCompanion::routerIp,
                     &LocalRouterBackupsCompanion::filename,
                     &LocalRouterBackupsCompanion::localFilePath,
                     &LocalRouterBackupsCompanion::fileType,
                     &LocalRouterBackupsCompanion::capturedAt,
                     &LocalRouterBackupsCompanion::routerOsVersion,
                     &LocalRouterBackupsCompanion::cloudFileId)

LocalRouterBackupsCompanion LocalRouterBackupsCompanion::insert(const QString& routerIp,
                                                                const QString& filename,
                                                                const QString& localFilePath,
                                                                const QString& fileType,
                                                                const QDateTime& capturedAt,
                                                                std::int64_t routerOsVersion)
{
    // cloudFileId is left absent, so a new backup starts with NULL there and the id can be filled
    // in by a later update.
    LocalRouterBackupsCompanion row;
    row.routerIp = routerIp;
    row.filename = filename;
    row.localFilePath = localFilePath;
    row.fileType = fileType;
    // The capture time comes from the caller, so a backup registered later still keeps its real
    // moment of capture.
    row.capturedAt = capturedAt;
    row.routerOsVersion = routerOsVersion;
    return row;
}

}  // namespace kiv
