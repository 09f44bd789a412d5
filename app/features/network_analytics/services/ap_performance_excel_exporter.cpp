/*
 * Turns monthly access-point figures into an Excel workbook held in memory. The export coroutine
 * reads the clock once, starts one history matrix per year, collects them newest first and hands
 * them to a worker job, where buildWorkbook fills a sheet for each. One Formats object serves the
 * whole workbook and is passed down to the row writer. The column layout is spread over headers(),
 * columnWidth(), separated() and writeRow(), so these have to change together. A sheet-writing
 * call that returns an error ends the build through check() and fail().
 */
#include "ap_performance_excel_exporter.h"

#include "core/fleet/modem_fleet_history.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/observability/debug_log.h"
#include "core/utils/clock.h"
#include "core/utils/state_error.h"
#include "core/utils/worker_job.h"
#include "services/xlsx_table_writer.h"


#include <xlsxwriter.h>

#include <array>
#include <memory>

namespace kiv {

namespace {

// Four identity columns, then two blocks of twelve months and four summary columns: 4 + 16 + 16 =
// 36. headers() must give at least this many names, because writeYearSheet indexes them up to this
// count.
constexpr int kColumns = 36;  // A to AJ
constexpr lxw_col_t kLastColumn = kColumns - 1;
// Indexes count from zero: D ends the identity columns and T (19) ends the GB block, which is
// where the vertical separators go.
constexpr lxw_col_t kColumnD = 3;
constexpr lxw_col_t kColumnT = 19;
constexpr lxw_row_t kTitleRow = 0;
constexpr lxw_row_t kExportedRow = 1;
// Index 2 is skipped, so a blank row stands between the export stamp and the header.
constexpr lxw_row_t kHeaderRow = 3;
constexpr lxw_row_t kFirstDataRow = 4;

constexpr lxw_color_t kTitleFill = 0xC65911;
constexpr lxw_color_t kExportedFill = 0xF8CBAD;
constexpr lxw_color_t kHeaderFill = 0xED7D31;
constexpr lxw_color_t kSeparator = 0xC65911;
constexpr lxw_color_t kWhite = 0xFFFFFF;
constexpr lxw_color_t kBlack = LXW_COLOR_BLACK;  // plain 0 would mean "unset"
constexpr lxw_color_t kShadedRow = 0xFCE4D6;
constexpr lxw_color_t kRowRule = 0xF2F2F2;

const QString kNoData = QStringLiteral("(No historical data - connect Kiv to MikroTik to begin accumulating)");
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QStringList headers()
{
    QStringList h{QStringLiteral("Zone"), QStringLiteral("Address"), QStringLiteral("Location / AP No"),
                  QStringLiteral("AP MAC Address")};
    for (const char* m : kMonths)
        h << QStringLiteral("DATA %1 (GB)").arg(QLatin1String(m));
    h << QStringLiteral("Annual Total (GB)") << QStringLiteral("Monthly Avg (GB)") << QStringLiteral("Growth GB (Dec-Jan)")
      << QStringLiteral("Data Trend");
    for (const char* m : kMonths)
        h << QStringLiteral("USR %1").arg(QLatin1String(m));
    h << QStringLiteral("Annual Total (Users)") << QStringLiteral("Monthly Avg (Users)")
      << QStringLiteral("Growth Users (Dec-Jan)") << QStringLiteral("User Trend");
    return h;
}

double columnWidth(lxw_col_t c)
{
    switch (c) {
    case 0:
        return 15;
    case 1:
        return 20;
    case 2:
        return 18;
    case 3:
        return 22;
    // T and AJ hold the trend texts, not figures.
    case kColumnT:
    case kLastColumn:
        return 14;
    default:
        return 11;
    }
}

// The log gets the particular reason, while the thrown error carries only the general text.
[[noreturn]] void fail(const QString& reason)
{
    logLine(QStringLiteral("ApPerformanceExport"), QStringLiteral("Workbook refused: ") + reason);
    throw StateError(ApPerformanceExcelExporter::kEncodingFailed);
}

// Stops at the first refused write, for example a text beyond Excel's 32,767 characters, so that
// no sheet goes out with a silent gap.
void check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        fail(QString::fromUtf8(lxw_strerror(error)));
}

bool separated(lxw_col_t c) { return c == kColumnD || c == kColumnT; }

// The formats of one workbook, made once and shared by its sheets.
struct Formats {
    // The workbook owns these formats and frees them when it is closed, so a Formats object must
    // not be used after that.
    lxw_format* title = nullptr;
    lxw_format* exported = nullptr;
    lxw_format* header = nullptr;
    lxw_format* headerSeparated = nullptr;
    lxw_format* notice = nullptr;
    // [shaded][right-aligned][separated]
    std::array<std::array<std::array<lxw_format*, 2>, 2>, 2> data{};

    explicit Formats(lxw_workbook* wb)
    {
        title = workbook_add_format(wb);
        format_set_bg_color(title, kTitleFill);
        format_set_pattern(title, LXW_PATTERN_SOLID);
        format_set_font_color(title, kWhite);
        format_set_bold(title);
        format_set_font_size(title, 14);
        centreBothWays(title);

        exported = workbook_add_format(wb);
        format_set_bg_color(exported, kExportedFill);
        format_set_pattern(exported, LXW_PATTERN_SOLID);
        format_set_font_color(exported, kBlack);
        format_set_italic(exported);
        format_set_font_size(exported, 10);
        centreBothWays(exported);

        header = headerFormat(wb, false);
        headerSeparated = headerFormat(wb, true);

        notice = workbook_add_format(wb);
        format_set_italic(notice);
        centreBothWays(notice);

        // A libxlsxwriter format applies as a whole to each cell that uses it, so every
        // combination needs its own: 2 x 2 x 2 = 8.
        for (int shaded = 0; shaded < 2; ++shaded)
            for (int right = 0; right < 2; ++right)
                for (int sep = 0; sep < 2; ++sep) {
                    lxw_format* f = workbook_add_format(wb);
                    format_set_font_size(f, 10);
                    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
                    format_set_align(f, right ? LXW_ALIGN_RIGHT : LXW_ALIGN_LEFT);
                    // Unshaded rows get a solid white fill too. A fill hides Excel's gridlines, so
                    // the thin bottom border is what still divides the rows.
                    format_set_bg_color(f, shaded ? kShadedRow : kWhite);
                    format_set_pattern(f, LXW_PATTERN_SOLID);
                    format_set_bottom(f, LXW_BORDER_THIN);
                    format_set_bottom_color(f, kRowRule);
                    if (sep)
                        separate(f);
                    data[std::size_t(shaded)][std::size_t(right)][std::size_t(sep)] = f;
                }
    }

    // Valid for data rows only: row numbers are unsigned, so one below kFirstDataRow would wrap
    // around. Index 5, shown as row 6 in Excel, gives (5 - 4) % 2 = 1 and is shaded.
    lxw_format* cell(lxw_row_t row, lxw_col_t col) const
    {
        const bool shaded = (row - kFirstDataRow) % 2 == 1;  // rows 6, 8, 10 …
        // Everything after column D is right-aligned, the two trend texts included.
        return data[shaded ? 1 : 0][col > kColumnD ? 1 : 0][separated(col) ? 1 : 0];
    }

private:
    static void centreBothWays(lxw_format* f)
    {
        // Horizontal and vertical alignment are kept apart in the format, so the second call does
        // not undo the first.
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    }
    static void separate(lxw_format* f)
    {
        format_set_right(f, LXW_BORDER_MEDIUM);
        format_set_right_color(f, kSeparator);
    }
    static lxw_format* headerFormat(lxw_workbook* wb, bool withSeparator)
    {
        lxw_format* f = workbook_add_format(wb);
        format_set_bg_color(f, kHeaderFill);
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_font_color(f, kWhite);
        format_set_bold(f);
        format_set_font_size(f, 11);
        centreBothWays(f);
        format_set_bottom(f, LXW_BORDER_MEDIUM);
        format_set_bottom_color(f, kSeparator);
        if (withSeparator)
            separate(f);
        return f;
    }
};

void writeText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const QString& text, lxw_format* format)
{
    // The bytes need to live only for the call, since libxlsxwriter keeps its own copy of the
    // text.
    const QByteArray utf8 = text.toUtf8();
    check(worksheet_write_string(sheet, row, col, utf8.constData(), format));
}

void writeNumber(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, double value, lxw_format* format)
{
    check(worksheet_write_number(sheet, row, col, value, format));
}

// Both lambdas write at c and then advance it, so the order of the calls alone decides the column
// of each value and has to match headers().
void writeRow(lxw_worksheet* sheet, const Formats& formats, lxw_row_t r, const ApMonthlyRow& ap)
{
    lxw_col_t c = 0;
    const auto text = [&](const QString& value) {
        writeText(sheet, r, c, value, formats.cell(r, c));
        ++c;
    };
    const auto number = [&](double value) {
        writeNumber(sheet, r, c, value, formats.cell(r, c));
        ++c;
    };
    text(ap.zone);
    text(ap.detailedAddress);
    text(ap.apKey);
    text(ap.macAddress);
    // Writes one cell per entry. The headers leave room for twelve, and any other number would
    // shift all the values to the right of them.
    for (double gb : ap.monthlyGb)
        number(gb);
    number(ap.totalGb);
    number(ap.avgGb);
    number(ap.gbDelta);
    text(ap.gbTrend);
    // Excel stores numbers as doubles, which hold whole numbers exactly up to 2^53.
    for (std::int64_t users : ap.monthlyPeakUsers)
        number(double(users));
    number(double(ap.totalPeakUsers));
    number(ap.avgPeakUsers);
    number(double(ap.usersDelta));
    text(ap.usersTrend);
}

void writeYearSheet(lxw_worksheet* sheet, const Formats& formats, int year, const std::vector<ApMonthlyRow>& rows,
                    const QString& exportedStamp)
{
    const QByteArray title = QStringLiteral("Kiv Annual AP Performance Report (%1)").arg(year).toUtf8();
    check(worksheet_merge_range(sheet, kTitleRow, 0, kTitleRow, kLastColumn, title.constData(), formats.title));
    const QByteArray exported = (QStringLiteral("Exported: ") + exportedStamp).toUtf8();
    check(worksheet_merge_range(sheet, kExportedRow, 0, kExportedRow, kLastColumn, exported.constData(),
                                formats.exported));
    const QStringList names = headers();
    for (lxw_col_t c = 0; c < kColumns; ++c)
        writeText(sheet, kHeaderRow, c, names.at(c), separated(c) ? formats.headerSeparated : formats.header);
    // A year without rows keeps its title and headers and shows the notice across the first data
    // row, so the sheet is never left out.
    if (rows.empty()) {
        const QByteArray notice = kNoData.toUtf8();
        check(worksheet_merge_range(sheet, kFirstDataRow, 0, kFirstDataRow, kLastColumn, notice.constData(),
                                    formats.notice));
    } else {
        lxw_row_t r = kFirstDataRow;
        for (const ApMonthlyRow& ap : rows)
            writeRow(sheet, formats, r++, ap);
    }
    // The null format sets no column default, so the look comes from the cell formats alone.
    for (lxw_col_t c = 0; c < kColumns; ++c)
        check(worksheet_set_column(sheet, c, c, columnWidth(c), nullptr));
}

// Excel allows 31 characters in a sheet name; with a four-digit year this takes 19.
QString sheetName(int year) { return QStringLiteral("AP Performance %1").arg(year); }

}  // namespace

// The range comes from the export year alone, 2025 giving 2023-2025, and so must stay in step with
// the year list in exportExcel().
QString ApPerformanceExcelExporter::fileName(const QDateTime& exportTime)
{
    const int year = exportTime.date().year();
    return QStringLiteral("kiv_ap_performance_%1-%2_%3.xlsx")
        .arg(year - 2)
        .arg(year)
        .arg(exportTime.toString(QStringLiteral("yyyyMMdd_HHmm")));
}

// Local time, with the fraction added by hand because QDateTime holds only milliseconds. A
// fraction of 345000 µs gives "345", 5000 gives "005" and 345678 keeps all six digits.
QString ApPerformanceExcelExporter::exportedStamp(std::int64_t epochUs)
{
    const std::chrono::microseconds us(epochUs);
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(us);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms.count());
    // Rounding down rather than toward zero keeps the fraction positive before 1970: -1 µs belongs
    // to second -1 and leaves 999999.
    const std::int64_t micros = (us - std::chrono::floor<std::chrono::seconds>(us)).count();
    const QString base = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss."));
    if (micros % 1000 == 0)
        return base + QStringLiteral("%1").arg(micros / 1000, 3, 10, QLatin1Char('0'));
    return base + QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0'));
}

QByteArray ApPerformanceExcelExporter::buildWorkbook(const std::vector<YearSheet>& sheets, std::int64_t exportEpochUs)
{
    const QString stamp = exportedStamp(exportEpochUs);
    return XlsxTableWriter::encode(
        [&](lxw_workbook* workbook) {
            const Formats formats(workbook);
            for (const YearSheet& year : sheets) {
                const QByteArray name = sheetName(year.year).toUtf8();
                // libxlsxwriter refuses a second sheet of the same name, so an existing one is
                // looked up first and reused.
                lxw_worksheet* sheet = workbook_get_worksheet_by_name(workbook, name.constData());
                if (!sheet)
                    sheet = workbook_add_worksheet(workbook, name.constData());
                if (!sheet)
                    fail(QStringLiteral("sheet refused: ") + sheetName(year.year));
                writeYearSheet(sheet, formats, year.year, year.rows, stamp);
            }
        },
        kEncodingFailed);
}

QCoro::Task<ApPerformanceExport> ApPerformanceExcelExporter::exportExcel() { return exportExcel(ModemFleetService::instance()); }

// The fleet is held by reference across the waits, so it must outlive the returned task.
QCoro::Task<ApPerformanceExport> ApPerformanceExcelExporter::exportExcel(ModemFleetService& fleet)
{
    // One reading serves the year list, the stamp and the file name, so they agree even if the
    // year turns during the export.
    const std::int64_t nowUs = clock().nowUs();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowUs / 1000);
    const int year = now.date().year();
    const std::vector<int> years{year, year - 1, year - 2};

    ModemFleetHistory history(fleet);
    std::vector<QCoro::Task<std::vector<ApMonthlyRow>>> matrices;
    // QCoro tasks start when they are created, so all three reads are begun before the first is
    // awaited.
    for (int y : years)
        matrices.push_back(history.buildMonthlyMatrix(y));
    std::vector<YearSheet> sheets;
    bool hasData = false;
    for (std::size_t i = 0; i < years.size(); ++i) {
        // Awaiting by index keeps the sheets newest first, whichever read finishes first. An error
        // in a read leaves the coroutine here, before any workbook is built.
        YearSheet sheet{years[i], co_await std::move(matrices[i])};
        hasData = hasData || !sheet.rows.empty();
        sheets.push_back(std::move(sheet));
    }
    ApPerformanceExport result;
    // The rows are moved into the job, so the worker shares none of them with this coroutine. The
    // workbook is built even when hasData is false.
    result.bytes = co_await runWorkerJob([sheets = std::move(sheets), nowUs] { return buildWorkbook(sheets, nowUs); });
    result.fileName = fileName(now);
    result.years = years;
    result.hasData = hasData;
    co_return result;
}

}  // namespace kiv
