#pragma once
// The factory holders behind the locator's registrations, one per area.

namespace kiv {

class ServiceLocator;

struct DatabaseModule {
    static void registerIn(ServiceLocator& locator);
};
struct NetworkModule {
    static void registerIn(ServiceLocator& locator);
};
struct OrchestrationModule {
    static void registerIn(ServiceLocator& locator);
};
struct SecurityModule {
    static void registerIn(ServiceLocator& locator);
};
struct WorkManagerModule {
    static void registerIn(ServiceLocator& locator);
};

}  // namespace kiv
