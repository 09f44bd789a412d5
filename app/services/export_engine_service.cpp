/*
 * Turns report rows into CSV, XLSX or ZIP bytes and writes them to disk. The export methods settle
 * the folder on the calling side, then hand their data to a worker job that owns it while it
 * builds the bytes. The exports end in saveInto(), which makes the name acceptable, creates the
 * folder and replaces the file in one step. Failures there are thrown and travel back through the
 * awaited task.
 */
#include "export_engine_service.h"

#include "core/data/local/app_database.h"
#include "core/observability/debug_log.h"
#include "core/utils/clock.h"
#include "core/utils/worker_job.h"
#include "core/utils/zip_bytes.h"
#include "services/csv_writer.h"
#include "services/xlsx_table_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace kiv {

namespace {

const QString kDualSheet = QStringLiteral("Shop Performance");
const QString kDualSecondSheet = QStringLiteral("Shop Performance 2");
const QString kDualFilePrefix = QStringLiteral("Shop_Performance_Export_");

// The entry name of a sheet's CSV in the archive: blanks to "_", other non-word characters gone.
QString csvEntryName(const QString& sheet)
{
    static const QRegularExpression nonWord(QStringLiteral("[^A-Za-z0-9_]"));
    QString name = sheet;
    // Blanks are replaced before the removal, which would otherwise drop them: "Shop Performance
    // 2" becomes "Shop_Performance_2.csv".
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    name.remove(nonWord);
    return name + QStringLiteral(".csv");
}

// Writes the bytes whole under the folder (created when missing); the name never leaves it.
QString saveInto(const QString& folder, const QString& fileName, const QByteArray& bytes)
{
    if (folder.isEmpty())
        throw std::runtime_error("The system names no folder to save into");
    const QString name = ExportEngineService::safeFileName(fileName);
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        throw std::runtime_error(("Could not create the folder " + folder).toStdString());
    const QString path = dir.absoluteFilePath(name);
    // A second barrier after safeFileName(): the finished path must have the chosen folder itself
    // as its parent, or nothing is written.
    if (QFileInfo(path).absolutePath() != QFileInfo(dir.absolutePath()).absoluteFilePath())
        throw std::runtime_error(("Refused a file name that leaves its folder: " + fileName).toStdString());
    // QSaveFile writes to a temporary file and puts it in place on commit(). A failed open, a
    // short write or a failed commit ends in the exception and leaves an earlier file of that name
    // as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(("Could not save " + path + ": " + file.errorString()).toStdString());
    logLine(QStringLiteral("ExportEngine"), QStringLiteral("Saved to ") + path);
    return path;
}

QString extension(ExportFormat format)
{
    return format == ExportFormat::csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
}

}  // namespace

const QStringList& ExportEngineService::dualHeaders()
{
    // Built once on first use. C++ guards the initialisation of a local static against concurrent
    // calls, which matters because export jobs read the list from a worker.
    static const QStringList headers{
        QStringLiteral("Rank"),        QStringLiteral("Shop"),           QStringLiteral("Location"),
        QStringLiteral("Avg Monthly"), QStringLiteral("Total Sales"),    QStringLiteral("Total Due"),
        QStringLiteral("Repayment %"), QStringLiteral("Free Cards Cost"), QStringLiteral("Free Cards %"),
        QStringLiteral("Best Month"),  QStringLiteral("Best Month Sales"), QStringLiteral("Worst Month"),
        QStringLiteral("Worst Month Sales")};
    return headers;
}

QByteArray ExportEngineService::buildCsv(const QStringList& headers, const ExportRows& rows)
{
    return CsvWriter::build(headers, rows);
}

QByteArray ExportEngineService::buildExcel(const QStringList& headers, const QString& title, const ExportRows& rows)
{
    const QStringList none;
    // The first sheet has no headers and a null row pointer. The final 1 is the zero-based index
    // of the sheet that opens first, here the titled one.
    return XlsxTableWriter::build({{QStringLiteral("Sheet1"), none, nullptr}, {titledSheetName(title), headers, &rows}},
                                  1);
}

// Replaces character by character, so the length stays the same unless the name is empty: "..a/b:
// c" becomes "__a_b__c".
QString ExportEngineService::safeFileName(const QString& name)
{
    QString safe = name;
    bool leading = true;
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        const bool unsafe = c.isSpace() || u < 0x20 || (u >= 0x7F && u < 0xA0) || u == u'/' || u == u'\\' ||
                            u == u':' || u == u'*' || u == u'?' || u == u'"' || u == u'<' || u == u'>' ||
                            u == u'|' || (leading && u == u'.');
        // Dots count as leading until the first other character, so "a.csv" keeps its dot. The
        // test uses the original character, not its replacement.
        if (u != u'.')
            leading = false;
        if (unsafe)
            c = QLatin1Char('_');
    }
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

QString ExportEngineService::titledSheetName(const QString& title)
{
    QString name = XlsxTableWriter::sheetName(title);
    // Excel treats sheet names as equal regardless of letter case, so a title "sheet1" would clash
    // with the empty first sheet; it becomes "sheet1 (2)".
    if (name.compare(QLatin1String("Sheet1"), Qt::CaseInsensitive) == 0)
        name += QStringLiteral(" (2)");
    return name;
}

QString ExportEngineService::downloadsFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty())
        return downloads;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString ExportEngineService::documentsKivFolder()
{
    return AppDatabase::defaultFolder();
}

QCoro::Task<QString> ExportEngineService::exportTable(ExportFormat format, QStringList headers, QString title,
                                                      ExportRows rows)
{
    const QString folder = downloadsFolder();
    // Must come before the job is created, because the title is moved into it there.
    const QString fileName = safeFileName(title) + extension(format);
    co_return co_await runWorkerJob(
        [format, headers = std::move(headers), title = std::move(title), rows = std::move(rows), folder, fileName] {
            const QByteArray bytes =
                format == ExportFormat::csv ? buildCsv(headers, rows) : buildExcel(headers, title, rows);
            return saveInto(folder, fileName, bytes);
        });
}

QCoro::Task<QString> ExportEngineService::exportDual(ExportFormat format, ExportRows rows, ExportRows secondRows)
{
    const QString folder = downloadsFolder();
    // The clock is read once, so the date in the file name and the time stamp in the archive come
    // from the same moment.
    const QDateTime now = kiv::clock().now();
    const QString stem = kDualFilePrefix + now.toString(QStringLiteral("yyyyMMdd"));
    const std::time_t stamp = std::time_t(now.toSecsSinceEpoch());
    co_return co_await runWorkerJob([format, rows = std::move(rows), secondRows = std::move(secondRows), folder, stem,
                                     stamp] {
        const QStringList& headers = dualHeaders();
        // Compares the full contents; equal sets give one sheet or one archive entry.
        const bool second = secondRows != rows;
        if (format == ExportFormat::excel) {
            // The sheets point at the rows instead of copying them. The rows belong to the job's
            // closure, which outlives the build.
            std::vector<XlsxTableSheet> sheets{{kDualSheet, headers, &rows}};
            if (second)
                sheets.push_back({kDualSecondSheet, headers, &secondRows});
            return saveInto(folder, stem + QStringLiteral(".xlsx"), XlsxTableWriter::build(sheets, 0));
        }
        // The CSV format yields an archive even when there is a single table, so the extension is
        // .zip in both cases.
        std::vector<ZipEntry> entries{{csvEntryName(kDualSheet), buildCsv(headers, rows)}};
        if (second)
            entries.push_back({csvEntryName(kDualSecondSheet), buildCsv(headers, secondRows)});
        return saveInto(folder, stem + QStringLiteral(".zip"), zipBytes(entries, stamp));
    });
}

// The name is passed on as given, since saveInto() makes it acceptable; an empty folder is
// likewise refused there, inside the job.
QCoro::Task<QString> ExportEngineService::triggerWebDownload(QByteArray bytes, QString fileName)
{
    const QString folder = documentsKivFolder();
    co_return co_await runWorkerJob(
        [bytes = std::move(bytes), fileName = std::move(fileName), folder] { return saveInto(folder, fileName, bytes); });
}

}  // namespace kiv
