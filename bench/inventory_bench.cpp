// The card stock reads on a table of 200,000 cards: each inventory, pick, range, look-up and
// cleaner query, against a full scan of the same table as the baseline, and the time from a
// sale's commit until the watched stock views have read again and delivered.
//
// Prints: cards=<n> fill_ms=<t>
//         baseline=full_scan ms=<t>
//         query=<name> ms=<t>          (median of several runs, database thread round trip included)
//         watch=<name> commit_to_emit_ms=<t>

#include "bench_figures.h"
#include "core/data/local/app_database.h"
#include "core/data/local/vouchers_database.h"
#include "core/data/local/watched_query.h"
#include "core/utils/dart_format.h"
#include "core/utils/detach.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace kiv;
using namespace kiv::bench;

namespace {

// 200,000 cards make 200 batches of 1,000, so each of the 20 profiles owns ten batches, or 10,000
// cards. The look-ups in main depend on these sizes.
constexpr int kCards = 200'000;
// An odd number of runs has a true middle value, so one slow first run does not set the printed
// median.
constexpr int kRuns = 7;
constexpr int kSales = 7;

// 20 profiles, batches of 1,000 numbered from 1, 40 shops; statuses spread as a running
// business has them; one card in fifty in the online vending pool.
std::vector<VouchersCompanion> makeCards()
{
    // The cards follow from the index alone, without random values, so main can name a batch, shop
    // or username and know that it exists.
    std::vector<VouchersCompanion> rows;
    rows.reserve(kCards);
    for (int i = 0; i < kCards; ++i) {
        const int batch = i / 1000;
        // The batch number closes the id as eight hex digits: cards 7000 to 7999 are batch 7,
        // profile P7, ending in 00000007, and the last batch, 199, ends in 000000c7.
        VouchersCompanion row = VouchersCompanion::insert(QStringLiteral("BTCH_P%1_20240101_120000_%2").arg(batch % 20).arg(batch, 8, 16, QLatin1Char('0')),
                                                          QString::number(100'000'000 + i), QStringLiteral("pbkdf2$h"),
                                                          QStringLiteral("P%1").arg(batch % 20));
        row.sequenceNumber = std::int64_t(i % 1000 + 1);
        row.price = 5.0;
        const int kind = i % 10;
        // This test must come first: a multiple of 50 is also a multiple of 10, so its kind is 0
        // and the next branch would take it. These 4,000 cards keep the status that insert() left.
        if (i % 50 == 0) {
            row.assignedShopId = std::optional<QString>(QStringLiteral("SYS_ONLINE_HUB"));
        } else if (kind < 4) {
            row.status = std::int64_t(0);
        } else if (kind < 7) {
            row.status = std::int64_t(1);
            // Shop S5 gets the cards with i % 40 == 5, which are 5,000 in all and 25 in each
            // batch.
            row.assignedShopId = std::optional<QString>(QStringLiteral("S%1").arg(i % 40));
        } else {
            row.status = std::int64_t(kind - 5);  // 2, 3, 4
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void printQuery(const char* name, const std::function<void()>& query)
{
    // The query must block until its result is there, as the await calls in main do; otherwise
    // only its start would be timed.
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        query();
        times.push_back(ms(timer));
    }
    std::printf("query=%s ms=%s\n", name, qPrintable(fixed(median(times))));
    std::fflush(stdout);
}

// Sells `count` available cards of a profile to a shop and answers the commit-to-delivery time
// of `watched`, from the first moment the UI thread learns of the commit.
double saleToEmit(AppDatabase& db, WatchedQueryBase& watched, int sale)
{
    // Stays invalid until the commit notice starts it, which lets the delivery handler ignore a
    // result that arrives before this sale's commit.
    QElapsedTimer sinceCommit;
    QEventLoop loop;
    auto notice = QObject::connect(&db, &AppDatabase::tablesUpdated, [&] { sinceCommit.start(); });
    // Stays at -1 if no delivery comes before the timeout, and the caller then puts that -1 among
    // its times.
    double result = -1;
    auto delivered = QObject::connect(&watched, &WatchedQueryBase::resultReady, [&] {
        if (sinceCommit.isValid() && result < 0) {
            result = ms(sinceCommit);
            loop.quit();
        }
    });
    // The sale is queued so that it starts inside loop.exec(), with both handlers connected; a
    // quit() before exec() would be lost.
    QTimer::singleShot(0, [&db, sale] {
        detach(db.transaction([sale](DbSession& s) {
              // IFNULL keeps unassigned cards in the choice, since comparing NULL with != gives
              // NULL and would drop them. On the stock as built, sequence 1 of each P3 batch is in
              // the online pool, so the first sale takes sequence 2 from each of the ten batches.
              s.customUpdate(QStringLiteral("UPDATE vouchers SET status = 1, assigned_shop_id = ? WHERE id IN "
                                            "(SELECT id FROM vouchers WHERE status = 0 AND profile_name = 'P3' "
                                            "AND IFNULL(assigned_shop_id, '') != 'SYS_ONLINE_HUB' "
                                            "ORDER BY sequence_number LIMIT 10)"),
                             {QStringLiteral("S%1").arg(sale % 40)}, {QStringLiteral("vouchers")});
          }));
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    // Both handlers capture locals of this call by reference, while db and watched live on, so
    // they must be gone before it returns.
    QObject::disconnect(notice);
    QObject::disconnect(delivered);
    return result;
}

template <typename T>
void waitFirst(WatchedQuery<T>& watched)
{
    // A result that has already arrived will not signal again by itself, and the loop below has no
    // timeout.
    if (watched.latest())
        return;
    QEventLoop loop;
    QObject::connect(&watched, &WatchedQueryBase::resultReady, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // --keep <folder>: build the database there and leave it (to look at its query plans).
    QTemporaryDir temporary;
    const QStringList args = app.arguments();
    const qsizetype keep = args.indexOf(QStringLiteral("--keep"));
    // Index 0 is the program's own path, hence keep > 0; a --keep without a folder after it falls
    // back to the temporary one.
    const QString folder = keep > 0 && keep + 1 < args.size() ? args.at(keep + 1) : temporary.path();
    AppDatabase db(folder);
    VouchersDatabase vouchers(db);
    // An empty job makes a full round trip first, so the cost of first use stays out of fill_ms.
    await(db.run([](DbSession&) {}));

    {
        std::vector<VouchersCompanion> rows = makeCards();
        QElapsedTimer timer;
        timer.start();
        await(vouchers.insertVoucherBatch(std::move(rows), QStringLiteral("system"), QStringLiteral("bench")));
        std::printf("cards=%d fill_ms=%s\n", kCards, qPrintable(fixed(ms(timer))));
    }

    {
        std::vector<double> times;
        for (int i = 0; i < kRuns; ++i) {
            QElapsedTimer timer;
            timer.start();
            await(db.run([](DbSession& s) {
                // The condition makes the count look at a column's value in the rows instead of
                // merely counting them.
                return s.selectValue(QStringLiteral("SELECT count(*) FROM vouchers WHERE hashed_pin != ''")).toInt();
            }));
            times.push_back(ms(timer));
        }
        std::printf("baseline=full_scan ms=%s\n", qPrintable(fixed(median(times))));
    }

    QStringList names;
    // The highest index is 899 * 211 = 189,689, below kCards, so all 900 usernames exist and are
    // spread over the table.
    for (int i = 0; i < 900; ++i)
        names << QString::number(100'000'000 + i * 211);
    const QString batch = QStringLiteral("BTCH_P7_20240101_120000_00000007");

    printQuery("countActiveVouchers", [&] { await(vouchers.countActiveVouchers()); });
    printQuery("getInventoryAggregates", [&] { await(vouchers.getInventoryAggregates()); });
    // Runs the read behind the watch directly, so no watch or delivery is part of this time.
    printQuery("watchGlobalInventory", [&] {
        await(db.run([](DbSession& s) { return VouchersDatabase::getGlobalInventory(s); }));
    });
    printQuery("watchAllShopInventories", [&] {
        await(db.run([](DbSession& s) { return VouchersDatabase::getAllShopInventories(s); }));
    });
    printQuery("watchShopInventory", [&] {
        await(db.run([](DbSession& s) { return VouchersDatabase::getShopInventory(s, QStringLiteral("S5")); }));
    });
    printQuery("pickVouchersForShop", [&] { await(vouchers.pickVouchersForShop(QStringLiteral("P3"), 100)); });
    printQuery("pickShopCardsForReturn",
               [&] { await(vouchers.pickShopCardsForReturn(QStringLiteral("P3"), 100, QStringLiteral("S5"))); });
    // Sequences 1 to 500 are the first half of batch 7, cards 7000 to 7499; 13 of them belong to
    // S5.
    printQuery("getAvailableCardsInRange", [&] { await(vouchers.getAvailableCardsInRange(batch, 1, 500)); });
    printQuery("getShopCardsInRange",
               [&] { await(vouchers.getShopCardsInRange(batch, 1, 500, QStringLiteral("S5"))); });
    printQuery("getCardRangeStats", [&] { await(vouchers.getCardRangeStats(batch, 1, 500)); });
    // The raw form has no prefix, profile or underscores: date, time, then 000000c7, which is
    // batch 199.
    printQuery("resolveRawBatchId", [&] { await(vouchers.resolveRawBatchId(QStringLiteral("20240101120000000000c7"))); });
    printQuery("getVouchersByUsernames", [&] { await(vouchers.getVouchersByUsernames(names)); });
    printQuery("countVouchersByFilter", [&] { await(vouchers.countVouchersByFilter({.batchId = batch})); });
    printQuery("getVouchersByFilter", [&] { await(vouchers.getVouchersByFilter({.batchId = batch})); });
    printQuery("getDistinctBatchNames", [&] { await(vouchers.getDistinctBatchNames(QStringLiteral("P3"))); });
    printQuery("getDistinctProfileNames", [&] { await(vouchers.getDistinctProfileNames(true)); });

    std::unique_ptr<WatchedQuery<std::vector<GlobalStockRow>>> global(vouchers.watchGlobalInventory());
    std::unique_ptr<WatchedQuery<ShopHoldings>> shop(vouchers.watchShopInventory(QStringLiteral("S5")));
    // The first deliveries must be over before any sale, or one could be timed as a sale's result.
    waitFirst(*global);
    waitFirst(*shop);
    std::vector<double> globalTimes;
    std::vector<double> shopTimes;
    for (int i = 0; i < kSales; ++i) {
        globalTimes.push_back(saleToEmit(db, *global, i));
        // Adding kSales continues the numbering, so these sales go to S7 to S13 after S0 to S6
        // above. Both watches stay alive throughout, though each call times only one.
        shopTimes.push_back(saleToEmit(db, *shop, i + kSales));
    }
    std::printf("watch=watchGlobalInventory commit_to_emit_ms=%s\n", qPrintable(fixed(median(globalTimes))));
    std::printf("watch=watchShopInventory commit_to_emit_ms=%s\n", qPrintable(fixed(median(shopTimes))));
    return 0;
}
