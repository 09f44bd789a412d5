#include "core/di/modules.h"
#include "core/di/service_locator.h"
#include "core/services/mac_threat_radar_service.h"

namespace kiv {

void OrchestrationModule::registerIn(ServiceLocator& locator)
{
    // Started by the router session after each connect, stopped on disconnect.
    locator.registerLazySingleton<MacThreatRadarService>([] { return std::make_shared<MacThreatRadarService>(); });
}

}  // namespace kiv
