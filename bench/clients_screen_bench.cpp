// The shops registry screen over 200,000 cards of 50 profiles, 500 shops and 100,000 ledger
// entries, shown offscreen over the real holders and watched queries. Measures:
//   open_ms        from building the screen until its table, pills and inventory panel show
//   refresh_ms     a sale written to the database until the shop's row, its pills and the panel
//                  show it (median over 20 sales)
//   stall_max_ms   the longest stall of the UI thread's event loop over the 20 sales
//   idle_stall_ms  the same meter on the same thread over as long a stretch afterwards, the
//                  screen shown with nothing left to do: what the machine alone costs the meter
//   stall_cpu_ms   the most CPU time the UI thread spent between two ticks while measured
//   stall_gap_cpu_ms, stall_gap_runq_ms  within the longest stall, the UI thread's CPU time and
//                  its time runnable but waiting for a core (the rest of it, it slept)
// Prints: cards= shops= entries= open_ms= refresh_ms= stall_max_ms= idle_stall_ms= stall_cpu_ms= stall_gap_cpu_ms= stall_gap_runq_ms=

#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/data/local/finance_database.h"
#include "core/data/local/tables/shop_transactions_table_table.h"
#include "core/data/local/tables/shops_table.h"
#include "core/data/local/vouchers_database.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_provider.h"
#include "core/repositories/sql_clients_repository.h"
#include "core/security/rbac_session.h"
#include "core/utils/clock.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/models/shop_table_model.h"
#include "features/clients_registry/screens/clients_screen.h"
#include "features/clients_registry/widgets/global_inventory_stream_cell.h"
#include "providers/settings_provider.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kCards = 200'000;
constexpr int kProfiles = 50;
constexpr int kShops = 500;
constexpr int kEntries = 100'000;
constexpr int kSales = 20;

QString profile(int p) { return QStringLiteral("Profile %1").arg(p, 2, 10, QLatin1Char('0')); }
QString shopId(int s) { return QStringLiteral("shop-%1").arg(s, 3, 10, QLatin1Char('0')); }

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
    auto db = std::make_shared<AppDatabase>(home.filePath(QStringLiteral("db")));
    getIt().registerSingleton<AppDatabase>(db);
    auto repository = std::make_shared<SqlClientsRepository>(db);
    getIt().registerSingleton<IClientsRepository>(repository);

    // Cards: most in stock, some with the shops (spread over them), some used.
    std::vector<VouchersCompanion> cards;
    cards.reserve(kCards);
    for (int i = 0; i < kCards; ++i) {
        VouchersCompanion row = VouchersCompanion::insert(QStringLiteral("BTCH_%1").arg(i / 1000), QString::number(300'000'000 + i),
                                                          QStringLiteral("pbkdf2$h"), profile(i % kProfiles));
        row.sequenceNumber = std::int64_t(i % 1000 + 1);
        const int kind = i % 10;
        row.status = kind < 6 ? 0 : kind < 9 ? 1 : 2;
        if (row.status == 1)
            row.assignedShopId = shopId((i / 10) % kShops);
        cards.push_back(std::move(row));
    }
    std::vector<ShopsCompanion> shops;
    for (int s = 0; s < kShops; ++s) {
        ShopsCompanion row = ShopsCompanion::insert(shopId(s), QStringLiteral("Shop %1").arg(s, 3, 10, QLatin1Char('0')));
        row.location = QStringLiteral("Zone %1").arg(s % 5);
        row.openingBalance = double(s % 7) * 100;
        row.lastTransactionDate = now.addDays(-(s % 30));
        shops.push_back(row);
    }
    std::vector<ShopTransactionsTableCompanion> entries;
    entries.reserve(kEntries);
    const QDateTime first(QDate(2024, 1, 1), QTime(0, 0));
    const qint64 span = first.secsTo(now);
    for (int i = 0; i < kEntries; ++i) {
        const double total = double(i % 40 + 1) * 500;
        entries.push_back(SqlClientsRepository::transactionRow(ShopTransaction(
            {.id = QStringLiteral("t%1").arg(i),
             .shopId = shopId(i % kShops),
             .cardCounts = {},
             .totalAmount = total,
             .amountReceived = total * double(i % 3) / 2,
             .date = first.addSecs(span * i / kEntries),
             .type = TransactionType::sale,
             .kivCounts = KivCounts{{profile(i % kProfiles), i % 40 + 1}}})));
    }
    await(db->transaction([cards, shops, entries](DbSession& s) {
        s.insertAll(cards);
        s.insertAll(shops);
        s.insertAll(entries);
    }));

    SystemUser owner;
    owner.id = QStringLiteral("owner");
    owner.role = SystemRole::owner();
    RbacSession::setActiveUser(owner);
    ClientsProvider clients(repository, &Preferences::instance());
    if (!waitUntil([&] { return clients.transactions()->size() == std::size_t(kEntries) && clients.shops()->size() == std::size_t(kShops); },
                  120000)) {
        QTextStream(stderr) << "the holder did not load\n";
        return 1;
    }
    RbacProvider rbac;
    waitUntil([&] { return !rbac.isLoading(); }, 10000);
    SettingsProvider settings;
    LocaleProvider locale;
    Navigator navigator;

    QElapsedTimer open;
    open.start();
    auto screen = std::make_unique<ClientsScreen>(ClientsScreenServices{clients, rbac, settings, locale, navigator, *db, {}},
                                                  ClientsScreenHooks{});
    screen->resize(1280, 900);
    screen->show();
    waitUntil([&] {
        return screen->holdingsDeliveries() >= 1 && screen->inventoryPanel()->shownData().size() == std::size_t(kProfiles) &&
               screen->model().rowCount() == kShops;
    },
             120000);
    const double openMs = ms(open);
    runLoopFor(200);

    FinanceDatabase finance(*db);
    VouchersDatabase vouchers(*db);
    std::vector<double> times;
    StallMeter meter;
    QElapsedTimer stretch;
    stretch.start();
    meter.start();
    for (int i = 0; i < kSales; ++i) {
        const QString shop = shopId(i * 7);
        // A profile with cards in stock (every tenth card of a profile's is in stock or not by its
        // last digit).
        const int p = (i / 6) * 10 + i % 6;
        const QString type = profile(p);
        const std::vector<std::int64_t> ids = await(vouchers.pickVouchersForShop(type, 1));
        const ShopTableModel& model = screen->model();
        const int row = model.rowOf(shop);
        const QString soldBefore = model.index(row, ShopTableModel::totalSold).data().toString();
        const QString pillsBefore = model.index(row, ShopTableModel::liveInventory).data().toString();
        const std::int64_t withShopBefore = screen->inventoryPanel()->shownData()[std::size_t(p)].withShop;
        QElapsedTimer timer;
        timer.start();
        await(finance.atomicSaleRecord({QStringLiteral("bench-%1").arg(i), shop, shop, 500, 250, 0, now,
                                        QStringLiteral("{}"), ids}));
        waitUntil([&] {
            return model.index(row, ShopTableModel::totalSold).data().toString() != soldBefore &&
                   model.index(row, ShopTableModel::liveInventory).data().toString() != pillsBefore &&
                   screen->inventoryPanel()->shownData()[std::size_t(p)].withShop != withShopBefore;
        },
                 30000);
        times.push_back(ms(timer));
        runLoopFor(20);
    }
    const double stall = meter.stopMs();
    const int stretchMs = int(ms(stretch));
    StallMeter idle;
    idle.start();
    runLoopFor(stretchMs);
    const double idleStall = idle.stopMs();

    std::printf("cards=%d shops=%d entries=%d open_ms=%s refresh_ms=%s stall_max_ms=%s idle_stall_ms=%s stall_cpu_ms=%s stall_gap_cpu_ms=%s stall_gap_runq_ms=%s\n", kCards,
                kShops, kEntries, qPrintable(fixed(openMs)), qPrintable(fixed(median(times))), qPrintable(fixed(stall)),
                qPrintable(fixed(idleStall)), qPrintable(fixed(meter.longestCpuMs())),
                qPrintable(fixed(meter.longestGapCpuMs())), qPrintable(fixed(meter.longestGapWaitingMs())));
    std::fflush(stdout);
    screen.reset();
    clients.dispose();
    getIt().reset();
    return 0;
}
