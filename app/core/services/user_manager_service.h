#pragma once
// User Manager reads over the gateway of one router session (a new one per connect).

#include "core/network/gateway_result.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace kiv {

class RouterGateway;

class UserManagerService {
public:
    explicit UserManagerService(std::shared_ptr<RouterGateway> gateway) : m_gateway(std::move(gateway)) {}

    std::shared_ptr<RouterGateway> gateway() const { return m_gateway; }
    // The User Manager profile rows; empty when the read carried none.
    QCoro::Task<RouterRows> getProfiles();

private:
    std::shared_ptr<RouterGateway> m_gateway;
};

}  // namespace kiv
