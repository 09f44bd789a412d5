#pragma once
// The approval service's short messages on the root window's floating messages: red, orange,
// blue and green.

#include "features/accounts/data/approval_context.h"

namespace kiv {

class FloatingApprovalMessages : public ApprovalMessageSink {
public:
    void show(ApprovalTone tone, const QString& text) override;
};

}  // namespace kiv
