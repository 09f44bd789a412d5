#include "demo_mode_service.h"

#include "core/config/preferences.h"
#include "core/observability/debug_log.h"

#include <memory>

namespace kiv {

namespace {
std::unique_ptr<DemoModeService>& global()
{
    static std::unique_ptr<DemoModeService> s;
    return s;
}
DemoModeService::GatewaySwap& gatewaySwap()
{
    static DemoModeService::GatewaySwap swap;
    return swap;
}
}  // namespace

DemoModeService& DemoModeService::instance()
{
    if (!global())
        global() = std::make_unique<DemoModeService>();
    return *global();
}

void DemoModeService::resetForTests() { global().reset(); }

void DemoModeService::setGatewaySwap(GatewaySwap swap) { gatewaySwap() = std::move(swap); }

QCoro::Task<void> DemoModeService::load()
{
    m_enabled = Preferences::instance().getBool(kPreferenceKey).value_or(false);
    debugPrint(QStringLiteral("[DemoModeService] demo mode loaded: ") +
               (m_enabled ? QStringLiteral("true") : QStringLiteral("false")));
    co_return;
}

void DemoModeService::swapGateway()
{
    try {
        if (gatewaySwap())
            gatewaySwap()();
        debugPrint(QStringLiteral("[DemoModeService] RouterGateway \u2192 MockRouterGateway"));
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[DemoModeService] _swapGateway error (non-fatal): ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace kiv
