// The Reports & Analytics screen over the Risk & Alerts tab's data (500 shops, 200,000 cards and
// 100,000 ledger entries across 13 months) in a real database read by the real registry holder,
// pushed offscreen. Measures:
//   open_ms        from making the screen until its first tab has computed and painted (the paint
//                  it asked for delivered)
//   tab_ms         the slowest first show of the other two tabs, until computed and painted
//   shop_open_ms   the busiest shop's details pressed until its dashboard is computed and painted
//   refresh_ms     from the holder's notification of a new sale until the General Dashboard has
//                  computed and painted the new figures (median over 20 sales)
//   stall_max_ms   the longest stall of the UI thread's event loop over all of it
//   stall_cpu_ms   the most CPU time the UI thread spent between two ticks meanwhile
//   idle_stall_ms  the same meter on the same thread over as long a stretch afterwards, the screen
//                  shown with nothing left to do: what the machine alone costs the meter
//   idle_thread_stall_ms  a meter on a thread of its own over the measured stretch
//   scan_ms        one bare pass over the ledger's index that sums the totals: the yardstick
// The screen is styled as the console styles it (its style sheet, palette and font) and opens from
// the registry of a running console: the registry's rail is drawn and the
// console's faces are warmed (warmFontsWhenIdle, as the console does after its first window)
// before the screen is made.
// `--scale=F` multiplies the sizes (0.05 for a quick check that it runs).
// KIV_SLOW_EVENTS_MS=<ms> also tells on stderr every event that took that long (where a stall went).
// Prints: shops= cards= entries= open_ms= tab_ms= shop_open_ms= refresh_ms= stall_max_ms=
//         stall_cpu_ms= idle_stall_ms= idle_thread_stall_ms= scan_ms=

#include "bench_figures.h"
#include "bench_home.h"
#include "shop_reports_fill.h"
#include "slow_events.h"
#include "stall_meter.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/data/local/tables/shop_transactions_table_table.h"
#include "core/data/local/tables/shops_table.h"
#include "core/data/local/vouchers_database.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_theme.h"
#include "core/theme/font_warmup.h"
#include "core/repositories/sql_clients_repository.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/screens/clients_reports_screen.h"
#include "features/clients_registry/screens/tabs/clients_general_dashboard_tab.h"
#include "features/clients_registry/screens/tabs/clients_risk_alerts_tab.h"
#include "features/clients_registry/screens/tabs/clients_shops_performance_tab.h"
#include "features/clients_registry/widgets/shops_performance/comparative_leaderboard.h"
#include "features/clients_registry/widgets/shops_performance/individual_shop_dashboard.h"
#include "screens/my_app.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kRuns = 20;

// Delivers the paint the window asked for, as its next turn would: what was shown is then on the
// screen. (A repaint() would paint the whole window once more, which the console never does.)
void paintPending()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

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
    SlowEventsApplication app(argc, argv);
    // The console's look: its style sheet, palette and font, which every widget is polished,
    // measured and painted through.
    MyApp::applyTheme();
    QApplication::setFont(AppTheme::font(false));
    ShopReportsWorld world(home, size);
    if (!world.loaded()) {
        std::fprintf(stderr, "the holder did not load\n");
        return 1;
    }
    ClientsProvider& holder = *world.holder;
    SqlClientsRepository* repository = world.repository.get();
    const QDateTime now = world.now;
    LocaleProvider locale;
    Navigator navigator;
    navigator.resize(1280, 720);
    // The screen opens from the registry, whose page has the same rail: its first drawing (the
    // icon and word fonts loaded) is done before the screen is asked for.
    auto* registryPage = new QWidget;
    (new QHBoxLayout(registryPage))->addWidget(new GlassNavBar(navigator, locale, NavPillar::clients));
    navigator.push(registryPage, QStringLiteral("/clients_registry"));
    navigator.show();
    runLoopFor(200);
    // And the console warmed its faces while idle after its first window, as it does at start.
    bool warm = false;
    warmFontsWhenIdle(&app, [&] { warm = true; });
    if (!runUntil([&] { return warm; })) {
        std::fprintf(stderr, "the faces did not warm\n");
        return 1;
    }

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

    QElapsedTimer timer;
    timer.start();
    auto* screen = new ClientsReportsScreen(holder, locale, navigator);
    navigator.push(screen, QStringLiteral("/clients_reports"));
    if (!runUntil([&] { return screen->generalTab() && screen->generalTab()->refreshCount() >= 1; })) {
        std::fprintf(stderr, "the screen did not open\n");
        return 1;
    }
    paintPending();
    const double openMs = ms(timer);
    runLoopFor(100);

    double tabMs = 0;
    for (int index : {1, 2}) {
        timer.start();
        screen->showTab(index);
        const bool shown = runUntil([&] {
            // The leaderboard is made a turn before it shows: shown is what the user sees.
            return index == 1 ? screen->shopsTab() && screen->shopsTab()->leaderboard() &&
                                    screen->shopsTab()->leaderboard()->isVisible()
                              : screen->riskTab() && screen->riskTab()->refreshCount() >= 1;
        });
        if (!shown) {
            std::fprintf(stderr, "tab %d did not show\n", index);
            return 1;
        }
        paintPending();
        tabMs = std::max(tabMs, ms(timer));
        runLoopFor(100);
    }

    // The busiest shop: the most ledger entries.
    std::vector<int> perShop(holder.transactionIndex()->shopIds().size(), 0);
    for (const ShopLedgerIndex::Entry& e : holder.transactionIndex()->entries())
        ++perShop[std::size_t(e.shop)];
    const QString busiest = holder.transactionIndex()->shopIds()[std::size_t(
        std::max_element(perShop.begin(), perShop.end()) - perShop.begin())];
    screen->showTab(1);
    runLoopFor(50);
    timer.start();
    screen->shopsTab()->leaderboard()->openDetails(busiest);
    if (!runUntil([&] {
            return screen->shopsTab()->dashboard() && screen->shopsTab()->dashboard()->refreshCount() >= 1;
        })) {
        std::fprintf(stderr, "the shop did not open\n");
        return 1;
    }
    paintPending();
    const double shopMs = ms(timer);
    runLoopFor(100);

    screen->showTab(0);
    runLoopFor(100);
    std::vector<double> refreshes;
    QElapsedTimer sinceNotice;
    const QMetaObject::Connection notice = QObject::connect(&holder, &ClientsProvider::changed, [&] { sinceNotice.start(); });
    for (int i = 0; i < kRuns; ++i) {
        const int before = screen->generalTab()->refreshCount();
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
        if (!runUntil([&] { return screen->generalTab()->refreshCount() > before; })) {
            std::fprintf(stderr, "no refresh after a sale\n");
            return 1;
        }
        paintPending();
        refreshes.push_back(ms(sinceNotice));
    }
    QObject::disconnect(notice);

    const double stall = meter.stopMs();
    const double idleThreadStall = idleThread.stopMs();
    const int stretchMs = int(ms(stretch));
    StallMeter idle;
    idle.start();
    runLoopFor(stretchMs);
    const double idleStall = idle.stopMs();

    std::printf("shops=%d cards=%d entries=%d open_ms=%s tab_ms=%s shop_open_ms=%s refresh_ms=%s stall_max_ms=%s "
                "stall_cpu_ms=%s idle_stall_ms=%s idle_thread_stall_ms=%s scan_ms=%s\n",
                shops, cards, entries + kRuns, qPrintable(fixed(openMs)), qPrintable(fixed(tabMs)),
                qPrintable(fixed(shopMs)), qPrintable(fixed(median(refreshes))), qPrintable(fixed(stall)),
                qPrintable(fixed(meter.longestCpuMs())), qPrintable(fixed(idleStall)), qPrintable(fixed(idleThreadStall)),
                qPrintable(fixed(median(scans))));
    std::fflush(stdout);
    if (sink == 0.123)
        std::printf("\n");
    while (navigator.depth() > 0 && navigator.pop()) {
    }
    return 0;
}
