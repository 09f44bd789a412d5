// Kick, Block & Kick and Unblock against the REST peer: what the router holds afterwards, what
// the kick log says, and what a refusal, a missing right or a closed view leave behind.

#include "network_ops_fixture.h"

#include "features/system_management/services/network_ops_actions.h"

namespace kiv::test {
namespace {

using Kind = NetworkOpsActions::Outcome::Kind;

// Runs the operator's kick, block and unblock against a simulated router and compares three
// things: the outcome returned, the rows the router model holds and the watchdog's kick log. A
// block first adds an address binding, then ends the session, then writes a log entry; an unblock
// removes the binding and rewrites that entry. Each action also takes a callback that tells
// whether the view is still open. Tests connect the router before acting, and addSession supplies
// the id that a kick needs.
class NetworkOpsActionsTest : public NetworkOpsFixture {
protected:
    NetworkOpsSession rowOf(const std::string& id, const QString& user, const QString& mac)
    {
        NetworkOpsSession row;
        row.sessionId = QString::fromStdString(id);
        row.username = user;
        row.mac = mac;
        row.routerProfile = QStringLiteral("Gold");
        return row;
    }
    // The actions get the fixture's own watchdog, so the log they write is the one the tests read.
    NetworkOpsActions actions() { return NetworkOpsActions(*router, *router->apiService(), watchdog()); }
    // Stands for a view that stays open during the whole action.
    static NetworkOpsActions::Alive shown() { return [] { return true; }; }
};

TEST_F(NetworkOpsActionsTest, KickLogsTheSessionOffAndReportsARefusal)
{
    connectRouter();
    const std::string id = addSession("4821", "AA:BB:CC:00:00:01");
    NetworkOpsActions a = actions();
    // The row has no MAC: a kick finds the session by its id alone.
    EXPECT_EQ(sync(a.kick(rowOf(id, QStringLiteral("4821"), {}), shown())).kind, Kind::done);
    EXPECT_EQ(model->count("ip/hotspot/active"), 0u);

    // The id was removed by the first kick, so the router refuses the second. Neither kick leaves
    // a log entry.
    const NetworkOpsActions::Outcome missing = sync(a.kick(rowOf(id, QStringLiteral("4821"), {}), shown()));
    EXPECT_EQ(missing.kind, Kind::failed);
    EXPECT_FALSE(missing.error.isEmpty());
    EXPECT_TRUE(watchdog().kickLog().isEmpty());
}

TEST_F(NetworkOpsActionsTest, BlockAddsABlockedBindingThenKicksAndLogs)
{
    connectRouter();
    const std::string id = addSession("4821", "AA:BB:CC:00:00:01");
    NetworkOpsActions a = actions();
    EXPECT_EQ(sync(a.block(rowOf(id, QStringLiteral("4821"), QStringLiteral("AA:BB:CC:00:00:01")), shown())).kind,
              Kind::done);
    const RouterModel::Rows bindings = model->rows("ip/hotspot/ip-binding");
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0]["type"], "blocked");
    EXPECT_EQ(bindings[0]["server"], "all");
    EXPECT_EQ(bindings[0]["mac-address"], "AA:BB:CC:00:00:01");
    // The binding's comment carries the user name and the stopped clock's local time to the
    // minute, while the log text below names the MAC.
    EXPECT_EQ(bindings[0]["comment"], "Kiv Blocked · 4821 · 2025-03-19T15:30");
    EXPECT_EQ(model->count("ip/hotspot/active"), 0u);
    ASSERT_EQ(watchdog().kickLog().size(), 1);
    // Read before the unblock; the checks after it fetch the front of the log again, since that
    // place then holds another reason and text.
    const WatchdogKick& entry = *watchdog().kickLog().front();
    EXPECT_EQ(entry.reason, WatchdogKick::kBlock);
    EXPECT_EQ(entry.macAddress, QStringLiteral("AA:BB:CC:00:00:01"));
    EXPECT_EQ(entry.text, QStringLiteral("MAC permanently blocked by operator (Kiv Blocked · AA:BB:CC:00:00:01)"));

    // Unblock removes the binding and turns the entry into an "unblocked" one in its place.
    EXPECT_EQ(sync(a.unblock(entry.macAddress, watchdog().kickLog().front(), shown())).kind, Kind::done);
    EXPECT_EQ(model->count("ip/hotspot/ip-binding"), 0u);
    ASSERT_EQ(watchdog().kickLog().size(), 1);
    EXPECT_EQ(watchdog().kickLog().front()->reason, WatchdogKick::kUnblocked);
    EXPECT_EQ(watchdog().kickLog().front()->text,
              QStringLiteral("MAC unblocked by operator (was: MAC permanently blocked by operator (Kiv Blocked · "
                             "AA:BB:CC:00:00:01))"));
}

TEST_F(NetworkOpsActionsTest, ABlockWhoseDisconnectFailsIsLoggedAndSaysSo)
{
    connectRouter();
    NetworkOpsActions a = actions();
    // The session ended meanwhile: the router knows no such item.
    const NetworkOpsActions::Outcome o =
        sync(a.block(rowOf("*FF", QStringLiteral("4821"), QStringLiteral("AA:BB:CC:00:00:02")), shown()));
    EXPECT_EQ(o.kind, Kind::stillConnected);
    EXPECT_FALSE(o.error.isEmpty());
    // The binding is not rolled back when the disconnect fails, so the device stays blocked and
    // the log must show it.
    EXPECT_EQ(model->count("ip/hotspot/ip-binding"), 1u);
    ASSERT_EQ(watchdog().kickLog().size(), 1);
    EXPECT_EQ(watchdog().kickLog().front()->reason, WatchdogKick::kBlock);
}

TEST_F(NetworkOpsActionsTest, ARefusedRemovalKeepsTheEntry)
{
    connectRouter();
    NetworkOpsActions a = actions();
    // The unknown id is enough here: the failed disconnect still leaves the binding and the log
    // entry that the unblock needs.
    ASSERT_EQ(sync(a.block(rowOf("*FF", QStringLiteral("4821"), QStringLiteral("AA:BB:CC:00:00:03")), shown())).kind,
              Kind::stillConnected);
    // Replaces the model's remove command for bindings only after the block, so just the unblock
    // meets the refusal.
    model->setCommand("ip/hotspot/ip-binding", "remove", [](RouterModel&, const RouterModel::Row&) {
        return RouterModel::Outcome::failure("failure: item is in use");
    });
    const WatchdogKickRef entry = watchdog().kickLog().front();
    const NetworkOpsActions::Outcome o = sync(a.unblock(entry->macAddress, entry, shown()));
    EXPECT_EQ(o.kind, Kind::failed);
    EXPECT_FALSE(o.error.isEmpty());
    // The log changes only after the router has removed the binding; otherwise it would report an
    // unblock that did not happen.
    EXPECT_EQ(watchdog().kickLog().front(), entry);
    EXPECT_EQ(model->count("ip/hotspot/ip-binding"), 1u);
}

TEST_F(NetworkOpsActionsTest, WithoutTheRightOrAfterTheViewWentNothingIsLogged)
{
    connectRouter();
    const std::string id = addSession("4821", "AA:BB:CC:00:00:01");
    NetworkOpsActions a = actions();
    // The actions object was made while the owner was signed in and is used again after the owner
    // returns, so the right is checked at each call, not once at construction.
    signIn(SystemRole::fromId(QStringLiteral("sales")));
    const NetworkOpsSession row = rowOf(id, QStringLiteral("4821"), QStringLiteral("AA:BB:CC:00:00:01"));
    EXPECT_EQ(sync(a.kick(row, shown())).kind, Kind::refused);
    EXPECT_EQ(sync(a.block(row, shown())).kind, Kind::refused);
    EXPECT_EQ(sync(a.unblock(row.mac, nullptr, shown())).kind, Kind::refused);
    // The refusal comes before any router command: the session is still active and no binding was
    // added.
    EXPECT_EQ(model->count("ip/hotspot/active"), 1u);
    EXPECT_EQ(model->count("ip/hotspot/ip-binding"), 0u);

    // The view closed while the router answered: the block stands, no entry is made.
    signIn(SystemRole::owner());
    // The callback answers false from the start, yet the binding is added: a closed view stops the
    // steps after the router's answer, not the command itself.
    EXPECT_EQ(sync(a.block(row, [] { return false; })).kind, Kind::gone);
    EXPECT_EQ(model->count("ip/hotspot/ip-binding"), 1u);
    EXPECT_TRUE(watchdog().kickLog().isEmpty());
}

TEST_F(NetworkOpsActionsTest, BlockAndUnblockOnTheSocketApi)
{
    // The router version has to be chosen before connecting, because the connection then runs over
    // the socket API instead of REST.
    useV6Router();
    connectRouter();
    const std::string id = addSession("4821", "AA:BB:CC:00:00:01");
    NetworkOpsActions a = actions();
    ASSERT_EQ(sync(a.block(rowOf(id, QStringLiteral("4821"), QStringLiteral("AA:BB:CC:00:00:01")), shown())).kind,
              Kind::done);
    ASSERT_EQ(model->count("ip/hotspot/ip-binding"), 1u);
    EXPECT_EQ(model->rows("ip/hotspot/ip-binding")[0]["type"], "blocked");
    EXPECT_EQ(sync(a.unblock(QStringLiteral("AA:BB:CC:00:00:01"), watchdog().kickLog().front(), shown())).kind, Kind::done);
    EXPECT_EQ(model->count("ip/hotspot/ip-binding"), 0u);
}

}  // namespace
}  // namespace kiv::test
