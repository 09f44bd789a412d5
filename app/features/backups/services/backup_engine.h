#pragma once
// Turns the live database into bytes and back: a consistent copy of the file (VACUUM INTO), a
// replacement of the file by another database, and a replacement of the business tables' rows
// by those of a JSON payload.
//
// A file restore checks the new database before anything is touched (it must open read-only,
// pass quick_check, carry a schema version this program can read and have the cards table),
// then closes the database and swaps the files. The old file is kept beside it as
// "<database>.pre_restore"; a swap that fails puts it back. From the moment the database is
// closed the process needs a restart: restartRequired() says so, and archives and the schedule
// stop.

#include "features/backups/services/kiv_backup_payload.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

struct sqlite3;

namespace kiv {

class AppDatabase;

class BackupEngine {
public:
    // `databaseFile` is the file `database` works on.
    explicit BackupEngine(AppDatabase& database, QString databaseFile = defaultDatabaseFile());

    // <Documents>/Kiv/kiv_core.sqlite
    static QString defaultDatabaseFile();

    // A consistent copy of the database file, or nothing.
    QCoro::Task<std::optional<QByteArray>> exportDatabaseBytes();

    // True when the database file was replaced by these bytes (the database is then closed).
    QCoro::Task<bool> restoreFromBytes(QByteArray bytes);

    enum class ZipRestore { replaced, noDatabase, refused };
    // The same for the first database inside a ZIP file, inflated straight to the restore file.
    QCoro::Task<ZipRestore> restoreFromZipFile(QString zipPath);

    // Replaces the rows of the nine business tables by the payload's, in one transaction, and
    // answers the number of rows written. Throws (nothing changed) when a row names a column its
    // table lacks, holds a value no column can store, or a deletion or insertion fails, foreign
    // keys included: they are checked at the commit.
    QCoro::Task<int> restoreFromPayload(KivBackupPayload payload);

    // Why the database file at `path` may not replace the live one (it must open read-only, pass
    // quick_check, carry a schema version this program reads and have the cards table), or an
    // empty text when it may. Opened as immutable: nothing is written beside it. Worker-safe.
    static QString restoreFileProblem(const QString& path);
    // The checks after the open, on a connection to the candidate (the first "SQLite" bytes are
    // checked before: `magicProblem`).
    static QString openedDatabaseProblem(sqlite3* db);
    static QString magicProblem(const QByteArray& head);
    // Whether a restore closed the database of this process.
    static bool restartRequired();
    static void resetRestartRequiredForTests();

    // Renames one file to another, replacing it; tests make it fail.
    using RenameStep = std::function<void(const QString& from, const QString& to)>;
    void setRenameStepForTests(RenameStep step) { m_rename = std::move(step); }

    QString exportTempPath() const { return m_databaseFile + QStringLiteral(".export_tmp"); }
    QString restoreTempPath() const { return m_databaseFile + QStringLiteral(".restore_tmp"); }
    QString keptOldFilePath() const { return m_databaseFile + QStringLiteral(".pre_restore"); }

    // The payload keys in insertion order, with their tables.
    static const std::vector<std::pair<const char*, const char*>>& payloadTables();

private:
    // Checks the restore file, closes the database and swaps the files.
    QCoro::Task<bool> replaceWithRestoreFile();

    AppDatabase& m_db;
    QString m_databaseFile;
    RenameStep m_rename;
};

}  // namespace kiv
