// The financial centre screen shown offscreen over the real holders and a real database: 500
// shops, 100,000 shop transactions over three years, 20,000 incomes and 20,000 expenses.
// Measures:
//   open_ms        from building the screen until it shows its tiles (the holders loaded)
//   refresh_ms     one shared refresh (LAN sync idle on the PC, the opening balance read again)
//                  until the tiles are recomputed (median over 10)
//   stall_max_ms   the longest stall of the UI thread's event loop while 20 incomes are added one
//                  after another, each until its watched delivery reached the screen's tiles, and
//                  the refreshes
//   idle_stall_ms  the same meter on the same thread over as long a stretch afterwards, the
//                  screen shown with nothing left to do: what the machine alone costs the meter
//   stall_cpu_ms   the most CPU time the UI thread spent between two ticks while measured
//   stall_gap_cpu_ms, stall_gap_runq_ms  within the longest stall, the UI thread's CPU time and
//                  its time runnable but waiting for a core (the rest of it, it slept)
//   idle_thread_stall_ms  a meter on a thread of its own over the measured stretch
// Prints: transactions= open_ms= refresh_ms= stall_max_ms= idle_stall_ms= stall_cpu_ms= stall_gap_cpu_ms= stall_gap_runq_ms= idle_thread_stall_ms=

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
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/financial_center/data/financial_provider.h"
#include "features/financial_center/screens/financial_screen.h"
#include "features/financial_center/widgets/financial_kpi_tile.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kShops = 500;
constexpr int kTransactions = 100'000;
constexpr int kIncomes = 20'000;
constexpr int kExpenses = 20'000;
constexpr int kAdds = 20;
constexpr int kRefreshes = 10;

QString shopId(int s) { return QStringLiteral("shop-%1").arg(s); }

void runLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchHome home;
    QApplication app(argc, argv);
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
    const QDateTime first(QDate(2023, 7, 1), QTime(0, 0));
    const qint64 span = first.secsTo(now);
    std::vector<ShopTransactionsTableCompanion> sales;
    sales.reserve(kTransactions);
    for (int i = 0; i < kTransactions; ++i) {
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
             .date = first.addSecs(span * i / kTransactions),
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
    RbacProvider rbac;
    waitUntil([&] { return !rbac.isLoading(); });
    LocaleProvider locale;
    Navigator navigator;
    ClientsProvider clients(getIt().getShared<IClientsRepository>(), &Preferences::instance());

    QElapsedTimer timer;
    timer.start();
    FinancialProvider finances(getIt().getShared<IFinancialRepository>());
    FinancialScreen screen(FinancialScreen::Services{finances, clients, rbac, locale, ApprovalService::instance(), navigator,
                                                     []() -> QCoro::Task<void> { co_return; },
                                                     {}});
    screen.resize(1280, 900);
    screen.show();
    waitUntil([&] {
        return !screen.isShowingSpinner() && finances.transactions()->size() == std::size_t(kTransactions) &&
               clients.shops()->size() == std::size_t(kShops) && screen.refreshesDone() == 1;
    });
    const double openMs = ms(timer);
    if (finances.transactions()->size() != std::size_t(kTransactions) || finances.expenses()->size() != std::size_t(kExpenses)) {
        std::fprintf(stderr, "the holders did not load\n");
        return 1;
    }
    runLoopFor(200);

    StallMeter meter;
    IdleThreadStallMeter idleThread;
    QElapsedTimer stretch;
    stretch.start();
    meter.start();
    idleThread.start();
    FinancialKpiTile* today = screen.tile(FinancialScreen::todayIncome);
    for (int i = 0; i < kAdds; ++i) {
        const std::size_t before = finances.manualIncomes()->size();
        const QString shown = today->data().value;
        QTimer::singleShot(0, [&finances, i, &now] {
            detach(finances.addManualIncome(QStringLiteral("Walk-in %1").arg(i), 100, now));
        });
        waitUntil([&] { return finances.manualIncomes()->size() == before + 1 && today->data().value != shown; });
        // Let the stored row's delivery arrive and be recomputed too.
        runLoopFor(150);
    }
    std::vector<double> refreshes;
    for (int i = 0; i < kRefreshes; ++i) {
        const int done = screen.refreshesDone();
        const int recomputes = screen.recomputeCount();
        timer.start();
        QTimer::singleShot(0, [&screen] { detach(screen.refresh()); });
        waitUntil([&] { return screen.refreshesDone() == done + 1 && screen.recomputeCount() > recomputes; });
        refreshes.push_back(ms(timer));
    }
    runLoopFor(100);
    const double stall = meter.stopMs();
    const double idleThreadStall = idleThread.stopMs();
    const int stretchMs = int(ms(stretch));

    StallMeter idle;
    idle.start();
    runLoopFor(stretchMs);
    const double idleStall = idle.stopMs();

    std::printf("transactions=%d open_ms=%s refresh_ms=%s stall_max_ms=%s idle_stall_ms=%s stall_cpu_ms=%s stall_gap_cpu_ms=%s stall_gap_runq_ms=%s idle_thread_stall_ms=%s\n",
                kTransactions, qPrintable(fixed(openMs)), qPrintable(fixed(median(refreshes))), qPrintable(fixed(stall)),
                qPrintable(fixed(idleStall)), qPrintable(fixed(meter.longestCpuMs())),
                qPrintable(fixed(meter.longestGapCpuMs())), qPrintable(fixed(meter.longestGapWaitingMs())), qPrintable(fixed(idleThreadStall)));
    std::fflush(stdout);
    screen.hide();
    finances.dispose();
    getIt().reset();
    setClock(nullptr);
    return 0;
}
