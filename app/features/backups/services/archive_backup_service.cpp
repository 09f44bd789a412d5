/*
 * Snapshots the live database into a file beside it, packs that snapshot into a ZIP from a worker
 * job, and describes the result as an ArchiveRecord. Restoring hands the ZIP to a BackupEngine,
 * which replaces the database file; uploading takes the database out of the ZIP and sends that to
 * the cloud. Failures are logged and come back as an empty optional, false, an empty list or a
 * count, so callers learn that something failed but not why. An upload that failed leaves a
 * preference entry naming the archive, which retryQueuedUploads reads later.
 */
#include "archive_backup_service.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/di/service_locator.h"
#include "core/observability/debug_log.h"
#include "core/utils/clock.h"
#include "core/utils/dart_date_time.h"
#include "core/utils/state_error.h"
#include "core/utils/worker_job.h"
#include "features/backups/services/backup_engine.h"
#include "features/backups/services/backup_service.h"
#include "features/backups/services/sqlite_zip_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace kiv {

namespace {

const QString kTag = QStringLiteral("ARCHIVE");

void backupServiceLog(const QString& message)
{
    logLine(kTag, message);
}

// What the worker that writes an archive hands back.
struct ArchiveResult {
    bool success = false;
    QString archivePath;
    std::optional<std::int64_t> size;
    QString error;
};

// Runs inside the worker job and turns an exception into a result with success false, so the
// caller can log the ZIP error apart from other failures.
ArchiveResult zipDatabaseInWorker(const QString& snapshotPath, const QString& archivePath)
{
    try {
        const std::int64_t size = writeSnapshotZip(snapshotPath, archivePath);
        return {true, archivePath, size, {}};
    } catch (const std::exception& e) {
        return {false, archivePath, std::nullopt, QString::fromUtf8(e.what())};
    }
}

// The time in an archive's name ("Kiv_Backup_2024-03-05_1407.zip"), or nothing.
std::optional<QDateTime> timeInName(const QString& fileName)
{
    // "Kiv_Backup_2024-03-05_1407.zip" splits into Kiv, Backup, 2024-03-05 and 1407. A
    // "_pre_restore" name has more parts, but the day and the time keep indexes 2 and 3, so it is
    // read the same way.
    const QStringList parts = QFileInfo(fileName).completeBaseName().split(QLatin1Char('_'));
    if (parts.size() < 4 || parts[3].size() < 4)
        return std::nullopt;
    // Part 3 is cut by position: "1407" becomes "14" and "07", which gives "2024-03-05T14:07:00"
    // to parse. Text that does not parse makes listFolder fall back to the file's own time.
    const QString text = parts[2] + QLatin1Char('T') + parts[3].left(2) + QLatin1Char(':') + parts[3].mid(2, 2) +
                         QStringLiteral(":00");
    const auto parsed = DartDateTime::parse(text);
    if (!parsed)
        return std::nullopt;
    return parsed->toQDateTime();
}

// Creates the folder first, so a listing before the first archive is empty instead of an error.
// Throws when the folder cannot be made; listArchives catches that.
std::vector<ArchiveRecord> listFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create " + folder.toStdString());
    QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const QFileInfo& f) { return !f.isFile() || !f.fileName().endsWith(QLatin1String(".zip")); }),
                files.end());
    // Newest first by modification time, while the date in the record comes from the name when it
    // can be read. A copied or touched file can therefore stand out of order with its shown date.
    std::stable_sort(files.begin(), files.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    std::vector<ArchiveRecord> records;
    for (const QFileInfo& file : files)
        records.push_back({file.fileName(), file.absoluteFilePath(), file.size(),
                           timeInName(file.fileName()).value_or(file.lastModified())});
    return records;
}

// Kept apart so that deleteArchive can treat a file that is already gone as a success, yet log a
// refusal and a failed removal differently.
enum class Deletion { deleted, absent, refused, failed };

// Deletes `path` only when it names a ".zip" directly inside `folder`.
std::pair<Deletion, QString> deleteInFolder(const QString& path, const QString& folder)
{
    // A relative path would be resolved against the working directory, which has nothing to do
    // with the archive folder, so it is refused before anything is looked up.
    const QFileInfo given(path);
    if (path.isEmpty() || !given.isAbsolute())
        return {Deletion::refused, QStringLiteral("not a full path")};
    // Resolves dots in the text first: "/a/Archives/../x.zip" becomes "/a/x.zip", so the parent
    // compared below is the real one.
    const QFileInfo file(QDir::cleanPath(path));
    const QString name = file.fileName();
    if (!name.endsWith(QLatin1String(".zip")) || name == QLatin1String(".zip"))
        return {Deletion::refused, QStringLiteral("not a .zip file")};
    // Only the parent is made canonical, not the file itself: a link lying in the folder still
    // counts as being in it. canonicalFilePath is empty for a path that does not exist, and two
    // empty texts would compare equal, hence the isEmpty tests.
    const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString archives = QFileInfo(folder).canonicalFilePath();
    if (parent.isEmpty() || archives.isEmpty() || parent != archives)
        return {Deletion::refused, QStringLiteral("not in the archive folder")};
    if (file.isDir() && !file.isSymLink())
        return {Deletion::refused, QStringLiteral("a folder")};
    // exists() follows links and answers false for a link whose target is gone. The isSymLink test
    // lets such a link be removed instead of being reported as absent.
    if (!file.exists() && !file.isSymLink())
        return {Deletion::absent, {}};
    QFile target(file.absoluteFilePath());
    if (!target.remove())
        return {Deletion::failed, target.errorString()};
    return {Deletion::deleted, {}};
}

}  // namespace

// The database is looked up at each use, not here, so constructing the service does not need the
// database to be registered yet.
ArchiveBackupService::ArchiveBackupService()
    : ArchiveBackupService([] { return getIt().getShared<AppDatabase>(); }, BackupEngine::defaultDatabaseFile(),
                           defaultArchiveFolder())
{
}

ArchiveBackupService::ArchiveBackupService(DatabaseSource database, QString databaseFile, QString archiveFolder)
    : m_database(std::move(database)), m_databaseFile(std::move(databaseFile)), m_archiveFolder(std::move(archiveFolder))
{
}

ArchiveBackupService& ArchiveBackupService::instance()
{
    // One shared object also means one m_createLock: archive runs exclude each other only when
    // they go through the same instance.
    static ArchiveBackupService service;
    return service;
}

QString ArchiveBackupService::defaultArchiveFolder()
{
    return QDir(AppDatabase::defaultFolder()).filePath(QStringLiteral("Archives"));
}

// timeInName reads the day and the time back by their position between the underscores, so a
// change to this layout must be made there too.
QString ArchiveBackupService::archiveFileName(const QDateTime& localTime)
{
    const QDate day = localTime.date();
    const QTime time = localTime.time();
    return QStringLiteral("Kiv_Backup_") + QString::number(day.year()) + QLatin1Char('-') +
           ArchiveRecord::pad(day.month()) + QLatin1Char('-') + ArchiveRecord::pad(day.day()) + QLatin1Char('_') +
           ArchiveRecord::pad(time.hour()) + ArchiveRecord::pad(time.minute()) + QStringLiteral(".zip");
}

std::shared_ptr<AppDatabase> ArchiveBackupService::database() const
{
    return m_database();
}

QCoro::Task<std::optional<ArchiveRecord>> ArchiveBackupService::createArchive()
{
    return createArchiveNamed(false);
}

// Attempt 1 gives "Kiv_Backup_2024-03-05_1407_pre_restore.zip", attempt 2 the same name ending in
// "_pre_restore_2.zip".
QString ArchiveBackupService::safetyArchiveFileName(const QDateTime& localTime, int attempt)
{
    QString name = archiveFileName(localTime);
    name.chop(4);  // ".zip"
    name += QStringLiteral("_pre_restore");
    if (attempt > 1)
        name += QLatin1Char('_') + QString::number(attempt);
    return name + QStringLiteral(".zip");
}

QCoro::Task<std::optional<ArchiveRecord>> ArchiveBackupService::createSafetyArchive()
{
    return createArchiveNamed(true);
}

// Both kinds of archive take this path: clear the old snapshot, VACUUM INTO a new one, zip it,
// delete it. `safety` changes only how the name is chosen. The record is filled in as the last
// step, so an error on the way answers nothing.
QCoro::Task<std::optional<ArchiveRecord>> ArchiveBackupService::createArchiveNamed(bool safety)
{
    // After a restore the connection is closed and stays so until the program starts again, so no
    // snapshot could be taken through it.
    if (BackupEngine::restartRequired()) {
        backupServiceLog(QStringLiteral("The database was replaced by a restore: restart the program before archiving."));
        co_return std::nullopt;
    }
    // One run at a time: runs share the snapshot path, and archives of one minute share a name.
    AsyncMutex::Lock lock = co_await m_createLock.lock();
    if (!QFileInfo::exists(m_databaseFile)) {
        backupServiceLog(QStringLiteral("DB file not found at ") + m_databaseFile);
        co_return std::nullopt;
    }
    const QString snapshot = snapshotPath();
    std::optional<ArchiveRecord> record;
    try {
        // VACUUM INTO refuses a target file that already has content, so a snapshot left by an
        // interrupted run would make this one fail.
        co_await runWorkerJob([snapshot] { QFile::remove(snapshot); });
        const std::shared_ptr<AppDatabase> db = database();
        // SQLite writes a complete, compacted copy here, including pages that are still in the
        // write-ahead log; copying the main file by hand could miss those.
        co_await db->run([snapshot](DbSession& s) { s.customStatement(QStringLiteral("VACUUM INTO ?"), {snapshot}); });
        backupServiceLog(QStringLiteral("VACUUM INTO snapshot completed: ") + snapshot);
        if (!QFileInfo::exists(snapshot)) {
            backupServiceLog(QStringLiteral("VACUUM INTO produced no output."));
        } else {
            // Read once, so the name and the record's date agree even when zipping runs past the
            // end of the minute.
            const QDateTime now = kiv::clock().now();
            QString archivePath = QDir(m_archiveFolder).filePath(archiveFileName(now));
            if (safety) {
                // The copy taken before a restore never takes the place of another file.
                QDir().mkpath(m_archiveFolder);
                int attempt = 1;
                // Tries attempt 1, 2, 3 and so on until a name is free. The isSymLink test catches
                // a dangling link, which exists() reports as missing.
                do
                    archivePath = QDir(m_archiveFolder).filePath(safetyArchiveFileName(now, attempt++));
                while (QFileInfo::exists(archivePath) || QFileInfo(archivePath).isSymLink());
            }
            backupServiceLog(QStringLiteral("Spawning ZIP isolate \u2192 ") + archivePath);
            const ArchiveResult result =
                co_await runWorkerJob([snapshot, archivePath] { return zipDatabaseInWorker(snapshot, archivePath); });
            if (result.success) {
                ArchiveRecord made{QFileInfo(result.archivePath).fileName(), result.archivePath, result.size.value_or(0),
                                   now};
                backupServiceLog(QStringLiteral("Archive created: %1 (%2 bytes)").arg(made.name).arg(made.size));
                record = std::move(made);
            } else {
                backupServiceLog(QStringLiteral("ZIP isolate failed: ") + result.error);
            }
        }
    } catch (...) {
        backupServiceLog(QStringLiteral("createArchive error: ") + exceptionText(std::current_exception()));
    }
    // Stands after the catch because a handler cannot contain co_await, and so runs after success
    // and failure alike. `removed` is true only when there was a snapshot to delete.
    const bool removed = co_await runWorkerJob([snapshot] { return QFile::exists(snapshot) && QFile::remove(snapshot); });
    if (removed)
        backupServiceLog(QStringLiteral("Temp snapshot deleted."));
    co_return record;
}

QCoro::Task<std::vector<ArchiveRecord>> ArchiveBackupService::listArchives()
{
    // An error gives an empty list, which the caller cannot tell from a folder without archives;
    // the log holds the difference.
    try {
        co_return co_await runWorkerJob([folder = m_archiveFolder] { return listFolder(folder); });
    } catch (...) {
        backupServiceLog(QStringLiteral("listArchives error: ") + exceptionText(std::current_exception()));
        co_return std::vector<ArchiveRecord>{};
    }
}

QCoro::Task<bool> ArchiveBackupService::deleteArchive(QString path)
{
    try {
        // The folder is created first because deleteInFolder compares canonical paths, and a
        // missing folder has none. With it in place, a file already gone is answered as absent,
        // not as refused.
        const auto [outcome, reason] = co_await runWorkerJob([path, folder = m_archiveFolder] {
            QDir().mkpath(folder);
            return deleteInFolder(path, folder);
        });
        switch (outcome) {
        case Deletion::deleted:
        // A repeated request for the same archive succeeds: the file is gone, which is what was
        // asked for.
        case Deletion::absent: co_return true;
        case Deletion::refused:
            backupServiceLog(QStringLiteral("deleteArchive refused: ") + path + QStringLiteral(" is ") + reason +
                QStringLiteral(" (only archives directly in ") + m_archiveFolder + QStringLiteral(" are deleted)"));
            co_return false;
        case Deletion::failed: backupServiceLog(QStringLiteral("deleteArchive error: ") + reason); co_return false;
        }
    } catch (...) {
        backupServiceLog(QStringLiteral("deleteArchive error: ") + exceptionText(std::current_exception()));
    }
    co_return false;
}

// True means the database file was replaced and its connection closed, so the program has to be
// restarted before the data can be used.
QCoro::Task<bool> ArchiveBackupService::restoreFromArchive(QString path)
{
    try {
        if (!QFileInfo(path).isFile())
            throw std::runtime_error("no archive at " + path.toStdString());
        BackupEngine engine(*database(), m_databaseFile);
        switch (co_await engine.restoreFromZipFile(path)) {
        case BackupEngine::ZipRestore::replaced: co_return true;
        // Thrown to reach the handler below, which logs it. The engine does not log this outcome
        // itself, whereas a refusal has already been logged there.
        case BackupEngine::ZipRestore::noDatabase: throw std::runtime_error("No SQLite file found in archive");
        case BackupEngine::ZipRestore::refused: co_return false;
        }
    } catch (...) {
        backupServiceLog(QStringLiteral("restoreFromArchive error: ") + exceptionText(std::current_exception()));
    }
    co_return false;
}

// Sends the database inside the ZIP, not the ZIP. `id` is written only for Upload::sent and must
// outlive the awaited call. An archive that cannot be opened throws to the caller.
QCoro::Task<ArchiveBackupService::Upload> ArchiveBackupService::uploadArchive(QString path, QString name, QString* id)
{
    const std::optional<QByteArray> bytes = co_await runWorkerJob([path]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        return sqliteBytesFromZip(file.readAll());
    });
    if (!bytes) {
        backupServiceLog(QStringLiteral("pushToCloud: no SQLite data in ") + name);
        co_return Upload::noDatabase;
    }
    QString cloudName = name;
    // "Kiv_Backup_2024-03-05_1407.zip" is stored in the cloud as
    // "Kiv_Backup_2024-03-05_1407.kivdb", since what is sent is no longer a ZIP.
    cloudName.replace(QStringLiteral(".zip"), QStringLiteral(".kivdb"));
    const std::optional<QString> uploaded = co_await BackupService::uploadSqliteToCloud(*bytes, cloudName);
    if (!uploaded)
        co_return Upload::failed;
    *id = *uploaded;
    backupServiceLog(QStringLiteral("Cloud upload OK: ") + name + QStringLiteral(" \u2192 ") + *uploaded);
    co_return Upload::sent;
}

QCoro::Task<bool> ArchiveBackupService::pushToCloud(ArchiveRecord record)
{
    try {
        QString id;
        switch (co_await uploadArchive(record.filePath, record.name, &id)) {
        case Upload::sent: co_return true;
        // Not queued: a retry would read the same archive and again find no database in it.
        case Upload::noDatabase: co_return false;
        case Upload::failed: queueForRetry(record.filePath); co_return false;
        }
    } catch (...) {
        backupServiceLog(QStringLiteral("pushToCloud failed (") + exceptionText(std::current_exception()) +
            QStringLiteral(") \u2014 queuing for retry"));
        queueForRetry(record.filePath);
    }
    co_return false;
}

// Stores the archive's path, not its content, under a key ending in the time in milliseconds, such
// as "pending_archive_upload_1709647620000". Catches everything because pushToCloud calls it from
// inside a handler, where a second exception would escape to the caller.
void ArchiveBackupService::queueForRetry(const QString& path)
{
    try {
        const QString key = kRetryKeyPrefix + QString::number(kiv::clock().nowMs());
        Preferences::instance().setString(key, path);
        backupServiceLog(QStringLiteral("Queued for retry: ") + key + QStringLiteral(" \u2192 ") + path);
    } catch (...) {
        backupServiceLog(QStringLiteral("Failed to queue for retry: ") + exceptionText(std::current_exception()));
    }
}

QCoro::Task<int> ArchiveBackupService::retryQueuedUploads()
{
    int sent = 0;
    try {
        // Path → its records, oldest record first.
        Preferences& prefs = Preferences::instance();
        // Keyed by number so that the walk goes by time: 900 comes before 1000 here, while as text
        // "1000" would come first.
        std::map<std::int64_t, QString> byTime;
        QMap<QString, QStringList> keysOf;
        for (const QString& key : prefs.keys()) {
            if (!key.startsWith(kRetryKeyPrefix))
                continue;
            const auto path = prefs.getString(key);
            if (!path) {
                prefs.remove(key);
                continue;
            }
            // An archive queued under two keys gets one entry here and so one upload; keysOf still
            // collects both keys, so that both are removed afterwards.
            if (!keysOf.contains(*path))
                byTime.emplace(key.mid(kRetryKeyPrefix.size()).toLongLong(), *path);
            keysOf[*path] << key;
        }
        auto forget = [&](const QString& path) {
            for (const QString& key : keysOf.value(path))
                prefs.remove(key);
        };
        for (const auto& [time, path] : byTime) {
            const QString name = QFileInfo(path).fileName();
            if (!QFileInfo(path).isFile()) {
                backupServiceLog(QStringLiteral("Retry dropped: ") + path + QStringLiteral(" no longer exists."));
                forget(path);
                continue;
            }
            QString id;
            const Upload outcome = co_await uploadArchive(path, name, &id);
            // The pass ends here, and this record and the later ones keep their keys for the next
            // call.
            if (outcome == Upload::failed) {
                backupServiceLog(QStringLiteral("Retry of ") + name + QStringLiteral(" failed; it stays queued."));
                break;
            }
            // Also reached for Upload::noDatabase: that archive would give the same answer next
            // time, so its keys are dropped without being counted as sent.
            forget(path);
            if (outcome == Upload::sent)
                ++sent;
        }
    } catch (...) {
        backupServiceLog(QStringLiteral("Retry of queued uploads failed: ") + exceptionText(std::current_exception()));
    }
    // Uploads that succeeded before an error are still counted, because `sent` lives outside the
    // try block.
    co_return sent;
}

}  // namespace kiv
