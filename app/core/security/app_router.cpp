/*
 * Decides whether the active user may open a route, and sends refused ones to the access-denied
 * page. The set-up route is judged by the state of the accounts alone; other routes are looked up
 * in a permission table, and a second list can let in users who lack the main permission.
 */
#include "app_router.h"

#include "core/contracts/accounts_holder.h"
#include "core/di/service_locator.h"
#include "core/routing/app_routes.h"
#include "core/routing/route_navigator.h"
#include "core/security/rbac_session.h"

namespace kiv {

using P = SystemPermission;

const std::vector<std::pair<QString, std::optional<SystemPermission>>>& AppRouter::routePermissions()
{
    // Built on first use and then shared. An entry without a permission acts like a missing one:
    // the route is open.
    static const std::vector<std::pair<QString, std::optional<SystemPermission>>> table = {
        {routes::home, std::nullopt},
        {routes::systemManagement, P::canViewSystem},
        {routes::networkDashboard, P::canAccessRouterAPI},
        {routes::userManager, P::canGenerateVouchers},
        {routes::sshConsole, P::canAccessRouterAPI},
        {routes::systemSettings, P::canModifySystemSettings},
        {routes::systemLogs, P::canViewAuditTrail},
        {routes::clientsRegistry, P::canViewClients},
        {routes::clientsReports, P::canViewClients},
        {routes::financialCenter, P::canViewFinancials},
        {routes::accessDenied, std::nullopt},
        {routes::uad, P::canManageUsers},
    };
    return table;
}

std::vector<SystemPermission> AppRouter::alternativePermissions(const QString& route)
{
    // Managing templates is enough to open the user manager, even without the right to generate
    // vouchers.
    if (route == routes::userManager)
        return {P::canManageTemplates};
    return {};
}

namespace {
// The set-up page registers a new owner and overwrites the owner password: only a console
// without users may open it. Without a users holder, or while it loads, nobody can tell.
bool firstRunSetupOpen()
{
    ServiceLocator& locator = getIt();
    if (!locator.isRegistered<AccountsHolder>())
        return false;
    const AccountsHolder& rbac = locator.get<AccountsHolder>();
    return !rbac.isLoading() && rbac.requiresFirstRunSetup();
}
}  // namespace

bool AppRouter::canAccess(const QString& route)
{
    // Must come before the lookup: the set-up route is not in the table and would otherwise count
    // as open.
    if (route == routes::initialSetup)
        return firstRunSetupOpen();
    const auto& table = routePermissions();
    const auto entry = std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.first == route; });
    if (entry == table.end() || !entry->second)
        return true;
    if (RbacSession::can(*entry->second))
        return true;
    for (const SystemPermission alternative : alternativePermissions(route))
        if (RbacSession::can(alternative))
            return true;
    return false;
}

void AppRouter::guardedPush(RouteNavigator& navigator, const QString& route)
{
    // The check is made once, at the push. The access-denied page is pushed directly, without a
    // check of its own.
    navigator.pushNamed(canAccess(route) ? route : routes::accessDenied);
}

}  // namespace kiv
