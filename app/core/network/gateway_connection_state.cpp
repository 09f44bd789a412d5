/*
 * Gives each link state a fixed text.
 */
#include "gateway_connection_state.h"

namespace kiv {

QString toString(GatewayConnectionState state)
{
    switch (state) {
    case GatewayConnectionState::disconnected:
        return QStringLiteral("GatewayConnectionState.disconnected");
    case GatewayConnectionState::connecting:
        return QStringLiteral("GatewayConnectionState.connecting");
    case GatewayConnectionState::connected:
        return QStringLiteral("GatewayConnectionState.connected");
    case GatewayConnectionState::error:
        return QStringLiteral("GatewayConnectionState.error");
    }
    // Reached only by a value outside the enumerators, which reads as an error. Without a default
    // case, compilers can warn when a new state lacks its text.
    return QStringLiteral("GatewayConnectionState.error");
}

}  // namespace kiv
