/*
 * Gets backup files from the user or from Drive for the restore screens. The cloud methods pass
 * straight through to the Drive service. The pickers ask for a path, then read and check the file
 * in a worker job, and answer a PickedBackup or nothing. The two import methods run the same
 * pickers and keep only the bytes or the text.
 */
#include "backup_service.h"

#include "core/observability/debug_log.h"
#include "core/platform/file_picker.h"
#include "core/utils/state_error.h"
#include "core/utils/worker_job.h"
#include "features/backups/services/google_drive_backup_service.h"
#include "features/backups/services/sqlite_zip_util.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace kiv {

namespace {

const QString kBackupServiceTag = QStringLiteral("BackupService");

// A missing picker, a cancelled dialog and an empty path all give nothing, so callers need a
// single test. The local shared pointer keeps the picker alive while the dialog is awaited.
QCoro::Task<std::optional<QString>> pick(QStringList extensions)
{
    const std::shared_ptr<FilePicker> picker = FilePicker::instance();
    if (!picker) {
        logLine(kBackupServiceTag, QStringLiteral("No file picker is installed."));
        co_return std::nullopt;
    }
    const std::optional<QString> path = co_await picker->pickFile(std::move(extensions));
    if (!path || path->isEmpty())
        co_return std::nullopt;
    co_return path;
}

// Throws when the file cannot be opened or is too large, so both callers run it inside a try
// block. The size is tested before reading, which keeps an oversized file out of memory; exactly 2
// GiB still passes.
QByteArray readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    if (file.size() > BackupService::kMaxImportBytes)
        throw std::runtime_error("the file is larger than 2 GiB");
    return file.readAll();
}

// What the worker found. It travels back with the bytes, so logging and building the result happen
// after the await.
enum class Picked { database, zippedDatabase, zipWithoutDatabase, notDatabase };

}  // namespace

// Bytes and name are taken by value and moved on, so the upload does not depend on the caller's
// buffers while it is suspended.
QCoro::Task<std::optional<QString>> BackupService::uploadSqliteToCloud(QByteArray bytes, QString name)
{
    co_return co_await GoogleDriveBackupService::instanceShared()->uploadSqliteBackup(std::move(bytes), std::move(name));
}

QCoro::Task<std::vector<GDriveFile>> BackupService::listCloudBackups()
{
    co_return co_await GoogleDriveBackupService::instanceShared()->listBackups();
}

QCoro::Task<std::optional<QByteArray>> BackupService::downloadCloudBackupBytes(QString fileId)
{
    co_return co_await GoogleDriveBackupService::instanceShared()->downloadBackupBytes(std::move(fileId));
}

QCoro::Task<std::optional<QByteArray>> BackupService::importSqliteFromFilePicker()
{
    const std::optional<PickedBackup> picked = co_await pickSqliteBackup();
    if (!picked)
        co_return std::nullopt;
    co_return picked->bytes;
}

QCoro::Task<std::optional<QString>> BackupService::importJsonStringFromFilePicker()
{
    const std::optional<PickedBackup> picked = co_await pickJsonBackup();
    if (!picked)
        co_return std::nullopt;
    co_return picked->text;
}

// Cancelling, a rejected file and an exception all end as nothing; the last two also leave a log
// line.
QCoro::Task<std::optional<PickedBackup>> BackupService::pickSqliteBackup()
{
    try {
        const auto path = co_await pick({QStringLiteral("kivdb"), QStringLiteral("sqlite"), QStringLiteral("sqlite3"),
                                         QStringLiteral("db"), QStringLiteral("zip")});
        if (!path)
            co_return std::nullopt;
        const auto [kind, bytes] = co_await runWorkerJob([path = *path]() -> std::pair<Picked, QByteArray> {
            QByteArray bytes = readWhole(path);
            Picked found = Picked::database;
            // The content decides, not the extension. Bytes taken out of a ZIP replace the
            // originals and then pass the same header test as a plain file.
            if (looksLikeZip(bytes)) {
                std::optional<QByteArray> inner = sqliteBytesFromZip(bytes);
                if (!inner)
                    return {Picked::zipWithoutDatabase, {}};
                bytes = std::move(*inner);
                found = Picked::zippedDatabase;
            }
            // An SQLite file opens with a 16-byte header string, so anything of 16 bytes or fewer
            // is refused. Only the first six characters are compared, which says nothing about the
            // state of the rest.
            if (bytes.size() > 16 && bytes.startsWith("SQLite"))
                return {found, std::move(bytes)};
            return {Picked::notDatabase, {}};
        });
        switch (kind) {
        case Picked::database:
        case Picked::zippedDatabase: {
            const QFileInfo info(*path);
            // Date and size describe the picked file, not the extracted database: a 3 MB ZIP
            // holding a 10 MB database gives size 3 MB, 10 MB of bytes and an empty path.
            co_return PickedBackup{info.fileName(), info.lastModified(), info.size(), bytes, {},
                                   kind == Picked::database ? info.absoluteFilePath() : QString()};
        }
        case Picked::zipWithoutDatabase:
            logLine(kBackupServiceTag, QStringLiteral("ZIP rejected \u2014 no SQLite database inside"));
            co_return std::nullopt;
        case Picked::notDatabase:
            logLine(kBackupServiceTag, QStringLiteral("File rejected \u2014 not a valid SQLite database"));
            co_return std::nullopt;
        }
    } catch (...) {
        logLine(kBackupServiceTag, QStringLiteral("importSqliteFromFilePicker error: ") + exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

// The try block sits inside the worker, so a failed read and invalid JSON both become nothing
// there, without a log line.
QCoro::Task<std::optional<PickedBackup>> BackupService::pickJsonBackup()
{
    const auto path = co_await pick({QStringLiteral("json")});
    if (!path)
        co_return std::nullopt;
    co_return co_await runWorkerJob([path = *path]() -> std::optional<PickedBackup> {
        try {
            const QByteArray bytes = readWhole(path);
            // accept() checks the syntax without throwing or building a document, and an empty
            // file fails it. The text is handed on unparsed.
            if (!nlohmann::json::accept(bytes.constData(), bytes.constData() + bytes.size()))
                return std::nullopt;
            const QFileInfo info(path);
            return PickedBackup{info.fileName(), info.lastModified(), info.size(), {}, QString::fromUtf8(bytes), {}};
        } catch (...) {
            return std::nullopt;
        }
    });
}

}  // namespace kiv
