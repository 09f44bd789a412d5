#pragma once
// The 25 rights that every permission test of the console names. A permission is stored by its
// member name ("canSellCards"); the order of the enumeration is the owner's permission list.

#include <QString>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace kiv {

enum class SystemPermission : std::uint8_t {
    canGenerateVouchers,
    canPrintCards,
    canViewFinancials,
    canRecordExpenses,
    canViewClients,
    canSellCards,
    canAccessRouterAPI,
    canKickSessions,
    canManageUsers,
    canViewAuditTrail,
    canModifySystemSettings,
    canDeleteInventory,
    canViewSystem,
    canManageTemplates,
    canCreateBackups,
    canDeleteBackups,
    canDeleteTemplates,
    canDeleteRouterSettings,
    canAddShops,
    canManageZones,
    canRequestAdjustments,
    canDeleteZones,
    canReturnCards,
    canRecordIncome,
    canAdjustFinancials,
};

constexpr int kSystemPermissionCount = 25;

const std::array<SystemPermission, kSystemPermissionCount>& allSystemPermissions();
QString systemPermissionName(SystemPermission permission);
// Exact match against the member names; nothing for any other text.
std::optional<SystemPermission> systemPermissionFromName(const QString& name);

// A set of permissions that lists its members in the order they were added, as stored arrays
// do. Equality ignores that order.
class PermissionSet {
public:
    PermissionSet() = default;
    PermissionSet(std::initializer_list<SystemPermission> permissions);

    bool contains(SystemPermission permission) const { return (m_mask >> bit(permission)) & 1u; }
    void insert(SystemPermission permission);
    void remove(SystemPermission permission);
    bool empty() const { return m_items.empty(); }
    std::size_t size() const { return m_items.size(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    bool operator==(const PermissionSet& other) const { return m_mask == other.m_mask; }

private:
    static unsigned bit(SystemPermission permission) { return unsigned(permission); }
    std::vector<SystemPermission> m_items;
    std::uint32_t m_mask = 0;
};

}  // namespace kiv
