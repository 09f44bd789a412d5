#include "core/di/modules.h"
#include "core/di/service_locator.h"
#include "core/repositories/local_data_repository.h"
#include "core/services/card_push_progress.h"
#include "core/services/provisioning_queue_service.h"

namespace kiv {

void WorkManagerModule::registerIn(ServiceLocator& locator)
{
    // Built at the first lookup, over the locator's repository.
    locator.registerLazySingleton<ProvisioningQueueService>([&locator] {
        auto queue = std::make_shared<ProvisioningQueueService>(locator.getShared<LocalDataRepository>());
        // Replays show their progress where the run's own push does.
        CardPushProgress::instance().follow(*queue);
        return queue;
    });
    // The root view's sync listener finds the same queue under this key.
    locator.registerLazySingleton<SyncCompletionSource>(
        [&locator]() -> std::shared_ptr<SyncCompletionSource> { return locator.getShared<ProvisioningQueueService>(); });
}

}  // namespace kiv
