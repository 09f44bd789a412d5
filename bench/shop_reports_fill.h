/*
 * Builds a repeatable data set from a scale factor. The scale becomes row counts, the fill writes
 * preferences, shops, ledger and cards in that order, and a world object puts the registry holder
 * on top of them. The preferences, the clock and the service locator are process-wide, so only one
 * world may exist at a time. Waiting is done by running the event loop, so queued deliveries go on
 * meanwhile.
 */
#pragma once
// The shops' ledger of the report benchmarks: 500 shops in five zones, 200,000 cards and
// 100,000 ledger entries over 13 months up to 15 June 2026 (scaled by --scale=F), written to a
// real database; and the event-loop helpers they share.

#include "bench_home.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/data/local/tables/shop_transactions_table_table.h"
#include "core/data/local/tables/shops_table.h"
#include "core/data/local/vouchers_database.h"
#include "core/di/service_locator.h"
#include "core/repositories/sql_clients_repository.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "features/clients_registry/data/clients_provider.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

namespace kiv::bench {

// The order matters: ledgerEntry prices a type by its index here (500, 1000, 2000, 5000), so a
// reordered or longer list needs the same change there.
inline const QStringList kTypes{QStringLiteral("T-500"), QStringLiteral("T-1000"), QStringLiteral("Card 2000"),
                         QStringLiteral("T-5000")};

inline QString shopId(int s) { return QStringLiteral("shop-%1").arg(s); }

inline void runLoopFor(int ms)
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

// The first --scale= argument wins. Text that is not a number converts to 0 and so ends up at the
// lower bound, 0.001.
inline double scaleOf(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--scale=")))
            return std::clamp(arg.mid(8).toDouble(), 0.001, 1.0);
    }
    return 1.0;
}

inline ShopTransaction ledgerEntry(QRandomGenerator& random, int i, int shops, const QDateTime& first, qint64 span, int entries)
{
    const bool promo = i % 40 == 0;
    KivCounts counts;
    double total = 0;
    // The bound is drawn anew at each check, 1 or 2: the first pass always runs, a second one in
    // about half of the entries, a third never.
    for (int k = 0; k < int(random.bounded(1, 3)); ++k) {
        const int type = int(random.bounded(int(kTypes.size())));
        const std::int64_t n = random.bounded(1, 20);
        counts.set(kTypes[type], n);
        total += double(n) * (type == 0 ? 500 : type == 1 ? 1000 : type == 2 ? 2000 : 5000);
    }
    // Dates rise evenly with i and stay before the end of the span: 100,000 entries over about 379
    // days lie some 328 seconds apart. The product needs the 64-bit span, as it passes 3 * 10^12.
    // A sale is paid in quarters, from nothing to the full total; a promotion, every 40th entry
    // from 0 on, has only a cost, half its total.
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


// The floors keep small scales usable: 0.01 gives 10 shops instead of 5, with 2,000 cards and
// 1,000 entries.
struct ShopReportsSize {
    int shops = 500;
    int cards = 200'000;
    int entries = 100'000;

    explicit ShopReportsSize(double scale)
        : shops(std::max(10, int(500 * scale))), cards(std::max(100, int(200'000 * scale))),
          entries(std::max(100, int(100'000 * scale)))
    {
    }
};

// Writes the shops, the ledger and the cards.
inline void fillShopReports(const std::shared_ptr<AppDatabase>& db, const ShopReportsSize& size, const QDateTime& now)
{
    const int shops = size.shops;
    const int cards = size.cards;
    const int entries = size.entries;
    // Thirteen months of ledger, oldest first; five zones.
    QRandomGenerator random(60);
    Preferences::instance().setStringList(ClientsProvider::kLocationsKey,
                                          {QStringLiteral("Zone 0"), QStringLiteral("Zone 1"), QStringLiteral("Zone 2"),
                                           QStringLiteral("Zone 3"), QStringLiteral("Zone 4")});
    std::vector<ShopsCompanion> shopRows;
    for (int s = 0; s < shops; ++s) {
        ShopsCompanion row = ShopsCompanion::insert(shopId(s), QStringLiteral("Shop %1").arg(s));
        // Must name one of the five locations stored above.
        row.location = QStringLiteral("Zone %1").arg(s % 5);
        // Spread over the last 30 days by shop number, not taken from the ledger.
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
    // Batches of 1,000 with the types in turn: card 1,234 is in B1, named 400001234, of type "Card
    // 2000".
    for (int i = 0; i < cards; ++i)
        cardRows.push_back(VouchersCompanion::insert(QStringLiteral("B%1").arg(i / 1000), QString::number(400'000'000 + i),
                                                     QStringLiteral("pbkdf2$h"), kTypes[i % kTypes.size()]));
    await(VouchersDatabase(*db).insertVoucherBatch(std::move(cardRows), QStringLiteral("system"), QStringLiteral("bench")));

}

// The benchmarks' world, made once a QApplication runs: the preferences and database in the
// home folder, the fake clock at 15 June 2026 noon, the ledger written and the registry holder
// over it; loaded() waits until the holder lists everything.
struct ShopReportsWorld {
    ShopReportsWorld(BenchHome& home, const ShopReportsSize& size) : size(size), clock(now.toMSecsSinceEpoch())
    {
        BenchHome::useMemorySecrets();
        // Comes before the fill, which stores the locations in this instance.
        Preferences::resetInstance(home.filePath(QStringLiteral("preferences.json")));
        setClock(&clock);
        db = std::make_shared<AppDatabase>(home.filePath(QStringLiteral("db")));
        getIt().registerSingleton<AppDatabase>(db);
        repository = std::make_shared<SqlClientsRepository>(db);
        fillShopReports(db, size, now);
        holder = std::make_unique<ClientsProvider>(repository, &Preferences::instance());
    }
    // The holder goes first, while its repository and database still exist. The global clock
    // pointer is cleared before the clock member dies.
    ~ShopReportsWorld()
    {
        holder->dispose();
        holder.reset();
        getIt().reset();
        setClock(nullptr);
    }

    // False after 60 s. The counts must match exactly, so call it before adding or removing rows.
    bool loaded()
    {
        return runUntil([&] {
            return holder->transactions()->size() == std::size_t(size.entries) &&
                   holder->shops()->size() == std::size_t(size.shops);
        });
    }

    // Declared before the clock, whose initializer reads it; members are initialized in
    // declaration order.
    const QDateTime now{QDate(2026, 6, 15), QTime(12, 0)};
    ShopReportsSize size;
    FakeClock clock;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SqlClientsRepository> repository;
    std::unique_ptr<ClientsProvider> holder;
};

}  // namespace kiv::bench
