#pragma once
// What a guarded action or an approval is given by the view that starts it: the approval texts
// in the view's language, where short messages go, and the targets the executors act on.

#include "core/locale/app_strings.h"
#include "features/accounts/data/approval_targets.h"

#include <QString>

#include <memory>

namespace kiv {

// Red, orange, blue and green floating messages.
enum class ApprovalTone { error, warning, info, success };

class ApprovalMessageSink {
public:
    virtual ~ApprovalMessageSink() = default;
    virtual void show(ApprovalTone tone, const QString& text) = 0;
};

struct ApprovalContext {
    AppStrings strings{QStringLiteral("en")};
    // None: nothing is shown.
    std::shared_ptr<ApprovalMessageSink> messages;
    // None: only the executors whose targets have defaults can run.
    std::shared_ptr<const ApprovalTargets> targets;
    // Set by `approve`: the request being carried out (an action that must happen once per
    // request books under it).
    QString requestId;

    void show(ApprovalTone tone, const QString& text) const
    {
        if (messages)
            messages->show(tone, text);
    }
};

}  // namespace kiv
