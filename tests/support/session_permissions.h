#pragma once
// Tests are their own start-up: the permissions a service is handed are those of the user the
// test signed in.

#include "core/security/rbac_session.h"
#include "core/domain/accounts/permission_check.h"

namespace kiv::test {

inline PermissionCheck sessionPermissions()
{
    return [](SystemPermission p) { return RbacSession::canAct(p); };
}

}  // namespace kiv::test
