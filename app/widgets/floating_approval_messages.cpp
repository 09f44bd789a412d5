/*
 * Turns each approval tone into a floating message with a matching colour and icon, all shown for
 * Toast::kDuration.
 */
#include "floating_approval_messages.h"

#include "core/theme/app_colors.h"
#include "widgets/floating_message.h"
#include "widgets/toast.h"

namespace kiv {

void FloatingApprovalMessages::show(ApprovalTone tone, const QString& text)
{
    // There is no default case and no fallback message: a tone added to the enum shows nothing
    // until it gets its own case here.
    switch (tone) {
    case ApprovalTone::error: FloatingMessages::show({text, Toast::errorColor(), Toast::kDuration, QStringLiteral("error")}); break;
    case ApprovalTone::warning:
        FloatingMessages::show({text, Toast::warningColor(), Toast::kDuration, QStringLiteral("warning")});
        break;
    case ApprovalTone::info: FloatingMessages::show({text, AppColors::info, Toast::kDuration, QStringLiteral("info")}); break;
    case ApprovalTone::success:
        FloatingMessages::show({text, Toast::successColor(), Toast::kDuration, QStringLiteral("check_circle")});
        break;
    }
}

}  // namespace kiv
