/*
 * Defines the built-in roles and finds them by id. The list is built on first use and then shared,
 * so references to its entries stay valid while the program runs. An id that is not in the list
 * resolves to the partner role, which is read-only.
 */
#include "system_role.h"

namespace kiv {

namespace {
using P = SystemPermission;

std::vector<SystemRole> builtInRoles()
{
    PermissionSet everything;
    for (SystemPermission p : allSystemPermissions())
        everything.insert(p);
    // The owner has to stay first, because owner() returns the front entry. It takes its rights
    // from allSystemPermissions, so a permission added there reaches it unaided; the other roles
    // must be extended by hand.
    return {
        {SystemRole::kOwnerId, QStringLiteral("Owner"), 0xFFEF4444, everything, false},
        {QStringLiteral("engineer"), QStringLiteral("Engineer"), 0xFF3B82F6,
         {P::canViewSystem, P::canAccessRouterAPI, P::canGenerateVouchers, P::canPrintCards, P::canKickSessions,
          P::canModifySystemSettings, P::canViewAuditTrail},
         false},
        {QStringLiteral("sales"), QStringLiteral("Sales"), 0xFF8B5CF6,
         {P::canViewClients, P::canSellCards, P::canAddShops, P::canManageZones, P::canRequestAdjustments,
          P::canPrintCards},
         false},
        {SystemRole::kPartnerId, QStringLiteral("Partner"), 0xFF10B981,
         {P::canViewFinancials, P::canViewClients, P::canViewAuditTrail}, false},
        {QStringLiteral("manager"), QStringLiteral("Manager"), 0xFF8B5CF6,
         {P::canViewSystem, P::canGenerateVouchers, P::canPrintCards, P::canViewFinancials, P::canViewClients,
          P::canSellCards, P::canAccessRouterAPI, P::canKickSessions, P::canViewAuditTrail},
         false},
    };
}
}  // namespace

// The partner entry has its flag set to false, so the test of the id is what makes it read-only.
bool SystemRole::isReadOnlyRole() const { return id == kPartnerId || readOnly; }

const std::vector<SystemRole>& SystemRole::allRoles()
{
    static const std::vector<SystemRole> roles = builtInRoles();
    return roles;
}

const SystemRole& SystemRole::owner() { return allRoles().front(); }

SystemRole SystemRole::fromId(const QString& id)
{
    const SystemRole* partner = nullptr;
    for (const SystemRole& role : allRoles()) {
        if (role.id == id)
            return role;
        if (role.id == kPartnerId)
            partner = &role;
    }
    // The loop has passed every role by now, so partner is set, provided the list contains
    // kPartnerId. Removing that role would make this a null dereference.
    return *partner;
}

}  // namespace kiv
