#pragma once
// Workbooks of exported tables, built with libxlsxwriter (which writes only files: the workbook
// goes to a temporary file that is read back). Row 1 holds the headers, bold white on dark
// navy, centred; data from row 2, numbers as numbers and everything else as text cells (never
// formulas); every header column 22 wide. Runs on any thread; call it from a worker.

#include "services/export_table.h"

#include <QByteArray>

#include <functional>
#include <vector>

struct lxw_workbook;

namespace kiv {

struct XlsxTableSheet {
    QString name;  // as the writer accepts it: see XlsxTableWriter::sheetName
    QStringList headers;
    const ExportRows* rows = nullptr;
};

class XlsxTableWriter {
public:
    // The workbook with the sheets in order, `activeSheet` the one that opens first. Throws
    // StateError("Excel encoding failed") when the writer refuses a cell or produces no bytes.
    static QByteArray build(const std::vector<XlsxTableSheet>& sheets, int activeSheet);

    // A title as a sheet name the writer accepts: [ ] : * ? / \, control characters and an
    // apostrophe at either end become "_", cut to 31 characters; an empty name is "_".
    static QString sheetName(const QString& title);

    static inline const QString kEncodingFailed = QStringLiteral("Excel encoding failed");

    // A workbook that `fill` writes (its own sheets and formats), as bytes: libxlsxwriter writes
    // only files, so it goes to a temporary file that is read back. Throws StateError(failure)
    // when the writer refuses or gives no bytes; `fill` may throw the same.
    static QByteArray encode(const std::function<void(lxw_workbook*)>& fill, const QString& failure);
};

}  // namespace kiv
