// The console's states when they are created: the values they start from, and that creating one
// asks the router nothing (their start-up does that, after creation).

#include "router_connection_fixture.h"

#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/system_management/models/hotspot_settings_sheet_state.h"
#include "features/system_management/models/ssh_console_state.h"
#include "providers/router_connection_screen_state.h"
#include "services/ssh_service.h"


using namespace kiv;
using namespace kiv::test;

namespace {
// Adds a count of the peer's requests for the two hotspot lists, so a test can tell a request made
// by a state from the session's own traffic.
class ConsoleStatesTest : public RouterConnectionFixture {
protected:
    // The session's own loops keep asking the router; the states must add nothing to that.
    int hotspotRequests() const
    {
        int n = 0;
        // The condition adds 0 or 1 per request: one ip-binding read and one request for another
        // path give 1.
        for (const PeerRequest& r : restPeer->requests())
            n += r.path().startsWith("/rest/ip/hotspot/ip-binding") || r.path().startsWith("/rest/ip/hotspot/walled-garden");
        return n;
    }
};
}  // namespace

TEST_F(ConsoleStatesTest, CreatedStatesHoldTheirFirstValuesAndStartNothing)
{
    // The router is connected first, so a load started on creation could really reach the peer and
    // be counted.
    ASSERT_TRUE(sync(router->connectToRouter(routerConfig())));
    RbacProvider rbac;
    {
        HotspotSettingsSheetState::Router access;
        // The sheet state reaches the router only through these two functions, which capture the
        // fixture and look the router up at each call.
        access.isConnected = [this] { return router->isRouterConnected(); };
        access.gateway = [this] { return router->apiService()->gateway(); };
        HotspotSettingsSheetState sheet(access, rbac, ApprovalService::instance(), ApprovalContext{});
        using List = HotspotSettingsSheetState::List;
        for (const List list : {List::bindings, List::walled}) {
            // Loading is true from the start although nothing has been asked, so this flag alone
            // does not prove that a request is running.
            EXPECT_TRUE(sheet.isLoading(list));
            EXPECT_FALSE(sheet.isBusy(list));
            EXPECT_FALSE(sheet.error(list));
            EXPECT_EQ(sheet.model(list).rowCount(), 0);
        }
        // Runs the event loop for a while, so a load that creation had merely queued would be sent
        // before the count is taken.
        QTest::qWait(100);
    }
    EXPECT_EQ(hotspotRequests(), 0);

    {
        // A null first argument is accepted here, and service() can still be used afterwards.
        SshConsoleState console(nullptr, &rbac);
        EXPECT_FALSE(console.isConnected());
        EXPECT_FALSE(console.isConnecting());
        EXPECT_FALSE(console.formShown());
        EXPECT_FALSE(console.connectionError());
        EXPECT_EQ(console.host(), QString());
        EXPECT_EQ(console.port(), 22);
        EXPECT_EQ(console.username(), QStringLiteral("admin"));
        EXPECT_FALSE(console.hasPassword());
        EXPECT_TRUE(console.passwordAuth());
        EXPECT_EQ(console.privateKey(), QString());
        EXPECT_TRUE(console.output().isEmpty());
        EXPECT_TRUE(console.service().history().isEmpty());
        EXPECT_FALSE(console.historyCommand(true));  // an empty history moves nothing
    }

    RouterConnectionScreenState::Dependencies deps;
    // A plain pointer without ownership: the fixture's router has to outlive the connection state,
    // which it does because that state is local to the test.
    deps.router = router.get();
    deps.vault = vault;
    RouterConnectionScreenState connection(deps);
    EXPECT_EQ(connection.host(), QString());
    // The port is text in this state, while the console above holds its port as a number.
    EXPECT_EQ(connection.port(), QStringLiteral("443"));
    EXPECT_EQ(connection.username(), QStringLiteral("admin"));
    EXPECT_EQ(connection.password(), QString());
    EXPECT_TRUE(connection.useSsl());
    EXPECT_FALSE(connection.busy());
    EXPECT_FALSE(connection.cloudMode());
    EXPECT_TRUE(connection.passwordHidden());
    EXPECT_FALSE(connection.errorMessage());
    EXPECT_FALSE(connection.loadedFromSaved());
}
