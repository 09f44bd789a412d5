// The registry settings' returns tab over 200,000 cards of 50 profiles and 500 shops, shown
// offscreen over the real holders and the shop's watched inventory. Measures:
//   switch_ms      choosing another shop until the tab shows that shop's quantity fields
//                  (median over 20 switches)
//   stall_max_ms   the longest stall of the UI thread's event loop over the 20 switches, then a
//                  1,000-card free distribution and a 300-card manual return written while the
//                  tab shows the shop, until it shows the shop's new inventory
//   idle_stall_ms  the same meter on the same thread over as long a stretch afterwards, the tab
//                  shown with nothing left to do: what the machine alone costs the meter
//   stall_cpu_ms   the most CPU time the UI thread spent between two ticks while measured
// Prints: cards= shops= switch_ms= stall_max_ms= idle_stall_ms= stall_cpu_ms=
// (and each step's own stall and CPU time on stderr)

#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/data/local/tables/shops_table.h"
#include "core/data/local/vouchers_database.h"
#include "core/data/local/watched_query.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_provider.h"
#include "core/repositories/sql_clients_repository.h"
#include "core/security/rbac_session.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/screens/tabs/return_cards_tab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kCards = 200'000;
constexpr int kProfiles = 50;
constexpr int kShops = 500;
constexpr int kSwitches = 20;
constexpr int kGiven = 1'000;
constexpr int kReturnedPerProfile = 20;  // 300 cards over the 15 profiles shop 0 holds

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
    FakeClock clock(QDateTime(QDate(2026, 6, 15), QTime(12, 0)).toMSecsSinceEpoch());
    setClock(&clock);
    auto db = std::make_shared<AppDatabase>(home.filePath(QStringLiteral("db")));
    getIt().registerSingleton<AppDatabase>(db);
    auto repository = std::make_shared<SqlClientsRepository>(db);
    getIt().registerSingleton<IClientsRepository>(repository);

    // Cards: most in stock, some with the shops (the first 3,000's with shop 0), some used.
    std::vector<VouchersCompanion> cards;
    cards.reserve(kCards);
    for (int i = 0; i < kCards; ++i) {
        VouchersCompanion row = VouchersCompanion::insert(QStringLiteral("BTCH_%1").arg(i / 1000), QString::number(300'000'000 + i),
                                                          QStringLiteral("pbkdf2$h"), profile(i % kProfiles));
        row.sequenceNumber = std::int64_t(i % 1000 + 1);
        const int kind = i % 10;
        row.status = kind < 6 ? 0 : kind < 9 ? 1 : 2;
        if (row.status == 1)
            row.assignedShopId = i < 3000 ? shopId(0) : shopId((i / 10) % kShops);
        cards.push_back(std::move(row));
    }
    std::vector<ShopsCompanion> shops;
    for (int s = 0; s < kShops; ++s)
        shops.push_back(ShopsCompanion::insert(shopId(s), QStringLiteral("Shop %1").arg(s, 3, 10, QLatin1Char('0'))));
    await(db->transaction([cards, shops](DbSession& s) {
        s.insertAll(cards);
        s.insertAll(shops);
    }));

    SystemUser owner;
    owner.id = QStringLiteral("owner");
    owner.role = SystemRole::owner();
    RbacSession::setActiveUser(owner);
    ClientsProvider clients(repository, &Preferences::instance());
    if (!waitUntil([&] { return clients.shops()->size() == std::size_t(kShops); }, 120000)) {
        QTextStream(stderr) << "the holder did not load\n";
        return 1;
    }
    RbacProvider rbac;
    waitUntil([&] { return !rbac.isLoading(); });
    rbac.setActiveUser(owner);
    LocaleProvider locale;
    ReturnCardsTab tab(clients, rbac, locale, ApprovalService::instance(), *db);
    tab.resize(850, 600);
    tab.show();
    tab.setManualMode(true);
    runLoopFor(100);

    // Shown once the shop's inventory arrived: its fields are made on delivery.
    const auto shows = [&](int s) { return tab.selectedShop() && tab.selectedShop()->id == shopId(s) && tab.hasInventory(); };
    // Each step's own worst stall goes to stderr, to tell which step holds the UI thread.
    StallMeter meter;
    double stall = 0, stallCpu = 0;
    const auto step = [&](const char* name) {
        const double stepStall = meter.stopMs(), stepCpu = meter.longestCpuMs();
        stall = std::max(stall, stepStall);
        stallCpu = std::max(stallCpu, stepCpu);
        std::fprintf(stderr, "step=%s stall_ms=%.1f cpu_ms=%.1f\n", name, stepStall, stepCpu);
        meter.start();
    };
    QElapsedTimer stretch;
    stretch.start();
    meter.start();
    std::vector<double> times;
    for (int i = 0; i < kSwitches; ++i) {
        const int s = (i * 37 + 1) % kShops;
        QElapsedTimer timer;
        timer.start();
        QTimer::singleShot(0, [&tab, s] { tab.selectShop(shopId(s)); });
        if (!waitUntil([&] { return shows(s); }, 30000)) {
            QTextStream(stderr) << "the shop's inventory did not show\n";
            return 1;
        }
        times.push_back(ms(timer));
    }
    step("switches");
    QTimer::singleShot(0, [&tab] { tab.selectShop(shopId(0)); });
    waitUntil([&] { return shows(0); }, 30000);
    step("switch_to_shop_0");

    // A giveaway of 1,000 stock cards and a return of 300 of the shop's cards, written while
    // the tab shows the shop.
    bool given = false;
    QTimer::singleShot(0, [&] {
        detach([](ClientsProvider& c, bool& done) -> QCoro::Task<void> {
            FreeCardsRequest request;
            request.lines.push_back({profile(0), 100.0, kGiven});
            request.notes = QStringLiteral("bench");
            const FreeCardsOutcome outcome = co_await c.distributeFreeCards(request);
            if (outcome.kind != FreeCardsOutcome::Kind::distributed)
                QTextStream(stderr) << "the giveaway was refused: " << outcome.error << "\n";
            done = true;
        }(clients, given));
    });
    waitUntil([&] { return given; }, 60000);
    step("giveaway");
    bool returned = false;
    QTimer::singleShot(0, [&] {
        detach([](ClientsProvider& c, bool& done) -> QCoro::Task<void> {
            ManualCardReturn r{.shopId = shopId(0), .shopName = QStringLiteral("Shop 000")};
            for (int p = 0; p < kProfiles; ++p)
                if (p % 10 >= 6 && p % 10 <= 8)
                    r.cardBreakdown.emplace_back(profile(p), kReturnedPerProfile);
            if (const std::optional<QString> refusal = co_await c.processManualReturnCards(r))
                QTextStream(stderr) << "the return was refused: " << *refusal << "\n";
            done = true;
        }(clients, returned));
    });
    waitUntil([&] { return returned; }, 60000);
    step("return");
    // The shop's inventory is read again and shown after the write: still the return's.
    runLoopFor(300);
    step("after_return");
    meter.stopMs();
    const int stretchMs = int(ms(stretch));

    StallMeter idle;
    idle.start();
    runLoopFor(stretchMs);
    const double idleStall = idle.stopMs();

    std::printf("cards=%d shops=%d switch_ms=%s stall_max_ms=%s idle_stall_ms=%s stall_cpu_ms=%s\n", kCards, kShops,
                qPrintable(fixed(median(times))), qPrintable(fixed(stall)), qPrintable(fixed(idleStall)),
                qPrintable(fixed(stallCpu)));
    std::fflush(stdout);
    getIt().reset();
    return 0;
}
