// The logs screen over a trail recorded through the users holder: the list, the counts, the
// filters and Clear, the export read back by Python's csv and openpyxl, and the list following
// new entries one insertion at a time.

#include "shell/shell_fixture.h"

#include "core/locale/locale_provider.h"
#include "features/system_management/models/audit_log_list_model.h"
#include "core/security/rbac_session.h"
#include "core/utils/clock.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/system_management/screens/logs_screen.h"
#include "services/export_engine_service.h"
#include "support/screen_helpers.h"
#include "widgets/admin_filter_dropdown.h"
#include "widgets/export_dropdown_button.h"
#include "widgets/floating_message.h"
#include "widgets/navigator.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace kiv;
using namespace kiv::test;
using nlohmann::ordered_json;

namespace {

// The path reaches the script as sys.argv[1], and the script must print one JSON value and nothing
// else, since its whole output is parsed.
ordered_json python(const char* script, const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    // These checks are EXPECT because an ASSERT cannot leave a function that returns a value.
    // After a failed run the parse still happens, and it throws when there is no output.
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return ordered_json::parse(process.readAllStandardOutput().toStdString());
}

// newline='' leaves line breaks inside quoted fields to the csv module, and utf-8-sig drops a byte
// order mark, which would otherwise stick to the first header cell and break its comparison.
const char* kReadCsv = R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    print(json.dumps(list(csv.reader(f))))
)";

// Empty cells become '' so that one set of expectations fits both formats. The extra last entry is
// the data type of the seventh cell: openpyxl gives "=1+1" as the value of a formula ('f') and of
// a string ('s') alike, so the value alone could not tell them apart.
const char* kReadWorkbook = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([[c.value if c.value is not None else '' for c in row] + [row[6].data_type] for row in ws.iter_rows()]))
)";

class LogsTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The clock is a member handed over by address, so TearDown() must take it back before the
        // fixture dies.
        setClock(&clock);
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
        RbacSession::setActiveUser(ownerUser());
    }
    void TearDown() override
    {
        screen.reset();
        settle();
        FloatingMessages::setPresenter({});
        RbacSession::resetForTests();
        setClock(nullptr);
    }
    void log(const QString& action, SystemModule module, LogSeverity severity, const QString& details = {})
    {
        // The clock moves a minute before each entry, so no two entries share a time and the
        // newest-first order is unambiguous.
        clock.advanceMs(60'000);
        rbac.logDelegatedAction(action, module, severity, details, QStringLiteral("owner_1"), QStringLiteral("Ali"));
    }
    // One entry each of success, info, critical and warning, two of them from the network module
    // and the inventory one newest. The numbers in the tests rest on this mix.
    void fixtureTrail()
    {
        log(QStringLiteral("ROUTER_CREDENTIALS_SAVED"), SystemModule::network, LogSeverity::success, QStringLiteral("10.0.0.1"));
        log(QStringLiteral("DELEGATE_CREATED"), SystemModule::auth, LogSeverity::info, QStringLiteral("sara"));
        log(QStringLiteral("SSH_COMMAND"), SystemModule::network, LogSeverity::critical, QStringLiteral("=1+1"));
        log(QStringLiteral("CARD_UPDATED"), SystemModule::inventory, LogSeverity::warning, QStringLiteral("batch 7"));
    }
    LogsScreen* open()
    {
        screen = std::make_unique<LogsScreen>(locale, rbac, nav);
        screen->resize(1100, 760);
        screen->show();
        settle();
        return screen.get();
    }
    QString text(const QString& key) const { return findByKey<QLabel>(screen.get(), key)->text(); }

    // The start is 10:00 UTC; log() steps before it writes, so the first entry falls on 10:01.
    FakeClock clock{1'741'168'800'000};  // 5 March 2025
    LocaleProvider locale;
    RbacProvider rbac;
    Navigator nav;
    std::vector<FloatingMessage> messages;
    // Declared last so that it is destroyed first, before the locale, the users holder and the
    // navigator it was built on.
    std::unique_ptr<LogsScreen> screen;
};

}  // namespace

TEST_F(LogsTest, AnEmptyTrailShowsTheEmptyTextAndZeroCounts)
{
    open();
    auto* body = screen->findChild<QStackedWidget*>();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->currentWidget()->objectName(), QStringLiteral("logs_empty"));
    EXPECT_EQ(text(QStringLiteral("logs_empty")), QStringLiteral("No matching audit records."));
    EXPECT_TRUE(text(QStringLiteral("logs_chip_critical")).endsWith(QStringLiteral("0 Critical")));
    EXPECT_EQ(shown(text(QStringLiteral("logs_total"))), QStringLiteral("0 total events"));
    EXPECT_FALSE(findByKey<QPushButton>(screen.get(), QStringLiteral("logs_clear"))->isVisible());
}

TEST_F(LogsTest, FiltersChangeTheListNotTheCountsAndClearEmptiesTheSearch)
{
    fixtureTrail();
    open();
    EXPECT_EQ(screen->model().rowCount(), 4);
    EXPECT_EQ(screen->model().index(0).data(AuditLogListModel::ActionRole).toString(), QStringLiteral("CARD_UPDATED"));
    auto* severity = findByKey<AdminFilterDropdown>(screen.get(), QStringLiteral("logs_severity"));
    // The callback stands for the user's pick, and setValue() moves the dropdown itself, so the
    // later check for std::nullopt has a value that Clear must have removed.
    severity->onChanged(3);  // critical
    severity->setValue(3);
    EXPECT_EQ(screen->model().rowCount(), 1);
    // One row is left in the list, yet the info chip still counts its entry and the total stays 4:
    // the counts cover the whole trail.
    EXPECT_TRUE(text(QStringLiteral("logs_chip_critical")).endsWith(QStringLiteral("1 Critical")));
    EXPECT_TRUE(text(QStringLiteral("logs_chip_info")).endsWith(QStringLiteral("1 Info")));
    EXPECT_EQ(shown(text(QStringLiteral("logs_total"))), QStringLiteral("4 total events"));

    auto* search = findByKey<QLineEdit>(screen.get(), QStringLiteral("logs_search"));
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("ssh"));
    // The severity filter already leaves only the SSH_COMMAND row, so the row count alone would
    // not show that the typed keys reached the filter.
    EXPECT_EQ(screen->filter().search, QStringLiteral("ssh"));
    EXPECT_EQ(screen->model().rowCount(), 1);
    auto* clear = findByKey<QPushButton>(screen.get(), QStringLiteral("logs_clear"));
    ASSERT_TRUE(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_FALSE(screen->filter().isActive());
    EXPECT_EQ(severity->value(), std::nullopt);
    EXPECT_EQ(screen->model().rowCount(), 4);
    EXPECT_FALSE(clear->isVisible());
}

TEST_F(LogsTest, TheExportTakesTheFilteredRowsNewestFirst)
{
    fixtureTrail();
    open();
    AuditLogFilter network;
    network.module = SystemModule::network;
    screen->setFilter(network);
    const QString folder = ExportEngineService::downloadsFolder();
    for (const bool excel : {false, true}) {
        SCOPED_TRACE(excel ? "xlsx" : "csv");
        ExportDropdownButton* button = screen->exportButton();
        (excel ? button->excelAction() : button->csvAction())->trigger();
        ASSERT_TRUE(waitUntil([&] { return !button->isBusy(); }, 15000));
        const ordered_json rows = python(excel ? kReadWorkbook : kReadCsv,
                                         folder + (excel ? QStringLiteral("/Kiv_Audit_Log.xlsx") : QStringLiteral("/Kiv_Audit_Log.csv")));
        // The header plus the two network entries out of four, the newer SSH_COMMAND above
        // ROUTER_CREDENTIALS_SAVED.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0][0], "Timestamp");
        EXPECT_EQ(rows[0][6], "Details");
        EXPECT_EQ(rows[1][4], "SSH_COMMAND");
        EXPECT_EQ(rows[1][2], "");
        EXPECT_EQ(rows[1][3], "NETWORK");
        EXPECT_EQ(rows[1][5], "CRITICAL");
        EXPECT_EQ(rows[2][4], "ROUTER_CREDENTIALS_SAVED");
        EXPECT_EQ(rows[2][0].get<std::string>().find('Z'), std::string::npos);
        if (excel) {
            EXPECT_EQ(rows[1][6], "=1+1");
            EXPECT_EQ(rows[1][7], "s");  // text, not a formula
        } else {
            // The CSV writer guards a leading "=" so that a spreadsheet does not run it.
            EXPECT_EQ(rows[1][6], "'=1+1");
        }
    }
}

TEST_F(LogsTest, NewEntriesAreOneInsertionEachAndTheOldestLeavesByOneRemoval)
{
    // 999 entries leave one place free under the expected limit of 1000, so the first new entry
    // only inserts and the second must also push one out.
    for (int i = 0; i < 999; ++i)
        log(QStringLiteral("SSH_COMMAND"), SystemModule::network, LogSeverity::info, QString::number(i));
    open();
    QAbstractItemModelTester tester(&screen->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserts(&screen->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&screen->model(), &QAbstractItemModel::rowsRemoved);
    // A model rebuilt by reset would show the right rows too, but a view loses its selection and
    // scroll position on a reset, so this count must stay 0.
    QSignalSpy resets(&screen->model(), &QAbstractItemModel::modelReset);
    log(QStringLiteral("DELEGATE_CREATED"), SystemModule::auth, LogSeverity::info);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(removals.count(), 0);
    EXPECT_EQ(screen->model().rowCount(), 1000);
    log(QStringLiteral("DELEGATE_DELETED"), SystemModule::auth, LogSeverity::warning);
    EXPECT_EQ(inserts.count(), 2);
    EXPECT_EQ(removals.count(), 1);
    // Argument 1 of rowsRemoved is the first row removed. Row 999 means the oldest leaves before
    // the new one enters: 1000 rows, then 999, then 1000 again. Were the insertion first, the
    // oldest would stand at row 1000.
    EXPECT_EQ(removals[0][1].toInt(), 999);
    EXPECT_EQ(screen->model().rowCount(), 1000);
    EXPECT_EQ(screen->model().index(0).data(AuditLogListModel::ActionRole).toString(), QStringLiteral("DELEGATE_DELETED"));
    EXPECT_EQ(resets.count(), 0);
}
