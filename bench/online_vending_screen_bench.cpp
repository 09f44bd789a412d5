// The online vending screen over 200,000 cards (20,000 of them in the online pool over 10
// profiles) and 100,000 online sales of two years with their ledger incomes, shown offscreen
// over the real holders, engine and vending API (on a free loopback port). Measures:
//   open_ms        from making the screen until it shows the first figures of every sale
//   sale_ms        a sandbox test that sells a card, from the button until the feed, the metrics
//                  and the stock show it (median over 50 sales)
//   stall_max_ms   the longest stall of the UI thread's event loop over the 50 sales and 5 stock
//                  refreshes (F5's), until the last figures are painted
//   idle_stall_ms  the same meter on the same thread over as long a stretch afterwards, the screen
//                  shown with nothing left to do: what the machine alone costs the meter
//   stall_cpu_ms   the most CPU time the UI thread spent between two ticks while measured
//   stall_gap_cpu_ms, stall_gap_runq_ms  within the longest stall, the UI thread's CPU time and
//                  its time runnable but waiting for a core (the rest of it, it slept)
// Prints: cards= sales= open_ms= sale_ms= stall_max_ms= idle_stall_ms= stall_cpu_ms= stall_gap_cpu_ms= stall_gap_runq_ms=

#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/di/modules.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_provider.h"
#include "core/repositories/local_data_repository.h"
#include "core/repositories/sql_financial_repository.h"
#include "core/security/rbac_session.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/cards/data/voucher_provider.h"
#include "features/financial_center/data/financial_provider.h"
#include "features/vending/models/online_inventory_model.h"
#include "features/vending/models/online_sales_feed_model.h"
#include "features/vending/screens/online_vending_screen.h"
#include "features/vending/screens/online_vending_tab.h"
#include "features/vending/services/online_fulfillment_engine.h"
#include "features/vending/services/vending_api_daemon.h"
#include "features/vending/widgets/online_metric_card.h"
#include "features/vending/widgets/online_sms_sandbox.h"
#include "providers/router_config_provider.h"
#include "support/online_vending_seed.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kCards = 200'000;
constexpr int kPool = 20'000;
constexpr int kProfiles = 10;
constexpr int kSales = 100'000;
constexpr int kTestSales = 50;
constexpr int kRefreshes = 5;

void runLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

SystemUser owner()
{
    SystemUser u;
    u.id = QStringLiteral("owner_1");
    u.displayName = QStringLiteral("Ali");
    u.role = SystemRole::owner();
    return u;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchHome home;
    QApplication app(argc, argv);
    BenchHome::useMemorySecrets();

    DatabaseModule::registerIn(getIt());
    SecurityModule::registerIn(getIt());
    auto db = std::make_shared<AppDatabase>(home.filePath(QStringLiteral("db")));
    getIt().registerSingleton<AppDatabase>(db);
    auto repository = std::make_shared<LocalDataRepository>(db);
    getIt().registerSingleton<LocalDataRepository>(repository);
    const std::vector<CardTemplate> templates = test::seedOnlineVending(
        *db, QDateTime::currentDateTime(), {.profiles = kProfiles, .cards = kCards, .poolCards = kPool, .sales = kSales, .days = 730});
    Preferences::instance().setString(CardTemplate::kPreferenceKey, CardTemplate::listToJsonText(templates));
    RbacSession::setActiveUser(owner());

    RbacProvider rbac;
    VoucherProvider vouchers(repository);
    FinancialProvider finances(getIt().getShared<IFinancialRepository>());
    waitUntil([&] { return vouchers.startupFinished() && !finances.isLoading() && !rbac.isLoading(); });
    LocaleProvider locale;
    RouterConfigProvider router;
    OnlineFulfillmentEngine engine(db);
    VendingApiDaemon daemon(db, QHostAddress(QHostAddress::LocalHost), 0);
    await(daemon.start());
    Navigator navigator;

    QElapsedTimer opening;
    opening.start();
    OnlineVendingScreen screen({vouchers, finances, &router, rbac, locale, repository, engine, daemon, navigator});
    screen.resize(1280, 900);
    screen.show();
    OnlineVendingTab& tab = *screen.tab();
    waitUntil([&] { return tab.state().sales().figures.totalCount == kSales && tab.feed().rowCount() == 30; });
    const double openMs = ms(opening);
    runLoopFor(300);

    // The price of the first package: its sandbox payments sell its pool cards.
    const double price = 200;
    StallMeter meter;
    QElapsedTimer stretch;
    stretch.start();
    meter.start();
    std::vector<double> times;
    for (int i = 0; i < kTestSales; ++i) {
        const std::int64_t before = tab.state().sales().figures.totalCount;
        tab.sandbox()->field()->setPlainText(QStringLiteral("تم استلام مبلغ %1 ر.ي من 771234567 رقم الحوالة %2")
                                                 .arg(price)
                                                 .arg(6100000 + i));
        QElapsedTimer timer;
        timer.start();
        QTimer::singleShot(0, [&tab] { tab.sandbox()->executeButton()->click(); });
        waitUntil([&] { return tab.state().sales().figures.totalCount == before + 1 && !tab.state().simulating(); });
        times.push_back(ms(timer));
    }
    for (int i = 0; i < kRefreshes; ++i) {
        // What F5 and the refresh button run.
        QTimer::singleShot(0, [&tab] { detach(tab.refresh()); });
        runLoopFor(200);
    }
    runLoopFor(100);
    const double stall = meter.stopMs();
    const int stretchMs = int(ms(stretch));

    StallMeter idle;
    idle.start();
    runLoopFor(stretchMs);
    const double idleStall = idle.stopMs();

    std::printf("cards=%d sales=%lld open_ms=%s sale_ms=%s stall_max_ms=%s idle_stall_ms=%s stall_cpu_ms=%s stall_gap_cpu_ms=%s stall_gap_runq_ms=%s\n", kCards,
                static_cast<long long>(tab.state().sales().figures.totalCount), qPrintable(fixed(openMs)), qPrintable(fixed(median(times))),
                qPrintable(fixed(stall)), qPrintable(fixed(idleStall)), qPrintable(fixed(meter.longestCpuMs())),
                qPrintable(fixed(meter.longestGapCpuMs())), qPrintable(fixed(meter.longestGapWaitingMs())));
    std::fflush(stdout);
    getIt().reset();
    return 0;
}
