#pragma once
// One maker-checker request: a delegate's guarded action waiting for the owner, and what the owner
// decided. Stored as one object of the JSON array under "kiv_approval_requests", members in the
// order of the fields below.

#include "core/utils/dart_date_time.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace kiv {

enum class ApprovalStatus { pending, approved, rejected };
enum class ApprovalOutcome { executed, denied, submitted };

QString approvalStatusName(ApprovalStatus status);  // "pending"

struct ApprovalRequest {
    using Json = nlohmann::ordered_json;

    QString id;  // UUID v4
    QString actionKey;
    QString title;
    QString details;
    Json payload = Json::object();
    QString requestedBy;
    DartDateTime requestedAt;
    ApprovalStatus status = ApprovalStatus::pending;
    std::optional<DartDateTime> decidedAt;

    bool isPending() const { return status == ApprovalStatus::pending; }

    Json toJson() const;
    // Throws JsonFormatError when id, action_key or requested_at cannot be read; the other
    // members fall back (empty texts, empty payload, pending, no decision time).
    static ApprovalRequest fromJson(const Json& json);
};

}  // namespace kiv
