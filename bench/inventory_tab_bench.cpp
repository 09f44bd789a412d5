// The Live Inventory tab over 200,000 cards of 50 blueprints, shown offscreen in a real database
// read by the real card holder. Measures:
//   refresh_ms     the holder's reload from the database until the tab shows the new figures
//                  (median over 20 reloads)
//   stall_max_ms   the longest stall of the UI thread's event loop over the 20 reloads and a
//                  1,000-card batch written meanwhile, until the tab has painted the last figures
//   idle_stall_ms  the same meter on the same thread over as long a stretch afterwards, the tab
//                  shown with nothing left to do: what the machine alone costs the meter
//   stall_cpu_ms   the most CPU time the UI thread spent between two ticks while measured
//   idle_thread_stall_ms  a meter on a thread of its own over the measured stretch: on a busy
//                  machine a high figure there says the stalls were the scheduler's
// Prints: cards= templates= refresh_ms= stall_max_ms= idle_stall_ms= stall_cpu_ms= idle_thread_stall_ms=

#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/data/local/vouchers_database.h"
#include "core/di/service_locator.h"
#include "core/domain/cards/card_template.h"
#include "core/locale/locale_provider.h"
#include "core/repositories/local_data_repository.h"
#include "core/utils/detach.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/screens/tabs/inventory_sync_tab.h"
#include "providers/settings_provider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kCards = 200'000;
constexpr int kTemplates = 50;
constexpr int kRefreshes = 20;
constexpr int kBatch = 1'000;

QString profile(int t) { return QStringLiteral("Profile %1").arg(t); }

std::vector<VouchersCompanion> makeCards(int count, int offset, const QString& batchPrefix)
{
    std::vector<VouchersCompanion> rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const int n = offset + i;
        VouchersCompanion row = VouchersCompanion::insert(batchPrefix + QString::number(n / 1000), QString::number(300'000'000 + n),
                                                          QStringLiteral("pbkdf2$h"), profile(n % kTemplates));
        row.sequenceNumber = std::int64_t(n % 1000 + 1);
        row.status = std::int64_t(n % 7 < 4 ? 0 : n % 7 - 3);  // 0 mostly, then 1, 2, 3
        rows.push_back(std::move(row));
    }
    return rows;
}

// Runs the event loop until the holder has notified, or 30 s passed.
void untilNotified(VoucherProvider& holder)
{
    QEventLoop loop;
    QObject::connect(&holder, &VoucherProvider::changed, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
}

QCoro::Task<void> noRefresh() { co_return; }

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

    auto db = std::make_shared<AppDatabase>(home.filePath(QStringLiteral("db")));
    VouchersDatabase store(*db);
    await(store.insertVoucherBatch(makeCards(kCards, 0, QStringLiteral("BTCH_FILL_")), QStringLiteral("system"), QStringLiteral("bench")));

    std::vector<CardTemplate> templates;
    for (int t = 0; t < kTemplates; ++t) {
        CardTemplate c;
        c.id = QStringLiteral("t%1").arg(t);
        c.cardName = profile(t);
        c.cardColor = 0xFF1E3A5F;
        templates.push_back(c);
    }
    Preferences::instance().setString(CardTemplate::kPreferenceKey, CardTemplate::listToJsonText(templates));
    auto repository = std::make_shared<LocalDataRepository>(db);
    VoucherProvider vouchers(repository);
    while (!vouchers.startupFinished())
        runLoopFor(10);
    SettingsProvider settings;
    LocaleProvider locale;
    // The tab's own first reload is the holder's; the measured ones are started below.
    InventorySyncTab tab(vouchers, settings, locale, nullptr, [] { return noRefresh(); });
    tab.resize(1280, 900);
    tab.show();
    while (!tab.isReady())
        runLoopFor(10);
    await(vouchers.refreshInventoryFromDb());
    runLoopFor(100);

    StallMeter meter;
    IdleThreadStallMeter idleThread;
    QElapsedTimer stretch;
    stretch.start();
    meter.start();
    idleThread.start();
    std::vector<double> times;
    for (int i = 0; i < kRefreshes; ++i) {
        QElapsedTimer timer;
        timer.start();
        QTimer::singleShot(0, [&vouchers] { detach(vouchers.refreshInventoryFromDb()); });
        untilNotified(vouchers);
        times.push_back(ms(timer));
    }
    // A printed run's worth of cards written while the tab is shown, then the reload it causes.
    QTimer::singleShot(0, [&store] {
        detach(store.insertVoucherBatch(makeCards(kBatch, kCards, QStringLiteral("BTCH_RUN_")), QStringLiteral("system"),
                                        QStringLiteral("bench")));
    });
    runLoopFor(200);
    QTimer::singleShot(0, [&vouchers] { detach(vouchers.refreshInventoryFromDb()); });
    untilNotified(vouchers);
    // The new figures are painted after the notification: that paint is still the reload's.
    runLoopFor(100);
    const double stall = meter.stopMs();
    const double idleThreadStall = idleThread.stopMs();
    const int stretchMs = int(ms(stretch));

    StallMeter idle;
    idle.start();
    runLoopFor(stretchMs);
    const double idleStall = idle.stopMs();

    std::printf("cards=%d templates=%d refresh_ms=%s stall_max_ms=%s idle_stall_ms=%s stall_cpu_ms=%s idle_thread_stall_ms=%s\n",
                kCards + kBatch, kTemplates, qPrintable(fixed(median(times))), qPrintable(fixed(stall)),
                qPrintable(fixed(idleStall)), qPrintable(fixed(meter.longestCpuMs())), qPrintable(fixed(idleThreadStall)));
    std::fflush(stdout);
    getIt().reset();
    return 0;
}
