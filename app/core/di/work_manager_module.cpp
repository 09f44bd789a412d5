#include "core/di/modules.h"
#include "core/di/service_locator.h"

namespace kiv {

void WorkManagerModule::registerIn(ServiceLocator& locator)
{
    Q_UNUSED(locator);
}

}  // namespace kiv
