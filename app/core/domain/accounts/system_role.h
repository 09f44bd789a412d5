#pragma once
// A role: what a kind of user may do. Five roles are built in and looked up by id; a signed-in
// delegated account gets a role of its own that is never stored.

#include "system_permission.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace kiv {

struct SystemRole {
    QString id;
    QString label;  // English only
    std::uint32_t color = 0;  // ARGB
    PermissionSet permissions;
    bool readOnly = false;

    bool can(SystemPermission permission) const { return permissions.contains(permission); }
    // The partner role looks but never acts, whatever its flag says.
    bool isReadOnlyRole() const;

    static const SystemRole& owner();
    // "owner", "engineer", "sales", "partner", "manager".
    static const std::vector<SystemRole>& allRoles();
    // The built-in role with exactly this id; any other id (a delegate role's too) is "partner".
    static SystemRole fromId(const QString& id);

    static inline const QString kOwnerId = QStringLiteral("owner");
    static inline const QString kPartnerId = QStringLiteral("partner");
};

}  // namespace kiv
