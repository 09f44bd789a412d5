#pragma once
// Which route each permission opens, and the guarded way to open one: a user who may not open the
// route lands on "/access_denied". Routes missing from the table are open, except the first-run
// set-up, which opens only while no system user exists (with one it would overwrite the owner's
// password).

#include "core/domain/accounts/system_permission.h"

#include <QString>

#include <optional>
#include <vector>
#include <utility>

namespace kiv {

class RouteNavigator;

class AppRouter {
public:
    // Route → the permission it needs (none: open), in the table's order.
    static const std::vector<std::pair<QString, std::optional<SystemPermission>>>& routePermissions();
    // Further permissions that also open a route.
    static std::vector<SystemPermission> alternativePermissions(const QString& route);

    static bool canAccess(const QString& route);
    // Pushes the route, or "/access_denied" when the active user may not open it; returns at once.
    static void guardedPush(RouteNavigator& navigator, const QString& route);
};

}  // namespace kiv
