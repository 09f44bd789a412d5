#include "core/data/local/app_database.h"
#include "core/di/modules.h"
#include "core/di/service_locator.h"
#include "core/repositories/local_data_repository.h"

namespace kiv {

void DatabaseModule::registerIn(ServiceLocator& locator)
{
    // Built at the first lookup; its constructor touches no file.
    locator.registerLazySingleton<AppDatabase>([] { return std::make_shared<AppDatabase>(); });
    // Built over the locator's database, which it builds first when needed.
    locator.registerLazySingleton<LocalDataRepository>([&locator] {
        return std::make_shared<LocalDataRepository>(locator.getShared<AppDatabase>());
    });
}

}  // namespace kiv
