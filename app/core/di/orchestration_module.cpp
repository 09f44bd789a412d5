#include "core/di/modules.h"
#include "core/di/service_locator.h"

namespace kiv {

void OrchestrationModule::registerIn(ServiceLocator& locator)
{
    Q_UNUSED(locator);
}

}  // namespace kiv
