#pragma once
// The router session as the provisioning queue and some console views reach it.

#include "core/services/hotspot_profile_request.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace kiv {

class RouterGateway;

class IMikroTikApiService {
public:
    virtual ~IMikroTikApiService() = default;
    // The live gateway; replaced on every connect, so read it anew for each operation.
    virtual std::shared_ptr<RouterGateway> gateway() const = 0;
    // True when this session speaks the socket API after a failed REST connect: cards and
    // profiles then go to the hotspot whatever engine they name.
    virtual bool usedV6Fallback() const = 0;
    // True when the profile is in place on the router; never throws.
    virtual QCoro::Task<bool> createHotspotProfile(HotspotProfileRequest request) = 0;
};

}  // namespace kiv
