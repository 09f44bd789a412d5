// The network analytics screen over a year of history (bench/analytics_history_fill.h: 50 access
// points every 5 minutes, about 5.3 million snapshot rows), shown offscreen on its general
// dashboard. The process clock is stopped at the real now, so no refresh, retry or prefetch of the
// dashboard runs by itself: each period is tapped cold (its three queries on the read connection)
// and then again from the cache. Each report of a period (the users trend, the data trend, the
// period figures) is also timed on its own against a full scan of the snapshot table measured in
// the same run. While the taps run, a 1 ms timer on the UI thread measures its longest stall, as
// inventory_tab_bench does.
//
//   --days <n>   history of n days instead of 365 (a quick check that it runs)
//   --each       also one line per report: report=<period>.<users_trend|data_trend|period_stats> ms=<t>
//
// Prints: snapshots=<n> scan_ms=<full scan>
//         period=<day|week|month|year> fetch_ms=<cold tap to figures shown> report_max_ms=<slowest
//             of its three reports> cached_switch_ms=<tap on the cached period, painted>
//         stall_max_ms=<longest UI stall over the taps> stall_cpu_ms=<most UI thread CPU between two
//             ticks> idle_stall_ms=<the same meter, idle, as long> idle_thread_stall_ms=<a meter on
//             an idle thread of its own over the taps>

#include "analytics_history_fill.h"
#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/data/local/analytics_database.h"
#include "core/data/local/analytics_hour_summary.h"
#include "core/data/local/app_database.h"
#include "core/data/local/database_reader.h"
#include "core/di/service_locator.h"
#include "core/fleet/modem_fleet_history.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/locale/locale_provider.h"
#include "core/services/loop_detector.h"
#include "core/utils/clock.h"
#include "features/network_analytics/data/general_dashboard_state.h"
#include "features/network_analytics/screens/network_analytics_screen.h"
#include "features/network_analytics/widgets/analytics_stand_in_body.h"
#include "features/network_analytics/widgets/general_dashboard_body.h"
#include "providers/router_config_provider.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

using namespace kiv;
using namespace kiv::bench;

namespace {

void runLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

const char* slicerKey(GdSlicer s)
{
    static const char* const keys[] = {"day", "week", "month", "year"};
    return keys[int(s)];
}

// The slowest of the period's three reports, each timed alone; with `each`, one line per report.
double reportMaxMs(ModemFleetService& fleet, GdSlicer slicer, const QDateTime& now, bool each)
{
    static const char* const names[] = {"users_trend", "data_trend", "period_stats"};
    const GdPeriod p = gdPeriod(slicer, now);
    ModemFleetHistory history(fleet);
    double slowest = 0;
    for (int report = 0; report < 3; ++report) {
        QElapsedTimer timer;
        timer.start();
        if (report < 2) {
            FleetBucketsRequest request{p.edges, p.bucketCount, std::vector<bool>(std::size_t(p.bucketCount), false), p.start,
                                        report == 1, p.end};
            await(history.getCalendarTrend(std::move(request)));
        } else {
            await(history.getCalendarPeriodStats(p.start, p.end));
        }
        slowest = std::max(slowest, ms(timer));
        if (each)
            std::printf("report=%s.%s ms=%s\n", slicerKey(slicer), names[report], qPrintable(fixed(ms(timer))));
    }
    return slowest;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchHome home;
    QApplication app(argc, argv);
    BenchHome::useMemorySecrets();
    const QStringList args = app.arguments();
    const qsizetype daysAt = args.indexOf(QStringLiteral("--days"));
    const int days = daysAt > 0 && daysAt + 1 < args.size() ? args.at(daysAt + 1).toInt() : kHistoryDays;
    const bool each = args.contains(QStringLiteral("--each"));

    // Stopped at the real now: nothing of the dashboard runs on its own.
    const QDateTime now = QDateTime::currentDateTime();
    FakeClock stopped(now.toMSecsSinceEpoch());
    setClock(&stopped);

    AppDatabase db(home.filePath(QStringLiteral("db")));
    const std::int64_t s0 = QDateTime(now.date().addDays(-(days - 1)), QTime(0, 0)).toSecsSinceEpoch();
    fillAnalyticsHistory(db, s0, days);
    await(AnalyticsHourSummary::bringUpToDate(&db));
    const std::int64_t snapshots = await(db.run([](DbSession& s) {
        return s.selectValue(QStringLiteral("SELECT count(*) FROM modem_snapshots")).toInt();
    }));
    std::vector<double> scans;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        await(db.run([](DbSession& s) {
            return s.selectValue(QStringLiteral("SELECT count(*) FROM modem_snapshots WHERE total_gb >= 0")).toInt();
        }));
        scans.push_back(ms(timer));
    }
    std::printf("snapshots=%lld scan_ms=%s\n", static_cast<long long>(snapshots), qPrintable(fixed(median(scans))));
    std::fflush(stdout);

    ModemFleetService& fleet = ModemFleetService::instance();
    fleet.init(db);
    waitUntil([&] { return fleet.pendingJobs() == 0; });

    LocaleProvider locale;
    Navigator navigator;
    RouterConfigProvider router;
    NetworkAnalyticsScreen::Services services{router, fleet, LoopDetector::instance(), locale, navigator};
    services.database = &db;
    NetworkAnalyticsScreen::Bodies bodies;
    bodies.systemReports = [](const NetworkAnalyticsScreen::UserJump&) { return new AnalyticsStandInBody(QStringLiteral("SystemReportsBody")); };
    bodies.networkOperations = [] { return new AnalyticsStandInBody(QStringLiteral("NetworkOperationsBody")); };
    NetworkAnalyticsScreen screen(services, std::move(bodies), 0);
    screen.resize(1280, 900);
    screen.show();
    GeneralDashboardBody* body = screen.dashboard();
    GeneralDashboardState& state = body->state();
    waitUntil([&] { return state.fetchCount() > 0 && state.pendingFetches() == 0; }, 120'000);
    runLoopFor(100);

    StallMeter meter;
    IdleThreadStallMeter idleThread;
    QElapsedTimer stretch;
    stretch.start();
    meter.start();
    idleThread.start();
    struct Row {
        GdSlicer slicer;
        double fetch = 0;
        double cached = 0;
    };
    std::vector<Row> rows;
    // Day first from another period, so that its tap is a fetch of its own too.
    for (GdSlicer slicer : {GdSlicer::week, GdSlicer::month, GdSlicer::year, GdSlicer::day}) {
        auto* pill = body->findChild<QAbstractButton*>(QStringLiteral("gd_pill_") + QLatin1String(slicerKey(slicer)));
        Row row{slicer};
        if (slicer == GdSlicer::day) {
            // The day is cached from the first refresh: make it cold again by moving past its freshness.
            stopped.advanceMs(GeneralDashboardState::kFreshFor.count() + 1000);
        }
        QElapsedTimer timer;
        timer.start();
        pill->click();
        waitUntil([&] { return !state.loading() && state.pendingFetches() == 0; }, 120'000);
        body->repaint();
        row.fetch = ms(timer);
        // Away and back: the cached figures at once.
        body->findChild<QAbstractButton*>(QStringLiteral("gd_pill_") + QLatin1String(slicerKey(slicer == GdSlicer::day ? GdSlicer::week : GdSlicer::day)))
            ->click();
        waitUntil([&] { return state.pendingFetches() == 0; }, 120'000);
        timer.restart();
        pill->click();
        body->repaint();
        row.cached = ms(timer);
        waitUntil([&] { return state.pendingFetches() == 0; }, 120'000);
        rows.push_back(row);
    }
    runLoopFor(100);
    const double stall = meter.stopMs();
    const double idleThreadStall = idleThread.stopMs();
    const int stretchMs = int(ms(stretch));
    StallMeter idle;
    idle.start();
    runLoopFor(stretchMs);
    const double idleStall = idle.stopMs();

    for (const Row& row : rows) {
        const double reportMax = reportMaxMs(fleet, row.slicer, now, each);
        std::printf("period=%s fetch_ms=%s report_max_ms=%s cached_switch_ms=%s\n", slicerKey(row.slicer),
                    qPrintable(fixed(row.fetch)), qPrintable(fixed(reportMax)), qPrintable(fixed(row.cached)));
    }
    std::printf("stall_max_ms=%s stall_cpu_ms=%s idle_stall_ms=%s idle_thread_stall_ms=%s\n", qPrintable(fixed(stall)),
                qPrintable(fixed(meter.longestCpuMs())), qPrintable(fixed(idleStall)), qPrintable(fixed(idleThreadStall)));
    std::fflush(stdout);
    DatabaseReader::of(db).waitForRunningReads();
    setClock(nullptr);
    getIt().reset();
    return 0;
}
