#pragma once
// What the app does before its first view is shown, in order: preview switch, error handler,
// secure store, locator, demo flag, the two local servers (not in preview mode), global error
// hooks, root view.

#include "core/observability/error_handler.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>

namespace kiv {

struct StartupSteps {
    // Each may throw: the failure is printed and start-up goes on.
    std::function<QCoro::Task<void>()> startVendingApiDaemon;
    std::function<QCoro::Task<void>()> startLanSyncServer;
    ErrorHandler::UiHookInstaller installUiHook;
    std::function<void()> runRootView;
    // Hands the settings holder the automatic archive's schedule, which it applies once loaded.
    std::function<void()> installBackupSchedule;
    // Chooses the secure store; tests keep their in-memory one by leaving it empty.
    std::function<QCoro::Task<void>()> prepareSecureStore;
};

QCoro::Task<void> appMain(QStringList arguments, StartupSteps steps);

}  // namespace kiv
