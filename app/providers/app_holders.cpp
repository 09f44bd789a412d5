#include "app_holders.h"

#include "core/data/local/local_router_backups_dao.h"
#include "core/di/service_locator.h"
#include "core/network/mikrotik_backup/mikrotik_backup_adapter_factory.h"
#include "core/locale/locale_provider.h"
#include "core/repositories/i_clients_repository.h"
#include "core/repositories/i_financial_repository.h"
#include "core/services/quota_watchdog_service.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/backups/data/mikrotik_backup_provider.h"
#include "features/cards/data/voucher_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/financial_center/data/financial_provider.h"
#include "providers/inventory_controller.h"
#include "providers/provider_tree.h"
#include "providers/router_backup_source.h"
#include "providers/router_config_provider.h"
#include "providers/settings_provider.h"

namespace kiv {

using Creation = ProviderTree::Creation;

void declareAppHolders(ProviderTree& tree)
{
    // 1. The language; the root view reads it first.
    tree.declare<LocaleProvider>(QStringLiteral("LocaleProvider"), Creation::lazy,
                                 [](ProviderTree&) { return std::make_unique<LocaleProvider>(); });
    // 2. Users and delegated accounts; first read by the first-run guard.
    tree.declare<RbacProvider>(QStringLiteral("RbacProvider"), Creation::lazy,
                               [](ProviderTree&) { return std::make_unique<RbacProvider>(); });
    // 3. RouterConfigProvider: lazy, but created with holder 5, which reads it; it creates the
    //    router session service.
    tree.declare<RouterConfigProvider>(QStringLiteral("RouterConfigProvider"), Creation::lazy,
                                       [](ProviderTree&) { return std::make_unique<RouterConfigProvider>(); });
    // 4. The card templates, packages and stock: lazy, over the locator's card store.
    tree.declare<VoucherProvider>(QStringLiteral("VoucherProvider"), Creation::lazy,
                                  [](ProviderTree&) { return std::make_unique<VoucherProvider>(); });
    // 5. MikrotikBackupProvider: at once, over the locator's backup adapter factory and backups
    //    table, then given the connected router's details from holder 3.
    tree.declare<MikrotikBackupProvider>(QStringLiteral("MikrotikBackupProvider"), Creation::atOnce, [](ProviderTree& t) {
        auto backups = std::make_unique<MikrotikBackupProvider>(
            getIt().isRegistered<MikrotikBackupAdapterFactory>() ? getIt().getShared<MikrotikBackupAdapterFactory>() : nullptr,
            getIt().isRegistered<LocalRouterBackupsDao>() ? getIt().getShared<LocalRouterBackupsDao>() : nullptr);
        backups->attachRouterSource(routerBackupSource(t.read<RouterConfigProvider>()));
        return backups;
    });
    // 6. QuotaWatchdogService: at once, and borrowed: the watchdog that holder 3 creates with
    //    itself (registered in the locator unless registered already). It is never lazy: until
    //    it was read, nothing was kicked.
    tree.declareBorrowed<QuotaWatchdogService>(QStringLiteral("QuotaWatchdogService"), Creation::atOnce,
                                               [](ProviderTree& t) {
                                                   QuotaWatchdogService* own = t.read<RouterConfigProvider>().quotaWatchdog();
                                                   return getIt().isRegistered<QuotaWatchdogService>()
                                                              ? getIt().getShared<QuotaWatchdogService>().get()
                                                              : own;
                                               });
    // 7. The general settings: at once, loading started without waiting.
    tree.declare<SettingsProvider>(QStringLiteral("SettingsProvider"), Creation::atOnce, [](ProviderTree&) {
        auto settings = std::make_unique<SettingsProvider>();
        detach(settings->loadAll());
        return settings;
    });
    // 8. The money picture: lazy, over the locator's financial repository.
    tree.declare<FinancialProvider>(QStringLiteral("FinancialProvider"), Creation::lazy, [](ProviderTree&) {
        return std::make_unique<FinancialProvider>(getIt().getShared<IFinancialRepository>());
    });
    // 9. ClientsProvider: lazy, over the locator's clients repository; a proxy of holders 4 and
    //    8 that keeps its identity and gets their current instances on each of their changes.
    tree.declareProxy<ClientsProvider, VoucherProvider, FinancialProvider>(
        QStringLiteral("ClientsProvider"), Creation::lazy,
        [](ProviderTree&) { return std::make_unique<ClientsProvider>(getIt().getShared<IClientsRepository>()); },
        [](ClientsProvider& clients, VoucherProvider& vouchers, FinancialProvider& finances) {
            clients.setVoucherProvider(&vouchers);
            clients.setFinancialProvider(&finances);
        });
    // 10. InventoryController: lazy, a proxy of holder 4 made once and then kept.
    tree.declareProxy<InventoryController, VoucherProvider>(
        QStringLiteral("InventoryController"), Creation::lazy,
        [](ProviderTree& t) {
            return std::make_unique<InventoryController>(&t.read<VoucherProvider>(), getIt().getShared<IClientsRepository>());
        },
        [](InventoryController& inventory, VoucherProvider& vouchers) { inventory.setVoucherProvider(&vouchers); });
}

}  // namespace kiv
