/*
 * Gives permissions their stored names and keeps sets of them. Names and enum values convert both
 * ways through one table indexed by the enum value. A PermissionSet holds its members twice, as a
 * list for order and as a bit mask for fast tests and comparison, and insert and remove must
 * change both together.
 */
#include "system_permission.h"

#include <algorithm>

namespace kiv {

namespace {
// Must follow the order of SystemPermission exactly, since position is the only link. A swapped
// pair would compile and silently give stored permissions another meaning.
constexpr std::array<const char*, kSystemPermissionCount> kNames{
    "canGenerateVouchers", "canPrintCards",          "canViewFinancials",     "canRecordExpenses",
    "canViewClients",      "canSellCards",           "canAccessRouterAPI",    "canKickSessions",
    "canManageUsers",      "canViewAuditTrail",      "canModifySystemSettings", "canDeleteInventory",
    "canViewSystem",       "canManageTemplates",     "canCreateBackups",      "canDeleteBackups",
    "canDeleteTemplates",  "canDeleteRouterSettings", "canAddShops",          "canManageZones",
    "canRequestAdjustments", "canDeleteZones",       "canReturnCards",        "canRecordIncome",
    "canAdjustFinancials",
};
}  // namespace

const std::array<SystemPermission, kSystemPermissionCount>& allSystemPermissions()
{
    static const auto all = [] {
        std::array<SystemPermission, kSystemPermissionCount> out{};
        // Relies on the enumerators running from 0 without gaps.
        for (int i = 0; i < kSystemPermissionCount; ++i)
            out[std::size_t(i)] = SystemPermission(i);
        return out;
    }();
    return all;
}

QString systemPermissionName(SystemPermission permission)
{
    return QString::fromLatin1(kNames[std::size_t(permission)]);
}

std::optional<SystemPermission> systemPermissionFromName(const QString& name)
{
    for (int i = 0; i < kSystemPermissionCount; ++i)
        if (name == QLatin1String(kNames[std::size_t(i)]))
            return SystemPermission(i);
    return std::nullopt;
}

PermissionSet::PermissionSet(std::initializer_list<SystemPermission> permissions)
{
    for (SystemPermission p : permissions)
        insert(p);
}

void PermissionSet::insert(SystemPermission permission)
{
    // Without this test a repeat would enter the list twice, and remove, which erases one entry,
    // would leave the list and the mask in disagreement.
    if (contains(permission))
        return;
    m_items.push_back(permission);
    // canSellCards has the value 5, so it sets bit 5, which is 32. The mask has 32 bits, enough
    // for the 25 permissions.
    m_mask |= 1u << bit(permission);
}

void PermissionSet::remove(SystemPermission permission)
{
    if (!contains(permission))
        return;
    // The test above ensures that find succeeds, so erase never gets end(). The other members keep
    // their order.
    m_items.erase(std::find(m_items.begin(), m_items.end(), permission));
    m_mask &= ~(1u << bit(permission));
}

}  // namespace kiv
