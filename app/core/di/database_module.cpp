#include "core/data/local/app_database.h"
#include "core/di/modules.h"
#include "core/di/service_locator.h"

namespace kiv {

void DatabaseModule::registerIn(ServiceLocator& locator)
{
    // Built at the first lookup; its constructor touches no file.
    locator.registerLazySingleton<AppDatabase>([] { return std::make_shared<AppDatabase>(); });
}

}  // namespace kiv
