#include "app_route_table.h"

#include "core/contracts/sync_completion_source.h"
#include "core/di/service_locator.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/routing/app_routes.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/accounts/screens/delegate_sign_in_dialog.h"
#include "features/accounts/screens/initial_setup_screen.h"
#include "features/accounts/screens/owner_unlock_screen.h"
#include "features/accounts/screens/uad_screen.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/screens/client_registry_screen.h"
#include "features/cards/screens/user_manager_screen.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/router_session/screens/router_connection_screen.h"
#include "features/system_management/screens/system_management_screen.h"
#include "providers/inventory_controller.h"
#include "providers/provider_tree.h"
#include "providers/router_config_link.h"
#include "providers/router_config_provider.h"
#include "providers/settings_provider.h"
#include "screens/access_denied_screen.h"
#include "screens/first_run_guard.h"
#include "screens/home_screen.h"
#include "screens/sync_snackbar_listener.h"
#include "widgets/stand_in_page.h"

namespace kiv {

HomeChainHooks defaultHomeChainHooks()
{
    HomeChainHooks hooks;
    // The set-up and unlock pages come from the route table, which has their holders.
    return hooks;
}

namespace {

QWidget* homeScreen(ProviderTree& tree, Navigator& navigator, HomeScreenHooks hooks)
{
    if (!hooks.showDelegateSignInDialog)
        hooks.showDelegateSignInDialog = [&tree](QWidget* parent, std::optional<QString> initialEmail) {
            return showDelegateSignInDialog(parent, tree.read<RbacProvider>(), tree.read<LocaleProvider>(), std::move(initialEmail));
        };
    auto router = std::make_shared<RouterConfigLink>(tree.read<RouterConfigProvider>());
    return new HomeScreen(tree.read<LocaleProvider>(), tree.read<RbacProvider>(), std::move(router), &tree.read<ClientsProvider>(),
                          navigator, hooks);
}

// "/": the sync result listener around the first-run guard around the home screen.
QWidget* homeChain(ProviderTree& tree, Navigator& navigator, const HomeChainHooks& hooks)
{
    std::function<QWidget*()> home = hooks.home;
    if (!home)
        home = [&tree, &navigator, screenHooks = hooks.homeScreen] { return homeScreen(tree, navigator, screenHooks); };
    auto* guard = new FirstRunGuard(tree.read<RbacProvider>(), {hooks.initialSetup, hooks.ownerUnlock, home}, hooks.updateCheck);
    SyncCompletionSource* source = nullptr;
    try {
        if (getIt().isRegistered<SyncCompletionSource>())
            source = &getIt().get<SyncCompletionSource>();
    } catch (...) {
        // A queue that cannot be built shows no sync messages.
    }
    new SyncSnackbarListener(source, guard);
    return guard;
}

// A page not built yet: its title in the current language and the rail that leads out of it.
Navigator::PageFactory standIn(ProviderTree& tree, Navigator& navigator, const QString& pageName, const QString& route,
                               StandInPage::TitleOf title, std::optional<NavPillar> pillar,
                               std::vector<StandInPage::Link> links = {})
{
    return [&tree, &navigator, pageName, route, title, pillar, links] {
        return new StandInPage(pageName, route, navigator, tree.read<LocaleProvider>(), title, pillar, links);
    };
}

}  // namespace

QHash<QString, Navigator::PageFactory> appRouteTable(ProviderTree& tree, Navigator& navigator, HomeChainHooks hooks)
{
    QHash<QString, Navigator::PageFactory> table;
    if (!hooks.initialSetup)
        hooks.initialSetup = [&tree] { return new InitialSetupScreen(tree.read<RbacProvider>(), tree.read<LocaleProvider>()); };
    if (!hooks.ownerUnlock)
        hooks.ownerUnlock = [&tree] { return new OwnerUnlockScreen(tree.read<RbacProvider>(), tree.read<LocaleProvider>()); };
    table.insert(routes::home, [&tree, &navigator, hooks] { return homeChain(tree, navigator, hooks); });
    table.insert(routes::initialSetup, hooks.initialSetup);
    const auto sys = std::optional<NavPillar>(NavPillar::system);
    table.insert(routes::clientsRegistry, standIn(tree, navigator, QStringLiteral("ClientsScreen"), routes::clientsRegistry,
                                                  &AppStrings::clientsRegistry, NavPillar::clients));
    table.insert(routes::clientsReports, standIn(tree, navigator, QStringLiteral("ClientsReportsScreen"), routes::clientsReports,
                                                 &AppStrings::reportsAnalytics, NavPillar::clients));
    table.insert(routes::financialCenter, standIn(tree, navigator, QStringLiteral("FinancialScreen"), routes::financialCenter,
                                                  &AppStrings::financialCenter, NavPillar::finance));
    // The settings' router tab leads to the router connection page.
    table.insert(routes::systemSettings,
                 standIn(tree, navigator, QStringLiteral("SettingsScreen"), routes::systemSettings, &AppStrings::smModNetworkSettings,
                         sys, {{QStringLiteral("settings_open_router_connection"), &AppStrings::cfgROpenConn, routes::routerConnection}}));
    table.insert(routes::systemLogs, standIn(tree, navigator, QStringLiteral("LogsScreen"), routes::systemLogs,
                                             &AppStrings::rptForensicTitle, sys));
    // Opened on its first tab.
    const Navigator::PageFactory networkDashboard = standIn(tree, navigator, QStringLiteral("NetworkAnalyticsScreen"),
                                                            routes::networkDashboard, &AppStrings::smModNetworkAnalytics, sys);
    table.insert(routes::networkDashboard, networkDashboard);
    table.insert(routes::sshConsole, standIn(tree, navigator, QStringLiteral("SSHConsoleScreen"), routes::sshConsole,
                                             &AppStrings::smModSsh, sys));
    // The hub's unguarded cards push their pages directly; the backup center and online vending
    // have no route of their own.
    SystemManagementScreen::DirectPages hubPages;
    hubPages.networkAnalytics = networkDashboard;
    hubPages.backupHub = standIn(tree, navigator, QStringLiteral("BackupHubScreen"), {}, &AppStrings::bkTitle, sys);
    hubPages.onlineVending = standIn(tree, navigator, QStringLiteral("OnlineVendingScreen"), {}, &AppStrings::smModVending, sys);
    table.insert(routes::systemManagement, [&tree, &navigator, hubPages] {
        return new SystemManagementScreen(tree.read<RbacProvider>(), tree.read<RouterConfigProvider>(), tree.read<LocaleProvider>(),
                                          navigator, hubPages);
    });
    table.insert(routes::userManager, [&tree, &navigator] {
        return new UserManagerScreen(tree.read<VoucherProvider>(), tree.read<SettingsProvider>(), &tree.read<RouterConfigProvider>(),
                                     tree.read<LocaleProvider>(), navigator);
    });
    table.insert(routes::accessDenied,
                 [&tree, &navigator] { return new AccessDeniedScreen(tree.read<LocaleProvider>(), navigator); });
    table.insert(routes::uad, [&tree, &navigator] {
        return new UadScreen(tree.read<RbacProvider>(), tree.read<LocaleProvider>(), navigator);
    });
    table.insert(routes::routerConnection, [&tree, &navigator] {
        return RouterConnectionScreen::create(tree.read<RouterConfigProvider>(), tree.read<LocaleProvider>(), navigator);
    });
    table.insert(routes::clientRegistry, [&tree, &navigator] {
        return new ClientRegistryScreen(tree.read<VoucherProvider>(), tree.read<InventoryController>(),
                                        tree.read<LocaleProvider>(), navigator);
    });
    return table;
}

}  // namespace kiv
