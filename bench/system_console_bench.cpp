// The hotspot sheet and the SSH console, shown offscreen: 5,000 IP bindings read from the REST
// peer into the sheet, and an answer of 20,000 lines written into the console's output pane.
// Measures:
//   sheet_load_ms  from the sheet's opening until its list holds every binding
//   append_ms      from the answer's arrival until the pane shows its last line
//   stall_max_ms   the longest stall of the UI thread's event loop while the pane takes the lines
//   idle_stall_ms  the same meter over as long a stretch afterwards, with nothing to do
// Prints: bindings= sheet_load_ms= output_lines= append_ms= stall_max_ms= idle_stall_ms=

#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"

#include "core/di/configure_dependencies.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_provider.h"
#include "core/services/mikrotik_api_service.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/system_management/models/hotspot_settings_sheet_state.h"
#include "features/system_management/models/ssh_console_state.h"
#include "features/system_management/screens/hotspot_settings_sheet.h"
#include "features/system_management/screens/ssh_console_screen.h"
#include "features/system_management/widgets/ssh_output_pane.h"
#include "providers/router_config_provider.h"
#include "support/routeros/rest_peer.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace kiv;
using namespace kiv::bench;

namespace {

// The sheet's wait compares its row count with this number exactly, so the rows given to the peer
// and the rows waited for must both come from it.
constexpr int kBindings = 5'000;
constexpr int kLines = 20'000;

class NoMessages : public ApprovalMessageSink {
public:
    void show(ApprovalTone, const QString&) override {}
};

// Spreads the low 24 bits of i over the last three octets, so each binding gets its own address:
// 4999 is 0x1387 and gives 02:00:00:00:13:87.
QString macOf(int i)
{
    return QStringLiteral("02:00:00:%1:%2:%3")
        .arg((i >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((i >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(i & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

}  // namespace

int main(int argc, char** argv)
{
    // Set before the QApplication exists, because Qt picks its platform plugin while constructing
    // it. A value given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchHome home;
    QApplication app(argc, argv);
    BenchHome::useMemorySecrets();
    registerDependencies(getIt());

    auto model = std::make_shared<test::RouterModel>();
    model->setLogin(QStringLiteral("admin"), QStringLiteral("bench"));
    test::RouterModel::Rows rows;
    // Every tenth binding is blocked, 500 of the 5,000. The address splits i in base 250 to keep
    // each octet in range: 4999 gives 10.19.249.1.
    for (int i = 0; i < kBindings; ++i)
        rows.push_back({{"mac-address", macOf(i).toStdString()},
                        {"type", i % 10 == 0 ? "blocked" : "bypassed"},
                        {"comment", QStringLiteral("AP %1").arg(i).toStdString()},
                        {"address", QStringLiteral("10.%1.%2.1").arg(i / 250).arg(i % 250).toStdString()}});
    model->replaceRows("ip/hotspot/ip-binding", std::move(rows));
    test::RouterOsRestPeer peer(model);

    LocaleProvider locale;
    RbacProvider rbac;
    Navigator nav;
    RouterConfigProvider router;
    // Has to precede the connect: the config below names port 443, and this map leads it to the
    // port the peer really listens on.
    router.apiService()->setPortMap({{443, peer.tlsPort()}});
    MikroTikConfig config;
    config.host = QStringLiteral("127.0.0.1");
    config.port = 443;
    config.username = QStringLiteral("admin");
    config.password = QStringLiteral("bench");
    if (!await(router.connectToRouter(config))) {
        std::fprintf(stderr, "the router peer did not connect\n");
        return 1;
    }

    // Started before the sheet is constructed, so building and showing it count towards the load
    // time.
    QElapsedTimer loading;
    loading.start();
    HotspotSettingsSheet sheet(router, rbac, ApprovalService::instance(), locale, std::make_shared<NoMessages>());
    sheet.resize(1100, 700);
    sheet.show();
    HotspotSettingsSheetState& state = sheet.state();
    // The row count is checked beside the loading flag, so a load that ended with fewer rows is
    // not taken for a finished one.
    if (!waitUntil([&] { return !state.isLoading(HotspotSettingsSheetState::List::bindings) &&
                                state.bindings().rowCount() == kBindings; })) {
        std::fprintf(stderr, "the bindings did not load\n");
        return 1;
    }
    const double sheetLoad = ms(loading);
    const int bindings = state.bindings().rowCount();
    sheet.hide();

    SSHConsoleScreen console(rbac, locale, nav, {});
    console.resize(1100, 700);
    console.show();
    // The condition never holds, so this lets the event loop run for the full 300 ms and the
    // console's opening work stays out of the append figures.
    waitUntil([] { return false; }, 300);
    QStringList lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
        lines << QStringLiteral(" %1  R  10.%2.%3.0/24  ether%4  reachable  distance=1 scope=30 target-scope=10")
                     .arg(i, 5)
                     .arg(i / 250)
                     .arg(i % 250)
                     .arg(i % 8 + 1);
    const QString answer = lines.join(QLatin1Char('\n'));
    SshOutputPane* pane = console.output();
    // Lines the pane already shows are subtracted in the printed output_lines.
    const int before = pane->shownLines();

    StallMeter meter;
    IdleThreadStallMeter idleThread;
    QElapsedTimer appending;
    // Started first because it blocks until the other thread's meter runs; after meter.start()
    // that wait would count as a stall of this thread.
    idleThread.start();
    meter.start();
    appending.start();
    console.state().addOutput(answer);
    waitUntil([&] { return pane->pendingLines() == 0; });
    const double appendMs = ms(appending);
    // Read after appendMs, so stopping the meters adds nothing to it. Stopping takes a last tick,
    // which counts a gap still open.
    const double stall = meter.stopMs();
    idleThread.stopMs();

    StallMeter idle;
    idle.start();
    // Idles for the append's length in whole milliseconds plus 50, so 412.7 ms gives 462; even a
    // very short append leaves a stretch to measure.
    waitUntil([] { return false; }, int(appendMs) + 50);
    const double idleStall = idle.stopMs();

    std::printf("bindings=%d sheet_load_ms=%s output_lines=%d append_ms=%s stall_max_ms=%s idle_stall_ms=%s\n", bindings,
                qPrintable(fixed(sheetLoad)), pane->shownLines() - before, qPrintable(fixed(appendMs)),
                qPrintable(fixed(stall)), qPrintable(fixed(idleStall)));
    return 0;
}
