/*
 * Supplies the home page with a sign-in hook that ignores its arguments, logs one line and
 * completes with false: nobody signed in.
 */
#include "home_screen_hooks.h"

#include "core/observability/debug_log.h"

namespace kiv {

HomeScreenHooks defaultHomeScreenHooks()
{
    HomeScreenHooks hooks;
    hooks.showDelegateSignInDialog = [](QWidget*, std::optional<QString>) -> QCoro::Task<bool> {
        logLine(QStringLiteral("HomeScreen"), QStringLiteral("no delegate sign-in dialog in this build"));
        co_return false;
    };
    return hooks;
}

}  // namespace kiv
