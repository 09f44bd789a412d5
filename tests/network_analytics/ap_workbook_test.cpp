// The three-year access-point workbook read back by openpyxl: its name and sheets from the fleet's
// history, the merged title rows, headers, fills, borders, widths, the notice of an empty year,
// unrounded numbers and text cells that never turn into formulas.

#include "analytics_fixture.h"

#include "core/data/local/analytics_database.h"
#include "core/utils/state_error.h"
#include "features/network_analytics/services/ap_performance_excel_exporter.h"
#include "support/test_helpers.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace kiv::test {
namespace {

using nlohmann::ordered_json;

// Run with python -c, this prints the workbook as one JSON object. Colours keep their last six
// digits, so the alpha part is dropped, and a theme colour becomes null. One width entry may cover
// several columns, so it is expanded to one key per letter. Rows 1 to 7 are kept even where blank,
// so the styles of empty cells can be checked; below them only cells with a value appear. Formulas
// are not evaluated, so one would show the type "f".
const char* kReadWorkbook = R"(
import json, sys, openpyxl
def rgb(colour):
    value = getattr(colour, 'rgb', None)
    return value[-6:] if isinstance(value, str) else None
def style(c):
    return {'fill': rgb(c.fill.fgColor) if c.fill.fill_type == 'solid' else None,
            'font': [bool(c.font.b), bool(c.font.i), float(c.font.sz or 0), rgb(c.font.color)],
            'align': [c.alignment.horizontal, c.alignment.vertical],
            'right': [c.border.right.style, rgb(c.border.right.color)],
            'bottom': [c.border.bottom.style, rgb(c.border.bottom.color)]}
wb = openpyxl.load_workbook(sys.argv[1])
out = {'sheets': wb.sheetnames, 'content': {}}
for ws in wb.worksheets:
    widths = {}
    for d in ws.column_dimensions.values():
        if d.customWidth:
            for col in range(d.min, d.max + 1):
                widths[openpyxl.utils.get_column_letter(col)] = d.width
    cells = {}
    for row in ws.iter_rows(min_row=1, max_row=ws.max_row):
        for c in row:
            if c.value is not None or c.row <= 7:
                cells[c.coordinate] = {'v': c.value, 't': c.data_type, 's': style(c)}
    out['content'][ws.title] = {'merged': sorted(str(r) for r in ws.merged_cells.ranges),
                                'widths': widths, 'cells': cells, 'maxRow': ws.max_row}
print(json.dumps(out))
)";

// Goes through a real file and a separate reader, so the checks see what a spreadsheet program
// would load. The machine needs openpyxl installed for this interpreter. The temporary folder
// disappears on return, after the output has been parsed.
ordered_json readWorkbook(const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    QFile file(path);
    // ASSERT macros cannot be used in a function that returns a value, so a failure here is
    // recorded and the run goes on; parse then throws if the script printed nothing.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes; without it the script could open a truncated archive.
    file.close();
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReadWorkbook), path});
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return ordered_json::parse(process.readAllStandardOutput().toStdString());
}

// Only January and December get figures here, and the totals are derived by hand from those two.
// With firstMonthGb = 1 the total is 3.5, the average 1.75 and the growth 1.5. The trend text is
// fixed as growing, so it fits only a first month below 2.5.
ApMonthlyRow row(const QString& key, const QString& zone, double firstMonthGb)
{
    ApMonthlyRow r;
    r.apKey = key;
    r.zone = zone;
    r.macAddress = QStringLiteral("AA:BB:CC:DD:EE:01");
    r.detailedAddress = QStringLiteral("Near gate");
    r.monthlyGb[0] = firstMonthGb;
    r.monthlyGb[11] = 2.5;
    r.monthlyPeakUsers[0] = 3;
    r.monthlyPeakUsers[11] = 7;
    r.totalGb = firstMonthGb + 2.5;
    // The average divides by the two months with data, not by twelve; the users' average of 5
    // follows the same rule from 3 + 7.
    r.avgGb = r.totalGb / 2;
    r.gbDelta = 2.5 - firstMonthGb;
    r.gbTrend = QStringLiteral("↑ Growing");
    r.totalPeakUsers = 10;
    r.avgPeakUsers = 5;
    r.usersDelta = 4;
    r.usersTrend = QStringLiteral("↑ Growing");
    return r;
}

class ApWorkbook : public AnalyticsFixture<> {};

// Feeds hand-made rows straight to the builder, so layout and cell types are tested without a
// database.
TEST_F(ApWorkbook, SheetsStylesAndCells)
{
    // The vector's order becomes the sheet order. The first zone looks like a formula, the second
    // is empty, and the year 2024 has no rows at all.
    std::vector<ApPerformanceExcelExporter::YearSheet> years{
        {2025, {row(QStringLiteral("wlan1"), QStringLiteral("=1+1"), 0.123456789), row(QStringLiteral("hs-cafe"), {}, 1)}},
        {2024, {}},
    };
    // Built from local time, so the expected stamp is the same in whichever zone the test runs;
    // the builder takes microseconds, hence the factor of 1000.
    const QDateTime at(QDate(2025, 1, 5), QTime(9, 30, 12, 345));
    const ordered_json book = readWorkbook(ApPerformanceExcelExporter::buildWorkbook(years, at.toMSecsSinceEpoch() * 1000));
    EXPECT_EQ(book["sheets"], ordered_json::parse(R"(["AP Performance 2025","AP Performance 2024"])"));

    const ordered_json& full = book["content"]["AP Performance 2025"];
    EXPECT_EQ(full["merged"], ordered_json::parse(R"(["A1:AJ1","A2:AJ2"])"));
    // Looking up a key through a const reference needs the key to exist; blank cells can be read
    // here only because the script keeps them in the first seven rows.
    const ordered_json& c = full["cells"];
    EXPECT_EQ(c["A1"]["v"], "Kiv Annual AP Performance Report (2025)");
    EXPECT_EQ(c["A1"]["s"]["fill"], "C65911");
    EXPECT_EQ(c["A1"]["s"]["font"], ordered_json::parse(R"([true,false,14.0,"FFFFFF"])"));
    EXPECT_EQ(c["A1"]["s"]["align"], ordered_json::parse(R"(["center","center"])"));
    EXPECT_EQ(c["A2"]["v"], "Exported: 2025-01-05 09:30:12.345");
    EXPECT_EQ(c["A2"]["s"]["fill"], "F8CBAD");
    EXPECT_EQ(c["A2"]["s"]["font"], ordered_json::parse(R"([false,true,10.0,"000000"])"));

    // The 36 headers of row 4.
    const char* headers[36] = {"Zone", "Address", "Location / AP No", "AP MAC Address", "DATA Jan (GB)", "DATA Feb (GB)",
                               "DATA Mar (GB)", "DATA Apr (GB)", "DATA May (GB)", "DATA Jun (GB)", "DATA Jul (GB)",
                               "DATA Aug (GB)", "DATA Sep (GB)", "DATA Oct (GB)", "DATA Nov (GB)", "DATA Dec (GB)",
                               "Annual Total (GB)", "Monthly Avg (GB)", "Growth GB (Dec-Jan)", "Data Trend", "USR Jan",
                               "USR Feb", "USR Mar", "USR Apr", "USR May", "USR Jun", "USR Jul", "USR Aug", "USR Sep",
                               "USR Oct", "USR Nov", "USR Dec", "Annual Total (Users)", "Monthly Avg (Users)",
                               "Growth Users (Dec-Jan)", "User Trend"};
    // Turns a zero-based index into a column name: 3 gives D, 26 gives AA and 35 gives AJ. It
    // holds up to index 51.
    const auto col = [](int i) {
        return i < 26 ? std::string(1, char('A' + i)) : std::string("A") + char('A' + i - 26);
    };
    for (int i = 0; i < 36; ++i) {
        SCOPED_TRACE(col(i));
        const ordered_json& h = c[col(i) + "4"];
        EXPECT_EQ(h["v"], headers[i]);
        EXPECT_EQ(h["s"]["fill"], "ED7D31");
        EXPECT_EQ(h["s"]["bottom"], ordered_json::parse(R"(["medium","C65911"])"));
        // D closes the columns that identify the access point and T closes the data block before
        // the user columns begin.
        const bool separated = i == 3 || i == 19;
        EXPECT_EQ(h["s"]["right"][0], separated ? ordered_json("medium") : ordered_json(nullptr));
        // D and T keep the separator on the data rows too.
        EXPECT_EQ(c[col(i) + "5"]["s"]["right"][0], separated ? ordered_json("medium") : ordered_json(nullptr));
    }
    // White, then shaded rows; left-aligned text, right-aligned figures; a thin light rule.
    EXPECT_EQ(c["A5"]["s"]["fill"], "FFFFFF");
    // The second row has no zone, so this also shows that an empty cell gets the shading.
    EXPECT_EQ(c["A6"]["s"]["fill"], "FCE4D6");
    EXPECT_EQ(c["T6"]["s"]["fill"], "FCE4D6");
    EXPECT_EQ(c["A5"]["s"]["align"], ordered_json::parse(R"(["left","center"])"));
    EXPECT_EQ(c["E5"]["s"]["align"], ordered_json::parse(R"(["right","center"])"));
    EXPECT_EQ(c["E5"]["s"]["bottom"], ordered_json::parse(R"(["thin","F2F2F2"])"));
    EXPECT_EQ(c["E5"]["s"]["font"][2], 10.0);

    // Operator text stays text; numbers are written unrounded; the empty address cell is styled.
    EXPECT_EQ(c["A5"]["v"], "=1+1");
    // The type tells the two cases apart: a formula would carry the same text in the value but "f"
    // here.
    EXPECT_EQ(c["A5"]["t"], "s");
    EXPECT_EQ(c["C5"]["v"], "wlan1");
    EXPECT_EQ(c["D5"]["v"], "AA:BB:CC:DD:EE:01");
    // Compared exactly, so any rounding on the way into the file fails.
    EXPECT_EQ(c["E5"]["v"], 0.123456789);
    EXPECT_EQ(c["E5"]["t"], "n");
    EXPECT_EQ(c["T5"]["v"], "↑ Growing");
    EXPECT_EQ(c["U5"]["v"], 3);
    EXPECT_EQ(c["AG5"]["v"], 10);
    EXPECT_EQ(c["AH5"]["v"], 5);
    EXPECT_EQ(c["AI5"]["v"], 4);
    EXPECT_EQ(c["C6"]["v"], "hs-cafe");
    // Two rows starting at row 5 end at row 6, so nothing such as a totals line follows them.
    EXPECT_EQ(full["maxRow"], 6);

    // Widths as set; the file stores each with the writer's padding of 0.7109375 characters.
    const ordered_json& w = full["widths"];
    const std::pair<const char*, double> widths[] = {{"A", 15}, {"B", 20}, {"C", 18}, {"D", 22},
                                                     {"T", 14}, {"AJ", 14}, {"E", 11}, {"AI", 11}};
    for (const auto& [column, width] : widths)
        EXPECT_DOUBLE_EQ(w[column].get<double>() - 0.7109375, width) << column;
    // Each of the 36 columns has its own explicit width, counted after the script has expanded
    // shared entries.
    EXPECT_EQ(w.size(), 36u);

    // An empty year still has its sheet with the notice.
    const ordered_json& empty = book["content"]["AP Performance 2024"];
    // The notice takes row 5, where data would start, merged across the full table width.
    EXPECT_EQ(empty["merged"], ordered_json::parse(R"(["A1:AJ1","A2:AJ2","A5:AJ5"])"));
    EXPECT_EQ(empty["cells"]["A5"]["v"], "(No historical data - connect Kiv to MikroTik to begin accumulating)");
    EXPECT_EQ(empty["cells"]["A5"]["s"]["font"][1], true);
    EXPECT_EQ(empty["cells"]["A5"]["s"]["align"][0], "center");
}

// Milliseconds show even when zero, while the three microsecond digits appear only when they are
// not zero: 7 extra microseconds turn .345 into .345007.
TEST_F(ApWorkbook, StampOfTheExportTime)
{
    const std::int64_t us = QDateTime(QDate(2025, 1, 5), QTime(9, 30, 12, 345)).toMSecsSinceEpoch() * 1000;
    EXPECT_EQ(ApPerformanceExcelExporter::exportedStamp(us), QStringLiteral("2025-01-05 09:30:12.345"));
    EXPECT_EQ(ApPerformanceExcelExporter::exportedStamp(us + 7), QStringLiteral("2025-01-05 09:30:12.345007"));
    EXPECT_EQ(ApPerformanceExcelExporter::exportedStamp(us - 345'000), QStringLiteral("2025-01-05 09:30:12.000"));
}

TEST_F(ApWorkbook, ThreeYearsOfTheFleetsHistory)
{
    // The extra 250 microseconds must survive into the title row as .345250, though the file name
    // stops at the minute.
    clock.setUs(QDateTime(QDate(2025, 1, 5), QTime(9, 30, 12, 345)).toMSecsSinceEpoch() * 1000 + 250);
    attach(false);
    AnalyticsDatabase analytics(database());
    const auto hour = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(10, 0)).toSecsSinceEpoch(); };
    // History on both sides of 2024 leaves that year empty in the middle, so its sheet must come
    // from the range of years and not from the rows found.
    sync(analytics.batchAddSessionHourlyGb({{QStringLiteral("wlan1"), QStringLiteral("Lobby"), hour(2025, 1, 2), 0.75},
                                            {QStringLiteral("wlan2"), QStringLiteral("Cafe"), hour(2023, 6, 1), 1.25}}));
    // The third argument ends up in column A, which carries the formula-like text through the
    // fleet's own path; it has to be set before the export reads the fleet.
    fleet().updateAlias(QStringLiteral("wlan1"), QStringLiteral("Lobby"), QStringLiteral("=HYPERLINK(\"x\")"), {});

    const ApPerformanceExport out = sync(ApPerformanceExcelExporter::exportExcel(fleet()));
    EXPECT_EQ(out.fileName, QStringLiteral("kiv_ap_performance_2023-2025_20250105_0930.xlsx"));
    // Newest year first, unlike the file name, which runs from oldest to newest.
    EXPECT_EQ(out.years, (std::vector<int>{2025, 2024, 2023}));
    EXPECT_TRUE(out.hasData);
    const ordered_json book = readWorkbook(out.bytes);
    EXPECT_EQ(book["sheets"],
              ordered_json::parse(R"(["AP Performance 2025","AP Performance 2024","AP Performance 2023"])"));
    const ordered_json& y2025 = book["content"]["AP Performance 2025"]["cells"];
    EXPECT_EQ(y2025["A2"]["v"], "Exported: 2025-01-05 09:30:12.345250");
    EXPECT_EQ(y2025["C5"]["v"], "wlan1");
    EXPECT_EQ(y2025["A5"]["v"], "=HYPERLINK(\"x\")");
    EXPECT_EQ(y2025["A5"]["t"], "s");
    EXPECT_EQ(y2025["E5"]["v"], 0.75);
    EXPECT_EQ(book["content"]["AP Performance 2024"]["cells"]["A5"]["v"],
              "(No historical data - connect Kiv to MikroTik to begin accumulating)");
    EXPECT_EQ(book["content"]["AP Performance 2023"]["cells"]["C5"]["v"], "wlan2");
    // January is column E, so June, five columns on, is J.
    EXPECT_EQ(book["content"]["AP Performance 2023"]["cells"]["J5"]["v"], 1.25);  // June
}

// With no history the export still succeeds with three yearly sheets, and hasData is what tells
// the caller that they hold no figures.
TEST_F(ApWorkbook, NoHistoryAtAll)
{
    attach(false);
    const ApPerformanceExport out = sync(ApPerformanceExcelExporter::exportExcel(fleet()));
    EXPECT_FALSE(out.hasData);
    EXPECT_EQ(readWorkbook(out.bytes)["sheets"].size(), 3u);
}

}  // namespace
}  // namespace kiv::test
