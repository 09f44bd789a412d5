#pragma once
// Where the preview copy hands the router telemetry that the PC copy relays. The router
// configuration holder implements it and registers itself in the service locator; until one is
// registered the preview copy does not ask the PC copy at all.

#include <nlohmann/json.hpp>

#include <optional>

namespace kiv {

class RelayedTelemetrySink {
public:
    virtual ~RelayedTelemetrySink() = default;
    // The PC copy's "liveTelemetry" object, or none when its status had none.
    virtual void applyRelayedTelemetry(std::optional<nlohmann::ordered_json> telemetry) = 0;
    // The PC copy is gone, late or answered something else.
    virtual void clearRelayedTelemetry() = 0;
};

}  // namespace kiv
