#pragma once
// A user of the console: a role plus per-user additions and revocations. The system users (in
// practice the owner) are stored as one JSON array; the active user of the process is held by
// RbacSession.

#include "system_role.h"

#include "core/utils/dart_date_time.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace kiv {

struct SystemUser {
    QString id;
    QString displayName;  // also the actor name of audit entries
    QString email;
    SystemRole role;
    bool isActive = true;
    bool isDeviceBound = false;
    std::optional<DartDateTime> lastActiveAt;
    DartDateTime createdAt = DartDateTime::now();
    PermissionSet additionalPermissions;
    PermissionSet revokedPermissions;

    // A revocation always wins; then the role, then the additions.
    bool can(SystemPermission permission) const;

    // Keys: id, displayName, email, roleId, isActive, isDeviceBound, createdAt, lastActiveAt,
    // additionalPermissions, revokedPermissions.
    nlohmann::ordered_json toJson() const;
    // Throws JsonFormatError when a required text is missing or a member has the wrong type. An
    // unknown role id reads as "partner"; unknown permission names are dropped.
    static SystemUser fromJson(const nlohmann::ordered_json& json);
};

}  // namespace kiv
