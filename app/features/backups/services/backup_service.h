#pragma once
// One place for what the database backup screens ask of files and of Drive: the two file
// pickers of a restore (a database or a ZIP holding one; a JSON backup) and the Drive copies of
// the database. Files are read and checked in workers.

#include "features/backups/services/gdrive_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace kiv {

// A picked file: its name, when it was last changed, its size and what the restore takes of it
// (the database's bytes, or the JSON text).
struct PickedBackup {
    QString name;
    QDateTime modified;
    qint64 size = 0;
    QByteArray bytes;
    QString text;
    QString path;  // the picked file when it is the database itself (not taken out of a ZIP)
};

class BackupService {
public:
    static QCoro::Task<std::optional<QString>> uploadSqliteToCloud(QByteArray bytes, QString name);
    static QCoro::Task<std::vector<GDriveFile>> listCloudBackups();
    static QCoro::Task<std::optional<QByteArray>> downloadCloudBackupBytes(QString fileId);

    // The bytes of a picked database (taken out of a picked ZIP), or nothing when the user
    // cancels or the file is not a database.
    static QCoro::Task<std::optional<QByteArray>> importSqliteFromFilePicker();
    // The text of a picked .json file that parses as JSON, or nothing.
    static QCoro::Task<std::optional<QString>> importJsonStringFromFilePicker();
    // The same two pickers, with the picked file's name, date and size.
    static QCoro::Task<std::optional<PickedBackup>> pickSqliteBackup();
    static QCoro::Task<std::optional<PickedBackup>> pickJsonBackup();

    // Files larger than this are not read.
    static inline constexpr qint64 kMaxImportBytes = qint64(2) * 1024 * 1024 * 1024;
};

}  // namespace kiv
