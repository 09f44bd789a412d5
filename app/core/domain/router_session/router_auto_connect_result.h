#pragma once
// The outcome of connecting the router from the credentials in the vault.

namespace kiv {

enum class RouterAutoConnectResult : int {
    notConfigured,
    alreadyConnected,
    connected,
    failed,
    certificateChanged,
    timedOut,
};

}  // namespace kiv
