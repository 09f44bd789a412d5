#pragma once
// The user on whose behalf the console acts, for the whole process, and every permission
// question asked of it. It starts as the built-in guest (read-only partner role); the owner's
// set-up and unlock and a delegate's sign-in replace it, `logout` brings the guest back. Nothing
// persists it. UI thread only.

#include "core/domain/accounts/system_user.h"

#include <QString>

#include <optional>

namespace kiv {

class RbacSession {
public:
    static const SystemUser& activeUser();
    static void setActiveUser(SystemUser user);

    // The signed-in delegate's user name; none while no delegate is signed in.
    static const std::optional<QString>& delegateUsername();
    static void setDelegateUsername(std::optional<QString> name);

    static bool can(SystemPermission permission);
    // Before an action that changes data: the owner always, a read-only role never.
    static bool canAct(SystemPermission permission);
    static bool isReadOnly();
    static bool isOwner();
    // The delegate's user name while one is signed in, else the active user's display name.
    static QString actorName();

    // Clears the delegate name and makes a new guest the active user.
    static void logout();

    // id "guest", display name "Guest", empty e-mail, role "partner", created now.
    static SystemUser guest();
    static inline const QString kGuestId = QStringLiteral("guest");

    static void resetForTests() { logout(); }
};

}  // namespace kiv
