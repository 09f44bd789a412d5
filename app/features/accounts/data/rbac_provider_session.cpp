/*
 * Forwards each question to the static RbacSession and keeps no copy, so answers follow the
 * session at once; setActiveUser() writes there first and emits changed() afterwards, so that a
 * slot asking back already sees the new user.
 */
#include "rbac_provider.h"

#include "core/security/rbac_session.h"

namespace kiv {

const SystemUser& RbacProvider::activeUser() const { return RbacSession::activeUser(); }
const std::optional<QString>& RbacProvider::delegateUsername() const { return RbacSession::delegateUsername(); }
bool RbacProvider::can(SystemPermission permission) const { return RbacSession::can(permission); }
bool RbacProvider::canAct(SystemPermission permission) const { return RbacSession::canAct(permission); }
bool RbacProvider::isOwner() const { return RbacSession::isOwner(); }
bool RbacProvider::isReadOnly() const { return RbacSession::isReadOnly(); }
QString RbacProvider::actorName() const { return RbacSession::actorName(); }

void RbacProvider::setActiveUser(SystemUser user)
{
    RbacSession::setActiveUser(std::move(user));
    Q_EMIT changed();
}

}  // namespace kiv
