#pragma once
// The router figures that the PC copy hands its phones with its status. The router configuration
// holder implements it and registers itself in the service locator under this key; until one is
// registered the status carries none.

#include <nlohmann/json.hpp>

namespace kiv {

class RouterTelemetrySource {
public:
    virtual ~RouterTelemetrySource() = default;
    virtual nlohmann::ordered_json exportLiveTelemetry() const = 0;
};

}  // namespace kiv
