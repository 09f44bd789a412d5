#pragma once
// Local archives of the one database: a consistent snapshot (VACUUM INTO) packed as the single
// entry of a ZIP in <Documents>/Kiv/Archives, written in a worker. Lists, deletes and restores
// archives and copies the database inside one to Google Drive; a copy that could not be sent is
// remembered in the preferences and sent again by retryQueuedUploads.
//
// Archive runs never overlap (a later one waits for the earlier), an archive appears whole or not
// at all, and deleteArchive removes only a ".zip" lying directly in the archive folder, whatever
// path it is given: paths can arrive in approval requests from phones.

#include "features/backups/services/archive_record.h"

#include "core/utils/async_mutex.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class AppDatabase;

class ArchiveBackupService {
public:
    using DatabaseSource = std::function<std::shared_ptr<AppDatabase>()>;

    // Over the service locator's database and the default folders.
    ArchiveBackupService();
    ArchiveBackupService(DatabaseSource database, QString databaseFile, QString archiveFolder);

    static ArchiveBackupService& instance();

    // <Documents>/Kiv/Archives
    static QString defaultArchiveFolder();
    QString archiveFolder() const { return m_archiveFolder; }
    QString snapshotPath() const { return m_databaseFile + QStringLiteral(".archive_snap"); }

    // "Kiv_Backup_<yyyy>-<MM>-<dd>_<HH><mm>.zip" for a local time.
    static QString archiveFileName(const QDateTime& localTime);
    static inline const QString kRetryKeyPrefix = QStringLiteral("pending_archive_upload_");

    QCoro::Task<std::optional<ArchiveRecord>> createArchive();
    // The copy of the live database taken before a restore replaces it:
    // "Kiv_Backup_<date>_<HHmm>_pre_restore.zip" (then "_2", "_3" …): it never replaces a file.
    // Nothing when it could not be made; the restore must not go on then.
    QCoro::Task<std::optional<ArchiveRecord>> createSafetyArchive();
    static QString safetyArchiveFileName(const QDateTime& localTime, int attempt = 1);
    QCoro::Task<std::vector<ArchiveRecord>> listArchives();
    QCoro::Task<bool> deleteArchive(QString path);
    QCoro::Task<bool> restoreFromArchive(QString path);
    QCoro::Task<bool> pushToCloud(ArchiveRecord record);
    // Sends the queued copies again, oldest first, until one fails; drops the records of
    // archives that are gone. Answers how many were sent.
    QCoro::Task<int> retryQueuedUploads();

private:
    QCoro::Task<std::optional<ArchiveRecord>> createArchiveNamed(bool safety);
    enum class Upload { sent, noDatabase, failed };
    QCoro::Task<Upload> uploadArchive(QString path, QString name, QString* id);
    void queueForRetry(const QString& path);
    std::shared_ptr<AppDatabase> database() const;

    DatabaseSource m_database;
    QString m_databaseFile;
    QString m_archiveFolder;
    AsyncMutex m_createLock;
};

}  // namespace kiv
