#pragma once
// The ticking uptime of the monitor's session rows: one 1-second timer on the process clock for
// every row shown, which moves the model's counts on and tells the view about the uptime cells
// only (the table is not rebuilt). It stops with this object.

#include "core/utils/clock_ticker.h"

namespace kiv {

class NetworkOpsSessionModel;

class UptimeDisplay {
public:
    explicit UptimeDisplay(NetworkOpsSessionModel& model);

private:
    ClockTicker m_ticker;
};

}  // namespace kiv
