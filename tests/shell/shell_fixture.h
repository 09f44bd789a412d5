#pragma once
// Shared set-up of the shell tests: the locator's registrations over the test's own folders,
// users stored in the preference file, and the owner password in the in-memory secure store.

#include "support/screen_helpers.h"
#include "support/test_helpers.h"

#include "core/config/preferences.h"
#include "core/di/configure_dependencies.h"
#include "core/di/service_locator.h"
#include "core/domain/accounts/system_user.h"
#include "core/security/memory_secure_store.h"
#include "core/security/secure_storage_service.h"
#include "core/utils/json_fields.h"
#include "features/accounts/data/rbac_provider.h"

#include <gtest/gtest.h>

namespace kiv::test {

inline SystemUser makeUser(const QString& id, const QString& name, const QString& roleId)
{
    SystemUser u;
    u.id = id;
    u.displayName = name;
    u.email = id + QStringLiteral("@example.com");
    u.role = SystemRole::fromId(roleId);
    return u;
}

inline SystemUser ownerUser() { return makeUser(QStringLiteral("owner_1"), QStringLiteral("Ali"), SystemRole::kOwnerId); }

// A user of the partner role with a set of permissions of its own (role permissions cleared).
inline SystemUser userWith(std::initializer_list<SystemPermission> permissions)
{
    SystemUser u = makeUser(QStringLiteral("u_perm"), QStringLiteral("Sara"), QStringLiteral("engineer"));
    u.role.permissions = PermissionSet{};
    for (SystemPermission p : permissions)
        u.additionalPermissions.insert(p);
    return u;
}

inline void storeUsers(const std::vector<SystemUser>& users)
{
    Preferences::instance().setString(RbacProvider::kUsersKey, JsonFields::writeList(users));
}

inline MemorySecureStore& memoryStore() { return static_cast<MemorySecureStore&>(SecureStore::instance()); }

inline void storeOwnerPassword()
{
    memoryStore().values().insert(SecureStorageService::kOwnerPwHash, QStringLiteral("ab12"));
    memoryStore().values().insert(SecureStorageService::kOwnerPwSalt, QStringLiteral("cd34"));
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { registerDependencies(getIt()); }
};

}  // namespace kiv::test
