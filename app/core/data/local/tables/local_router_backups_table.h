/*
 * Declares the description, full row and partial row for backups of router files. A backup is
 * written from a companion, gets its key from the database and comes back as a record.
 */
#pragma once
// The `local_router_backups` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct LocalRouterBackupsTable {
    static const TableInfo& info();
};

struct RouterBackupRecord {
    // Zero until the record is filled from a row, since the key is generated by the database.
    std::int64_t id = 0;
    QString routerIp;
    QString filename;
    QString localFilePath;
    QString fileType;
    QDateTime capturedAt;
    // A whole number, so a dotted version has to be turned into an integer before it gets here.
    std::int64_t routerOsVersion = 0;
    std::optional<QString> cloudFileId;

    KIV_RECORD_MEMBERS(RouterBackupRecord, LocalRouterBackupsTable)
};

struct LocalRouterBackupsCompanion {
    // Normally absent on insert; the key is an integer, and so there is no separate rowid field as
    // in the tables with text keys.
    Value<std::int64_t> id;
    Value<QString> routerIp;
    Value<QString> filename;
    Value<QString> localFilePath;
    Value<QString> fileType;
    Value<QDateTime> capturedAt;
    Value<std::int64_t> routerOsVersion;
    Value<std::optional<QString>> cloudFileId;

    // The insert form: the required columns present, every other field absent until set.
    static LocalRouterBackupsCompanion insert(const QString& routerIp,
                                              const QString& filename,
                                              const QString& localFilePath,
                                              const QString& fileType,
                                              const QDateTime& capturedAt,
                                              std::int64_t routerOsVersion);

    KIV_COMPANION_MEMBERS(LocalRouterBackupsCompanion, LocalRouterBackupsTable)
};

}  // namespace kiv
