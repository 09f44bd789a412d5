/*
 * Runs the five modules' registrations on a given locator or the global one; their order is free
 * because the factories resolve dependencies only at lookup.
 */
#include "configure_dependencies.h"

#include "core/di/modules.h"
#include "core/di/service_locator.h"

namespace kiv {

void registerDependencies(ServiceLocator& locator)
{
    DatabaseModule::registerIn(locator);
    NetworkModule::registerIn(locator);
    OrchestrationModule::registerIn(locator);
    SecurityModule::registerIn(locator);
    WorkManagerModule::registerIn(locator);
}

QCoro::Task<void> configureDependencies()
{
    registerDependencies(getIt());
    co_return;
}

}  // namespace kiv
