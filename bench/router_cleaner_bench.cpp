// The router cleaner tab over 200,000 cards (40 profiles, 400 batches) in a real database, shown
// offscreen, with the router session connected to the wire-level REST peer. Measures:
//   open_ms        from building the tab until its lists and first count are in
//   count_ms_max   the slowest preview count of the three filter kinds (profile, batch, date),
//                  from the change until the count is shown (the 150 ms debounce included)
//   run_ms         a delete run over 50,000 expired cards (no router removal), from the
//                  confirmation until the closing message
//   stall_max_ms   the longest stall of the UI thread's event loop over the counts and the run
//   idle_stall_ms  the same meter over as long a stretch afterwards with nothing to do
//   stall_cpu_ms   the most CPU time the UI thread spent between two ticks while measured
//   stall_gap_cpu_ms, stall_gap_runq_ms  within the longest stall, the UI thread's CPU time and
//                  its time runnable but waiting for a core (the rest of it, it slept)
// Prints: cards= open_ms= count_ms_max= run_ms= stall_max_ms= idle_stall_ms= stall_cpu_ms= stall_gap_cpu_ms= stall_gap_runq_ms=

#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/data/local/app_database.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_provider.h"
#include "core/network/tofu_certificate_store.h"
#include "core/repositories/local_data_repository.h"
#include "core/repositories/sql_clients_repository.h"
#include "core/security/secure_storage_service.h"
#include "core/services/mikrotik_api_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/cards/data/voucher_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/system_management/screens/cleaner_dialogs.h"
#include "features/system_management/screens/settings_cleaner_tab.h"
#include "features/system_management/widgets/settings_cleaner_panels.h"
#include "providers/router_config_provider.h"
#include "providers/settings_provider.h"
#include "support/routeros/rest_peer.h"
#include "widgets/floating_message.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kCards = 200'000;
constexpr int kProfiles = 40;
constexpr int kBatches = 400;
constexpr int kExpiredRun = 50'000;

bool waitFor(const std::function<bool()>& done, int timeoutMs = 120'000)
{
    return waitUntil(done, timeoutMs);
}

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
    getIt().registerSingleton<AppDatabase>(db);
    {
        // Profile 0 holds the expired cards of the run (batches 0 … 99).
        std::vector<VouchersCompanion> rows;
        rows.reserve(kCards);
        for (int i = 0; i < kCards; ++i) {
            const bool expired = i < kExpiredRun;
            const int batch = expired ? i % 100 : 100 + i % (kBatches - 100);
            const int profile = expired ? 0 : 1 + i % (kProfiles - 1);
            VouchersCompanion row = VouchersCompanion::insert(QStringLiteral("B%1").arg(batch), QString::number(400'000'000 + i),
                                                              QStringLiteral("h"), QStringLiteral("Profile %1").arg(profile));
            row.status = expired ? 3 : std::int64_t(i % 3);
            row.provisioningEngine = QStringLiteral("usermanager");
            rows.push_back(std::move(row));
        }
        QCoro::waitFor(db->run([rows = std::move(rows)](DbSession& s) { s.insertAll(rows); }));
    }
    auto repository = std::make_shared<LocalDataRepository>(db);

    auto model = std::make_shared<test::RouterModel>();
    model->setLogin(QStringLiteral("admin"), QStringLiteral("pw"));
    test::RouterOsRestPeer peer(model);
    auto storage = std::make_shared<SecureStorageService>();
    getIt().registerSingleton<SecureStorageService>(storage);
    getIt().registerSingleton<TofuCertificateStore>(std::make_shared<TofuCertificateStore>(storage));
    SettingsProvider settings;
    RouterConfigProvider router;
    router.apiService()->setPortMap({{443, peer.tlsPort()}, {80, peer.plainPort()}});
    MikroTikConfig config;
    config.host = QStringLiteral("127.0.0.1");
    config.port = 443;
    config.username = QStringLiteral("admin");
    config.password = QStringLiteral("pw");
    config.useSSL = true;
    if (!QCoro::waitFor(router.connectToRouter(config))) {
        std::fprintf(stderr, "router connect failed\n");
        return 1;
    }
    VoucherProvider vouchers(repository);
    waitFor([&] { return vouchers.startupFinished(); });
    ClientsProvider clients(std::make_shared<SqlClientsRepository>(db));
    RbacProvider rbac;
    LocaleProvider locale;
    QString lastMessage;
    FloatingMessages::setPresenter([&](const FloatingMessage& m) { lastMessage = m.text; });

    QElapsedTimer clock;
    clock.start();
    SettingsCleanerTab tab({settings, router, vouchers, clients, rbac, locale}, repository);
    tab.resize(1280, 900);
    tab.show();
    waitFor([&] { return !tab.state().isLoading(); });
    const double openMs = double(clock.nsecsElapsed()) / 1e6;

    StallMeter meter;
    meter.start();
    double countMax = 0;
    RouterCleanerTabState& state = tab.state();
    const std::function<void()> changes[] = {
        [&] { state.selectProfile(QStringLiteral("Profile 7")); },
        [&] { state.selectBatch(QStringLiteral("B250")); },
        [&] { state.pickDay(QDate::currentDate()); },
    };
    for (const auto& change : changes) {
        state.clearFilters();
        waitFor([&] { return !state.isLoading(); });
        clock.restart();
        change();
        waitFor([&] { return !state.isLoading(); });
        countMax = std::max(countMax, double(clock.nsecsElapsed()) / 1e6);
    }

    state.clearFilters();
    state.selectProfile(QStringLiteral("Profile 0"));
    waitFor([&] { return !state.isLoading() && state.previewCount() == kExpiredRun; });
    lastMessage.clear();
    QPushButton* button = tab.deleteButton();
    QTimer::singleShot(0, button, &QPushButton::click);
    TypedWordDialog* dialog = nullptr;
    waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TypedWordDialog*>(w); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    });
    if (!dialog) {
        std::fprintf(stderr, "no confirmation dialog\n");
        return 1;
    }
    dialog->field()->setText(QStringLiteral("DELETE"));
    clock.restart();
    dialog->confirmButton()->click();
    waitFor([&] { return !lastMessage.isEmpty() && !state.isDeleting(); });
    const double runMs = double(clock.nsecsElapsed()) / 1e6;
    // The run's tail belongs to the run: the tab reloads its lists and count, the card holder's
    // watched queries deliver, and the router's monitoring resumes.
    waitFor([&] { return !state.isLoading(); });
    runLoopFor(300);
    const double stallMs = meter.stopMs();
    const double stallCpuMs = meter.longestCpuMs();
    const double gapCpuMs = meter.longestGapCpuMs();
    const double gapWaitingMs = meter.longestGapWaitingMs();
    const double measuredMs = double(clock.nsecsElapsed()) / 1e6;

    meter.start();
    runLoopFor(int(std::clamp(measuredMs, 500.0, 5000.0)));
    const double idleMs = meter.stopMs();

    std::printf("cards=%d open_ms=%.1f count_ms_max=%.1f run_ms=%.1f stall_max_ms=%.2f idle_stall_ms=%.2f stall_cpu_ms=%.2f "
                "stall_gap_cpu_ms=%.2f stall_gap_runq_ms=%.2f\n",
                kCards, openMs, countMax, runMs, stallMs, idleMs, stallCpuMs, gapCpuMs, gapWaitingMs);
    std::fprintf(stderr, "message: %s\n", qPrintable(lastMessage));
    router.dispose();
    QCoro::waitFor(db->close());
    return 0;
}
