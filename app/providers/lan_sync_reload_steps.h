#pragma once
// The state holders' reload steps that a LAN sync apply runs, in order: users, cards, shops,
// money, settings, approvals, then the router's automatic connection for a signed-in delegate.

#include "core/lan_sync/lan_sync_protocol.h"

#include <vector>

namespace kiv {

std::vector<LanSyncProtocol::ReloadStep> lanSyncReloadSteps();

// Hands the steps to the LAN sync protocol; the app's start-up and the tests' environment call it.
void installLanSyncReloadSteps();

}  // namespace kiv
