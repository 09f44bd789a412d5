/*
 * Reads the profile rows through the gateway, holding its own reference so the gateway outlives
 * the wait.
 */
#include "user_manager_service.h"

#include "core/network/router_gateway.h"

namespace kiv {

QCoro::Task<RouterRows> UserManagerService::getProfiles()
{
    const std::shared_ptr<RouterGateway> gateway = m_gateway;
    RowsResult result = co_await gateway->getUserManagerProfiles();
    co_return result.data.value_or(RouterRows{});
}

}  // namespace kiv
