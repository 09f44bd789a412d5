// The table export engine against real readers: Python's csv module, openpyxl and zipfile read
// what it writes.

#include "core/locale/locale_provider.h"
#include "core/utils/clock.h"
#include "core/utils/dart_date_time.h"
#include "services/csv_writer.h"
#include "services/export_engine_service.h"
#include "support/test_environment.h"
#include "support/test_helpers.h"
#include "widgets/export_dropdown_button.h"
#include "widgets/floating_message.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kiv;
using nlohmann::ordered_json;

namespace {

// Runs a Python script with arguments and reads its standard output as JSON. Debian's Python,
// which has openpyxl (scripts/packages), whatever other Python comes first on the PATH.
ordered_json python(const char* script, const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    const QByteArray out = process.readAllStandardOutput();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return ordered_json::parse(out.toStdString());
}

const char* kReadCsv = R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    print(json.dumps(list(csv.reader(f))))
)";

const char* kReadWorkbook = R"(
import json, sys, openpyxl
def rgb(colour):
    value = getattr(colour, 'rgb', None)
    return value if isinstance(value, str) else None
wb = openpyxl.load_workbook(sys.argv[1])
out = {'sheets': wb.sheetnames, 'active': wb.sheetnames.index(wb.active.title), 'content': {}}
for ws in wb.worksheets:
    rows = [[[c.value, c.data_type] for c in row] for row in ws.iter_rows()]
    a1 = ws['A1']
    widths = {}
    for d in ws.column_dimensions.values():
        if d.customWidth:
            for col in range(d.min, d.max + 1):
                widths[str(col)] = d.width
    out['content'][ws.title] = {
        'rows': rows, 'widths': widths,
        'header': [a1.font.b, rgb(a1.font.color), rgb(a1.fill.fgColor),
                   a1.fill.fill_type, a1.alignment.horizontal]}
print(json.dumps(out))
)";

const char* kReadSheetNames = R"(
import json, sys, openpyxl
print(json.dumps([openpyxl.load_workbook(path).sheetnames for path in sys.argv[1:]]))
)";

const char* kReadZip = R"(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps([[i.filename, z.read(i).decode('utf-8')] for i in z.infolist()]))
)";

QString downloads() { return ExportEngineService::downloadsFolder(); }

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

DartDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    const QDateTime t(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    return DartDateTime(t.toMSecsSinceEpoch() * 1000, true);
}

const QString kArabicShop = QStringLiteral("مقهى الأمل");

// Every case the CSV must keep apart, with the bytes each gives.
struct CsvCase {
    ExportRow row;
    const char* bytes;
    std::vector<std::string> readBack;  // the fields Python's csv reader gives
};

std::vector<CsvCase> csvCases()
{
    return {
        {{QStringLiteral("Shop, Ltd"), 1500.0, QStringLiteral("say \"hi\"")},
         "\"Shop, Ltd\",1500.0,\"say \"\"hi\"\"\"",
         {"Shop, Ltd", "1500.0", "say \"hi\""}},
        {{QStringLiteral("two\r\nlines"), std::int64_t(-5), QStringLiteral("lone\nLF")},
         "\"two\r\nlines\",-5,\"lone\nLF\"",
         {"two\r\nlines", "-5", "lone\nLF"}},
        {{QStringLiteral("lone\rCR"), -2.5, QStringLiteral("=SUM(A1:A2)")},
         "\"lone\rCR\",-2.5,'=SUM(A1:A2)",
         {"lone\rCR", "-2.5", "'=SUM(A1:A2)"}},
        {{QStringLiteral("+1"), QStringLiteral("-2"), QStringLiteral("@cmd")},
         "'+1,-2,'@cmd",
         {"'+1", "-2", "'@cmd"}},
        // Plain signed decimals (with an optional "%") and a lone "-" stay as they are; anything
        // more is guarded.
        {{QStringLiteral("-1500"), QStringLiteral("-500.00"), QStringLiteral("-12.5%"), QStringLiteral("-1+1"),
          QStringLiteral("-"), QStringLiteral("-1."), QStringLiteral("-.5"), QStringLiteral("-5%%"), QStringLiteral("-%")},
         "-1500,-500.00,-12.5%,'-1+1,-,'-1.,'-.5,'-5%%,'-%",
         {"-1500", "-500.00", "-12.5%", "'-1+1", "-", "'-1.", "'-.5", "'-5%%", "'-%"}},
        {{QStringLiteral("\tTab"), QStringLiteral("\rCR first"), QStringLiteral("=1,2")},
         "'\tTab,\"'\rCR first\",\"'=1,2\"",
         {"'\tTab", "'\rCR first", "'=1,2"}},
        {{kArabicShop, std::monostate{}, utc(2025, 1, 2, 3, 4, 5)},
         "\xd9\x85\xd9\x82\xd9\x87\xd9\x89 \xd8\xa7\xd9\x84\xd8\xa3\xd9\x85\xd9\x84,,2025-01-02T03:04:05.000Z",
         {"\xd9\x85\xd9\x82\xd9\x87\xd9\x89 \xd8\xa7\xd9\x84\xd8\xa3\xd9\x85\xd9\x84", "", "2025-01-02T03:04:05.000Z"}},
        {{}, "", {}},
        {{QStringLiteral("short")}, "short", {"short"}},
        {{std::int64_t(1), 0.1, 1e21, QStringLiteral("x")}, "1,0.1,1e+21,x", {"1", "0.1", "1e+21", "x"}},
    };
}

const QStringList kHeaders{QStringLiteral("Name"), QStringLiteral("المبلغ"), QStringLiteral("Note")};

}  // namespace

TEST(ExportEngine, CsvIsByteExactAndReadsBackAlike)
{
    ExportRows rows;
    QByteArray expected = "Name,\xd8\xa7\xd9\x84\xd9\x85\xd8\xa8\xd9\x84\xd8\xba,Note";
    ordered_json readBack = ordered_json::array({{"Name", "\xd8\xa7\xd9\x84\xd9\x85\xd8\xa8\xd9\x84\xd8\xba", "Note"}});
    for (const CsvCase& c : csvCases()) {
        rows.push_back(c.row);
        expected += "\r\n";
        expected += c.bytes;
        readBack.push_back(c.readBack);
    }
    const QString path = test::sync(ExportEngineService::exportTable(ExportFormat::csv, kHeaders,
                                                                     QStringLiteral("Kiv_Audit_Log"), rows));
    EXPECT_EQ(path, QDir(downloads()).filePath(QStringLiteral("Kiv_Audit_Log.csv")));
    const QByteArray bytes = readFile(path);
    EXPECT_EQ(bytes, expected);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(python(kReadCsv, {path}), readBack);
}

TEST(ExportEngine, WorkbookReadByOpenpyxl)
{
    const ExportRows rows{
        {std::int64_t(1), kArabicShop, 1500.0, QStringLiteral("=HYPERLINK(\"x\")"), utc(2025, 1, 2, 3, 4, 5)},
        {std::int64_t(-5), std::monostate{}, -2.5, QStringLiteral("+1"), QStringLiteral("extra"), QStringLiteral("more")},
        {},
    };
    const QStringList headers{QStringLiteral("Rank"), QStringLiteral("المتجر"), QStringLiteral("Sales"),
                              QStringLiteral("Note"), QStringLiteral("Date")};
    const QString title = QStringLiteral("Shop Leaderboard 2025 for the whole year");  // 40 characters
    ASSERT_EQ(title.size(), 40);
    const QString path = test::sync(ExportEngineService::exportTable(ExportFormat::excel, headers, title, rows));
    EXPECT_EQ(path, QDir(downloads()).filePath(QStringLiteral("Shop_Leaderboard_2025_for_the_whole_year.xlsx")));

    const ordered_json book = python(kReadWorkbook, {path});
    const std::string sheet = title.left(31).toStdString();
    EXPECT_EQ(book["sheets"], ordered_json::array({"Sheet1", sheet}));
    EXPECT_EQ(book["active"], 1);
    const ordered_json& content = book["content"][sheet];
    EXPECT_EQ(content["header"], ordered_json::array({true, "FFFFFFFF", "FF0F172A", "solid", "center"}));
    // 22 characters as Excel shows them; the file stores the width with Excel's padding.
    ASSERT_EQ(content["widths"].size(), 5u);
    for (const auto& [column, width] : content["widths"].items())
        EXPECT_NEAR(width.get<double>(), 22.71, 0.01) << column;
    const ordered_json& r = content["rows"];
    ASSERT_EQ(r.size(), 3u);  // the empty row writes nothing
    EXPECT_EQ(r[0], ordered_json::parse(R"j([["Rank","s"],["المتجر","s"],["Sales","s"],["Note","s"],["Date","s"],[null,"n"]])j"));
    EXPECT_EQ(r[1], ordered_json::parse(
                        R"j([[1,"n"],["مقهى الأمل","s"],[1500,"n"],["=HYPERLINK(\"x\")","s"],["2025-01-02T03:04:05.000Z","s"],[null,"n"]])j"));
    EXPECT_EQ(r[2], ordered_json::parse(R"j([[-5,"n"],[null,"n"],[-2.5,"n"],["+1","s"],["extra","s"],["more","s"]])j"));
}

TEST(ExportEngine, SheetAndFileNamesOfUnsafeTitles)
{
    struct Case {
        QString title;
        QString sheet;
        QString file;
    };
    const std::vector<Case> cases{
        {QStringLiteral("Shop_a/b:c*d?[e]\\f"), QStringLiteral("Shop_a_b_c_d__e__f"), QStringLiteral("Shop_a_b_c_d_[e]_f")},
        {QStringLiteral("sheet1"), QStringLiteral("sheet1 (2)"), QStringLiteral("sheet1")},
        {QStringLiteral("SHEET1"), QStringLiteral("SHEET1 (2)"), QStringLiteral("SHEET1")},
        {QStringLiteral("'quoted'"), QStringLiteral("_quoted_"), QStringLiteral("'quoted'")},
        {QStringLiteral("../up\t<b>|\"c\""), QStringLiteral(".._up_<b>|\"c\""), QStringLiteral("___up__b___c_")},
        {QStringLiteral("..."), QStringLiteral("..."), QStringLiteral("___")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExportEngineService::titledSheetName(c.title), c.sheet) << c.title.toStdString();
        EXPECT_EQ(ExportEngineService::safeFileName(c.title), c.file) << c.title.toStdString();
    }
    // The writer takes every such sheet name, and every file lands directly in Downloads.
    QStringList paths;
    ordered_json sheets = ordered_json::array();
    for (const Case& c : cases) {
        paths << test::sync(
            ExportEngineService::exportTable(ExportFormat::excel, {QStringLiteral("A")}, c.title, {{std::int64_t(1)}}));
        EXPECT_EQ(paths.last(), QDir(downloads()).filePath(c.file + QStringLiteral(".xlsx")));
        sheets.push_back({"Sheet1", c.sheet.toStdString()});
    }
    EXPECT_EQ(python(kReadSheetNames, paths), sheets);
    EXPECT_EQ(QDir(downloads()).entryList(QDir::Files).size(), qsizetype(cases.size()));
    EXPECT_EQ(QDir(test::PerTestEnvironment::home()).entryList({QStringLiteral("*.xlsx")}).size(), 0);
}

TEST(ExportEngine, WebDownloadStaysInTheKivDocumentsFolder)
{
    const QString path =
        test::sync(ExportEngineService::triggerWebDownload("PK bytes", QStringLiteral("../../AP Report/../x.xlsx")));
    const QString folder = QDir(test::PerTestEnvironment::home()).filePath(QStringLiteral("Documents/Kiv"));
    EXPECT_EQ(path, QDir(folder).filePath(QStringLiteral("___.._AP_Report_.._x.xlsx")));
    EXPECT_EQ(readFile(path), "PK bytes");
    // A second write of the same name replaces the file.
    test::sync(ExportEngineService::triggerWebDownload("new", QStringLiteral("../../AP Report/../x.xlsx")));
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
}

TEST(ExportEngine, RepeatedExportOverwrites)
{
    const QString title = QStringLiteral("Shop_Leaderboard_YTD");
    test::sync(ExportEngineService::exportTable(ExportFormat::csv, {QStringLiteral("A")}, title,
                                                {{QStringLiteral("first, longer text")}}));
    const QString path =
        test::sync(ExportEngineService::exportTable(ExportFormat::csv, {QStringLiteral("A")}, title, {{QStringLiteral("2nd")}}));
    EXPECT_EQ(readFile(path), "A\r\n2nd");
    EXPECT_EQ(QDir(downloads()).entryList(QDir::Files), QStringList{QStringLiteral("Shop_Leaderboard_YTD.csv")});
}

TEST(ExportEngine, DualExportWritesIdenticalSetsOnceAndAnotherApart)
{
    FakeClock clock(QDateTime(QDate(2025, 3, 9), QTime(10, 0)).toMSecsSinceEpoch());
    setClock(&clock);
    const ExportRows rows{{std::int64_t(1), kArabicShop, QStringLiteral("Souq"), 120.5}};
    const ExportRows other{{std::int64_t(2), QStringLiteral("Beta"), QStringLiteral("=cmd"), 7.0}};
    const QStringList& headers = ExportEngineService::dualHeaders();
    ASSERT_EQ(headers.size(), 13);

    const QString zip = test::sync(ExportEngineService::exportDual(ExportFormat::csv, rows, rows));
    EXPECT_EQ(zip, QDir(downloads()).filePath(QStringLiteral("Shop_Performance_Export_20250309.zip")));
    const std::string csv = ExportEngineService::buildCsv(headers, rows).toStdString();
    EXPECT_EQ(python(kReadZip, {zip}), ordered_json::array({{"Shop_Performance.csv", csv}}));

    test::sync(ExportEngineService::exportDual(ExportFormat::csv, rows, other));
    const std::string otherCsv = ExportEngineService::buildCsv(headers, other).toStdString();
    EXPECT_EQ(python(kReadZip, {zip}),
              ordered_json::array({{"Shop_Performance.csv", csv}, {"Shop_Performance_2.csv", otherCsv}}));

    const QString book = test::sync(ExportEngineService::exportDual(ExportFormat::excel, rows, rows));
    EXPECT_EQ(book, QDir(downloads()).filePath(QStringLiteral("Shop_Performance_Export_20250309.xlsx")));
    ordered_json read = python(kReadWorkbook, {book});
    EXPECT_EQ(read["sheets"], ordered_json::array({"Shop Performance"}));
    EXPECT_EQ(read["content"]["Shop Performance"]["rows"].size(), 2u);
    EXPECT_EQ(read["content"]["Shop Performance"]["widths"].size(), 13u);

    test::sync(ExportEngineService::exportDual(ExportFormat::excel, rows, other));
    read = python(kReadWorkbook, {book});
    EXPECT_EQ(read["sheets"], ordered_json::array({"Shop Performance", "Shop Performance 2"}));
    EXPECT_EQ(read["active"], 0);
    EXPECT_EQ(read["content"]["Shop Performance 2"]["rows"][1][2], ordered_json::array({"=cmd", "s"}));
}

TEST(ExportEngine, DropdownRunsOneExportAtATimeAndReportsTheOutcome)
{
    LocaleProvider locale;
    std::vector<FloatingMessage> messages;
    FloatingMessages::setPresenter([&](const FloatingMessage& m) { messages.push_back(m); });
    int rowsAsked = 0;
    ExportDropdownButton button(locale, QStringLiteral("Kiv_Audit_Log"),
                                {QStringLiteral("Timestamp"), QStringLiteral("User")}, [&] {
                                    ++rowsAsked;
                                    return ExportRows{{QStringLiteral("2025-01-01"), QStringLiteral("owner")}};
                                });
    EXPECT_EQ(button.text(), QStringLiteral("Export"));
    EXPECT_EQ(button.menu()->actions().size(), 2);
    EXPECT_EQ(button.csvAction()->text(), QStringLiteral("Export to CSV"));
    EXPECT_EQ(button.excelAction()->text(), QStringLiteral("Export to Excel (.xlsx)"));

    button.csvAction()->trigger();
    EXPECT_TRUE(button.isBusy());
    EXPECT_EQ(button.text(), QStringLiteral("Exporting\u2026"));
    EXPECT_FALSE(button.menu()->isEnabled());
    button.choose(ExportFormat::excel);  // ignored while busy
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button.isBusy(); }, 10000));
    EXPECT_EQ(rowsAsked, 1);
    EXPECT_EQ(button.text(), QStringLiteral("Export"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Kiv_Audit_Log \u2014 CSV export complete"));
    EXPECT_EQ(messages[0].colour, QColor(0x10, 0xB9, 0x81));
    EXPECT_EQ(messages[0].duration, std::chrono::milliseconds(3000));
    EXPECT_EQ(QDir(downloads()).entryList(QDir::Files), QStringList{QStringLiteral("Kiv_Audit_Log.csv")});

    // Downloads is a file now: the export fails and says why.
    QDir(downloads()).removeRecursively();
    QFile blocker(downloads());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    button.excelAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button.isBusy(); }, 10000));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[1].text.startsWith(QStringLiteral("Export failed: Could not create the folder ")))
        << messages[1].text.toStdString();
    EXPECT_EQ(messages[1].colour, QColor(0xEF, 0x44, 0x44));
    EXPECT_EQ(messages[1].duration, std::chrono::milliseconds(5000));
    EXPECT_TRUE(button.menu()->isEnabled());

    locale.setLocale(QStringLiteral("ar"));
    EXPECT_EQ(button.text(), QStringLiteral("تصدير"));
}
