#pragma once
// The services of the process that screens use, gathered once by the start-up and handed to the
// root view, whose route table passes each page the members it needs by constructor. Screens,
// dialogs and widgets never reach a service through its instance() or the locator: this struct is
// the one place that does (processAppServices()), so a test gives a page its own objects.
//
// A service a page needs that is not here yet gets a member here and its line in
// processAppServices(); the page takes that member (not the whole struct) by constructor.

#include <QString>

#include <functional>
#include <memory>

namespace kiv {

// A service built on first use; none when it is not there.
template <typename T>
using ServiceFactory = std::function<std::shared_ptr<T>()>;

class AppDatabase;
class AppUpdatePrompt;
class ApprovalService;
class ArchiveBackupService;
class GoogleDriveBackupService;
class InvoiceService;
class BrandingRepository;
class CardPushProgress;
class ClockIdSource;
class CredentialVault;
class ErrorHandler;
class FilePicker;
class LanSyncClient;
class LocalDataRepository;
class LoopDetector;
class MikroTikApiService;
class ModemFleetService;
class NetworkOpsJumpTarget;
class OnlineFulfillmentEngine;
class OwnerAuthService;
class PowerStateService;
class Preferences;
class SecureStore;
class SshHostKeyStore;
class SyncCompletionSource;
class TofuCertificateStore;
class UrlOpener;
class VendingApiDaemon;

struct AppServices {
    ApprovalService& approvals;
    // The owner lock's signals (its operations are static).
    OwnerAuthService& ownerAuth;
    ErrorHandler& errors;
    Preferences& preferences;
    CardPushProgress& cardPush;
    UrlOpener& urlOpener;
    ClockIdSource& ids;
    // The mains-power watcher that the alerts tab starts and stops.
    PowerStateService& powerState;
    // The platform's store of secrets.
    SecureStore& secureStore;
    // None before a picker is installed.
    std::shared_ptr<FilePicker> filePicker;
    // The access-point fleet and the router's loop detector.
    ModemFleetService& fleet;
    LoopDetector& loops;
    // The update check and its dialog.
    AppUpdatePrompt& updatePrompt;
    // The phone-side LAN sync client (its cycle does nothing on the PC, where it never starts).
    LanSyncClient& lanSync;

    // The locator's lazy services, built on first use: none when not registered; a service whose
    // building fails throws from here, as from the locator.
    ServiceFactory<CredentialVault> credentialVault;
    ServiceFactory<TofuCertificateStore> certificatePins;
    // The pinned SSH host keys of the console.
    ServiceFactory<SshHostKeyStore> sshHostKeys;
    // The offline provisioning queue's results; none without one.
    ServiceFactory<SyncCompletionSource> syncCompletion;
    // The logo printed on card sheets; none without a database.
    ServiceFactory<BrandingRepository> branding;
    // The router session (its monitoring), the database, and the entry the analytics views point
    // the network operations view at: none when not registered.
    ServiceFactory<MikroTikApiService> routerSession;
    ServiceFactory<AppDatabase> database;
    ServiceFactory<NetworkOpsJumpTarget> jumpTarget;
    // The database archives and the process's Google Drive (the backup centre).
    ArchiveBackupService& archives;
    ServiceFactory<GoogleDriveBackupService> drive;
    // The database file the archives and restores work on.
    std::function<QString()> databaseFile;
    // The card and online vending data (none when not registered), and the process-wide
    // fulfilment engine and vending API, built on first use.
    ServiceFactory<LocalDataRepository> localData;
    std::function<OnlineFulfillmentEngine&()> vendingEngine;
    std::function<VendingApiDaemon&()> vendingDaemon;
    // The sale invoices (they outlive the dialog that asks for them).
    InvoiceService& invoices;
};

// The services of this process: the singletons and the locator's registrations as they stand
// (call it after the locator is configured, and in tests after the test environment's resets).
AppServices processAppServices();

}  // namespace kiv
