/*
 * Registers the database, the repositories over it and the query groups as lazy singletons. They
 * all draw on the one AppDatabase entry, so whichever is looked up first builds the database and
 * the rest share it. The factories hold the locator by reference, which is sound because they are
 * stored inside that same locator.
 */
#include "core/data/local/analytics_database.h"
#include "core/data/local/app_database.h"
#include "core/data/local/finance_database.h"
#include "core/data/local/local_router_backups_dao.h"
#include "core/data/local/system_database.h"
#include "core/di/modules.h"
#include "core/di/service_locator.h"
#include "core/repositories/branding_repository.h"
#include "core/repositories/local_data_repository.h"
#include "core/repositories/sql_clients_repository.h"
#include "core/repositories/sql_financial_repository.h"

namespace kiv {

namespace {

// A query group over the locator's database, keeping that database alive while it lives.
template <typename Group>
std::shared_ptr<Group> queryGroup(ServiceLocator& locator)
{
    std::shared_ptr<AppDatabase> db = locator.getShared<AppDatabase>();
    // The deleter's copy of db is what ties the lifetimes together: the group is deleted first,
    // and the copy is released only afterwards with the control block. make_shared would leave no
    // place for such a deleter.
    return std::shared_ptr<Group>(new Group(*db), [db](Group* group) { delete group; });
}

}  // namespace

void DatabaseModule::registerIn(ServiceLocator& locator)
{
    // Built at the first lookup; its constructor touches no file.
    locator.registerLazySingleton<AppDatabase>([] { return std::make_shared<AppDatabase>(); });
    // The others are built over the locator's database, which they build first when needed.
    locator.registerLazySingleton<LocalDataRepository>([&locator] {
        return std::make_shared<LocalDataRepository>(locator.getShared<AppDatabase>());
    });
    // Keyed by the interface, here and for the clients: a lookup of SqlFinancialRepository itself
    // would throw std::logic_error.
    locator.registerLazySingleton<IFinancialRepository>([&locator] {
        return std::make_shared<SqlFinancialRepository>(locator.getShared<AppDatabase>());
    });
    locator.registerLazySingleton<IClientsRepository>([&locator] {
        return std::make_shared<SqlClientsRepository>(locator.getShared<AppDatabase>());
    });
    locator.registerLazySingleton<FinanceDatabase>([&locator] { return queryGroup<FinanceDatabase>(locator); });
    locator.registerLazySingleton<SystemDatabase>([&locator] { return queryGroup<SystemDatabase>(locator); });
    locator.registerLazySingleton<AnalyticsDatabase>([&locator] { return queryGroup<AnalyticsDatabase>(locator); });
    locator.registerLazySingleton<LocalRouterBackupsDao>([&locator] {
        return std::make_shared<LocalRouterBackupsDao>(locator.getShared<AppDatabase>());
    });
    locator.registerLazySingleton<BrandingRepository>([] { return std::make_shared<BrandingRepository>(); });
}

}  // namespace kiv
