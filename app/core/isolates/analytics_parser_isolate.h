#pragma once
// Turns the rows of the router's active-session list into session summaries. Lists of 100 rows
// or more are parsed on a worker thread given a copy of the rows; shorter ones at once.

#include "core/isolates/session_summary.h"
#include "core/network/gateway_result.h"

#include <QCoro/QCoroTask>

#include <atomic>
#include <cstddef>

namespace kiv {

class AnalyticsParserIsolate {
public:
    static constexpr std::size_t kWorkerThreshold = 100;

    // Fails (throws) when a text field holds something other than text or an uptime does not
    // fit in 64 bits: nothing is answered for the other rows then.
    static QCoro::Task<ParsedAnalyticsResult> parseSessions(RouterRows rows);

    // How many parses ran on a worker since the process started.
    static int workerParses() { return s_workerParses.load(); }

private:
    static inline std::atomic<int> s_workerParses{0};
};

// The parse itself; uses nothing but its input.
// Every row mapped in order; sessions without an address, a MAC address or a user name are left out.
ParsedAnalyticsResult parseSessionsInIsolate(const RouterRows& rows);
SessionSummary mapToSession(const RouterRow& row);
// A RouterOS duration in seconds ("1w2d3h4m5s" = 788,645).
std::int64_t parseUptime(const QString& text);

}  // namespace kiv
