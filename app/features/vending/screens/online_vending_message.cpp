/*
 * Shows the outcome of an action as a floating message for four seconds, coloured and marked by
 * success or failure.
 */
#include "online_vending_message.h"

#include "core/theme/app_colors.h"
#include "widgets/floating_message.h"

namespace kiv {

void showOnlineVendingOutcome(const OnlineVendingTabState::Outcome& outcome)
{
    // An outcome without text has nothing to show.
    if (outcome.text.isEmpty())
        return;
    FloatingMessage message;
    message.text = outcome.text;
    message.colour = outcome.success ? AppColors::vendingAmount : AppColors::vendingFailure;
    message.icon = outcome.success ? QStringLiteral("check_circle") : QStringLiteral("error");
    message.duration = std::chrono::milliseconds(4000);
    FloatingMessages::show(message);
}

}  // namespace kiv
