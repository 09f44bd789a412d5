/*
 * Gathers the same figures from two sides, the live database through its reader and a candidate
 * through a plain SQLite handle, with the same three queries so that the two can be compared. A
 * candidate is first put through the checks of BackupEngine and is counted only when they find no
 * problem; a refused one carries just its size and the reason. Payload files take a separate path,
 * which counts rows per key without SQLite.
 */
#include "restore_preview.h"

#include "core/data/local/app_database.h"
#include "core/data/local/database_reader.h"
#include "core/data/local/db_session.h"
#include "core/utils/worker_job.h"
#include "features/backups/services/backup_engine.h"
#include "features/backups/services/sqlite_image.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <memory>

namespace kiv {

namespace {

const char* const kCards = "SELECT count(*) FROM vouchers";
const char* const kShops = "SELECT count(*) FROM shops";
const char* const kLastSale = "SELECT max(date) FROM shop_transactions_table";

std::optional<QDateTime> saleTime(const SqlValue& value)
{
    // max() over no rows is NULL; without this test an unused shop would show a last sale in 1970.
    if (value.isNull())
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(value.toInt());
}

}  // namespace

QCoro::Task<DatabaseFigures> liveDatabaseFigures(AppDatabase& db, QString databaseFile)
{
    DatabaseFigures figures = co_await DatabaseReader::of(db).read([](DbSession& s) {
        DatabaseFigures f;
        f.cards = s.selectValue(QString::fromLatin1(kCards)).toInt();
        f.shops = s.selectValue(QString::fromLatin1(kShops)).toInt();
        f.lastSale = saleTime(s.selectValue(QString::fromLatin1(kLastSale)));
        return f;
    });
    // The write-ahead log may hold committed pages that are not yet in the main file, so its size
    // is added. A log that does not exist adds 0.
    figures.bytes = co_await runWorkerJob([databaseFile] {
        return QFileInfo(databaseFile).size() + QFileInfo(databaseFile + QStringLiteral("-wal")).size();
    });
    co_return figures;
}

namespace {

// The candidate's cards, shops and last sale; a missing table or column (an older schema) counts none.
void countInto(sqlite3* db, DatabaseFigures& figures)
{
    // Gives nothing when the query cannot be prepared, yields no row or yields NULL. The value is
    // copied out before the statement is finalized, and finalizing lets the connection really
    // close later.
    auto number = [&](const char* sql) -> std::optional<qint64> {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
            return std::nullopt;
        std::optional<qint64> value;
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return value;
    };
    figures.cards = number(kCards).value_or(0);
    figures.shops = number(kShops).value_or(0);
    if (const std::optional<qint64> last = number(kLastSale))
        figures.lastSale = QDateTime::fromSecsSinceEpoch(*last);
}

}  // namespace

DatabaseCandidate inspectDatabaseFile(const QString& path)
{
    DatabaseCandidate candidate;
    candidate.figures.bytes = QFileInfo(path).size();
    candidate.problem = BackupEngine::restoreFileProblem(path);
    if (!candidate.problem.isEmpty())
        return candidate;
    // Encoding keeps a '?' or '#' in the file name from being read as the start of the URI's
    // parameters. With immutable=1 SQLite takes no locks and looks for no changes, so the file
    // must not be altered while it is open.
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
    sqlite3* raw = nullptr;
    sqlite3_open_v2(uri.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
    countInto(db.get(), candidate.figures);
    return candidate;
}

DatabaseCandidate inspectDatabaseBytes(QByteArray bytes)
{
    DatabaseCandidate candidate;
    // Taken before the bytes move into the image, which pads its buffer; the figure stays that of
    // the database itself.
    candidate.figures.bytes = bytes.size();
    candidate.problem = BackupEngine::magicProblem(bytes);
    if (!candidate.problem.isEmpty())
        return candidate;
    const SqliteImage image(std::move(bytes));
    candidate.problem = image.db ? BackupEngine::openedDatabaseProblem(image.db.get()) : image.problem;
    if (candidate.problem.isEmpty())
        countInto(image.db.get(), candidate.figures);
    return candidate;
}

std::vector<std::pair<QString, qint64>> payloadRowsPerTable(const KivBackupPayload& payload)
{
    std::vector<std::pair<QString, qint64>> rows;
    // Walks the engine's list and not the payload's own keys, so a key the engine does not list is
    // left out.
    for (const auto& [key, table] : BackupEngine::payloadTables()) {
        Q_UNUSED(table);
        const auto& list = payload.rowsOf(key);
        if (!list.empty())
            rows.emplace_back(QString::fromLatin1(key), qint64(list.size()));
    }
    return rows;
}

}  // namespace kiv
