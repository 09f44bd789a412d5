#pragma once
// The floating message of an online vending action: green on success, red otherwise.

#include "features/vending/models/online_vending_tab_state.h"

namespace kiv {

void showOnlineVendingOutcome(const OnlineVendingTabState::Outcome& outcome);

}  // namespace kiv
