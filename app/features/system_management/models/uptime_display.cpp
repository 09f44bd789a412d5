/*
 * Calls advanceUptime() on the borrowed session model once a second, starting at construction.
 */
#include "uptime_display.h"

#include "features/system_management/models/network_ops_session_model.h"

namespace kiv {

UptimeDisplay::UptimeDisplay(NetworkOpsSessionModel& model) : m_ticker([&model] { model.advanceUptime(); })
{
    m_ticker.start(std::chrono::seconds(1));
}

}  // namespace kiv
