// The app library's entry point, called by the kiv program with every command-line argument.

#include "core/lan_sync/lan_sync_server.h"
#include "core/platform/file_picker.h"
#include "core/platform/print_sink.h"
#include "core/security/secure_store.h"
#include "core/startup/app_startup.h"
#include "core/utils/detach.h"
#include "features/backups/services/backup_scheduler.h"
#include "features/vending/services/vending_api_daemon.h"
#include "providers/app_services.h"
#include "providers/lan_sync_reload_steps.h"
#include "providers/settings_provider.h"
#include "runner/kiv_host.h"
#include "screens/my_app.h"
#include "widgets/cups_print_sink.h"
#include "widgets/qt_file_picker.h"

namespace {

// Handed over as a start-up step; the instance is set only once the awaited store is ready.
QCoro::Task<void> chooseSecureStore()
{
    kiv::SecureStore::setInstance(co_await kiv::SecureStore::createDefault());
}

void startApp(kiv::KivHost* host)
{
    // These instances and the reload steps go in before appMain is called, because a QCoro task
    // starts running at the call itself.
    kiv::FilePicker::setInstance(std::make_shared<kiv::QtFilePicker>());
    kiv::PrintSink::setInstance(std::make_shared<kiv::CupsPrintSink>());
    kiv::installLanSyncReloadSteps();
    kiv::StartupSteps steps;
    steps.prepareSecureStore = chooseSecureStore;
    steps.startVendingApiDaemon = [] { return kiv::VendingApiDaemon::instance().start(); };
    steps.startLanSyncServer = [] { return kiv::LanSyncServer::instance().start(); };
    // The lambdas keep the bare host pointer, so the host must outlive the steps and whatever they
    // install.
    steps.installUiHook = [host](auto hook) { host->setUiErrorHook(std::move(hook)); };
    // The composition root: the services gathered once, handed to the root view and on to the pages.
    steps.runRootView = [host] { host->setContent(new kiv::MyApp(kiv::processAppServices())); };
    // Connects the settings to the scheduler through a callback, set only when this step runs.
    steps.installBackupSchedule = [] {
        kiv::SettingsProvider::setBackupScheduleApplier([](kiv::BackupFrequency frequency) {
            kiv::BackupScheduler::instance().applyBackupSchedule(frequency);
        });
    };
    // Detached, so startApp returns while start-up may still be waiting on something.
    kiv::detach(kiv::appMain(host->arguments(), std::move(steps)));
}

}  // namespace

// C linkage keeps the name unmangled and the export makes it visible outside the library.
extern "C" Q_DECL_EXPORT int kiv_app_main(kiv::KivHost* host)
{
    if (!host)
        return 1;
    // The 0 below therefore means that start-up began, not that it finished.
    startApp(host);
    return 0;
}
