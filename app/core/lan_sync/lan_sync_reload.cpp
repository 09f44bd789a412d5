// After every apply the state holders of the root view read the synced state again. The holders
// live above the core: their steps are handed in at start-up (providers/lan_sync_reload_steps.h).

#include "lan_sync_protocol.h"

#include "core/observability/debug_log.h"
#include "core/utils/state_error.h"

namespace kiv {

std::vector<LanSyncProtocol::ReloadStep>& LanSyncProtocol::reloadSteps()
{
    static std::vector<ReloadStep> steps;
    return steps;
}

QCoro::Task<void> LanSyncProtocol::reloadAllProviders()
{
    // A copy: a step may not change the list under the loop.
    const std::vector<ReloadStep> steps = reloadSteps();
    for (const ReloadStep& step : steps) {
        try {
            co_await step.run();
        } catch (...) {
            logLine(QStringLiteral("LanSyncProtocol"), step.failurePrefix + exceptionText(std::current_exception()));
        }
    }
}

}  // namespace kiv
