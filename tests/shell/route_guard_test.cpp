// Which routes the active user may open, the guarded push, and the active user's questions.

#include "shell_fixture.h"

#include "core/routing/app_routes.h"
#include "core/routing/route_navigator.h"
#include "core/security/app_router.h"
#include "core/security/rbac_session.h"
#include "screens/my_app.h"
#include "support/fake_connectivity_monitor.h"
#include "widgets/navigator.h"

#include <QPushButton>

using namespace kiv;
using namespace kiv::test;
using P = SystemPermission;

namespace {

// Asks where a route leads in two ways: through a navigator that only records names, and through a
// real MyApp with its pages. guardedPush pushes either the wanted route or the denied page, so the
// recorded name is the verdict; canAccess answers the same question without a push. Both depend on
// the active user in RbacSession, so a test sets the user before it asks, and the tests that set
// none run as a guest. Initial setup depends on the stored users instead.
struct RecordingNavigator : RouteNavigator {
    QStringList pushed;
    void pushNamed(const QString& route) override { pushed << route; }
};

QString landing(const QString& route)
{
    RecordingNavigator nav;
    AppRouter::guardedPush(nav, route);
    // value(0) gives an empty string when nothing was pushed, so a silent guard fails the
    // comparison instead of reading past the list.
    return nav.pushed.value(0);
}

class RouteGuard : public ShellTest {};

}  // namespace

TEST_F(RouteGuard, GuestOpensTheReadingRoutesAndIsDeniedTheRest)
{
    using namespace routes;
    for (const QString& open : {clientsRegistry, clientsReports, financialCenter, systemLogs, home, accessDenied,
                                routerConnection, clientRegistry})
        EXPECT_EQ(landing(open), open) << open.toStdString();
    for (const QString& closed : {systemManagement, networkDashboard, sshConsole, systemSettings, userManager, uad})
        EXPECT_EQ(landing(closed), accessDenied) << closed.toStdString();
}

TEST_F(RouteGuard, PermissionsAlternativesAndRevocations)
{
    RbacSession::setActiveUser(userWith({P::canManageTemplates}));
    EXPECT_TRUE(AppRouter::canAccess(routes::userManager));  // templates open the cards hub too
    RbacSession::setActiveUser(userWith({P::canGenerateVouchers}));
    EXPECT_TRUE(AppRouter::canAccess(routes::userManager));
    RbacSession::setActiveUser(userWith({P::canPrintCards}));
    EXPECT_FALSE(AppRouter::canAccess(routes::userManager));

    // A revoked permission loses even when the role grants it.
    SystemUser revoked = makeUser(QStringLiteral("u2"), QStringLiteral("Omar"), QStringLiteral("partner"));
    // Checks the premise: if the role did not grant the permission, the refusal below would say
    // nothing about revoking.
    ASSERT_TRUE(revoked.role.can(P::canViewClients));
    revoked.revokedPermissions.insert(P::canViewClients);
    RbacSession::setActiveUser(revoked);
    EXPECT_FALSE(AppRouter::canAccess(routes::clientsReports));
    EXPECT_TRUE(AppRouter::canAccess(routes::routerConnection));  // not in the table: always open

    RbacSession::setActiveUser(ownerUser());
    // Walks the router's own table, so a route added there is covered without a change here.
    for (const auto& [route, permission] : AppRouter::routePermissions())
        EXPECT_TRUE(AppRouter::canAccess(route)) << route.toStdString();
}

TEST_F(RouteGuard, InitialSetupOpensOnlyWhileNoUserExists)
{
    // No users holder: nobody can tell, so it stays shut.
    EXPECT_EQ(landing(routes::initialSetup), routes::accessDenied);

    auto rbac = std::make_unique<RbacProvider>();
    // The holder loads its users asynchronously, and setup opens only once the load has found
    // none.
    ASSERT_TRUE(waitUntil([&] { return !rbac->isLoading(); }));
    EXPECT_EQ(landing(routes::initialSetup), routes::initialSetup);
    rbac.reset();

    // Stored before the second holder is made, so that its load finds an owner.
    storeUsers({ownerUser()});
    rbac = std::make_unique<RbacProvider>();
    // Has to come before any waiting, while the load is still running.
    EXPECT_EQ(landing(routes::initialSetup), routes::accessDenied);  // still loading
    ASSERT_TRUE(waitUntil([&] { return !rbac->isLoading(); }));
    EXPECT_EQ(landing(routes::initialSetup), routes::accessDenied);  // an owner exists
    RbacSession::setActiveUser(ownerUser());
    EXPECT_EQ(landing(routes::initialSetup), routes::accessDenied);  // even for the owner
}

// canAct, actorName and logout: ActiveUser.GuestOwnerAndDelegate in tests/users.

TEST_F(RouteGuard, ReturnHomeLeavesOnlyTheHomePage)
{
    MyApp::Options options;
    options.connectivity = std::make_unique<FakeConnectivityMonitor>();
    MyApp app(processAppServices(), std::move(options));
    Navigator& nav = app.navigator();
    nav.pushNamed(routes::clientsRegistry);
    nav.pushNamed(routes::systemManagement);  // the guest is refused
    ASSERT_EQ(nav.names(), (QStringList{routes::home, routes::clientsRegistry, routes::accessDenied}));
    auto* button = findByKey<QPushButton>(nav.currentWidget(), QStringLiteral("return_home_button"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    // Two pages lay above home. A single pop would have stopped at the clients page, so the button
    // has to clear them both.
    EXPECT_EQ(nav.names(), QStringList{routes::home});
    EXPECT_FALSE(nav.canPop());
}
