/*
 * Fills AppServices in one pass, in two manners. Singletons bound by reference are obtained during
 * this call, while the other entries are callables that do their lookup only when a page invokes
 * them. A locator-backed entry repeats that lookup on each call and so follows the registrations
 * of that moment. Apart from the callables and the shared pointer to the file picker, the struct
 * holds plain references and owns none of the services behind them.
 */
#include "features/clients_registry/services/invoice_service.h"
#include "app_services.h"

#include "core/config/preferences.h"
#include "core/security/secure_store.h"
#include "core/services/power_state_service.h"
#include "core/contracts/sync_completion_source.h"
#include "core/data/local/app_database.h"
#include "core/di/service_locator.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/lan_sync/lan_sync_client.h"
#include "core/network/ssh_host_key_store.h"
#include "core/network/tofu_certificate_store.h"
#include "core/observability/error_handler.h"
#include "core/platform/file_picker.h"
#include "core/platform/url_opener.h"
#include "core/repositories/branding_repository.h"
#include "core/repositories/local_data_repository.h"
#include "core/security/credential_vault.h"
#include "core/services/card_push_progress.h"
#include "core/services/loop_detector.h"
#include "core/services/mikrotik_api_service.h"
#include "core/update/app_update_prompt.h"
#include "core/utils/clock_id_source.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/services/owner_auth_service.h"
#include "features/backups/services/archive_backup_service.h"
#include "features/backups/services/backup_engine.h"
#include "features/backups/services/google_drive_backup_service.h"
#include "features/vending/services/online_fulfillment_engine.h"
#include "features/vending/services/vending_api_daemon.h"
#include "providers/network_ops_jump_target.h"

namespace kiv {

namespace {
template <typename T>
ServiceFactory<T> fromLocator()
{
    // The lambda captures nothing, so it can be copied into a page and kept. Because registration
    // is asked on each call, a page that got null early gets the service once it is registered;
    // callers have to test the result.
    return []() -> std::shared_ptr<T> { return getIt().isRegistered<T>() ? getIt().getShared<T>() : nullptr; };
}
}  // namespace

AppServices processAppServices()
{
    // Designated initialisers must follow the declaration order of AppServices, and a reference
    // member left out does not compile, so a new service goes to the same place in both. The file
    // picker is a shared pointer copied now: one installed after this call does not appear in the
    // struct. The drive, database file and vending entries are wrapped in lambdas to put off their
    // calls until a page needs them.
    return AppServices{
        .approvals = ApprovalService::instance(),
        .ownerAuth = OwnerAuthService::instance(),
        .errors = ErrorHandler::instance(),
        .preferences = Preferences::instance(),
        .cardPush = CardPushProgress::instance(),
        .urlOpener = UrlOpener::instance(),
        .ids = ClockIdSource::instance(),
        .powerState = PowerStateService::instance(),
        .secureStore = SecureStore::instance(),
        .filePicker = FilePicker::instance(),
        .fleet = ModemFleetService::instance(),
        .loops = LoopDetector::instance(),
        .updatePrompt = AppUpdatePrompt::instance(),
        .lanSync = LanSyncClient::instance(),
        .credentialVault = fromLocator<CredentialVault>(),
        .certificatePins = fromLocator<TofuCertificateStore>(),
        .sshHostKeys = fromLocator<SshHostKeyStore>(),
        .syncCompletion = fromLocator<SyncCompletionSource>(),
        .branding = fromLocator<BrandingRepository>(),
        .routerSession = fromLocator<MikroTikApiService>(),
        .database = fromLocator<AppDatabase>(),
        .jumpTarget = fromLocator<NetworkOpsJumpTarget>(),
        .archives = ArchiveBackupService::instance(),
        .drive = [] { return GoogleDriveBackupService::instanceShared(); },
        .databaseFile = [] { return BackupEngine::defaultDatabaseFile(); },
        .localData = fromLocator<LocalDataRepository>(),
        .vendingEngine = []() -> OnlineFulfillmentEngine& { return OnlineFulfillmentEngine::instance(); },
        .vendingDaemon = []() -> VendingApiDaemon& { return VendingApiDaemon::instance(); },
        .invoices = InvoiceService::instance(),
    };
}

}  // namespace kiv
