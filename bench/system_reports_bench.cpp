// The access-point comparison tab over a year of history (bench/analytics_history_fill.h: 50
// access points every 5 minutes, about 5.3 million snapshot rows), 500 live access points in the
// fleet and 200,000 stored cards, shown offscreen. The process clock is stopped at the real now,
// so the tab's 15 s refresh never runs by itself. Timed: a rebuild of the table (what the 15 s
// refresh does), each of the drill-down's reads and each year's matrix of the workbook against a
// full scan of the snapshot table in the same run, the workbook's writing, the users dialog of
// the busiest access point, and the UI thread's longest stall through one export (a 1 ms timer,
// as inventory_tab_bench measures it).
//
//   --days <n>   history of n days instead of 365 (a quick check that it runs)
//   --cards <n>  stored cards instead of 200,000
//
// Prints: aps=<live APs> snapshots=<n> scan_ms=<full scan> table_ms=<median rebuild>
//         drilldown_report_max_ms=<slowest of its five reads> export_report_max_ms=<slowest year>
//         xlsx_ms=<writing the three sheets> users_dialog_ms=<click to dialog shown>
//         stall_max_ms= stall_cpu_ms= idle_stall_ms= idle_thread_stall_ms= (through the export)

#include "analytics_history_fill.h"
#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/config/preferences.h"
#include "core/data/local/analytics_database.h"
#include "core/data/local/analytics_hour_summary.h"
#include "core/data/local/app_database.h"
#include "core/data/local/database_reader.h"
#include "core/data/local/vouchers_database.h"
#include "core/di/service_locator.h"
#include "core/fleet/modem_fleet_history.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/locale/locale_provider.h"
#include "core/repositories/local_data_repository.h"
#include "core/repositories/sql_clients_repository.h"
#include "core/services/loop_detector.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/cards/data/voucher_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/network_analytics/dialogs/ap_connected_users_dialog.h"
#include "features/network_analytics/services/ap_performance_excel_exporter.h"
#include "features/network_analytics/utils/ap_drill_down_history.h"
#include "features/network_analytics/widgets/system_report_table_row_widget.h"
#include "features/network_analytics/widgets/system_reports_body.h"
#include "widgets/floating_message.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kLiveAps = 500;

void runLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int argument(const QStringList& args, const char* name, int fallback)
{
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at > 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

// Live sessions on 500 servers, the first ones busiest (the history's names among them).
std::vector<ActiveSession> liveSessions(const QDateTime& now)
{
    std::vector<ActiveSession> sessions;
    int n = 0;
    for (int a = 0; a < kLiveAps; ++a) {
        const int count = a < 10 ? 40 : 1 + a % 4;
        for (int k = 0; k < count; ++k) {
            ActiveSession s;
            s.id = QStringLiteral("*%1").arg(++n, 0, 16);
            s.username = QString::number(400'000'000 + n);
            s.ipAddress = QStringLiteral("10.%1.%2.%3").arg(a / 250).arg(a % 250).arg(k + 1);
            s.macAddress = QStringLiteral("02:00:%1:%2:00:%3")
                               .arg(a / 256, 2, 16, QLatin1Char('0'))
                               .arg(a % 256, 2, 16, QLatin1Char('0'))
                               .arg(k, 2, 16, QLatin1Char('0'));
            s.server = a % 2 == 0 ? QStringLiteral("hs-ap%1").arg(a) : QStringLiteral("ap%1").arg(a);
            s.profile = QStringLiteral("Day");
            s.loginTime = now.addSecs(-3600);
            s.uptime = std::chrono::seconds(3600);
            s.bytesIn = std::int64_t(n) * 1'000'003;
            s.bytesOut = std::int64_t(n) * 10'007;
            sessions.push_back(s);
        }
    }
    return sessions;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchHome home;
    QApplication app(argc, argv);
    BenchHome::useMemorySecrets();
    Preferences::resetInstance(home.filePath(QStringLiteral("preferences.json")));
    const QStringList args = app.arguments();
    const int days = argument(args, "--days", kHistoryDays);
    const int cards = argument(args, "--cards", 200'000);

    const QDateTime now = QDateTime::currentDateTime();
    FakeClock stopped(now.toMSecsSinceEpoch());
    setClock(&stopped);

    auto db = std::make_shared<AppDatabase>(home.filePath(QStringLiteral("db")));
    getIt().registerSingleton<AppDatabase>(db);
    const std::int64_t s0 = QDateTime(now.date().addDays(-(days - 1)), QTime(0, 0)).toSecsSinceEpoch();
    fillAnalyticsHistory(*db, s0, days);
    await(AnalyticsHourSummary::bringUpToDate(db.get()));
    const std::int64_t snapshots = await(db->run([](DbSession& s) {
        return s.selectValue(QStringLiteral("SELECT count(*) FROM modem_snapshots")).toInt();
    }));
    std::vector<double> scans;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        await(db->run([](DbSession& s) {
            return s.selectValue(QStringLiteral("SELECT count(*) FROM modem_snapshots WHERE total_gb >= 0")).toInt();
        }));
        scans.push_back(ms(timer));
    }

    // The stored cards of the live users (and many more).
    std::vector<VouchersCompanion> cardRows;
    cardRows.reserve(std::size_t(cards));
    for (int i = 0; i < cards; ++i)
        cardRows.push_back(VouchersCompanion::insert(QStringLiteral("B%1").arg(i / 1000), QString::number(400'000'001 + i),
                                                     QStringLiteral("pbkdf2$h"), i % 2 ? QStringLiteral("T-500") : QStringLiteral("Gold 2GB")));
    await(VouchersDatabase(*db).insertVoucherBatch(std::move(cardRows), QStringLiteral("system"), QStringLiteral("bench")));

    ModemFleetService& fleet = ModemFleetService::instance();
    fleet.init(*db);
    waitUntil([&] { return fleet.pendingJobs() == 0; });
    fleet.updateRealSessions(liveSessions(now));
    waitUntil([&] { return fleet.pendingJobs() == 0; }, 120'000);
    const std::size_t aps = fleet.getStats().size();

    Preferences::instance().setStringList(ClientsProvider::kLocationsKey, {QStringLiteral("Zone 0"), QStringLiteral("Zone 1")});
    auto repository = std::make_shared<LocalDataRepository>(db);
    VoucherProvider vouchers(repository);
    ClientsProvider clients(std::make_shared<SqlClientsRepository>(db), &Preferences::instance());
    waitUntil([&] { return vouchers.startupFinished(); });
    LocaleProvider locale;
    RbacProvider rbac;
    int messages = 0;
    FloatingMessages::setPresenter([&](const FloatingMessage&) { ++messages; });

    SystemReportsBody::Services services{fleet, LoopDetector::instance(), clients, vouchers, locale, rbac, {}, db.get()};
    SystemReportsBody body([](const QString&) {}, services);
    body.resize(1280, 900);
    body.show();
    waitUntil([&] { return body.isReady(); });
    runLoopFor(100);

    std::vector<double> rebuilds;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer timer;
        timer.start();
        body.rebuild();
        body.repaint();
        rebuilds.push_back(ms(timer));
    }

    // The drill-down's five reads, each alone.
    AnalyticsDatabase analytics(*db);
    double drillDown = 0;
    for (const auto& period : ApDrillDownHistory::periods(now)) {
        QElapsedTimer timer;
        timer.start();
        await(analytics.getApPeriodSummary(period.start, now));
        drillDown = std::max(drillDown, ms(timer));
    }
    {
        QElapsedTimer timer;
        timer.start();
        await(analytics.loadApMacRegistry());
        drillDown = std::max(drillDown, ms(timer));
    }

    // Each year's matrix, then the workbook of all three.
    ModemFleetHistory history(fleet);
    double exportReport = 0;
    std::vector<ApPerformanceExcelExporter::YearSheet> sheets;
    for (int y = now.date().year(); y > now.date().year() - 3; --y) {
        QElapsedTimer timer;
        timer.start();
        sheets.push_back({y, await(history.buildMonthlyMatrix(y))});
        exportReport = std::max(exportReport, ms(timer));
    }
    QElapsedTimer xlsx;
    xlsx.start();
    const QByteArray bytes = ApPerformanceExcelExporter::buildWorkbook(sheets, now.toMSecsSinceEpoch() * 1000);
    const double xlsxMs = ms(xlsx);

    // The users dialog of the busiest access point: the click to the dialog shown.
    SystemReportTableRowWidget* row = body.rowWidgets().front();
    QElapsedTimer users;
    users.start();
    row->usersButton()->click();
    waitUntil([&] {
        for (auto* d : body.findChildren<ApConnectedUsersDialog*>())
            if (d->isVisible())
                return true;
        return false;
    });
    const double usersMs = ms(users);
    for (auto* d : body.findChildren<ApConnectedUsersDialog*>())
        d->reject();
    runLoopFor(100);

    // Through one export (matrices, workbook, file), the UI thread's stalls.
    StallMeter meter;
    IdleThreadStallMeter idleThread;
    QElapsedTimer stretch;
    stretch.start();
    meter.start();
    idleThread.start();
    const int before = messages;
    detach(body.exportExcel());
    waitUntil([&] { return messages > before; }, 300'000);
    runLoopFor(100);
    const double stall = meter.stopMs();
    const double idleThreadStall = idleThread.stopMs();
    const int stretchMs = int(ms(stretch));
    StallMeter idle;
    idle.start();
    runLoopFor(stretchMs);
    const double idleStall = idle.stopMs();

    std::printf("aps=%zu snapshots=%lld scan_ms=%s table_ms=%s drilldown_report_max_ms=%s export_report_max_ms=%s "
                "xlsx_ms=%s users_dialog_ms=%s stall_max_ms=%s stall_cpu_ms=%s idle_stall_ms=%s idle_thread_stall_ms=%s\n",
                aps, static_cast<long long>(snapshots), qPrintable(fixed(median(scans))), qPrintable(fixed(median(rebuilds))),
                qPrintable(fixed(drillDown)), qPrintable(fixed(exportReport)), qPrintable(fixed(xlsxMs)),
                qPrintable(fixed(usersMs)), qPrintable(fixed(stall)), qPrintable(fixed(meter.longestCpuMs())),
                qPrintable(fixed(idleStall)), qPrintable(fixed(idleThreadStall)));
    std::fflush(stdout);
    (void)bytes;
    FloatingMessages::setPresenter({});
    DatabaseReader::of(*db).waitForRunningReads();
    setClock(nullptr);
    getIt().reset();
    return 0;
}
