// One rebuild of the money screens over three years of history: 100,000 shop transactions,
// 20,000 manual incomes and 20,000 expenses held by the money holder. A rebuild is what the
// financial centre and its analytics compute each time they are drawn: seven period figures,
// the annual ledger, the analytics rows, the expense split and the monthly performance matrix.
// The baseline of the same run is one bare pass that sums the received amounts of the shop
// transactions as the holder receives them. Also shown: what indexing one delivered shop ledger
// costs (reading the instants and calendar fields once; done on the database thread, with the
// list, so a delivery costs the UI thread nothing of it).
// Prints medians over the runs:
//   rebuild_ms=<t> baseline_ms=<t> ratio=<rebuild/baseline> delivery_ms=<t> rows=<analytics rows> runs=<n>

#include "bench_figures.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/data/local/watched_query.h"
#include "core/di/service_locator.h"
#include "core/repositories/i_clients_repository.h"
#include "core/repositories/i_financial_repository.h"
#include "core/utils/clock.h"
#include "features/financial_center/data/financial_provider.h"
#include "features/financial_center/services/financial_calculation_service.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kTransactions = 100'000;
constexpr int kIncomes = 20'000;
constexpr int kExpenses = 20'000;
constexpr int kRuns = 15;

// Watched lists that hand out prepared records instead of reading the tables.
template <typename T>
WatchedQuery<std::vector<T>>* handOut(std::shared_ptr<const std::vector<T>> items, QObject* parent)
{
    // The session is ignored and the list is copied out on each read. Capturing the shared pointer
    // by value keeps the records alive as long as the query may run.
    return new WatchedQuery<std::vector<T>>(getIt().get<AppDatabase>(), {QStringLiteral("ledger_entries")},
                                            [items](DbSession&) { return *items; }, parent);
}

// The same, stamped as the repository stamps what it reads.
template <typename T>
WatchedQuery<StampedList<T>>* handOutStamped(std::shared_ptr<const std::vector<T>> items, QObject* parent)
{
    return new WatchedQuery<StampedList<T>>(getIt().get<AppDatabase>(), {QStringLiteral("ledger_entries")},
                                            [items](DbSession&) { return StampedList<T>::of(*items, {}); }, parent);
}

// The lists must be set before a watch method is called, because the query captures the pointer as
// it is then and dereferences it when it runs. The write methods finish without doing anything, so
// the data cannot change during the measurement.
class PreparedFinances : public IFinancialRepository {
public:
    std::shared_ptr<const std::vector<Expense>> expenses;
    std::shared_ptr<const std::vector<ManualIncome>> incomes;
    QCoro::Task<void> saveExpense(Expense, QString) override { co_return; }
    QCoro::Task<void> saveIncome(ManualIncome, QString) override { co_return; }
    QCoro::Task<void> updateExpenseAmount(QString, double, QString) override { co_return; }
    WatchedQuery<StampedList<ManualIncome>>* watchIncomes(QObject* p) override { return handOutStamped(incomes, p); }
    WatchedQuery<StampedList<Expense>>* watchExpenses(QObject* p) override { return handOutStamped(expenses, p); }
};

// Serves the transactions under the same rule: set the list first, then watch. Saves do nothing
// and a decision always answers false.
class PreparedClients : public IClientsRepository {
public:
    std::shared_ptr<const std::vector<ShopTransaction>> transactions;
    QCoro::Task<void> saveShop(Shop) override { co_return; }
    QCoro::Task<void> saveTransaction(ShopTransaction) override { co_return; }
    QCoro::Task<bool> decideTransaction(ShopTransaction, ShopTransaction) override { co_return false; }
    WatchedQuery<std::vector<Shop>>* watchAllShops(QObject* p) override
    {
        // The holder is given no shops from here; main passes its own shops and names straight to
        // the calls that need them.
        return handOut(std::make_shared<const std::vector<Shop>>(), p);
    }
    WatchedQuery<SharedShopLedger>* watchTransactions(QObject* p) override
    {
        return new WatchedQuery<SharedShopLedger>(getIt().get<AppDatabase>(), {QStringLiteral("ledger_entries")},
                                                  [items = transactions](DbSession&) -> SharedShopLedger {
                                                      // The ledger is built inside the query's read, from
                                                      // a list that stays untouched, and travels on as a
                                                      // shared pointer instead of a copy.
                                                      return std::make_shared<const ShopLedger>(*items);
                                                  },
                                                  p);
    }
};

// Newest first over 2024 to 2026, as the stored lists come.
QDateTime spread(int i, int count, const QDateTime& first, const QDateTime& last)
{
    const qint64 span = first.secsTo(last);
    // Multiplying before dividing keeps the steps even, and the 64-bit span holds the product:
    // about 94.7 million seconds times 100,000. With that count, i = 0 gives last, i = 50,000 the
    // middle, and neighbours lie about 947 seconds apart.
    return last.addSecs(-span * i / count);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    // Points the preferences at the temporary folder before anything else is built, so the run
    // does not work on the user's own file.
    Preferences::resetInstance(folder.path() + QStringLiteral("/preferences.json"));
    const QDateTime first(QDate(2024, 1, 1), QTime(0, 0));
    const QDateTime last(QDate(2026, 12, 31), QTime(23, 0));
    // Holding the time at noon on 15 June 2026 fixes the year, month and day asked for below. The
    // history goes on to the end of December, so some records lie after "now".
    FakeClock clock(QDateTime(QDate(2026, 6, 15), QTime(12, 0)).toMSecsSinceEpoch());
    setClock(&clock);
    // The watched queries fetch the database from the locator when they are created, so it has to
    // be registered before the holder asks for them.
    getIt().registerSingleton<AppDatabase>(std::make_shared<AppDatabase>(folder.path()));

    QRandomGenerator random(25);
    std::vector<Shop> shops;
    QHash<QString, QString> shopNames;
    for (int s = 0; s < 400; ++s) {
        const QString id = QStringLiteral("shop-%1").arg(s);
        // Shop 8, for example, lies in Zone 8 and opens with 100, since 8 % 7 is 1; balances run
        // from 0 to 600.
        shops.push_back(Shop({.id = id, .name = QStringLiteral("Shop %1").arg(s), .address = {},
                              .location = QStringLiteral("Zone %1").arg(s % 12), .ownerName = {}, .ownerPhone = {},
                              .openingBalance = double(s % 7) * 100}));
        shopNames.insert(id, shops.back().name);
    }
    auto transactions = std::make_shared<std::vector<ShopTransaction>>();
    for (int i = 0; i < kTransactions; ++i) {
        // Every 25th record is a promotion, 4,000 in all, with no money but a cost of 45. The
        // others are sales of 5 to 995, of which nothing, half or all was received, as bounded()
        // leaves out its upper limit.
        const bool promo = i % 25 == 0;
        const double total = promo ? 0.0 : double(random.bounded(1, 200)) * 5;
        transactions->push_back(ShopTransaction({.id = QStringLiteral("t%1").arg(i),
                                                 .shopId = shops[std::size_t(random.bounded(400))].id,
                                                 .cardCounts = {},
                                                 .totalAmount = total,
                                                 .amountReceived = promo ? 0.0 : total * double(random.bounded(0, 3)) / 2,
                                                 .costOfGoodsSold = promo ? 45.0 : 0.0,
                                                 .date = spread(i, kTransactions, first, last),
                                                 .type = promo ? TransactionType::promotion : TransactionType::sale}));
    }
    auto incomes = std::make_shared<std::vector<ManualIncome>>();
    for (int i = 0; i < kIncomes; ++i)
        incomes->push_back({QStringLiteral("i%1").arg(i), spread(i, kIncomes, first, last), double(random.bounded(1, 500)),
                            QStringLiteral("Income from Online Selling"), std::nullopt});
    auto expenses = std::make_shared<std::vector<Expense>>();
    for (int i = 0; i < kExpenses; ++i)
        expenses->push_back({QStringLiteral("e%1").arg(i), spread(i, kExpenses, first, last),
                             kAllExpenseTypes[std::size_t(i % 14)], double(random.bounded(1, 300)), std::nullopt});

    auto finances = std::make_shared<PreparedFinances>();
    finances->expenses = expenses;
    finances->incomes = incomes;
    auto clients = std::make_shared<PreparedClients>();
    clients->transactions = transactions;
    // The holder's constructor takes only the finances, so the clients repository is registered by
    // its interface before the holder is built.
    getIt().registerSingleton<IClientsRepository>(clients);

    QElapsedTimer timer;
    FinancialProvider holder(finances);
    // Runs the event loop for up to 60 seconds so that the deliveries can arrive. If the
    // transaction list then has another size than expected, the program ends with 1 instead of
    // printing figures for partial data.
    QTest::qWaitFor([&] { return !holder.isLoading(); }, 60000);
    if (holder.transactions()->size() != std::size_t(kTransactions)) {
        QTextStream(stderr) << "the holder did not load\n";
        return 1;
    }

    std::vector<double> rebuild, baseline, delivery;
    std::size_t rows = 0;
    // Collects a value from each computation, and the final print depends on it, so the compiler
    // cannot drop the measured work as unused.
    double sink = 0.0;
    for (int run = 0; run < kRuns; ++run) {
        timer.start();
        const QDateTime now = clock.now();
        const int year = now.date().year();
        const int month = now.date().month();
        sink += holder.getAnnualIncome(year) + holder.getAnnualExpenses(year) + holder.getMonthlyIncome(year, month) +
                holder.getMonthlyExpenses(year, month) + holder.getDailyIncome(now) + holder.getDailyExpenses(now) +
                holder.getPreMonthBalance(year, month);
        // back() needs a ledger with at least one entry.
        sink += holder.getAnnualLedger(year).back().closing;
        // Assigned, not added up: the printed count is that of the last run.
        rows = holder.getAnalyticsTransactions(year, shopNames).size();
        sink += double(holder.getExpenseDistribution(year).size());
        // Uses the index the holder already has, so building one is not part of the rebuild time;
        // it is timed separately below.
        sink += FinancialCalculationService::getMonthlyPerformanceMatrix(*holder.transactionIndex(), year, shops).closingDueYear;
        rebuild.push_back(ms(timer));

        timer.start();
        double sum = 0.0;
        for (const ShopTransaction& t : *holder.transactions())
            sum += t.amountReceived;
        baseline.push_back(ms(timer));
        sink += sum;

        timer.start();
        // Indexes the prepared list anew in each run. The time is taken before the index goes out
        // of scope, so freeing it is not counted.
        const ShopLedgerIndex index(*transactions);
        delivery.push_back(ms(timer));
        sink += double(index.entries().size());
    }
    const double r = median(rebuild), b = median(baseline);
    // The lower limit of 1e-6 keeps the ratio finite when the baseline rounds down to zero.
    QTextStream(stdout) << "rebuild_ms=" << fixed(r) << " baseline_ms=" << fixed(b)
                        << " ratio=" << fixed(r / std::max(b, 1e-6)) << " delivery_ms=" << fixed(median(delivery))
                        << " rows=" << rows << " runs=" << kRuns << (sink == 0.123 ? " " : "") << "\n";
    // The holder is disposed of while the database and the clock still exist. The global clock
    // pointer is cleared last, before the local clock it refers to is destroyed.
    holder.dispose();
    getIt().reset();
    setClock(nullptr);
    return 0;
}
