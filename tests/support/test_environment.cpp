/*
 * Resets the process-wide state around each test, since all tests of a program share one process.
 * The start hook creates a new home folder, points the environment at it and then puts the
 * singletons back to their initial state. The end hook lets pending events run, tears down the
 * services and deletes the folder last. A singleton that keeps state between tests needs its reset
 * here, or one test's result can depend on the test before it.
 */
#include "test_environment.h"

#include "core/platform/share_sheet.h"
#include "core/platform/url_opener.h"
#include "core/services/card_push_progress.h"
#include "core/config/preferences.h"
#include "core/demo/demo_mode_service.h"
#include "core/lan_sync/lan_sync_client.h"
#include "core/update/app_update_prompt.h"
#include "core/di/service_locator.h"
#include "core/observability/debug_log.h"
#include "core/observability/error_handler.h"
#include "core/preview/device_preview.h"
#include "core/security/memory_secure_store.h"
#include "core/security/rbac_session.h"
#include "core/platform/file_picker.h"
#include "core/services/loop_detector.h"
#include "core/services/power_state_service.h"
#include "core/services/sms_alert_service.h"
#include "core/services/telegram_alert_service.h"
#include "core/utils/clock.h"
#include "features/accounts/data/approval_service.h"
#include "features/backups/services/backup_engine.h"
#include "features/backups/services/google_drive_backup_service.h"
#include "core/fleet/modem_fleet_service.h"
#include "features/vending/services/online_fulfillment_engine.h"
#include "features/vending/services/vending_api_daemon.h"
#include "features/accounts/services/owner_auth_service.h"
#include "providers/lan_sync_reload_steps.h"
#include "providers/settings_provider.h"
#include "widgets/floating_message.h"
#include "widgets/toast.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>

namespace kiv::test {

namespace {
// A copy of the path outside the listener object, so that the static home() can answer without an
// instance.
QString g_home;

// Deferred deletions are sent explicitly because processEvents() alone does not run them outside
// an event loop. Handlers and destructors may post further events, hence several rounds; the fixed
// count keeps an object that reposts forever from hanging the test run.
void drainEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
}  // namespace

QString PerTestEnvironment::home() { return g_home; }

void PerTestEnvironment::OnTestStart(const ::testing::TestInfo&)
{
    m_home = std::make_unique<QTemporaryDir>();
    g_home = m_home->path();
    // The environment changes before the resets below, so a path looked up from here on resolves
    // inside the new folder and not in the real home or the previous test's.
    qputenv("HOME", g_home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (g_home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (g_home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (g_home + QStringLiteral("/.cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (g_home + QStringLiteral("/.runtime")).toUtf8());
    QDir(g_home).mkpath(QStringLiteral(".runtime"));
    // The XDG rules require a runtime folder that only its owner can access, and Qt checks this.
    QFile::setPermissions(g_home + QStringLiteral("/.runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qunsetenv("USERPROFILE");
    QDir(g_home).mkpath(QStringLiteral("Documents"));
    QDir(g_home).mkpath(QStringLiteral("Desktop"));
    QDir(g_home).mkpath(QStringLiteral("Downloads"));

    setClock(nullptr);
    setDebugSink({});
    getIt().reset();
    Preferences::resetInstance();
    SecureStore::setInstance(std::make_shared<MemorySecureStore>());
    ErrorHandler::resetForTests();
    DemoModeService::resetForTests();
    DevicePreview::resetForTests();
    BackupEngine::resetRestartRequiredForTests();
    GoogleDriveBackupService::setInstance(nullptr);
    FilePicker::setInstance(nullptr);
    FloatingMessages::setPresenter({});
    SettingsProvider::setBackupScheduleApplier({});
    installLanSyncReloadSteps();
    ModemFleetService::resetForTests();
    LoopDetector::resetForTests();
    TelegramAlertService::resetForTests();
    SmsAlertService::resetForTests();
    PowerStateService::resetForTests();
    RbacSession::resetForTests();
    OwnerAuthService::resetForTests();
    ApprovalService::resetForTests();
    CardPushProgress::resetForTests();
    AppUpdatePrompt::resetForTests();
    LanSyncClient::resetForTests();
    UrlOpener::setInstance(nullptr);
    ShareSheet::setInstance(nullptr);
    Toast::setTimersEnabled(false);
    // Layout direction belongs to GUI applications; a program with only a QCoreApplication skips
    // it. A test that switched to right-to-left thus does not affect the next.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

void PerTestEnvironment::OnTestEnd(const ::testing::TestInfo&)
{
    // Events left by the test run while the services are still registered.
    drainEvents();
    VendingApiDaemon::resetForTests();
    OnlineFulfillmentEngine::resetForTests();
    ModemFleetService::resetForTests();
    PowerStateService::resetForTests();
    getIt().reset();
    // The resets above can post deletions and events of their own; this second round handles them
    // before the home folder goes.
    drainEvents();
    // A push still running from this test reports into nothing.
    CardPushProgress::resetForTests();
    setClock(nullptr);
    setDebugSink({});
    // Destroying the QTemporaryDir deletes the tree, so it comes after the services and pending
    // events that might still use files there.
    m_home.reset();
    g_home.clear();
}

}  // namespace kiv::test
