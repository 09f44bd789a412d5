#pragma once
// The link state of a router client.

#include <QString>

namespace kiv {

enum class GatewayConnectionState { disconnected, connecting, connected, error };

// "GatewayConnectionState.<member>"
QString toString(GatewayConnectionState state);

}  // namespace kiv
