#include "app_route_table.h"

#include "core/contracts/sync_completion_source.h"
#include "core/lan_sync/lan_sync_client.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/network/router_gateway.h"
#include "core/services/mikrotik_api_service.h"
#include "core/repositories/local_data_repository.h"
#include "core/data/local/app_database.h"
#include "core/data/local/vouchers_database.h"
#include "core/routing/app_routes.h"
#include "core/update/app_update_prompt.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/accounts/screens/delegate_sign_in_dialog.h"
#include "features/accounts/screens/initial_setup_screen.h"
#include "features/accounts/screens/owner_unlock_screen.h"
#include "features/accounts/screens/uad_screen.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/screens/client_registry_screen.h"
#include "features/cards/screens/user_manager_screen.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/screens/clients_reports_screen.h"
#include "features/financial_center/data/financial_provider.h"
#include "features/financial_center/screens/financial_analytics_screen.h"
#include "features/financial_center/screens/financial_screen.h"
#include "core/preview/device_capabilities.h"
#include "core/utils/detach.h"
#include "features/clients_registry/screens/anonymous_free_cards_dialog.h"
#include "features/clients_registry/screens/clients_screen.h"
#include "features/clients_registry/screens/clients_settings_dialog.h"
#include "features/clients_registry/screens/unified_transact_dialog.h"
#include "features/clients_registry/services/invoice_service.h"
#include "widgets/view_size.h"
#include "features/network_analytics/screens/network_analytics_screen.h"
#include "features/network_analytics/widgets/system_reports_body.h"
#include "features/router_session/screens/router_connection_screen.h"
#include "features/system_management/screens/logs_screen.h"
#include "features/system_management/screens/network_operations_body.h"
#include "features/system_management/screens/settings_cleaner_tab.h"
#include "features/system_management/screens/settings_router_tab.h"
#include "features/system_management/screens/settings_screen.h"
#include "features/system_management/screens/ssh_console_screen.h"
#include "features/system_management/screens/system_management_screen.h"
#include "features/vending/screens/online_vending_screen.h"
#include "providers/inventory_controller.h"
#include "providers/network_ops_jump_target.h"
#include "providers/provider_tree.h"
#include "providers/router_config_link.h"
#include "providers/router_config_provider.h"
#include "providers/settings_provider.h"
#include "screens/access_denied_screen.h"
#include "screens/backup_hub_page.h"
#include "screens/first_run_guard.h"
#include "screens/home_screen.h"
#include "screens/sync_snackbar_listener.h"
#include "widgets/stand_in_page.h"

namespace kiv {

HomeChainHooks defaultHomeChainHooks()
{
    // An empty hook means "use the default": appRouteTable() fills in the set-up and unlock pages,
    // homeChain() the home page and the update check.
    HomeChainHooks hooks;
    // The set-up and unlock pages come from the route table, which has their holders.
    return hooks;
}

namespace {

using Context = std::shared_ptr<const RouteContext>;

// Takes the hooks by value, so filling in the missing sign-in dialog changes this page's copy and
// not the one stored in the route table.
QWidget* homeScreen(const Context& ctx, HomeScreenHooks hooks)
{
    ProviderTree& tree = ctx->tree;
    // The closure holds a reference to the tree and not the context, so the tree must outlive the
    // home screen. The providers are looked up when the dialog opens.
    if (!hooks.showDelegateSignInDialog)
        hooks.showDelegateSignInDialog = [&tree](QWidget* parent, std::optional<QString> initialEmail) {
            return showDelegateSignInDialog(parent, tree.read<RbacProvider>(), tree.read<LocaleProvider>(), std::move(initialEmail));
        };
    auto router = std::make_shared<RouterConfigLink>(tree.read<RouterConfigProvider>());
    return new HomeScreen(tree.read<LocaleProvider>(), tree.read<RbacProvider>(), ctx->services.approvals, std::move(router),
                          ctx->services.credentialVault, &tree.read<ClientsProvider>(), ctx->navigator, hooks);
}

// "/": the sync result listener around the first-run guard around the home screen.
QWidget* homeChain(const Context& ctx, const HomeChainHooks& hooks)
{
    // Copied because the hooks are const here: a caller's factory wins, otherwise the real home
    // screen is used. The default captures the context by value, since the guard may call it after
    // this function has returned.
    std::function<QWidget*()> home = hooks.home;
    if (!home)
        home = [ctx, screenHooks = hooks.homeScreen] { return homeScreen(ctx, screenHooks); };
    std::function<void()> updateCheck = hooks.updateCheck;
    // Only a reference to the prompt is captured, so the prompt must outlive the guard.
    if (!updateCheck)  // the desktop's one check of the process, without a PC address
        updateCheck = [&prompt = ctx->services.updatePrompt] { prompt.checkOnceForThisProcess(); };
    // The guard gets factories rather than finished pages, in the order set-up, unlock, home, so
    // passing them builds none of the three.
    auto* guard = new FirstRunGuard(ctx->tree.read<RbacProvider>(), ctx->services.ownerAuth,
                                    {hooks.initialSetup, hooks.ownerUnlock, home}, updateCheck);
    // Stays null when there is no queue or when building it throws; the listener is created in
    // either case and the home page still opens.
    SyncCompletionSource* source = nullptr;
    try {
        if (const std::shared_ptr<SyncCompletionSource> queue = ctx->services.syncCompletion())
            source = queue.get();  // the locator keeps it
    } catch (...) {
        // A queue that cannot be built shows no sync messages.
    }
    new SyncSnackbarListener(source, ctx->toast, guard);
    return guard;
}

// A page not built yet: its title in the current language and the rail that leads out of it.
Navigator::PageFactory standIn(const Context& ctx, const QString& pageName, const QString& route, StandInPage::TitleOf title,
                               std::optional<NavPillar> pillar, std::vector<StandInPage::Link> links = {})
{
    // Everything is captured by value because the factory runs long after the arguments are gone.
    // The title is passed as a getter, not as text, so it can be resolved in the language current
    // when the page is shown.
    return [ctx, pageName, route, title, pillar, links] {
        return new StandInPage(pageName, route, ctx->navigator, ctx->tree.read<LocaleProvider>(), title, pillar, links);
    };
}

}  // namespace

QHash<QString, Navigator::PageFactory> appRouteTable(RouteContext context, HomeChainHooks hooks)
{
    // One shared context replaces the moved-from argument; copying it into a factory copies a
    // pointer, and the last factory to go frees it.
    const Context ctx = std::make_shared<const RouteContext>(std::move(context));
    QHash<QString, Navigator::PageFactory> table;
    // Both defaults must be in place before the home entry below copies the hooks; filled in
    // later, they would not reach the guard.
    if (!hooks.initialSetup)
        hooks.initialSetup = [ctx] {
            return new InitialSetupScreen(ctx->tree.read<RbacProvider>(), ctx->tree.read<LocaleProvider>());
        };
    if (!hooks.ownerUnlock)
        hooks.ownerUnlock = [ctx] {
            return new OwnerUnlockScreen(ctx->tree.read<RbacProvider>(), ctx->tree.read<LocaleProvider>());
        };
    table.insert(routes::home, [ctx, hooks] { return homeChain(ctx, hooks); });
    // The same factory serves the first-run guard and the direct route, so a replaced set-up page
    // shows up in both places.
    table.insert(routes::initialSetup, hooks.initialSetup);
    const auto sys = std::optional<NavPillar>(NavPillar::system);
    const Navigator::PageFactory clientsStandIn =
        standIn(ctx, QStringLiteral("ClientsScreen"), routes::clientsRegistry, &AppStrings::clientsRegistry, NavPillar::clients);
    // The return type is spelled out because the two returns have different types, which a lambda
    // cannot deduce.
    table.insert(routes::clientsRegistry, [ctx, clientsStandIn]() -> QWidget* {
        ProviderTree& tree = ctx->tree;
        // Asked for on each opening, so a database that becomes available later gives the real
        // page the next time the route is opened.
        const std::shared_ptr<AppDatabase> db = ctx->services.database();
        if (!db)
            return clientsStandIn();
        ClientsScreenHooks hooks;
        // Holding the shared pointer in the closure keeps the database alive for as long as the
        // hook exists, although the dialog services receive it as a plain reference. The two hooks
        // below do the same.
        hooks.openSaleDialog = [ctx, db](QWidget* parent, const Shop& shop, std::vector<CardInventorySummary> types) {
            InvoiceService& invoices = ctx->services.invoices;
            UnifiedTransactServices services{*db, ctx->tree.read<RbacProvider>(), ctx->tree.read<LocaleProvider>(),
                                             [&invoices](InvoicePayload p) { return invoices.generateAndShare(std::move(p)); }};
            // The callback returns without awaiting the dialog, and no result comes back to the
            // caller. The services, shop and card types are handed over in the call, so the dialog
            // does not depend on the locals of this closure.
            detach(showUnifiedTransactDialog(parent, std::move(services), shop, std::move(types)));
        };
        hooks.openFreeCardsDialog = [ctx, db](QWidget* parent, std::vector<CardInventorySummary> cardTypes) {
            ProviderTree& tree = ctx->tree;
            // Decided from the parent's size at the moment of opening, so a resized window gets
            // the fitting layout the next time.
            const bool phone = AndroidUi::isPhone(viewSize(parent));
            detach(showAnonymousFreeCardsDialog(parent, tree.read<ClientsProvider>(), tree.read<LocaleProvider>(),
                                                CardScannerServices::of(*db, tree.read<LocaleProvider>()), std::move(cardTypes),
                                                phone));
        };
        hooks.openSettingsDialog = [ctx, db](QWidget* parent) {
            ProviderTree& tree = ctx->tree;
            detach(showClientsSettingsDialog(parent, {tree.read<ClientsProvider>(), tree.read<RbacProvider>(),
                                                      tree.read<LocaleProvider>(), ctx->services.approvals, *db}));
        };
        return new ClientsScreen({tree.read<ClientsProvider>(), tree.read<RbacProvider>(), tree.read<SettingsProvider>(),
                                  tree.read<LocaleProvider>(), ctx->navigator, *db, {}},
                                 std::move(hooks));
    });
    table.insert(routes::clientsReports, [ctx] {
        return new ClientsReportsScreen(ctx->tree.read<ClientsProvider>(), ctx->tree.read<LocaleProvider>(), ctx->navigator);
    });
    // Its Reports button pushes the financial analytics, which has no route of its own.
    table.insert(routes::financialCenter, [ctx] {
        // The two sync callbacks capture the LAN client by reference and the analytics factory
        // captures the context. The client must therefore outlive the pages, while the context is
        // kept alive by the capture.
        ProviderTree& tree = ctx->tree;
        LanSyncClient& lanSync = ctx->services.lanSync;
        FinancialScreen::Services services{tree.read<FinancialProvider>(),
                                           tree.read<ClientsProvider>(),
                                           tree.read<RbacProvider>(),
                                           tree.read<LocaleProvider>(),
                                           ctx->services.approvals,
                                           ctx->navigator,
                                           [&lanSync] { return lanSync.syncNow(); },
                                           [ctx, &lanSync]() -> QWidget* {
                                               // The tree is read again inside this factory because
                                               // the outer local reference is not captured; the
                                               // page is built only when it is asked for.
                                               ProviderTree& pages = ctx->tree;
                                               return new FinancialAnalyticsScreen(
                                                   {pages.read<FinancialProvider>(), pages.read<ClientsProvider>(),
                                                    pages.read<LocaleProvider>(), ctx->navigator,
                                                    [&lanSync] { return lanSync.syncNow(); }});
                                           }};
        return new FinancialScreen(std::move(services));
    });
    table.insert(routes::systemSettings, [ctx] {
        ProviderTree& tree = ctx->tree;
        const AppServices& services = ctx->services;
        // The router and cleaner tabs are handed over as factories, so their providers and
        // database are looked up when the tab is built and not when the settings page opens.
        SettingsScreen::Services pages{services.preferences, services.secureStore, services.powerState};
        pages.routerTab = [ctx]() -> QWidget* {
            ProviderTree& tree = ctx->tree;
            const AppServices& services = ctx->services;
            EngineRadioTile::Sources engine;
            // The session as the locator holds it (also under IMikroTikApiService).
            engine.routerApi = [session = services.routerSession]() -> std::shared_ptr<IMikroTikApiService> {
                return session ? session() : nullptr;
            };
            // A coroutine that asks for the database at each count. Without one it answers 0, a
            // count at which SettingsProvider::setProvisioningEngine() does not refuse the switch.
            engine.countActiveCards = [database = services.database]() -> QCoro::Task<int> {
                // Kept as a local of the coroutine, so the database survives the suspension below
                // even if its other owners let go meanwhile.
                const std::shared_ptr<AppDatabase> db = database ? database() : nullptr;
                if (!db)
                    co_return 0;
                // The temporary VouchersDatabase lives until the whole expression ends, so it is
                // still there when the awaited count resumes.
                co_return int(co_await VouchersDatabase(*db).countActiveVouchers());
            };
            return new SettingsRouterTab({tree.read<SettingsProvider>(), tree.read<RouterConfigProvider>(),
                                          tree.read<RbacProvider>(), services.approvals, tree.read<LocaleProvider>(),
                                          ctx->navigator},
                                         std::move(engine));
        };
        pages.cleanerTab = [ctx]() -> QWidget* {
            ProviderTree& tree = ctx->tree;
            // The shared repository is preferred. A new one over the database is made only when
            // there is none, and without a database the tab factory returns null, which the
            // settings page has to expect.
            std::shared_ptr<LocalDataRepository> repository = ctx->services.localData();
            if (!repository) {
                const std::shared_ptr<AppDatabase> db = ctx->services.database();
                if (!db)
                    return nullptr;
                repository = std::make_shared<LocalDataRepository>(db);
            }
            return new SettingsCleanerTab({tree.read<SettingsProvider>(), tree.read<RouterConfigProvider>(),
                                           tree.read<VoucherProvider>(), tree.read<ClientsProvider>(),
                                           tree.read<RbacProvider>(), tree.read<LocaleProvider>()},
                                          std::move(repository));
        };
        return new SettingsScreen(tree.read<LocaleProvider>(), tree.read<RbacProvider>(), tree.read<SettingsProvider>(),
                                  std::move(pages), ctx->navigator);
    });
    table.insert(routes::systemLogs, [ctx] {
        return new LogsScreen(ctx->tree.read<LocaleProvider>(), ctx->tree.read<RbacProvider>(), ctx->navigator);
    });
    // Opened on its first tab.
    const Navigator::PageFactory networkDashboard = [ctx] {
        // This factory has a name because it is used twice: for the dashboard route and for the
        // hub's analytics card further down.
        const AppServices& services = ctx->services;
        NetworkAnalyticsScreen::Services screen{ctx->tree.read<RouterConfigProvider>(), services.fleet, services.loops,
                                                ctx->tree.read<LocaleProvider>(), ctx->navigator};
        // The shared pointer ends with the if, so the screen borrows a raw pointer and the owner
        // behind the getter must keep the session alive. The database and the jump target below
        // follow the same rule; each field keeps its initial value when its service is absent.
        if (const std::shared_ptr<MikroTikApiService> session = services.routerSession())
            screen.monitoring = session.get();
        if (const std::shared_ptr<AppDatabase> db = services.database())
            screen.database = db.get();
        if (const std::shared_ptr<NetworkOpsJumpTarget> jump = services.jumpTarget())
            screen.jumpTarget = jump.get();
        NetworkAnalyticsScreen::Bodies bodies;
        // Asks for the services again instead of using the screen's pointers, because the body is
        // built later than the screen.
        bodies.systemReports = [ctx](const NetworkAnalyticsScreen::UserJump& jump) {
            ProviderTree& tree = ctx->tree;
            const AppServices& services = ctx->services;
            SystemReportsBody::Services reports{services.fleet,
                                                services.loops,
                                                tree.read<ClientsProvider>(),
                                                tree.read<VoucherProvider>(),
                                                tree.read<LocaleProvider>(),
                                                tree.read<RbacProvider>(),
                                                {},
                                                nullptr};
            // Looked up on each call, so the reports follow a replaced session. Null comes back
            // when the getter is unset or there is no session.
            reports.gateway = [session = services.routerSession]() -> std::shared_ptr<RouterGateway> {
                const std::shared_ptr<MikroTikApiService> api = session ? session() : nullptr;
                return api ? api->gateway() : nullptr;
            };
            if (const std::shared_ptr<AppDatabase> db = services.database())
                reports.database = db.get();
            return new SystemReportsBody(jump, std::move(reports));
        };
        // The pointers are copied out of screen here, so this capture must come after the ifs
        // above have set them. The body then shares the jump target and database with the
        // surrounding screen.
        bodies.networkOperations = [ctx, database = screen.database, jump = screen.jumpTarget]() -> QWidget* {
            RouterConfigProvider& router = ctx->tree.read<RouterConfigProvider>();
            return new NetworkOperationsBody({router, *router.quotaWatchdog(), ctx->tree.read<VoucherProvider>(),
                                              ctx->tree.read<LocaleProvider>(), ctx->services.fleet, jump, database});
        };
        // Passes screen without moving it; the last argument is the index of the tab to open.
        return new NetworkAnalyticsScreen(screen, std::move(bodies), 0);
    };
    table.insert(routes::networkDashboard, networkDashboard);
    table.insert(routes::sshConsole, [ctx] {
        ProviderTree& tree = ctx->tree;
        // The vault and the host keys are fetched by calling their getters on each opening, so no
        // earlier console's copies are reused here.
        SSHConsoleScreen::Services services{ctx->services.credentialVault(), ctx->services.sshHostKeys()};
        return new SSHConsoleScreen(tree.read<RbacProvider>(), tree.read<LocaleProvider>(), ctx->navigator,
                                    std::move(services));
    });
    // The hub's unguarded cards push their pages directly; the backup center and online vending
    // have no route of their own.
    SystemManagementScreen::DirectPages hubPages;
    // The card and the route share one factory, so both open the dashboard with the same wiring.
    hubPages.networkAnalytics = networkDashboard;
    hubPages.backupHub = backupHubPage(ctx);
    hubPages.onlineVending = [ctx]() -> QWidget* {
        ProviderTree& tree = ctx->tree;
        const AppServices& services = ctx->services;
        // Read before anything else: a delegate is turned away before the repository, the engine
        // or the daemon is asked for.
        RbacProvider& rbac = tree.read<RbacProvider>();
        // A delegate never reaches the online sales, whoever pushes the page.
        if (rbac.delegateUsername())
            return new AccessDeniedScreen(tree.read<LocaleProvider>(), ctx->navigator);
        // Takes the shared repository if its getter is set and returns one, otherwise builds one
        // over the database. It can still be null afterwards, which the check below handles.
        std::shared_ptr<LocalDataRepository> repository = services.localData ? services.localData() : nullptr;
        if (!repository)
            if (const std::shared_ptr<AppDatabase> db = services.database())
                repository = std::make_shared<LocalDataRepository>(db);
        if (!repository || !services.vendingEngine || !services.vendingDaemon)
            return new StandInPage(QStringLiteral("OnlineVendingScreen"), {}, ctx->navigator, tree.read<LocaleProvider>(),
                                   &AppStrings::smModVending, NavPillar::system, {});
        return new OnlineVendingScreen({tree.read<VoucherProvider>(), tree.read<FinancialProvider>(),
                                        &tree.read<RouterConfigProvider>(), rbac, tree.read<LocaleProvider>(),
                                        std::move(repository), services.vendingEngine(), services.vendingDaemon(),
                                        ctx->navigator});
    };
    // Copies hubPages, so its three factories must be assigned before this point.
    table.insert(routes::systemManagement, [ctx, hubPages] {
        ProviderTree& tree = ctx->tree;
        return new SystemManagementScreen(tree.read<RbacProvider>(), tree.read<RouterConfigProvider>(), tree.read<LocaleProvider>(),
                                          ctx->navigator, hubPages);
    });
    table.insert(routes::userManager, [ctx] {
        ProviderTree& tree = ctx->tree;
        const AppServices& s = ctx->services;
        RbacProvider& rbac = tree.read<RbacProvider>();
        // The permission check and the owner check are passed as functions, so they are answered
        // at the time of an action and follow a change of user while the page is open. The
        // reference they hold requires the provider to outlive the page.
        CardsHubServices services{[&rbac](SystemPermission p) { return rbac.canAct(p); },
                                  s.preferences,
                                  s.branding,
                                  s.urlOpener,
                                  s.filePicker,
                                  s.cardPush,
                                  [&rbac] { return rbac.isOwner(); },
                                  s.approvals,
                                  s.ids};
        return new UserManagerScreen(tree.read<VoucherProvider>(), tree.read<SettingsProvider>(), &tree.read<RouterConfigProvider>(),
                                     tree.read<LocaleProvider>(), ctx->navigator, std::move(services));
    });
    table.insert(routes::accessDenied, [ctx] { return new AccessDeniedScreen(ctx->tree.read<LocaleProvider>(), ctx->navigator); });
    table.insert(routes::uad, [ctx] {
        return new UadScreen(ctx->tree.read<RbacProvider>(), ctx->services.approvals, ctx->tree.read<LocaleProvider>(),
                             ctx->navigator);
    });
    // This page comes from a static create() function instead of a direct new; the vault and the
    // certificate pins are fetched first and moved in with the services.
    table.insert(routes::routerConnection, [ctx] {
        ProviderTree& tree = ctx->tree;
        RouterConnectionScreen::Services services;
        services.vault = ctx->services.credentialVault();
        services.pins = ctx->services.certificatePins();
        return RouterConnectionScreen::create(tree.read<RouterConfigProvider>(), tree.read<RbacProvider>(),
                                              tree.read<LocaleProvider>(), ctx->navigator, std::move(services));
    });
    table.insert(routes::clientRegistry, [ctx] {
        ProviderTree& tree = ctx->tree;
        return new ClientRegistryScreen(tree.read<VoucherProvider>(), tree.read<InventoryController>(),
                                        tree.read<LocaleProvider>(), ctx->navigator);
    });
    // The context lives on inside the returned factories, but the providers and services it refers
    // to must outlive the table.
    return table;
}

}  // namespace kiv
