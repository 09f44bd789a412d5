/*
 * Holds the demo mode flag and puts the mock router in the service locator. Enabling sets the
 * flag, stores the preference and then swaps the gateway. Loading restores only the flag, so after
 * a restart the swap has to be called separately.
 */
#include "demo_mode_service.h"

#include "core/config/preferences.h"
#include "core/demo/mock_router_gateway.h"
#include "core/di/service_locator.h"
#include "core/observability/debug_log.h"
#include "core/utils/state_error.h"

#include <memory>

namespace kiv {

namespace {
std::unique_ptr<DemoModeService>& global()
{
    static std::unique_ptr<DemoModeService> s;
    return s;
}
}  // namespace

DemoModeService& DemoModeService::instance()
{
    if (!global())
        global() = std::make_unique<DemoModeService>();
    return *global();
}

// References obtained from instance() dangle after this; the next call creates a new service with
// the flag off.
void DemoModeService::resetForTests() { global().reset(); }

QCoro::Task<void> DemoModeService::load()
{
    m_enabled = Preferences::instance().getBool(kPreferenceKey).value_or(false);
    debugPrint(QStringLiteral("[DemoModeService] demo mode loaded: ") +
               (m_enabled ? QStringLiteral("true") : QStringLiteral("false")));
    co_return;
}

QCoro::Task<void> DemoModeService::enableDemo()
{
    m_enabled = true;
    Preferences::instance().setBool(kPreferenceKey, true);
    swapGateway();
    debugPrint(QStringLiteral("[DemoModeService] Demo mode ENABLED \u2014 MockRouterGateway injected"));
    co_return;
}

void DemoModeService::swapGateway()
{
    try {
        ServiceLocator& locator = getIt();
        // The old registration is removed first to make room for the mock. Code that already holds
        // the former gateway keeps using that one.
        if (locator.isRegistered<RouterGateway>())
            locator.unregister<RouterGateway>();
        locator.registerSingleton<RouterGateway>(std::make_shared<MockRouterGateway>());
        debugPrint(QStringLiteral("[DemoModeService] RouterGateway \u2192 MockRouterGateway"));
    } catch (...) {
        debugPrint(QStringLiteral("[DemoModeService] _swapGateway error (non-fatal): ") +
                   exceptionText(std::current_exception()));
    }
}

}  // namespace kiv
