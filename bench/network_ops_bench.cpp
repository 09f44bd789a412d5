// The users activity tab over 5,000 live sessions, 200,000 cards of 50 templates in a real
// database read by the real card holder, shown offscreen on the real router holder (its session
// service hands the lists, as its state loop does). Measures:
//   refresh_ms     a session list in until the tab shows its rows (median over 20 lists)
//   search_ms      one key typed into the search box until the page is shown (median over 20 keys)
//   tick_cpu_ms    the UI thread's CPU time of one uptime tick with its repaint (median over 20)
//   stall_max_ms   the longest stall of the UI thread's event loop over the lists and the keys
//   stall_cpu_ms   the most CPU time the UI thread spent between two ticks of the meter
//   idle_stall_ms  the same meter afterwards over as long a stretch with nothing to do
//   idle_thread_stall_ms  a meter on a thread of its own over the measured stretch
// Prints: sessions= cards= refresh_ms= search_ms= tick_cpu_ms= stall_max_ms= stall_cpu_ms= idle_stall_ms= idle_thread_stall_ms=
// --sessions N and --cards N make a smaller run (to check that it works).

#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/data/local/vouchers_database.h"
#include "core/di/configure_dependencies.h"
#include "core/di/service_locator.h"
#include "core/domain/cards/card_template.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/locale/locale_provider.h"
#include "core/repositories/local_data_repository.h"
#include "core/services/mikrotik_api_service.h"
#include "features/cards/data/voucher_provider.h"
#include "features/system_management/models/network_ops_session_model.h"
#include "features/system_management/screens/network_operations_body.h"
#include "providers/router_config_provider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <ctime>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kTemplates = 50;
constexpr int kLists = 20;
constexpr int kKeys = 20;

QString profile(int t) { return QStringLiteral("Profile %1").arg(t); }

std::vector<VouchersCompanion> makeCards(int count)
{
    std::vector<VouchersCompanion> rows;
    rows.reserve(std::size_t(count));
    for (int n = 0; n < count; ++n) {
        VouchersCompanion row = VouchersCompanion::insert(QStringLiteral("B") + QString::number(n / 1000),
                                                          QString::number(300'000'000 + n), QStringLiteral("pbkdf2$h"),
                                                          profile(n % kTemplates));
        row.sequenceNumber = std::int64_t(n + 1);
        rows.push_back(std::move(row));
    }
    return rows;
}

// One state cycle's list: `count` sessions of stored cards (every 25th unknown), a second on.
std::vector<ActiveSession> makeSessions(int count, int cards, int round)
{
    std::vector<ActiveSession> list;
    list.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ActiveSession s;
        s.id = QStringLiteral("*%1").arg(i + 1, 0, 16);
        s.username = i % 25 == 0 ? QStringLiteral("guest%1").arg(i) : QString::number(300'000'000 + (i * 37) % cards);
        s.ipAddress = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg((i / 256) % 256).arg(i % 256);
        s.macAddress = QStringLiteral("02:00:00:%1:%2:%3").arg(i / 65536, 2, 16, QLatin1Char('0')).arg((i / 256) % 256, 2, 16, QLatin1Char('0')).arg(i % 256, 2, 16, QLatin1Char('0'));
        s.profile = i % 25 == 0 ? QStringLiteral("default") : profile(((i * 37) % cards) % kTemplates);
        s.uptime = std::chrono::seconds(600 + i + round * 15);
        s.bytesIn = std::int64_t(i) * 10'000;
        s.downloadSpeed = 1000.0 * (i % 300);
        list.push_back(std::move(s));
    }
    return list;
}

void runLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sleeps in the event loop between events, as the application does: a loop of processEvents()
// would keep this thread runnable and the meter would count its own spinning.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    return kiv::bench::waitUntil(done, timeoutMs);
}

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int argValue(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int sessions = argValue(argc, argv, "--sessions", 5000);
    const int cards = argValue(argc, argv, "--cards", 200'000);
    BenchHome home;
    QApplication app(argc, argv);
    BenchHome::useMemorySecrets();
    registerDependencies(getIt());

    auto db = std::make_shared<AppDatabase>(home.filePath(QStringLiteral("db")));
    VouchersDatabase store(*db);
    await(store.insertVoucherBatch(makeCards(cards), QStringLiteral("system"), QStringLiteral("bench")));
    std::vector<CardTemplate> templates;
    for (int t = 0; t < kTemplates; ++t) {
        CardTemplate c;
        c.id = QStringLiteral("t%1").arg(t);
        c.cardName = profile(t);
        c.dataLimit = 1 + t % 5;
        c.dataUnit = QStringLiteral("GB");
        c.activePeriod = 3;
        c.activePeriodUnit = QStringLiteral("Hours");
        c.totalValidity = 30;
        c.validityUnit = QStringLiteral("Days");
        templates.push_back(c);
    }
    Preferences::instance().setString(CardTemplate::kPreferenceKey, CardTemplate::listToJsonText(templates));
    auto repository = std::make_shared<LocalDataRepository>(db);
    VoucherProvider vouchers(repository);
    while (!vouchers.startupFinished())
        runLoopFor(10);
    await(vouchers.refreshInventoryFromDb());

    RouterConfigProvider router;
    LocaleProvider locale;
    NetworkOperationsBody body({router, *router.quotaWatchdog(), vouchers, locale, ModemFleetService::instance(), nullptr,
                                db.get()});
    body.resize(1280, 900);
    body.show();
    runLoopFor(100);
    MikroTikApiService& api = *router.apiService();
    // A first list, so that the measured ones are refreshes of a shown table.
    emit api.sessionsUpdated(makeSessions(sessions, cards, 0));
    runUntil([&] { return body.refreshesApplied() == 1; });
    runLoopFor(100);

    // The router's lists are made before the meters start: making them is the bench's own work
    // on this thread (15 ms a list), not the tab's.
    std::vector<std::vector<ActiveSession>> lists;
    for (int i = 1; i <= kLists; ++i)
        lists.push_back(makeSessions(sessions, cards, i));

    StallMeter meter;
    IdleThreadStallMeter idleThread;
    QElapsedTimer stretch;
    stretch.start();
    meter.start();
    idleThread.start();
    std::vector<double> refresh;
    for (int i = 1; i <= kLists; ++i) {
        const std::vector<ActiveSession>& list = lists[std::size_t(i - 1)];
        QElapsedTimer timer;
        timer.start();
        emit api.sessionsUpdated(list);
        runUntil([&] { return body.refreshesApplied() == 1 + i; });
        refresh.push_back(ms(timer));
        runLoopFor(20);
    }
    std::vector<double> search;
    QLineEdit* box = body.searchBox();
    box->setFocus();
    for (int k = 0; k < kKeys; ++k) {
        if (k % 5 == 0)
            box->clear();
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(box, char('0' + (k * 3) % 10));
        QCoreApplication::processEvents();  // the page painted
        search.push_back(ms(timer));
        runLoopFor(20);
    }
    box->clear();
    QTest::keyClick(box, Qt::Key_Backspace);
    runLoopFor(50);
    const double stall = meter.stopMs();
    const double idleThreadStall = idleThread.stopMs();
    const int stretchMs = int(ms(stretch));

    std::vector<double> tick;
    for (int t = 0; t < 20; ++t) {
        const qint64 before = threadCpuNs();
        body.sessionModel().advanceUptime();
        QCoreApplication::processEvents();
        tick.push_back(double(threadCpuNs() - before) / 1e6);
        runLoopFor(20);
    }

    StallMeter idle;
    idle.start();
    runLoopFor(stretchMs);
    const double idleStall = idle.stopMs();

    std::printf("sessions=%d cards=%d refresh_ms=%s search_ms=%s tick_cpu_ms=%s stall_max_ms=%s stall_cpu_ms=%s "
                "idle_stall_ms=%s idle_thread_stall_ms=%s\n",
                sessions, cards, qPrintable(fixed(median(refresh))), qPrintable(fixed(median(search))),
                qPrintable(fixed(median(tick))), qPrintable(fixed(stall)), qPrintable(fixed(meter.longestCpuMs())),
                qPrintable(fixed(idleStall)), qPrintable(fixed(idleThreadStall)));
    std::fflush(stdout);
    getIt().reset();
    return 0;
}
