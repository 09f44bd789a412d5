#include "core/di/modules.h"
#include "core/di/service_locator.h"
#include "core/security/secure_storage_service.h"

namespace kiv {

void SecurityModule::registerIn(ServiceLocator& locator)
{
    locator.registerLazySingleton<SecureStorageService>([] { return std::make_shared<SecureStorageService>(); });
}

}  // namespace kiv
