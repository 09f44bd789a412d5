// The shops holder over a ledger of 100,000 entries across 1,000 shops, in a real database read
// through the real watched queries. Each run writes one sale and measures:
//   deliver_ms    from the write until the holder has the new ledger (the database thread reads
//                 and maps every row and indexes the list; the UI thread only takes the shared
//                 ledger)
//   recompute_ms  the first read of a shop's figures after that delivery: one pass over the
//                 whole ledger's index
//   stall_max_ms  the longest stall of the UI thread's event loop over the whole run
//   baseline_sum_ms  one bare pass over the same list that sums the totals, as a yardstick
// Prints medians over the runs (stall_max_ms: the largest), with the longest stall of an idle
// thread in the same moments (idle_stall_max_ms) as the machine's own noise. The measured waits
// run the event loop: QTest's waits sleep 10 ms between their turns, which the meter would count
// as stalls of the holder's.

#include "bench_figures.h"
#include "stall_meter.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/data/local/tables/shop_transactions_table_table.h"
#include "core/data/local/tables/shops_table.h"
#include "core/di/service_locator.h"
#include "core/repositories/sql_clients_repository.h"
#include "core/utils/clock.h"
#include "features/clients_registry/data/clients_provider.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kEntries = 100'000;
constexpr int kShops = 1'000;
constexpr int kRuns = 9;

QString shopId(int s) { return QStringLiteral("shop-%1").arg(s); }

// Runs the event loop until `done` holds after a notification of the holder, or `ms` passed.
template <typename Done>
void runUntil(ClientsProvider& holder, Done done, int ms)
{
    QEventLoop loop;
    QObject::connect(&holder, &ClientsProvider::changed, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    Preferences::resetInstance(folder.path() + QStringLiteral("/preferences.json"));
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    FakeClock clock(now.toMSecsSinceEpoch());
    setClock(&clock);
    auto db = std::make_shared<AppDatabase>(folder.path());
    getIt().registerSingleton<AppDatabase>(db);
    auto repository = std::make_shared<SqlClientsRepository>(db);

    // Three years of history, newest last written.
    QRandomGenerator random(26);
    std::vector<ShopsCompanion> shops;
    for (int s = 0; s < kShops; ++s) {
        ShopsCompanion row = ShopsCompanion::insert(shopId(s), QStringLiteral("Shop %1").arg(s));
        row.location = QStringLiteral("Zone %1").arg(s % 5);
        row.openingBalance = double(s % 7) * 100;
        shops.push_back(row);
    }
    std::vector<ShopTransactionsTableCompanion> rows;
    rows.reserve(kEntries);
    const QDateTime first(QDate(2024, 1, 1), QTime(0, 0));
    const qint64 span = first.secsTo(now);
    for (int i = 0; i < kEntries; ++i) {
        const bool promo = i % 25 == 0;
        const std::int64_t cards = random.bounded(1, 40);
        const double total = promo ? 0.0 : double(cards) * 500;
        rows.push_back(SqlClientsRepository::transactionRow(ShopTransaction(
            {.id = QStringLiteral("t%1").arg(i),
             .shopId = shopId(int(random.bounded(kShops))),
             .cardCounts = {},
             .totalAmount = total,
             .amountReceived = promo ? 0.0 : total * double(random.bounded(0, 3)) / 2,
             .costOfGoodsSold = promo ? double(cards) * 100 : 0.0,
             .date = first.addSecs(span * i / kEntries),
             .type = promo ? TransactionType::promotion : TransactionType::sale,
             .kivCounts = KivCounts{{QStringLiteral("Card 500"), cards}}})));
    }
    QCoro::waitFor(db->transaction([shops, rows](DbSession& s) {
        s.insertAll(shops);
        s.insertAll(rows);
    }));

    ClientsProvider holder(repository, &Preferences::instance());
    QTest::qWaitFor([&] { return holder.transactions()->size() == std::size_t(kEntries) && holder.shops()->size() == std::size_t(kShops); },
                    120000);
    if (holder.transactions()->size() != std::size_t(kEntries)) {
        QTextStream(stderr) << "the holder did not load\n";
        return 1;
    }
    holder.getShopFinancials(shopId(0));

    std::vector<double> deliver, recompute, baseline;
    double stallMax = 0.0, idleStallMax = 0.0, stallCpuMax = 0.0;
    double sink = 0.0;
    StallMeter stall;
    IdleThreadStallMeter idle;
    QElapsedTimer timer;
    for (int run = 0; run < kRuns; ++run) {
        const std::size_t before = holder.transactions()->size();
        idle.start();
        stall.start();
        timer.start();
        QCoro::waitFor(repository->saveTransaction(ShopTransaction({.id = QStringLiteral("new-%1").arg(run),
                                                                    .shopId = shopId(run),
                                                                    .cardCounts = {},
                                                                    .totalAmount = 1500,
                                                                    .amountReceived = 1000,
                                                                    .date = now,
                                                                    .type = TransactionType::sale,
                                                                    .kivCounts = KivCounts{{QStringLiteral("Card 500"), 3}}})));
        runUntil(holder, [&] { return holder.transactions()->size() == before + 1; }, 60000);
        deliver.push_back(ms(timer));

        timer.start();
        sink += holder.getShopFinancials(shopId(run)).yearSales;
        recompute.push_back(ms(timer));
        runUntil(holder, [] { return false; }, 5);
        stallMax = std::max(stallMax, stall.stopMs());
        stallCpuMax = std::max(stallCpuMax, stall.longestCpuMs());
        idleStallMax = std::max(idleStallMax, idle.stopMs());

        timer.start();
        double sum = 0.0;
        for (const ShopTransaction& t : *holder.transactions())
            sum += t.totalAmount;
        baseline.push_back(ms(timer));
        sink += sum;
    }
    QTextStream(stdout) << "recompute_ms=" << fixed(median(recompute)) << " deliver_ms=" << fixed(median(deliver))
                        << " stall_max_ms=" << fixed(stallMax) << " baseline_sum_ms=" << fixed(median(baseline))
                        << " stall_cpu_max_ms=" << fixed(stallCpuMax) << " idle_stall_max_ms=" << fixed(idleStallMax)
                        << " entries=" << holder.transactions()->size() << " shops=" << kShops << " runs=" << kRuns
                        << (sink == 0.123 ? " " : "") << "\n";
    holder.dispose();
    getIt().reset();
    setClock(nullptr);
    return 0;
}
