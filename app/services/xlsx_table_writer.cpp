/*
 * Turns tables into the bytes of an xlsx workbook. The build step supplies a callback that adds
 * sheets, headers and typed cells, and the encode step runs it on a workbook in a temporary
 * folder, closes the workbook and reads the file back. Any refusal is logged with its real reason
 * and thrown as a StateError carrying only a general text. Sheet names are passed on as given, so
 * callers convert titles with the name function first.
 */
#include "xlsx_table_writer.h"

#include "core/observability/debug_log.h"
#include "core/utils/state_error.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

namespace kiv {

namespace {

constexpr int kMaxSheetNameLength = 31;
constexpr double kColumnWidth = 22;
constexpr lxw_color_t kHeaderText = 0xFFFFFF;
constexpr lxw_color_t kHeaderFill = 0x0F172A;

// The exception leaves through encode, whose closer then releases the half-built workbook.
[[noreturn]] void fail(const QString& reason)
{
    logLine(QStringLiteral("ExportEngine"), QStringLiteral("Workbook refused: ") + reason);
    throw StateError(XlsxTableWriter::kEncodingFailed);
}

void check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        fail(QString::fromUtf8(lxw_strerror(error)));
}

void writeText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const QString& text, lxw_format* format)
{
    // An empty header does go on to the writer, because it carries a format and the cell must
    // still show its fill.
    if (text.isEmpty() && !format)
        return;  // the writer keeps no empty text cell: the cell stays blank
    const QByteArray utf8 = text.toUtf8();
    check(worksheet_write_string(sheet, row, col, utf8.constData(), format));
}

// Integers become doubles, the only number a cell holds, so they are exact up to 2^53
// (9007199254740992) and may be rounded beyond it. A missing value has empty text and no format,
// so its cell stays blank.
void writeValue(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const ExportValue& value)
{
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        check(worksheet_write_number(sheet, row, col, double(*integer), nullptr));
    else if (const auto* real = std::get_if<double>(&value))
        check(worksheet_write_number(sheet, row, col, *real, nullptr));
    else
        writeText(sheet, row, col, exportValueText(value), nullptr);
}

// Runs only when the fill callback throws; on the normal path encode releases the workbook and
// closes it itself.
struct WorkbookCloser {
    void operator()(lxw_workbook* workbook) const
    {
        if (workbook)
            workbook_close(workbook);
    }
};

}  // namespace

// Each bad character is replaced by one "_", so the length changes only at the cut. Names are not
// made unique: two titles with the same first 31 characters give the same name, which the workbook
// refuses.
QString XlsxTableWriter::sheetName(const QString& title)
{
    QString name = title;
    for (QChar& c : name) {
        switch (c.unicode()) {
        case u'[':
        case u']':
        case u':':
        case u'*':
        case u'?':
        case u'/':
        case u'\\':
            c = QLatin1Char('_');
            break;
        default:
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char('_');
            break;
        }
    }
    if (name.size() > kMaxSheetNameLength) {
        int cut = kMaxSheetNameLength;
        // The limit counts UTF-16 units. If the 31st is the first half of a surrogate pair, the
        // name is cut to 30.
        if (name.at(cut - 1).isHighSurrogate())
            --cut;  // never half a character
        name.truncate(cut);
    }
    // Checked after the cut, which can leave an apostrophe at the new end.
    if (name.startsWith(QLatin1Char('\'')))
        name[0] = QLatin1Char('_');
    if (name.endsWith(QLatin1Char('\'')))
        name[name.size() - 1] = QLatin1Char('_');
    if (name.isEmpty())
        name = QStringLiteral("_");
    return name;
}

QByteArray XlsxTableWriter::encode(const std::function<void(lxw_workbook*)>& fill, const QString& failure)
{
    const auto refuse = [&](const QString& reason) {
        logLine(QStringLiteral("ExportEngine"), QStringLiteral("Workbook refused: ") + reason);
        throw StateError(failure);
    };
    // Declared before the workbook and the file, so it is destroyed after them: both are closed by
    // the time the folder is deleted.
    QTemporaryDir folder;
    if (!folder.isValid())
        refuse(QStringLiteral("no temporary folder: ") + folder.errorString());
    const QString path = folder.filePath(QStringLiteral("export.xlsx"));
    const QByteArray nativePath = QFile::encodeName(path);
    const QByteArray tmpdir = QFile::encodeName(folder.path());

    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    options.use_zip64 = LXW_FALSE;
    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new_opt(nativePath.constData(), &options));
    if (!workbook)
        refuse(QStringLiteral("the workbook could not be created"));
    fill(workbook.get());
    // workbook_close frees the workbook even when it fails, so ownership is released first to
    // avoid a second close. Calling it here also yields the error code, which the closer would
    // drop.
    const lxw_error closed = workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR)
        refuse(QString::fromUtf8(lxw_strerror(closed)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(file.errorString());
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        refuse(QStringLiteral("no bytes"));
    return bytes;
}

QByteArray XlsxTableWriter::build(const std::vector<XlsxTableSheet>& sheets, int activeSheet)
{
    return encode(
        [&](lxw_workbook* workbook) {
            // Formats belong to the workbook, so one is made here and shared by the headers of all
            // its sheets.
            lxw_format* header = workbook_add_format(workbook);
            format_set_bold(header);
            format_set_font_color(header, kHeaderText);
            format_set_bg_color(header, kHeaderFill);
            format_set_pattern(header, LXW_PATTERN_SOLID);
            format_set_align(header, LXW_ALIGN_CENTER);

            std::vector<lxw_worksheet*> added;
            for (const XlsxTableSheet& spec : sheets) {
                const QByteArray name = spec.name.toUtf8();
                lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.constData());
                // The writer returns null for a name it finds invalid or already used.
                if (!sheet)
                    fail(QStringLiteral("sheet name refused: ") + spec.name);
                added.push_back(sheet);
                for (qsizetype c = 0; c < spec.headers.size(); ++c) {
                    writeText(sheet, 0, lxw_col_t(c), spec.headers.at(c), header);
                    check(worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), kColumnWidth, nullptr));
                }
                // Null rows give a sheet with headers only.
                if (!spec.rows)
                    continue;
                // Row 0 holds the headers. The counter also advances for an empty row, which
                // therefore stays as a blank line.
                lxw_row_t r = 1;
                for (const ExportRow& row : *spec.rows) {
                    for (std::size_t c = 0; c < row.size(); ++c)
                        writeValue(sheet, r, lxw_col_t(c), row[c]);
                    ++r;
                }
            }
            // An index out of range is ignored, and the writer's default sheet opens first.
            if (activeSheet >= 0 && std::size_t(activeSheet) < added.size())
                worksheet_activate(added[std::size_t(activeSheet)]);
        },
        kEncodingFailed);
}

}  // namespace kiv
