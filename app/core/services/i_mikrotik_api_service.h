#pragma once
// The router session as the provisioning queue and some console views reach it.

#include <memory>

namespace kiv {

class RouterGateway;

class IMikroTikApiService {
public:
    virtual ~IMikroTikApiService() = default;
    // The live gateway; replaced on every connect, so read it anew for each operation.
    virtual std::shared_ptr<RouterGateway> gateway() const = 0;
};

}  // namespace kiv
