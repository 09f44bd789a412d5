// The Risk & Alerts tab's export read back by real readers: openpyxl for the workbook, Python's
// zipfile for the archive of CSV text; and the red message when the export fails.

#include "risk_tab_fixture.h"

#include "services/export_engine_service.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QPushButton>

#include <nlohmann/json.hpp>

using namespace kiv;
using namespace kiv::test;
using nlohmann::ordered_json;

namespace {

// The tests start an export from the tab, wait until its file exists, then give the file's path to
// a Python script and compare what that prints with the expected rows. Each script prints a single
// JSON document, which is parsed here and so must be all there is on standard output. The first
// test goes through the export menu and reads both formats; the second calls the export directly,
// first with no shops and then with a folder that cannot be made.
ordered_json python(const char* script, const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
    // Output and exit code are complete only once the process has ended. The check is an EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return ordered_json::parse(process.readAllStandardOutput().toStdString());
}

// Row 1 is the header row, as openpyxl counts from 1; for each of its cells the script gives the
// bold flag, the text colour and the fill colour.
const char* kReadWorkbook = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
rows = [[c.value for c in row] for row in ws.iter_rows()]
head = [[c.font.b, c.font.color.rgb, c.fill.fgColor.rgb] for c in ws[1]]
print(json.dumps({'sheets': wb.sheetnames, 'rows': rows, 'head': head}))
)";

// Each archive entry becomes a pair of name and text, so one entry too many would also fail the
// comparison.
const char* kReadZip = R"(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps([[i.filename, z.read(i).decode('utf-8')] for i in z.infolist()]))
)";

// The date is the fixture's fixed day, 15 June 2026; both formats share this stem and differ only
// in the suffix.
const QString kStem = QStringLiteral("Shop_Performance_Export_20260615");

}  // namespace

using RiskExport = RiskTabFixture;

TEST_F(RiskExport, WorkbookAndArchiveHoldEveryShopOnce)
{
    putShop(QStringLiteral("back"), QStringLiteral("North"));
    putShop(QStringLiteral("cmd"), QStringLiteral("North"));
    save({sale(QStringLiteral("r"), QStringLiteral("back"), at(2026, 6, 1), -1500, 0),
          sale(QStringLiteral("s"), QStringLiteral("cmd"), at(2026, 6, 2), 800, 100)});
    // Saving under the same id renames the shop, and the new name starts with an equals sign,
    // which a spreadsheet would take for a formula.
    sync(clients().saveShop(Shop({.id = QStringLiteral("cmd"),
                                  .name = QStringLiteral("=cmd"),
                                  .address = {},
                                  .location = QStringLiteral("North"),
                                  .ownerName = {},
                                  .ownerPhone = {}})));
    ASSERT_TRUE(waitUntil([&] { return findShop(QStringLiteral("cmd"))->name == QStringLiteral("=cmd"); }));
    ClientsRiskAlertsTab& t = tab();
    ASSERT_EQ(t.exportRows().size(), 2u);

    QMenu* menu = t.exportButton()->menu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Export as Excel (.xlsx)"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Export as CSV (.zip)"));
    EXPECT_EQ(t.exportButton()->text(), QStringLiteral("Export"));
    EXPECT_EQ(t.exportButton()->toolTip(), QStringLiteral("Export both tables"));

    const QString folder = ExportEngineService::downloadsFolder();
    // Triggering a menu action returns nothing to wait on, so the test polls for the file.
    menu->actions()[1]->trigger();
    const QString zip = QDir(folder).filePath(kStem + QStringLiteral(".zip"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(zip); }));
    // Sales of 800 with 100 paid leave 700 due, and 100 / 800 gives 12.5%. The shop with -1500
    // reads "Settled" and has no best or worst month. The name gets a leading apostrophe, and the
    // last row has no line break after it.
    const QString csv = QStringLiteral(
        "Rank,Shop,Location,Avg Monthly,Total Sales,Total Due,Repayment %,Free Cards Cost,Free Cards %,Best Month,"
        "Best Month Sales,Worst Month,Worst Month Sales\r\n"
        "#1,'=cmd,North,800,800,700,12.5%,-,0.0%,Jun,800,Jun,800\r\n"
        "#2,Shop back,North,0,-1500,Settled,0.0%,-,0.0%,-,-,-,-");
    EXPECT_EQ(python(kReadZip, {zip}), ordered_json::array({{"Shop_Performance.csv", csv.toStdString()}}));

    menu->actions()[0]->trigger();
    const QString book = QDir(folder).filePath(kStem + QStringLiteral(".xlsx"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(book); }));
    const ordered_json read = python(kReadWorkbook, {book});
    EXPECT_EQ(read["sheets"], ordered_json::array({"Shop Performance"}));
    // One header row and two shops; the 13 columns are those of the CSV header.
    ASSERT_EQ(read["rows"].size(), 3u);
    EXPECT_EQ(read["rows"][0].size(), 13u);
    EXPECT_EQ(read["rows"][0][0], "Rank");
    // Column 4 is Total Sales, and the figure comes back as a string, not a number.
    EXPECT_EQ(read["rows"][2][4], "-1500");
    EXPECT_EQ(read["rows"][1][1], "=cmd");  // a text cell, never a formula
    for (const ordered_json& head : read["head"])
        EXPECT_EQ(head, ordered_json::array({true, "FFFFFFFF", "FF0F172A"}));
    EXPECT_TRUE(messages.empty());  // success stays silent
}

TEST_F(RiskExport, NoShopsExportsTheHeadersAndAFailureIsShownInRed)
{
    ClientsRiskAlertsTab& t = tab();
    const QString folder = ExportEngineService::downloadsFolder();
    sync(t.exportAs(ExportFormat::csv));
    EXPECT_EQ(python(kReadZip, {QDir(folder).filePath(kStem + QStringLiteral(".zip"))}),
              ordered_json::array({{"Shop_Performance.csv",
                                    "Rank,Shop,Location,Avg Monthly,Total Sales,Total Due,Repayment %,Free Cards Cost,"
                                    "Free Cards %,Best Month,Best Month Sales,Worst Month,Worst Month Sales"}}));
    EXPECT_TRUE(messages.empty());

    // Downloads is a file: nothing can be saved there.
    QDir(folder).removeRecursively();
    // The folder has to be gone before a plain file can take its path; with that file there,
    // creating the folder fails.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    sync(t.exportAs(ExportFormat::excel));
    // The earlier export left no message, so this one belongs to the failed export.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Export failed: Could not create the folder ")))
        << messages[0].text.toStdString();
    EXPECT_EQ(messages[0].colour, QColor(0xEF, 0x44, 0x44));
    EXPECT_EQ(messages[0].duration, std::chrono::milliseconds(5000));
}
