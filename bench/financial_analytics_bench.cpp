// The financial analytics shown offscreen over the real holders and a real database: 500 shops,
// 300,000 shop transactions over three years (100,000 in the year shown), 20,000 incomes and
// 20,000 expenses. A first argument divides every count (a quick check that the program works).
// Measures:
//   open_ms        from building the screen until its first tab shows the year (the holders loaded)
//   tab_ms         the slower of showing the second and the third tab for the first time
//   refresh_ms     one shared refresh until the screen read the year again (median over 10)
//   stall_max_ms   the longest stall of the UI thread's event loop while 20 incomes are added one
//                  after another, each until it reached the detailed list, and the refreshes run
//                  (every tab made and the detailed one shown)
//   idle_stall_ms  the same meter on the same thread over as long a stretch afterwards, the
//                  screen shown with nothing left to do: what the machine alone costs the meter
//   stall_cpu_ms   the most CPU time the UI thread spent between two ticks while measured
// Prints: transactions= rows= open_ms= tab_ms= refresh_ms= stall_max_ms= idle_stall_ms= stall_cpu_ms=

#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/data/local/tables/ledger_entries_table.h"
#include "core/data/local/tables/shop_transactions_table_table.h"
#include "core/data/local/tables/shops_table.h"
#include "core/di/modules.h"
#include "core/di/service_locator.h"
#include "core/domain/accounts/system_role.h"
#include "core/locale/locale_provider.h"
#include "core/repositories/sql_clients_repository.h"
#include "core/repositories/i_financial_repository.h"
#include "core/security/rbac_session.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/financial_center/data/financial_provider.h"
#include "features/financial_center/models/detailed_transactions_model.h"
#include "features/financial_center/screens/financial_analytics_screen.h"
#include "features/financial_center/screens/tabs/detailed_transactions_tab.h"
#include "features/financial_center/screens/tabs/general_performance_tab.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace kiv;
using namespace kiv::bench;

namespace {

int kShops = 500;
int kTransactions = 300'000;
int kIncomes = 20'000;
int kExpenses = 20'000;
constexpr int kAdds = 20;
constexpr int kRefreshes = 10;

QString shopId(int s) { return QStringLiteral("shop-%1").arg(s); }

void runLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds, or 60 s passed.
template <typename Done>
void runUntil(Done done)
{
    // Sleeping between events, as the application does: a loop of processEvents() would keep
    // this thread runnable and the meter would count its own spinning. The condition is looked at
    // each millisecond: some of them change on a worker without an event for this thread.
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 60000) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchHome home;
    QApplication app(argc, argv);
    if (argc > 1 && std::atoi(argv[1]) > 1) {
        const int divisor = std::atoi(argv[1]);
        kShops = std::max(1, kShops / divisor);
        kTransactions /= divisor;
        kIncomes /= divisor;
        kExpenses /= divisor;
    }
    BenchHome::useMemorySecrets();
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    FakeClock clock(now.toMSecsSinceEpoch());
    setClock(&clock);
    DatabaseModule::registerIn(getIt());
    SecurityModule::registerIn(getIt());
    auto db = std::make_shared<AppDatabase>(home.filePath(QStringLiteral("db")));
    getIt().registerSingleton<AppDatabase>(db);

    // Three years of history.
    QRandomGenerator random(62);
    std::vector<ShopsCompanion> shops;
    for (int s = 0; s < kShops; ++s) {
        ShopsCompanion row = ShopsCompanion::insert(shopId(s), QStringLiteral("Shop %1").arg(s));
        row.location = QStringLiteral("Zone %1").arg(s % 5);
        row.openingBalance = double(s % 7) * 100;
        shops.push_back(row);
    }
    // A third of the sales in each of 2024, 2025 and 2026 (up to today).
    const QDateTime first(QDate(2024, 1, 1), QTime(0, 0));
    const qint64 span = first.secsTo(now);
    std::vector<ShopTransactionsTableCompanion> sales;
    sales.reserve(std::size_t(kTransactions));
    for (int i = 0; i < kTransactions; ++i) {
        const int year = 2024 + i % 3;
        const QDateTime from(QDate(year, 1, 1), QTime(0, 0));
        const QDateTime to = year == 2026 ? now : QDateTime(QDate(year + 1, 1, 1), QTime(0, 0));
        const qint64 yearSpan = from.secsTo(to);
        const bool promo = i % 25 == 0;
        const std::int64_t cards = random.bounded(1, 40);
        const double total = promo ? 0.0 : double(cards) * 500;
        sales.push_back(SqlClientsRepository::transactionRow(ShopTransaction(
            {.id = QStringLiteral("t%1").arg(i),
             .shopId = shopId(int(random.bounded(kShops))),
             .cardCounts = {},
             .totalAmount = total,
             .amountReceived = promo ? 0.0 : total * double(random.bounded(0, 3)) / 2,
             .costOfGoodsSold = promo ? double(cards) * 100 : 0.0,
             .date = from.addSecs(yearSpan * (i / 3) / std::max(1, kTransactions / 3)),
             .type = promo ? TransactionType::promotion : TransactionType::sale,
             .kivCounts = KivCounts{{QStringLiteral("Card 500"), cards}}})));
    }
    std::vector<LedgerEntriesCompanion> ledger;
    ledger.reserve(kIncomes + kExpenses);
    for (int i = 0; i < kIncomes + kExpenses; ++i) {
        const bool income = i % 2 == 0;
        const QDateTime at = first.addSecs(span * i / (kIncomes + kExpenses));
        const ExpenseType type = kAllExpenseTypes[std::size_t(i % 14)];
        ledger.push_back(LedgerEntriesCompanion::insert(QStringLiteral("l%1").arg(i),
                                                        income ? QStringLiteral("income") : QStringLiteral("expense"),
                                                        income ? QStringLiteral("Installation fees") : expenseTypeName(type),
                                                        double(random.bounded(50, 5000)), at));
    }
    await(db->transaction([shops, sales, ledger](DbSession& s) {
        s.insertAll(shops);
        s.insertAll(sales);
        s.insertAll(ledger);
    }));

    SystemUser owner;
    owner.id = QStringLiteral("owner_1");
    owner.displayName = QStringLiteral("Ali");
    owner.role = SystemRole::owner();
    RbacSession::setActiveUser(owner);
    LocaleProvider locale;
    Navigator navigator;
    ClientsProvider clients(getIt().getShared<IClientsRepository>(), &Preferences::instance());

    FinancialProvider finances(getIt().getShared<IFinancialRepository>());
    runUntil([&] {
        return !finances.isLoading() && finances.transactions()->size() == std::size_t(kTransactions) &&
               clients.shops()->size() == std::size_t(kShops);
    });
    if (finances.transactions()->size() != std::size_t(kTransactions) || finances.expenses()->size() != std::size_t(kExpenses)) {
        std::fprintf(stderr, "the holders did not load\n");
        return 1;
    }
    runLoopFor(200);

    QElapsedTimer timer;
    timer.start();
    FinancialAnalyticsScreen screen(FinancialAnalyticsScreen::Services{
        finances, clients, locale, navigator, []() -> QCoro::Task<void> { co_return; }});
    screen.resize(1280, 900);
    screen.show();
    runUntil([&] { return screen.generalTab() != nullptr && screen.refreshesDone() == 1 && screen.readsDelivered() >= 1; });
    const double openMs = ms(timer);
    runLoopFor(100);

    double tabMs = 0;
    for (int t : {1, 2}) {
        timer.start();
        screen.showTab(t);
        runUntil([&] { return t == 1 ? screen.ratiosTab() != nullptr : screen.detailedTab() != nullptr; });
        QCoreApplication::processEvents();
        tabMs = std::max(tabMs, ms(timer));
        runLoopFor(100);
    }
    DetailedTransactionsModel* shown = screen.detailedTab()->model();
    // The adds and the refreshes are metered apart (their figures on stderr, to tell which holds
    // the UI thread); the figures printed are the worse of the two.
    StallMeter meter;
    QElapsedTimer stretch;
    stretch.start();
    std::fprintf(stderr, "measuring\n");
    meter.start();
    for (int i = 0; i < kAdds; ++i) {
        const int before = shown->rowCount();
        QTimer::singleShot(0, [&finances, i, &now] {
            detach(finances.addManualIncome(QStringLiteral("Walk-in %1").arg(i), 100, now));
        });
        runUntil([&] { return shown->rowCount() == before + 1; });
        // Let the stored row's delivery arrive and be read too.
        runLoopFor(150);
    }
    const double addsStall = meter.stopMs();
    const double addsCpu = meter.longestCpuMs();
    std::fprintf(stderr, "step=adds stall_ms=%.1f cpu_ms=%.1f\n", addsStall, addsCpu);
    meter.start();
    std::vector<double> refreshes;
    for (int i = 0; i < kRefreshes; ++i) {
        const int done = screen.refreshesDone();
        const int reads = screen.readsDelivered();
        timer.start();
        QTimer::singleShot(0, [&screen] { detach(screen.refresh()); });
        runUntil([&] { return screen.refreshesDone() == done + 1 && screen.readsDelivered() > reads; });
        refreshes.push_back(ms(timer));
    }
    runLoopFor(100);
    const double refreshStall = meter.stopMs();
    std::fprintf(stderr, "step=refreshes stall_ms=%.1f cpu_ms=%.1f\n", refreshStall, meter.longestCpuMs());
    const double stall = std::max(addsStall, refreshStall);
    const double stallCpu = std::max(addsCpu, meter.longestCpuMs());
    const int stretchMs = int(ms(stretch));

    StallMeter idle;
    idle.start();
    runLoopFor(stretchMs);
    const double idleStall = idle.stopMs();

    std::printf("transactions=%d rows=%zu open_ms=%s tab_ms=%s refresh_ms=%s stall_max_ms=%s idle_stall_ms=%s stall_cpu_ms=%s\n",
                kTransactions, screen.rows().size(), qPrintable(fixed(openMs)), qPrintable(fixed(tabMs)),
                qPrintable(fixed(median(refreshes))), qPrintable(fixed(stall)), qPrintable(fixed(idleStall)),
                qPrintable(fixed(stallCpu)));
    std::fflush(stdout);
    screen.hide();
    finances.dispose();
    getIt().reset();
    setClock(nullptr);
    return 0;
}
