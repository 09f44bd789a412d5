/*
 * Keeps one process-wide session, an active user plus an optional delegate name, and answers
 * permission questions from it. Every accessor goes through state(), so a change shows in the next
 * query. The two fields are set separately: the delegate name affects actorName() alone, while
 * permissions come from the active user's role.
 */
#include "rbac_session.h"

namespace kiv {

namespace {
struct SessionState {
    SystemUser activeUser = RbacSession::guest();
    std::optional<QString> delegateUsername;
};

SessionState& state()
{
    static SessionState s;
    return s;
}
}  // namespace

SystemUser RbacSession::guest()
{
    SystemUser user;
    user.id = kGuestId;
    user.displayName = QStringLiteral("Guest");
    user.role = SystemRole::fromId(SystemRole::kPartnerId);
    user.createdAt = DartDateTime::now();
    user.lastActiveAt = user.createdAt;
    return user;
}

const SystemUser& RbacSession::activeUser() { return state().activeUser; }
void RbacSession::setActiveUser(SystemUser user) { state().activeUser = std::move(user); }

const std::optional<QString>& RbacSession::delegateUsername() { return state().delegateUsername; }
void RbacSession::setDelegateUsername(std::optional<QString> name) { state().delegateUsername = std::move(name); }

bool RbacSession::can(SystemPermission permission) { return activeUser().can(permission); }

bool RbacSession::canAct(SystemPermission permission)
{
    // The order matters: the owner passes before the role is examined, and a read-only role is
    // refused even a permission that can() would grant.
    if (isOwner())
        return true;
    if (isReadOnly())
        return false;
    return can(permission);
}

bool RbacSession::isReadOnly() { return activeUser().role.isReadOnlyRole(); }
bool RbacSession::isOwner() { return activeUser().role.id == SystemRole::kOwnerId; }

QString RbacSession::actorName()
{
    const auto& delegate = delegateUsername();
    return delegate ? *delegate : activeUser().displayName;
}

void RbacSession::logout()
{
    state().delegateUsername.reset();
    state().activeUser = guest();
}

}  // namespace kiv
