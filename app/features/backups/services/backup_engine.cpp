/*
 * Exports the database as bytes, replaces its file with a restored one, or refills its tables from
 * a payload of rows. Both file restores, from bytes and from a ZIP, first write a temporary file
 * and then meet in replaceWithRestoreFile, which checks that file, empties the write-ahead log,
 * closes the connection and swaps the files. From the close on, a process-wide flag refuses
 * further file restores until the program is restarted. The row restore works through the open
 * connection instead and needs no restart.
 */
#include "backup_engine.h"

#include "core/data/local/app_database.h"
#include "core/data/local/db_session.h"
#include "core/observability/debug_log.h"
#include "core/utils/file_durability.h"
#include "core/utils/state_error.h"
#include "core/utils/worker_job.h"
#include "features/backups/services/sqlite_zip_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <atomic>
#include <limits>
#include <memory>
#include <stdexcept>

namespace kiv {

namespace {

// Shared by all engines in the process, since a new BackupEngine is built per restore and would
// not know of an earlier one. Atomic, so it can be read from any thread.
std::atomic<bool> g_restartRequired{false};

const QString kBackupEngineTag = QStringLiteral("BackupEngine");

void backupEngineLog(const QString& message)
{
    logLine(kBackupEngineTag, message);
}

// sqlite3_open_v2 usually hands back a handle even when it fails, and that handle has to be closed
// too.
struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

}  // namespace

// A quick first test on six bytes; an empty or shorter file fails it as well. An empty answer
// means no problem, as in the other checks here. A file that passes can still be damaged, which
// openedDatabaseProblem looks for.
QString BackupEngine::magicProblem(const QByteArray& head)
{
    return head.startsWith("SQLite") ? QString() : QStringLiteral("Invalid SQLite file \u2014 magic header mismatch");
}

// Examines the file without changing it or creating files next to it. Answers an empty text when
// the file can take the place of the database, otherwise the reason it cannot.
QString BackupEngine::restoreFileProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the restore file: ") + file.errorString();
    const QByteArray head = file.read(16);
    file.close();
    if (QString problem = magicProblem(head); !problem.isEmpty())
        return problem;

    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(uri.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // Owned before the result is tested, so the early return closes the handle too, after its
    // error text has been copied.
    std::unique_ptr<sqlite3, SqliteCloser> db(raw);
    if (opened != SQLITE_OK)
        return QStringLiteral("not a database: ") + QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(opened));
    return openedDatabaseProblem(db.get());
}

// Goes from general to specific: is the file sound, is its schema version one this program knows,
// does it hold this program's data. The first problem found is returned and the later checks are
// skipped.
QString BackupEngine::openedDatabaseProblem(sqlite3* db)
{
    // Pages read in place (mapped file, or the image's own buffer) instead of copied one by one.
    sqlite3_exec(db, "PRAGMA mmap_size = 4294967296", nullptr, nullptr, nullptr);
    // The first column of every row of a statement, or the error.
    auto rows = [&](const char* sql, QStringList& out) -> QString {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
            return QString::fromUtf8(sqlite3_errmsg(db));
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        // The loop also stops on an error, for example a damaged page met halfway. Only
        // SQLITE_DONE means that all rows were read, so rows already in `out` do not count as
        // success.
        return step == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
    };
    QStringList check;
    if (QString error = rows("PRAGMA quick_check", check); !error.isEmpty())
        return QStringLiteral("not a database: ") + error;
    // quick_check answers a single row "ok" for a sound file and otherwise one row per problem, of
    // which the first is shown.
    if (check != QStringList{QStringLiteral("ok")})
        return QStringLiteral("the database is damaged: ") + check.value(0);
    QStringList version;
    if (QString error = rows("PRAGMA user_version", version); !error.isEmpty())
        return QStringLiteral("not a database: ") + error;
    // toInt gives 0 for a missing or unreadable value, and 0 is also what SQLite reports when no
    // version was ever set; both fall below 1 and are refused.
    const int schema = version.value(0).toInt();
    if (schema < 1 || schema > AppDatabase::schemaVersion)
        return QStringLiteral("schema version %1 is not one this program reads (1 to %2)")
            .arg(schema)
            .arg(AppDatabase::schemaVersion);
    QStringList cards;
    if (QString error = rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'vouchers'", cards);
        !error.isEmpty())
        return QStringLiteral("not a database: ") + error;
    if (cards.isEmpty())
        return QStringLiteral("it is not a database of this program (no vouchers table)");
    return {};
}

namespace {

// The side files matter as much as the main one: SQLite could apply a stale "-wal" or "-journal"
// to a new file of the same name. Removing a file that does not exist does no harm here, as the
// result is not used.
void removeRestoreLeftovers(const QString& temp)
{
    QFile::remove(temp);
    QFile::remove(temp + QStringLiteral("-wal"));
    QFile::remove(temp + QStringLiteral("-shm"));
    QFile::remove(temp + QStringLiteral("-journal"));
}

// Moves the old database aside (with a write-ahead log that still holds pages) and the restore
// file into its place; a failed move puts the old files back. Answers an empty text on success.
QString swapInRestoreFile(const QString& database, const QString& temp, const QString& kept,
                          const BackupEngine::RenameStep& rename)
{
    const QString wal = database + QStringLiteral("-wal");
    const QString keptWal = kept + QStringLiteral("-wal");
    // Clears the copy kept by an earlier restore, so at most one previous database stays on disk.
    QFile::remove(kept);
    QFile::remove(keptWal);
    const bool hadDatabase = QFileInfo::exists(database);
    try {
        if (hadDatabase)
            rename(database, kept);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    try {
        // A log with content belongs to the old database and moves along with it. Left under its
        // old name, it would sit beside the restored file, which it does not match.
        if (QFileInfo(wal).size() > 0)
            renameReplacing(wal, keptWal);
        QFile::remove(wal);
        // The shared-memory file is only an index that SQLite rebuilds from the log, so it is
        // deleted and not kept.
        QFile::remove(database + QStringLiteral("-shm"));
        rename(temp, database);
        return {};
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        try {
            // Undoes the moves made so far: the main file goes back first, then its log if that
            // had been moved. If this fails as well, the message names where the old database
            // lies, so it can be put back by hand.
            if (hadDatabase)
                renameReplacing(kept, database);
            if (QFileInfo::exists(keptWal))
                renameReplacing(keptWal, wal);
        } catch (const std::exception& back) {
            return error + QStringLiteral("; the old database could not be put back: ") + QString::fromUtf8(back.what()) +
                   QStringLiteral(" (it is at ") + kept + QLatin1Char(')');
        }
        // Reached once the old files are back in place; when they could not be put back, the
        // restore file stays on disk too.
        QFile::remove(temp);
        return error;
    }
}

// Makes a name usable as an SQL identifier by doubling the quotes inside it: a"b becomes "a""b".
// Values are bound as parameters, but identifiers cannot be.
QString quoted(const QString& identifier)
{
    QString inner = identifier;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// Converts one JSON value into something a column can hold. The table and column names serve only
// the error message.
SqlValue bindable(const nlohmann::ordered_json& value, const QString& table, const QString& column)
{
    using Type = nlohmann::ordered_json::value_t;
    switch (value.type()) {
    case Type::null: return SqlValue();
    case Type::boolean: return SqlValue(value.get<bool>());
    case Type::number_integer: return SqlValue(value.get<std::int64_t>());
    case Type::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        // The JSON parser marks non-negative whole numbers as unsigned, so ordinary ids and
        // amounts arrive here. Up to 9223372036854775807 they stay integers; 9223372036854775808
        // no longer fits SQLite's signed 64 bits and is stored as a double, with less precision.
        if (number <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return SqlValue(std::int64_t(number));
        return SqlValue(double(number));
    }
    case Type::number_float: return SqlValue(value.get<double>());
    case Type::string: return SqlValue(QString::fromStdString(value.get<std::string>()));
    default:
        throw StateError(QStringLiteral("Column %1 of %2 holds a list or an object, which no column can store")
                             .arg(column, table));
    }
}

}  // namespace

BackupEngine::BackupEngine(AppDatabase& database, QString databaseFile)
    : m_db(database), m_databaseFile(std::move(databaseFile)), m_rename(renameReplacing)
{
}

QString BackupEngine::defaultDatabaseFile()
{
    return QDir(AppDatabase::defaultFolder()).filePath(AppDatabase::fileName());
}

bool BackupEngine::restartRequired()
{
    return g_restartRequired.load();
}

void BackupEngine::resetRestartRequiredForTests()
{
    g_restartRequired = false;
}

// Pairs a payload key with its table name; they differ only for shop_transactions, which lives in
// shop_transactions_table. restoreFromPayload fills the tables in this order and ignores other
// keys.
const std::vector<std::pair<const char*, const char*>>& BackupEngine::payloadTables()
{
    static const std::vector<std::pair<const char*, const char*>> tables = {
        {"tenants", "tenants"},
        {"shops", "shops"},
        {"clients", "clients"},
        {"vouchers", "vouchers"},
        {"transactions", "transactions"},
        {"audit_logs", "audit_logs"},
        {"provisioning_jobs", "provisioning_jobs"},
        {"shop_transactions", "shop_transactions_table"},
        {"ledger_entries", "ledger_entries"},
    };
    return tables;
}

// Has SQLite write a compacted copy to a temporary file, reads that into memory and deletes it.
// Answers nothing when the copy failed, is missing or is empty, so the caller never gets an empty
// byte array.
QCoro::Task<std::optional<QByteArray>> BackupEngine::exportDatabaseBytes()
{
    if (!QFileInfo::exists(m_databaseFile)) {
        backupEngineLog(QStringLiteral("exportDatabaseBytes: source DB file not found."));
        co_return std::nullopt;
    }
    const QString temp = exportTempPath();
    std::optional<QByteArray> bytes;
    try {
        // VACUUM INTO fails on a target that already has content, so a leftover of an earlier
        // export must go first.
        co_await runWorkerJob([temp] { QFile::remove(temp); });
        co_await m_db.run([temp](DbSession& s) { s.customStatement(QStringLiteral("VACUUM INTO ?"), {temp}); });
        const std::optional<QByteArray> read = co_await runWorkerJob([temp]() -> std::optional<QByteArray> {
            QFile file(temp);
            if (!file.exists())
                return std::nullopt;
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(file.errorString().toStdString());
            return file.readAll();
        });
        if (!read)
            backupEngineLog(QStringLiteral("exportDatabaseBytes: VACUUM INTO produced no output."));
        else if (read->isEmpty())
            backupEngineLog(QStringLiteral("exportDatabaseBytes: VACUUM INTO output is empty."));
        else {
            backupEngineLog(QStringLiteral("exportDatabaseBytes: exported %1 bytes via VACUUM INTO.").arg(read->size()));
            bytes = read;
        }
    } catch (...) {
        backupEngineLog(QStringLiteral("exportDatabaseBytes failed: ") + exceptionText(std::current_exception()));
    }
    // Placed after the handler, where co_await is allowed, so the temporary copy is removed on
    // success and on failure.
    co_await runWorkerJob([temp] { QFile::remove(temp); });
    co_return bytes;
}

// Only writes the restore file; checking and swapping are left to replaceWithRestoreFile. False
// before that step means the live database has not been touched.
QCoro::Task<bool> BackupEngine::restoreFromBytes(QByteArray bytes)
{
    if (restartRequired()) {
        backupEngineLog(QStringLiteral("restoreFromBytes refused: the database was already replaced; restart the program first."));
        co_return false;
    }
    const QString temp = restoreTempPath();
    try {
        co_await runWorkerJob([temp, bytes = std::move(bytes)] {
            removeRestoreLeftovers(temp);
            QFile file(temp);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw std::runtime_error(file.errorString().toStdString());
            // Narrowed to the owner before the first byte is written, so the data does not lie in
            // the file under wider default permissions.
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            if (file.write(bytes) != bytes.size())
                throw std::runtime_error(file.errorString().toStdString());
            // The data must be on disk before the file is renamed over the database; otherwise a
            // power cut could leave the database's name on a file with missing content.
            syncToDisk(file);
        });
    } catch (...) {
        backupEngineLog(QStringLiteral("restoreFromBytes failed: ") + exceptionText(std::current_exception()));
        removeRestoreLeftovers(temp);
        co_return false;
    }
    co_return co_await replaceWithRestoreFile();
}

// Unpacks straight into the temporary file without passing the database through this method.
// noDatabase is reported apart from refused because the caller words that case itself.
QCoro::Task<BackupEngine::ZipRestore> BackupEngine::restoreFromZipFile(QString zipPath)
{
    if (restartRequired()) {
        backupEngineLog(QStringLiteral("restore refused: the database was already replaced; restart the program first."));
        co_return ZipRestore::refused;
    }
    const QString temp = restoreTempPath();
    const QString failure = co_await runWorkerJob([temp, zipPath] {
        removeRestoreLeftovers(temp);
        const QString error = extractSqliteFromZipFile(zipPath, temp);
        if (error.isEmpty())
            QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner);
        return error;
    });
    if (!failure.isEmpty()) {
        co_await runWorkerJob([temp] { removeRestoreLeftovers(temp); });
        // Compared as exact text with what extractSqliteFromZipFile returns; if the wording
        // changes in one place only, this case turns into a plain refusal.
        if (failure == QLatin1String("No SQLite file found in archive"))
            co_return ZipRestore::noDatabase;
        backupEngineLog(QStringLiteral("restoreFromZipFile failed: ") + failure);
        co_return ZipRestore::refused;
    }
    co_return (co_await replaceWithRestoreFile()) ? ZipRestore::replaced : ZipRestore::refused;
}

// The order is what protects the data: checks that can refuse come first, while the live database
// is still open and in place, and the close and the swap come last. Expects the restore file at
// restoreTempPath().
QCoro::Task<bool> BackupEngine::replaceWithRestoreFile()
{
    const QString temp = restoreTempPath();
    const QString problem = co_await runWorkerJob([temp] { return restoreFileProblem(temp); });
    if (!problem.isEmpty()) {
        co_await runWorkerJob([temp] { removeRestoreLeftovers(temp); });
        // The prefix is the start of magicProblem's message, which is logged as it stands; the
        // other reasons get an introduction.
        backupEngineLog(problem.startsWith(QLatin1String("Invalid SQLite file")) ? problem
                                                                      : QStringLiteral("Restore refused: ") + problem);
        co_return false;
    }

    // Every committed page goes into the main file, so the file moved aside is complete; and the
    // connection must be the one on the file about to be replaced.
    QString liveFile, failure;
    try {
        liveFile = co_await m_db.run([](DbSession& s) {
            s.customSelect(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            return s.selectValue(QStringLiteral("SELECT file FROM pragma_database_list WHERE name = 'main'")).toText();
        });
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    // Canonical paths are compared, so a link or a different spelling of the same file still
    // matches. A database file that does not exist has an empty canonical path and counts as a
    // mismatch.
    const QString expected = QFileInfo(m_databaseFile).canonicalFilePath();
    if (failure.isEmpty() && (expected.isEmpty() || QFileInfo(liveFile).canonicalFilePath() != expected))
        failure = QStringLiteral("the open database is not ") + m_databaseFile;
    if (!failure.isEmpty()) {
        backupEngineLog(QStringLiteral("restoreFromBytes failed: ") + failure);
        co_await runWorkerJob([temp] { removeRestoreLeftovers(temp); });
        co_return false;
    }

    // Set before the close, so that work started during the swap is already refused. It stays set
    // when the swap fails, because the connection is gone either way.
    g_restartRequired = true;
    // Must come before the renames: Windows does not normally let an open database file be moved,
    // and elsewhere the connection would go on writing to the file moved aside.
    co_await m_db.close();
    const QString database = m_databaseFile;
    const QString kept = keptOldFilePath();
    // Copied with the paths above, so the worker job holds its own values and does not reach into
    // this object.
    const RenameStep rename = m_rename;
    const QString error = co_await runWorkerJob([database, temp, kept, rename] {
        return swapInRestoreFile(database, temp, kept, rename);
    });
    if (!error.isEmpty()) {
        backupEngineLog(QStringLiteral("restoreFromBytes failed: ") + error +
            QStringLiteral(". The database is closed: restart the program."));
        co_return false;
    }
    backupEngineLog(QStringLiteral("Database file replaced; the previous one is kept as ") + QFileInfo(kept).fileName() +
        QStringLiteral(". Restart the program to use it."));
    co_return true;
}

// Replaces the content of the payload tables and answers the number of rows written. Unlike the
// file restores it does not catch errors: an unknown column or an unstorable value is thrown to
// the caller.
QCoro::Task<int> BackupEngine::restoreFromPayload(KivBackupPayload payload)
{
    // Shared, so that copies of the callback refer to one payload instead of duplicating its rows,
    // and it stays alive while the callback runs.
    auto shared = std::make_shared<const KivBackupPayload>(std::move(payload));
    co_return co_await m_db.transaction([shared](DbSession& s) {
        // Deleted and filled tables may point at each other (and credit limits at shops): the
        // keys are checked once, when everything is in place.
        s.customStatement(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
        static const char* const deleteOrder[] = {"audit_logs", "provisioning_jobs", "ledger_entries",
                                                  "shop_transactions_table", "transactions", "vouchers",
                                                  "clients", "shops", "tenants"};
        // Empties all nine payload tables, whether or not the payload has rows for them: a table
        // missing from the payload ends up empty.
        for (const char* table : deleteOrder)
            s.customUpdate(QStringLiteral("DELETE FROM ") + quoted(QString::fromLatin1(table)), {},
                           {QString::fromLatin1(table)});

        int written = 0;
        for (const auto& [key, tableName] : payloadTables()) {
            const QString table = QString::fromLatin1(tableName);
            const auto& rows = shared->rowsOf(key);
            if (rows.empty())
                continue;
            // Read from the live schema, so a payload naming a column this database lacks stops
            // with a clear error. A column that the row leaves out gets its default.
            QSet<QString> columns;
            for (const SqlRow& info : s.customSelect(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
                columns.insert(info.at(0).toText());
            for (const auto& row : rows) {
                if (row.empty())
                    continue;
                // The three lists grow together, so position n of names, marks and args is the
                // same column. A row with id and name in table shops gives INSERT OR REPLACE INTO
                // "shops" ("id","name") VALUES (?,?).
                QStringList names, marks;
                SqlArgs args;
                for (const auto& [name, value] : row.items()) {
                    const QString column = QString::fromStdString(name);
                    if (!columns.contains(column))
                        throw StateError(QStringLiteral("Table %1 has no column %2").arg(table, column));
                    names << quoted(column);
                    marks << QStringLiteral("?");
                    args.push_back(bindable(value, table, column));
                }
                s.customUpdate(QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                                   .arg(quoted(table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                               args, {table});
                // Counts statements, not the rows left at the end: when two payload rows share a
                // primary key, the later one replaces the earlier and both are counted.
                ++written;
            }
        }
        return written;
    });
}

}  // namespace kiv
