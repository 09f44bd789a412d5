// The real route table and guard: "/clients_registry" is the shops registry for those who may
// view the clients, "/client_registry" is still the card sales desk.

#include "shell/shell_fixture.h"

#include "core/routing/app_routes.h"
#include "core/security/rbac_session.h"
#include "features/cards/screens/client_registry_screen.h"
#include "features/clients_registry/screens/clients_screen.h"
#include "screens/my_app.h"
#include "support/fake_connectivity_monitor.h"
#include "widgets/navigator.h"

using namespace kiv;
using namespace kiv::test;

using ClientsRoute = ShellTest;

// Runs the whole application with only connectivity faked, so each push passes through the real
// guard. The session's rights are swapped between pushes, and each later push comes on top of the
// screens already there.
TEST_F(ClientsRoute, TheRegistryRouteAndTheDeskBesideIt)
{
    storeUsers({ownerUser()});
    MyApp::Options options;
    options.connectivity = std::make_unique<FakeConnectivityMonitor>();
    MyApp app(processAppServices(), std::move(options));
    app.resize(1280, 720);
    app.show();
    // The signed-in owner arrives some time after the window is shown; the pushes wait for it
    // because the guard judges them by the active user.
    ASSERT_TRUE(waitUntil([&] { return RbacSession::isOwner(); }));
    Navigator& nav = app.navigator();

    nav.pushNamed(routes::clientsRegistry);
    settle();
    EXPECT_EQ(nav.currentName(), routes::clientsRegistry);
    EXPECT_TRUE(qobject_cast<ClientsScreen*>(nav.currentWidget()));
    nav.pushNamed(routes::clientRegistry);
    settle();
    EXPECT_TRUE(qobject_cast<ClientRegistryScreen*>(nav.currentWidget()));

    // The right to sell cards does not open the registry: the push lands on the access denied
    // route instead of the one asked for.
    RbacSession::setActiveUser(userWith({SystemPermission::canSellCards}));
    nav.pushNamed(routes::clientsRegistry);
    settle();
    EXPECT_EQ(nav.currentName(), routes::accessDenied);
    RbacSession::setActiveUser(userWith({SystemPermission::canViewClients}));
    nav.pushNamed(routes::clientsRegistry);
    settle();
    EXPECT_TRUE(qobject_cast<ClientsScreen*>(nav.currentWidget()));
}
