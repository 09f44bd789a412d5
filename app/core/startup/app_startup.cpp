/*
 * Runs the start-up steps one after another. Optional steps are skipped when their function is
 * empty, and only the two server starts have their exceptions caught here, so an exception from
 * another step leaves appMain() and ends the start-up.
 */
#include "app_startup.h"

#include "core/demo/demo_mode_service.h"
#include "core/di/configure_dependencies.h"
#include "core/observability/debug_log.h"
#include "core/preview/device_preview.h"
#include "core/services/alert_dispatcher.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"

namespace kiv {

namespace {
// The references stay valid across the wait because appMain() awaits this task at once and holds
// the steps in its own frame.
QCoro::Task<void> startServer(const std::function<QCoro::Task<void>()>& start, const QString& failureLine)
{
    if (!start)
        co_return;
    try {
        co_await start();
    } catch (...) {
        debugPrint(failureLine + exceptionText(std::current_exception()));
    }
}
}  // namespace

QCoro::Task<void> appMain(QStringList arguments, StartupSteps steps)
{
    // Set first, since isPreviewMode() decides below whether the servers start.
    DevicePreview::configure(arguments);
    co_await ErrorHandler::instance().init();
    if (steps.prepareSecureStore)
        co_await steps.prepareSecureStore();
    co_await configureDependencies();
    // The settings holder arms the automatic archive through it once it has loaded.
    if (steps.installBackupSchedule)
        steps.installBackupSchedule();

    DemoModeService& demo = DemoModeService::instance();
    co_await demo.load();
    if (demo.isEnabled()) {
        co_await demo.enableDemo();
        debugPrint(QStringLiteral("[main] Demo mode active \u2014 MockRouterGateway injected"));
    }

    if (!DevicePreview::isPreviewMode()) {
        co_await startServer(steps.startVendingApiDaemon, QStringLiteral("[main] VendingApiDaemon failed to start: "));
        co_await startServer(steps.startLanSyncServer,
                             QStringLiteral("[main] LanSyncServer failed to start (port 8082 in use?): "));
    }

    // The crash hooks' two alerts go out as warnings.
    ErrorHandler::instance().setAlertSink([](const QString& category, const QString& body, const QString& title) {
        // The sink is a plain function that cannot wait, so the alert runs on detached.
        detach(AlertDispatcher::instance().warning(category, body, title));
    });
    // Registered after the sink is set, so a hook that fires finds it in place.
    ErrorHandler::instance().registerGlobalHandlers(steps.installUiHook);
    if (steps.runRootView)
        steps.runRootView();
}

}  // namespace kiv
