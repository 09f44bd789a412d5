#pragma once
// Saves the tables of the report screens as CSV files or Excel workbooks in the user's Downloads
// folder (the documents folder when the system names no Downloads folder), under a name made from
// the title. The bytes are built and the file written in a worker; the file appears whole or not
// at all, replacing one of the same name. Errors reach the caller.

#include "services/export_table.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace kiv {

class ExportEngineService {
public:
    // title + ".csv" or ".xlsx" (made safe as a file name); answers the saved file's path. The
    // workbook has the empty "Sheet1" first and the title's sheet, which opens first.
    static QCoro::Task<QString> exportTable(ExportFormat format, QStringList headers, QString title, ExportRows rows);

    // The shop performance table of the risk dashboard: "Shop_Performance_Export_<yyyyMMdd>" as a
    // workbook with the sheet "Shop Performance", or as a ZIP with "Shop_Performance.csv". A second
    // set of rows equal to the first is written once; another one goes to the sheet
    // "Shop Performance 2" or the entry "Shop_Performance_2.csv". Answers the saved file's path.
    static QCoro::Task<QString> exportDual(ExportFormat format, ExportRows rows, ExportRows secondRows);

    // Writes the bytes as <Documents>/Kiv/<file name> (made safe), replacing a file of that name;
    // answers the file's full path.
    static QCoro::Task<QString> triggerWebDownload(QByteArray bytes, QString fileName);

    static const QStringList& dualHeaders();

    // The bytes of the two formats (callable on any thread).
    static QByteArray buildCsv(const QStringList& headers, const ExportRows& rows);
    static QByteArray buildExcel(const QStringList& headers, const QString& title, const ExportRows& rows);

    // A name that stays a plain file in its folder: blanks, / \ : * ? " < > |, control characters
    // and leading dots become "_"; an empty name is "_".
    static QString safeFileName(const QString& name);
    // The title's sheet name beside "Sheet1": made acceptable to the writer and, when it would be
    // "Sheet1" in any letter case, made distinct from it.
    static QString titledSheetName(const QString& title);

    // Downloads, else the documents folder.
    static QString downloadsFolder();
    // <Documents>/Kiv.
    static QString documentsKivFolder();
};

}  // namespace kiv
