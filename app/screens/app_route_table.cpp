#include "app_route_table.h"

#include "core/contracts/sync_completion_source.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_provider.h"
#include "core/routing/app_routes.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/system_management/data/rbac_provider.h"
#include "features/system_management/data/voucher_provider.h"
#include "features/system_management/screens/client_registry_screen.h"
#include "features/system_management/screens/delegate_sign_in_dialog.h"
#include "features/system_management/screens/initial_setup_screen.h"
#include "features/system_management/screens/owner_unlock_screen.h"
#include "features/system_management/screens/router_connection_screen.h"
#include "features/system_management/screens/uad_screen.h"
#include "features/system_management/screens/user_manager_screen.h"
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

Navigator::PageFactory standIn(const QString& pageName, const QString& route)
{
    return [pageName, route] { return new StandInPage(pageName, route); };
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
    table.insert(routes::clientsRegistry, standIn(QStringLiteral("ClientsScreen"), routes::clientsRegistry));
    table.insert(routes::clientsReports, standIn(QStringLiteral("ClientsReportsScreen"), routes::clientsReports));
    table.insert(routes::financialCenter, standIn(QStringLiteral("FinancialScreen"), routes::financialCenter));
    table.insert(routes::systemManagement, standIn(QStringLiteral("SystemManagementScreen"), routes::systemManagement));
    table.insert(routes::systemSettings, standIn(QStringLiteral("SettingsScreen"), routes::systemSettings));
    table.insert(routes::systemLogs, standIn(QStringLiteral("LogsScreen"), routes::systemLogs));
    // Opened on its first tab.
    table.insert(routes::networkDashboard, standIn(QStringLiteral("NetworkAnalyticsScreen"), routes::networkDashboard));
    table.insert(routes::sshConsole, standIn(QStringLiteral("SSHConsoleScreen"), routes::sshConsole));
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
