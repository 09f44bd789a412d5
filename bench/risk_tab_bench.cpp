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
#include "shop_reports_fill.h"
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

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const double scale = scaleOf(argc, argv);
    const ShopReportsSize size(scale);
    const int shops = size.shops;
    const int cards = size.cards;
    const int entries = size.entries;

    BenchHome home;
    QApplication app(argc, argv);
    ShopReportsWorld world(home, size);
    if (!world.loaded()) {
        std::fprintf(stderr, "the holder did not load\n");
        return 1;
    }
    ClientsProvider& holder = *world.holder;
    SqlClientsRepository* repository = world.repository.get();
    const QDateTime now = world.now;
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
    return 0;
}
