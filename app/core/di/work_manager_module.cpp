#include "core/di/modules.h"
#include "core/di/service_locator.h"
#include "core/repositories/local_data_repository.h"
#include "core/services/provisioning_queue_service.h"

namespace kiv {

void WorkManagerModule::registerIn(ServiceLocator& locator)
{
    // Built at the first lookup, over the locator's repository.
    locator.registerLazySingleton<ProvisioningQueueService>([&locator] {
        return std::make_shared<ProvisioningQueueService>(locator.getShared<LocalDataRepository>());
    });
    // The root view's sync listener finds the same queue under this key.
    locator.registerLazySingleton<SyncCompletionSource>(
        [&locator]() -> std::shared_ptr<SyncCompletionSource> { return locator.getShared<ProvisioningQueueService>(); });
}

}  // namespace kiv
