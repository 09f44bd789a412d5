// The Risk & Alerts tab over 500 shops, 200,000 cards and 100,000 ledger entries across 13
// months, in a real database read by the real registry holder, shown offscreen. Measures:
//   refresh_ms     from the holder's notification of a new sale until the tab has computed and
//                  painted the new figures (median over 20 sales)
//   filter_ms      a card type, then a month, chosen in the table's filters until the rows are
//                  painted (median over 20 choices)
//   stall_max_ms   the longest stall of the UI thread's event loop over the sales and the choices
//   stall_cpu_ms   the most CPU time the UI thread spent between two ticks meanwhile
//   idle_stall_ms  the same meter on the same thread over as long a stretch afterwards, the tab
//                  shown with nothing left to do: what the machine alone costs the meter
//   idle_thread_stall_ms  a meter on a thread of its own over the measured stretch
//   scan_ms        one bare pass over the ledger's index that sums the totals: the yardstick
// `--scale=F` multiplies the sizes (0.05 for a quick check that it runs).
// Prints: shops= cards= entries= refresh_ms= filter_ms= stall_max_ms= stall_cpu_ms= idle_stall_ms=
//         idle_thread_stall_ms= scan_ms=

#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/data/local/tables/shop_transactions_table_table.h"
#include "core/data/local/tables/shops_table.h"
#include "core/data/local/vouchers_database.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_provider.h"
#include "core/repositories/sql_clients_repository.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/screens/tabs/clients_risk_alerts_tab.h"
#include "features/clients_registry/widgets/risk_alerts/risk_performance_table.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kRuns = 20;
const QStringList kTypes{QStringLiteral("T-500"), QStringLiteral("T-1000"), QStringLiteral("Card 2000"),
                         QStringLiteral("T-5000")};

QString shopId(int s) { return QStringLiteral("shop-%1").arg(s); }

void runLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds, looking every millisecond, or 60 s passed.
template <typename Done>
bool runUntil(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

double scaleOf(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--scale=")))
            return std::clamp(arg.mid(8).toDouble(), 0.001, 1.0);
    }
    return 1.0;
}

ShopTransaction ledgerEntry(QRandomGenerator& random, int i, int shops, const QDateTime& first, qint64 span, int entries)
{
    const bool promo = i % 40 == 0;
    KivCounts counts;
    double total = 0;
    for (int k = 0; k < int(random.bounded(1, 3)); ++k) {
        const int type = int(random.bounded(int(kTypes.size())));
        const std::int64_t n = random.bounded(1, 20);
        counts.set(kTypes[type], n);
        total += double(n) * (type == 0 ? 500 : type == 1 ? 1000 : type == 2 ? 2000 : 5000);
    }
    return ShopTransaction({.id = QStringLiteral("t%1").arg(i),
                            .shopId = shopId(int(random.bounded(shops))),
                            .cardCounts = {},
                            .totalAmount = promo ? 0.0 : total,
                            .amountReceived = promo ? 0.0 : total * double(random.bounded(0, 5)) / 4,
                            .costOfGoodsSold = promo ? total / 2 : 0.0,
                            .date = first.addSecs(span * i / entries),
                            .type = promo ? TransactionType::promotion : TransactionType::sale,
                            .kivCounts = counts});
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const double scale = scaleOf(argc, argv);
    const int shops = std::max(10, int(500 * scale));
    const int cards = std::max(100, int(200'000 * scale));
    const int entries = std::max(100, int(100'000 * scale));

    BenchHome home;
    QApplication app(argc, argv);
    BenchHome::useMemorySecrets();
    Preferences::resetInstance(home.filePath(QStringLiteral("preferences.json")));
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    FakeClock clock(now.toMSecsSinceEpoch());
    setClock(&clock);
    auto db = std::make_shared<AppDatabase>(home.filePath(QStringLiteral("db")));
    getIt().registerSingleton<AppDatabase>(db);
    auto repository = std::make_shared<SqlClientsRepository>(db);

    // Thirteen months of ledger, oldest first; five zones.
    QRandomGenerator random(60);
    Preferences::instance().setStringList(ClientsProvider::kLocationsKey,
                                          {QStringLiteral("Zone 0"), QStringLiteral("Zone 1"), QStringLiteral("Zone 2"),
                                           QStringLiteral("Zone 3"), QStringLiteral("Zone 4")});
    std::vector<ShopsCompanion> shopRows;
    for (int s = 0; s < shops; ++s) {
        ShopsCompanion row = ShopsCompanion::insert(shopId(s), QStringLiteral("Shop %1").arg(s));
        row.location = QStringLiteral("Zone %1").arg(s % 5);
        row.lastTransactionDate = std::optional<QDateTime>(now.addDays(-(s % 30)));
        shopRows.push_back(row);
    }
    const QDateTime first(QDate(2025, 6, 1), QTime(0, 0));
    const qint64 span = first.secsTo(now);
    std::vector<ShopTransactionsTableCompanion> rows;
    rows.reserve(std::size_t(entries));
    for (int i = 0; i < entries; ++i)
        rows.push_back(SqlClientsRepository::transactionRow(ledgerEntry(random, i, shops, first, span, entries)));
    await(db->transaction([shopRows, rows](DbSession& s) {
        s.insertAll(shopRows);
        s.insertAll(rows);
    }));
    std::vector<VouchersCompanion> cardRows;
    cardRows.reserve(std::size_t(cards));
    for (int i = 0; i < cards; ++i)
        cardRows.push_back(VouchersCompanion::insert(QStringLiteral("B%1").arg(i / 1000), QString::number(400'000'000 + i),
                                                     QStringLiteral("pbkdf2$h"), kTypes[i % kTypes.size()]));
    await(VouchersDatabase(*db).insertVoucherBatch(std::move(cardRows), QStringLiteral("system"), QStringLiteral("bench")));

    ClientsProvider holder(repository, &Preferences::instance());
    if (!runUntil([&] { return holder.transactions()->size() == std::size_t(entries) && holder.shops()->size() == std::size_t(shops); })) {
        std::fprintf(stderr, "the holder did not load\n");
        return 1;
    }
    LocaleProvider locale;
    ClientsRiskAlertsTab tab(holder, locale);
    tab.resize(1280, 900);
    tab.show();
    if (!runUntil([&] { return tab.refreshCount() >= 1; })) {
        std::fprintf(stderr, "the tab did not refresh\n");
        return 1;
    }
    runLoopFor(200);

    // The yardstick: one pass over the index.
    std::vector<double> scans;
    double sink = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        for (const ShopLedgerIndex::Entry& e : holder.transactionIndex()->entries())
            sink += e.totalAmount;
        scans.push_back(ms(timer));
    }

    StallMeter meter;
    IdleThreadStallMeter idleThread;
    QElapsedTimer stretch;
    stretch.start();
    meter.start();
    idleThread.start();

    std::vector<double> refreshes;
    QElapsedTimer sinceNotice;
    const QMetaObject::Connection notice = QObject::connect(&holder, &ClientsProvider::changed, [&] { sinceNotice.start(); });
    for (int i = 0; i < kRuns; ++i) {
        const int before = tab.refreshCount();
        QTimer::singleShot(0, [&, i] {
            detach(repository->saveTransaction(ShopTransaction({.id = QStringLiteral("new%1").arg(i),
                                                                .shopId = shopId(i % shops),
                                                                .cardCounts = {},
                                                                .totalAmount = 1000,
                                                                .amountReceived = 500,
                                                                .date = now,
                                                                .type = TransactionType::sale,
                                                                .kivCounts = KivCounts{{kTypes[0], 2}}})));
        });
        if (!runUntil([&] { return tab.refreshCount() > before; })) {
            std::fprintf(stderr, "no refresh after a sale\n");
            return 1;
        }
        tab.repaint();
        refreshes.push_back(ms(sinceNotice));
    }
    QObject::disconnect(notice);

    std::vector<double> filters;
    QComboBox* type = tab.findChild<QComboBox*>(QStringLiteral("risk_filter_type"));
    QComboBox* month = tab.findChild<QComboBox*>(QStringLiteral("risk_filter_month"));
    for (int i = 0; i < kRuns; ++i) {
        // One choice per turn of the event loop, as a person makes them: a card type, then a month.
        QComboBox* box = i % 2 == 0 ? type : month;
        const int entry = i % 2 == 0 ? 1 + (i / 2) % (type->count() - 1) : 1 + (i / 2) % 12;
        QElapsedTimer timer;
        timer.start();
        box->setCurrentIndex(entry);
        tab.repaint();
        filters.push_back(ms(timer));
        runLoopFor(5);
    }
    const double stall = meter.stopMs();
    const double idleThreadStall = idleThread.stopMs();
    const int stretchMs = int(ms(stretch));
    StallMeter idle;
    idle.start();
    runLoopFor(stretchMs);
    const double idleStall = idle.stopMs();

    std::printf("shops=%d cards=%d entries=%d refresh_ms=%s filter_ms=%s stall_max_ms=%s stall_cpu_ms=%s idle_stall_ms=%s "
                "idle_thread_stall_ms=%s scan_ms=%s\n",
                shops, cards, entries + kRuns, qPrintable(fixed(median(refreshes))), qPrintable(fixed(median(filters))),
                qPrintable(fixed(stall)), qPrintable(fixed(meter.longestCpuMs())), qPrintable(fixed(idleStall)),
                qPrintable(fixed(idleThreadStall)), qPrintable(fixed(median(scans))));
    std::fflush(stdout);
    if (sink == 0.123)
        std::printf("\n");
    holder.dispose();
    getIt().reset();
    setClock(nullptr);
    return 0;
}
