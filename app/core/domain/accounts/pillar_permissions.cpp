/*
 * Holds the fixed tables behind pillars, account types and delegable permission keys, and answers
 * lookups in them. Names, labels, colours and icons are read by using the enum value as a row
 * number, and names are turned back by searching the same rows. The catalogue drives the rest:
 * getAvailable filters it by pillar and level, getDefaults takes the keys of that result, and
 * grantOf maps a key to its permission. The tables never change after they are built.
 */
#include "pillar_permissions.h"

namespace kiv {

namespace {
using P = SystemPermission;

// One row of display data for an enum value. The name is the text that is stored and matched; the
// label is for people, so it can be reworded without touching stored records.
struct EnumText {
    const char* name;
    const char* label;
    std::uint32_t color;
    const char* icon;
};

// The rows must stand in the order of the Pillar enumeration, since the enum value is the index:
// Pillar::clients is 2 and reads the third row. A new pillar needs its row at the same position.
constexpr EnumText kPillars[] = {
    {"all", "All Pillars", 0xFF6366F1, "dashboard"},
    {"system", "System Management", 0xFFEF4444, "settings"},
    {"clients", "Clients Registry", 0xFFF59E0B, "storefront"},
    {"finance", "Financial Center", 0xFF10B981, "account_balance"},
};
// Same rule for AccountType: editor is row 0 and viewer is row 1.
constexpr EnumText kTypes[] = {
    {"editor", "Editor", 0xFF3B82F6, "edit"},
    {"viewer", "Viewer", 0xFF8B5CF6, "visibility"},
};

// The row number found is cast straight to the enum. "finance" matches row 3 and gives
// Pillar::finance. The match is exact and sensitive to case, so "Finance" gives nothing, as does
// an empty text.
template <typename E, std::size_t N>
std::optional<E> fromName(const EnumText (&table)[N], const QString& name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (name == QLatin1String(table[i].name))
            return E(i);
    return std::nullopt;
}
}  // namespace

// The value is used as an index without a range check, here and in the functions below, so it must
// be one of the declared enumerators.
QString pillarName(Pillar p) { return QString::fromLatin1(kPillars[int(p)].name); }
std::optional<Pillar> pillarFromName(const QString& name) { return fromName<Pillar>(kPillars, name); }
QString pillarLabel(Pillar p) { return QString::fromLatin1(kPillars[int(p)].label); }
std::uint32_t pillarColor(Pillar p) { return kPillars[int(p)].color; }
QString pillarIcon(Pillar p) { return QString::fromLatin1(kPillars[int(p)].icon); }

QString accountTypeName(AccountType t) { return QString::fromLatin1(kTypes[int(t)].name); }
std::optional<AccountType> accountTypeFromName(const QString& name) { return fromName<AccountType>(kTypes, name); }
QString accountTypeLabel(AccountType t) { return QString::fromLatin1(kTypes[int(t)].label); }
std::uint32_t accountTypeColor(AccountType t) { return kTypes[int(t)].color; }
QString accountTypeIcon(AccountType t) { return QString::fromLatin1(kTypes[int(t)].icon); }

const std::vector<PillarPermissions::Key>& PillarPermissions::catalogue()
{
    // Row order is the order in which getAvailable lists the keys. Several keys may grant one
    // permission: "cli_sell_cards" and "cli_record_transactions" both give canSellCards, so
    // withholding one has no effect while the other is granted. The prefix matters too, because
    // DelegatedAccount::toSystemUser derives the pillar's view permission from it. Accounts store
    // these key texts, so renaming one cuts existing accounts off from its grant.
    static const std::vector<Key> keys{
        {"sys_generate_vouchers", Pillar::system, true, "Generate Cards", P::canGenerateVouchers},
        {"sys_print_cards", Pillar::system, true, "Print Cards", P::canPrintCards},
        {"sys_delete_inventory", Pillar::system, true, "Delete Cards / Inventory", P::canDeleteInventory},
        {"sys_manage_templates", Pillar::system, true, "Create & Edit Card Templates", P::canManageTemplates},
        {"sys_create_backups", Pillar::system, true, "Create Backups (Kiv & MikroTik)", P::canCreateBackups},
        {"sys_access_router", Pillar::system, true, "Access Router API", P::canAccessRouterAPI},
        {"sys_kick_sessions", Pillar::system, true, "Kick Sessions", P::canKickSessions},
        {"sys_modify_settings", Pillar::system, true, "Modify System Settings", P::canModifySystemSettings},
        {"sys_delete_backups", Pillar::system, true, "Delete Backups", P::canDeleteBackups},
        {"sys_delete_templates", Pillar::system, true, "Delete Card Templates", P::canDeleteTemplates},
        {"sys_delete_router_settings", Pillar::system, true, "Delete Router Settings", P::canDeleteRouterSettings},
        {"sys_view_dashboard", Pillar::system, false, "View Network Dashboard", P::canViewSystem},
        {"sys_view_reports", Pillar::system, false, "View Reports & Analytics", P::canViewSystem},
        {"sys_view_logs", Pillar::system, false, "View Activity Logs", P::canViewAuditTrail},
        {"cli_sell_cards", Pillar::clients, true, "Sell Cards", P::canSellCards},
        {"cli_add_shops", Pillar::clients, true, "Add Shops", P::canAddShops},
        {"cli_record_transactions", Pillar::clients, true, "Record Transactions", P::canSellCards},
        {"cli_manage_zones", Pillar::clients, true, "Add Zones", P::canManageZones},
        {"cli_request_adjustments", Pillar::clients, true, "Request Amount / Shop Info Adjustments",
         P::canRequestAdjustments},
        {"cli_delete_zones", Pillar::clients, true, "Delete Zones", P::canDeleteZones},
        {"cli_return_cards", Pillar::clients, true, "Return Cards (Reverse Sales)", P::canReturnCards},
        {"cli_view_clients", Pillar::clients, false, "View Clients", P::canViewClients},
        {"cli_view_reports", Pillar::clients, false, "View Client Reports", P::canViewClients},
        {"fin_record_expenses", Pillar::finance, true, "Record Expenses", P::canRecordExpenses},
        {"fin_record_income", Pillar::finance, true, "Record Manual Income", P::canRecordIncome},
        {"fin_adjust_expenses", Pillar::finance, true, "Adjust Recorded Expenses", P::canAdjustFinancials},
        {"fin_view_financials", Pillar::finance, false, "View Financial Dashboard", P::canViewFinancials},
        {"fin_view_analytics", Pillar::finance, false, "View Financial Analytics", P::canViewFinancials},
    };
    return keys;
}

OrderedMap<QString, QString> PillarPermissions::getAvailable(Pillar pillar, AccountType type)
{
    OrderedMap<QString, QString> out;
    // One pass adds either the editor keys or the view keys of a pillar. Two passes in a chosen
    // order therefore set the order of the result, whatever the order of the rows.
    auto add = [&out](Pillar p, bool editorKeys) {
        for (const Key& k : catalogue())
            if (k.pillar == p && k.editorOnly == editorKeys)
                out.set(QString::fromLatin1(k.key), QString::fromUtf8(k.label));
    };
    // For `all` the type is not looked at, so an editor gets no editor keys here. The result has
    // seven keys: three of system, two of clients and two of finance.
    if (pillar == Pillar::all) {
        for (Pillar p : {Pillar::system, Pillar::clients, Pillar::finance})
            add(p, false);
        return out;
    }
    // An editor gets the view keys as well. For clients that makes seven editor keys and then two
    // view keys, nine in all, while a viewer gets just the two.
    if (type == AccountType::editor)
        add(pillar, true);
    add(pillar, false);
    return out;
}

QStringList PillarPermissions::getDefaults(Pillar pillar, AccountType type)
{
    QStringList keys;
    for (const auto& [key, label] : getAvailable(pillar, type))
        keys << key;
    return keys;
}

std::optional<SystemPermission> PillarPermissions::grantOf(const QString& key)
{
    // The key texts are unique in the catalogue, so the first match is the only one.
    for (const Key& k : catalogue())
        if (key == QLatin1String(k.key))
            return k.grants;
    return std::nullopt;
}

}  // namespace kiv
