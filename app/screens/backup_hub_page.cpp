/*
 * Builds a page factory that assembles the backup hub from the holder tree and the process's
 * services. The factory shares ownership of the route context, and so do the closures for the
 * database tab and the router card, because they run after the factory has returned. Holders are
 * looked up when the page is opened, not when the factory is made. The hub receives closures for
 * its Drive form, database tab and router card, so each of these is created only when its closure
 * is called.
 */
#include "backup_hub_page.h"

#include "core/locale/locale_provider.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/backups/data/mikrotik_backup_provider.h"
#include "features/backups/models/drive_connection_form.h"
#include "features/backups/screens/backup_hub_screen.h"
#include "features/backups/widgets/mikrotik_backup_card.h"
#include "features/backups/widgets/settings_backup_tab.h"
#include "providers/provider_tree.h"
#include "providers/router_backup_source.h"
#include "providers/router_config_provider.h"
#include "providers/settings_provider.h"


namespace kiv {

Navigator::PageFactory backupHubPage(std::shared_ptr<const RouteContext> ctx)
{
    return [ctx]() -> QWidget* {
        ProviderTree& tree = ctx->tree;
        const AppServices& s = ctx->services;
        LocaleProvider& locale = tree.read<LocaleProvider>();
        RbacProvider& rbac = tree.read<RbacProvider>();
        RouterConfigProvider& router = tree.read<RouterConfigProvider>();
        MikrotikBackupProvider& backups = tree.read<MikrotikBackupProvider>();
        SettingsProvider& settings = tree.read<SettingsProvider>();
        // Without a Drive factory the pointer stays null, and the hub and the connection form are
        // both given that null. Otherwise they share the one instance fetched here.
        const std::shared_ptr<GoogleDriveBackupService> drive = s.drive ? s.drive() : nullptr;

        BackupHubScreen::Services hub{locale, rbac, ctx->navigator, drive, {}, {}, {}};
        // Plain pointers for the closure below, which does not hold the context itself.
        SecureStore* secrets = &s.secureStore;
        Preferences* preferences = &s.preferences;
        hub.driveForm = [secrets, preferences, drive] {
            return std::make_shared<DriveConnectionForm>(*secrets, *preferences, drive);
        };
        // Called by the hub in the turns after it shows, once this function has returned: the
        // holders are held by address.
        hub.databaseTab = [ctx, settings = &settings, rbac = &rbac, locale = &locale] {
            const AppServices& s = ctx->services;
            // The database path is asked for each time a tab is built; with no function to ask,
            // the tab gets an empty path.
            SettingsBackupTab::Services tab{*settings, *rbac, s.approvals, *locale, s.archives, s.database,
                                            s.databaseFile ? s.databaseFile() : QString()};
            return new SettingsBackupTab(std::move(tab));
        };
        hub.routerCard = [ctx, backups = &backups, router = &router, rbac = &rbac, locale = &locale] {
            const AppServices& s = ctx->services;
            MikrotikBackupCard::Services card{*backups, *rbac, s.approvals, *locale, s.filePicker,
                                              routerBackupSource(*router), router};
            return new MikrotikBackupCard(std::move(card));
        };
        return new BackupHubScreen(std::move(hub));
    };
}

}  // namespace kiv
