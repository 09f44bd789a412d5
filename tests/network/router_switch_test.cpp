// One client, two routers: after a disconnect (and a connect to another router) nothing meant
// for the first router reaches the second. Multi-step operations stop before their next step,
// queued requests fail at once, and read caches start empty.

#include "api_fixture.h"
#include "rest_fixture.h"

#include "core/network/gateway_errors.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

using namespace kiv;
using namespace kiv::test;
using namespace std::chrono_literals;

namespace {
using SwitchTestRow = RouterModel::Row;

// Qt keeps processing events while this polls, so client coroutines and timers go on running.
// False means done() still did not hold after 5000 ms, which is why callers wrap it in
// ASSERT_TRUE.
template <typename F>
bool waitUntil(F done)
{
    return QTest::qWaitFor(done, 5000);
}

// Cards 9000, 9001, … queued on one client, in order.
std::vector<QCoro::Task<EmptyResult>> queueCards(RouterGateway& gateway, int count)
{
    // A QCoro task starts when the function is called, so the loop order is the order in which the
    // client gets the cards. The tasks are kept so that a test can collect each result later,
    // after the disconnect.
    std::vector<QCoro::Task<EmptyResult>> cards;
    for (int i = 0; i < count; ++i) {
        // The index is padded to two digits: 0 gives "9000", 7 gives "9007" and 59 gives "9059".
        // From 100 on the pins would have five digits.
        const QString pin = QStringLiteral("90%1").arg(i, 2, 10, QLatin1Char('0'));
        cards.push_back(gateway.addHotspotUser(pin, pin, QStringLiteral("1GB"), std::nullopt));
    }
    return cards;
}

// Both routers number their items alike: "u1" is "*1" on each, its MAC is free, and both have
// an interface "wlan1" and a blocked device.
void furnish(RouterModel& model)
{
    // With equal ids on both routers, an id carried over from the first would hit a real row on
    // the second and show in expectUntouched, instead of failing there as unknown.
    model.replaceRows("ip/hotspot/user", {{{".id", "*1"}, {"name", "u1"}}, {{".id", "*2"}, {"name", "u2"}}});
    model.replaceRows("interface", {{{".id", "*7"}, {"name", "wlan1"}, {"type", "wlan"}}});
    model.replaceRows("ip/hotspot/ip-binding",
                      {{{".id", "*9"}, {"mac-address", "AA:BB:CC:00:00:01"}, {"type", "blocked"}}});
}

// A multi-step operation, and the path of the look-up that starts it.
struct Straddle {
    const char* what;
    QByteArray lookupPath;  // REST
    QString lookupCommand;  // socket API
    // Takes the common gateway interface, so one list serves both the REST and the socket tests.
    std::function<QCoro::Task<EmptyResult>(RouterGateway&)> start;
};

// The names and MACs match the rows from furnish, so a look-up finds its item and the operation
// has a next step it could wrongly send. The exception is the device ending in 05, which has no
// row because it is the new one to bind.
std::vector<Straddle> straddles()
{
    return {
        {"remove by name", "/rest/ip/hotspot/user", "/ip/hotspot/user/print",
         [](RouterGateway& g) { return g.removeHotspotUser(QStringLiteral("u1")); }},
        {"bind to a device", "/rest/ip/hotspot/user", "/ip/hotspot/user/print",
         [](RouterGateway& g) { return g.bindVoucherToDevice(QStringLiteral("AA:BB:CC:00:00:05"), QStringLiteral("u1")); }},
        {"purge", "/rest/ip/hotspot/user", "/ip/hotspot/user/print",
         [](RouterGateway& g) { return g.purgeUsersByUsernames({QStringLiteral("u1")}, 50, QStringLiteral("hotspot"), 0); }},
        {"restart an interface", "/rest/interface", "/interface/print",
         [](RouterGateway& g) { return g.restartWirelessInterface(QStringLiteral("wlan1")); }},
        {"unblock a device", "/rest/ip/hotspot/ip-binding", "/ip/hotspot/ip-binding/print",
         [](RouterGateway& g) { return g.unblockMacAddress(QStringLiteral("AA:BB:CC:00:00:01")); }},
    };
}

// Compares a model with what furnish put there. Each check guards against a different operation:
// the user count against remove and purge, the empty MAC of "*1" against bind, the script list
// against restart, and the binding count against unblock.
void expectUntouched(RouterModel& model)
{
    EXPECT_EQ(model.count("ip/hotspot/user"), 2u);
    EXPECT_EQ(model.find("ip/hotspot/user", "*1")->value("mac-address", std::string()), "");
    EXPECT_TRUE(model.executedScripts().empty());
    EXPECT_EQ(model.count("ip/hotspot/ip-binding"), 1u);
}

// Adds a second REST router with the same login and the same rows as the first. Only the session
// can then tell the two apart, not the credentials or the data.
class RestRouterSwitchTest : public RestFixture {
protected:
    void SetUp() override
    {
        RestFixture::SetUp();
        second = std::make_unique<RouterOsRestPeer>();
        second->model().setLogin(kRouterUser, kRouterPassword);
        furnish(peer->model());
        furnish(second->model());
    }

    // Gives the requests as "METHOD path" in the order the peer recorded them, so one comparison
    // checks their number, order and target together.
    std::vector<QByteArray> methodsAt(RouterOsRestPeer& p)
    {
        std::vector<QByteArray> out;
        for (const PeerRequest& r : p.requests())
            out.push_back(r.method + ' ' + r.path());
        return out;
    }

    std::unique_ptr<RouterOsRestPeer> second;
};

// The socket counterpart: a second router with the first one's login and rows, reporting a version
// 6 system.
class ApiRouterSwitchTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        second = std::make_unique<RouterOsApiPeer>();
        second->model().setLogin(kUser, kPassword);
        second->model().setVersion("6.48.6 (long-term)");
        furnish(peer->model());
        furnish(second->model());
    }

    // Uses the plain port with the same client object. It may follow a disconnect or be called
    // while the client is still connected to the first router, as the cache test does.
    EmptyResult connectSecond(MikrotikV6SocketClient& c)
    {
        return sync(c.connect(kHost, second->plainPort(), kUser, kPassword, false));
    }

    std::unique_ptr<RouterOsApiPeer> second;
};
}  // namespace

TEST_F(RestRouterSwitchTest, AnIdLookedUpOnOneRouterNeverReachesTheNext)
{
    for (const Straddle& s : straddles()) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(connectTls().ok);
        // Both logs are emptied after the connect, so the first router's holds only what the
        // operation sends, and the second's no longer holds the previous round's connect.
        peer->clearRequests();
        second->clearRequests();
        // The look-up on the first router is answered late; meanwhile the client moves on.
        peer->addRule(ReplyRule{"GET", s.lookupPath, std::nullopt, {}, 300, ReplyRule::Action::reply, 1});
        QCoro::Task<EmptyResult> running = s.start(*client);
        // The look-up must have arrived before the disconnect. Otherwise the request could still
        // be queued and would fail there, and the step after the look-up would not be tested.
        ASSERT_TRUE(waitUntil([&] { return !peer->requests().isEmpty(); }));
        sync(client->disconnect());
        ASSERT_TRUE(connectTls(*client, *second).ok);

        // Collected only once the client is connected again. Asking merely whether there is a
        // connection would pass here, so the operation has to notice that its own session is over.
        const EmptyResult result = sync(std::move(running));
        EXPECT_EQ(result.errorCode, GatewayErrors::kNotConnected) << result.toString().toStdString();
        // This one request belongs to the connect itself; anything more would have come from the
        // old operation.
        EXPECT_EQ(methodsAt(*second), std::vector<QByteArray>{"GET /rest/system/resource"});
        EXPECT_EQ(peer->requests().size(), 1);  // the look-up only
        expectUntouched(second->model());
        expectUntouched(peer->model());
        // The same client goes through all the rounds, so each one leaves it disconnected for the
        // next.
        sync(client->disconnect());
    }
}

TEST_F(RestRouterSwitchTest, ADisconnectFailsEveryQueuedRequestAtOnceAndTheNextSessionWaitsItsTurn)
{
    ASSERT_TRUE(connectTls().ok);
    peer->clearRequests();
    // The first card is still on its way when the client disconnects; 59 more wait behind it.
    peer->addRule(ReplyRule{"PUT", "/rest/ip/hotspot/user", std::nullopt, {}, 400, ReplyRule::Action::reply, 1});
    std::vector<QCoro::Task<EmptyResult>> cards = queueCards(*client, 60);
    // From here on card 9000 is at the router and cards 9001 to 9059 are still in the client's
    // queue.
    ASSERT_TRUE(waitUntil([&] { return !peer->requests().isEmpty(); }));
    QElapsedTimer timer;
    timer.start();
    sync(client->disconnect());
    // Starts at 1 because card 0 has already been sent; its result is collected further down and
    // is a success.
    for (std::size_t i = 1; i < cards.size(); ++i)
        EXPECT_EQ(sync(std::move(cards[i])).errorCode, GatewayErrors::kNotConnected) << i;
    // The running request is answered after 400 ms, so 59 failures within 300 ms cannot have
    // waited for it.
    EXPECT_LT(timer.elapsed(), 300);  // none waited for the running one

    // The next router's first request waits for the one still running on the first router.
    ASSERT_TRUE(connectTls(*client, *second).ok);
    // Drops the connect's own request, so that entry 0 below is the user list.
    second->clearRequests();
    const RowsResult listed = sync(client->getHotspotUsers());
    ASSERT_TRUE(listed.ok);
    EXPECT_EQ(listed.data->size(), 2u);
    EXPECT_TRUE(sync(std::move(cards[0])).ok);  // it reached the first router, and ended by itself
    const QList<PeerRequest> onFirst = peer->requests();
    ASSERT_EQ(onFirst.size(), 1);
    ASSERT_EQ(second->requests().size(), 1);
    // The two peers' time stamps show that requests do not overlap even across routers: the second
    // gets its request no earlier than the first has replied.
    EXPECT_GE(second->requests()[0].receivedUs, onFirst[0].repliedUs);
    // Two users from furnish plus card 9000; the 59 failed cards left nothing behind.
    EXPECT_EQ(peer->model().count("ip/hotspot/user"), 3u);
    EXPECT_EQ(second->model().count("ip/hotspot/user"), 2u);
    // Requests that failed in the queue must leave the count as well, not only those that were
    // answered.
    EXPECT_EQ(client->pendingRequests(), 0);
}

TEST_F(RestRouterSwitchTest, ReadCachesStartEmptyOnEveryConnect)
{
    // Replaces the row from furnish with a different name, so a row left over from the first
    // router can be recognised.
    second->model().replaceRows("interface", {{{"name", "ether9"}, {"type", "ether"}}});
    ASSERT_TRUE(connectTls().ok);
    // This read fills the cache with the first router's interfaces.
    const RowsResult first = sync(client->getInterfaceDetails());
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(rowText(first.data->front(), "name"), QStringLiteral("wlan1"));
    // Straight to the other router, without a disconnect between.
    ASSERT_TRUE(connectTls(*client, *second).ok);
    // A cache that outlived the connect would answer "wlan1" again. As there was no disconnect,
    // the connect itself has to empty it.
    const RowsResult next = sync(client->getInterfaceDetails());
    ASSERT_TRUE(next.ok);
    EXPECT_EQ(rowText(next.data->front(), "name"), QStringLiteral("ether9"));
}

TEST_F(ApiRouterSwitchTest, CardsQueuedForOneRouterAreNeverCreatedOnTheNext)
{
    ASSERT_TRUE(connectPlain().ok);
    // Removes the login sentences; with them in the list, the wait below would end before the
    // first card was sent.
    peer->clearSentences();
    peer->addRule(ApiReplyRule{QStringLiteral("/ip/hotspot/user/add"), ApiReplyRule::Action::reply, {}, 300, 1});
    std::vector<QCoro::Task<EmptyResult>> cards = queueCards(*client, 60);
    ASSERT_TRUE(waitUntil([&] { return !peer->sentences().isEmpty(); }));
    QElapsedTimer timer;
    timer.start();
    sync(client->disconnect());
    // Starts at 0, unlike the REST test: here the card already sent fails too, because its reply
    // can no longer arrive once the session is closed.
    for (std::size_t i = 0; i < cards.size(); ++i)
        EXPECT_EQ(sync(std::move(cards[i])).errorCode, GatewayErrors::kNotConnected) << i;
    EXPECT_LT(timer.elapsed(), 1000);  // "/quit" waits 100 ms; nothing waits for a reply

    ASSERT_TRUE(connectSecond(*client).ok);
    EXPECT_TRUE(sync(client->getHotspotUsers()).ok);
    EXPECT_EQ(second->model().count("ip/hotspot/user"), 2u);
    EXPECT_EQ(second->commands().count(QStringLiteral("/ip/hotspot/user/add")), 0);
    // The first router did receive card 9000, although its caller was told kNotConnected. The
    // other 59 adds never left the client.
    EXPECT_EQ(peer->commands().count(QStringLiteral("/ip/hotspot/user/add")), 1);
    EXPECT_EQ(client->pendingRequests(), 0);
}

TEST_F(ApiRouterSwitchTest, AnOperationThatOutlivesItsSessionStopsBeforeItsNextStep)
{
    // A purge pauses between chunks; the client moves to the other router meanwhile.
    ASSERT_TRUE(connectPlain().ok);
    // Two users in chunks of one with a 400 ms pause make two removals, with time between them for
    // the switch.
    QCoro::Task<EmptyResult> purge =
        client->purgeUsersByUsernames({QStringLiteral("u1"), QStringLiteral("u2")}, 1, QStringLiteral("hotspot"), 400);
    // Exactly one removal means that the purge has done its first chunk and still has the second
    // ahead.
    ASSERT_TRUE(waitUntil([&] { return peer->commands().count(QStringLiteral("/ip/hotspot/user/remove")) == 1; }));
    sync(client->disconnect());
    ASSERT_TRUE(connectSecond(*client).ok);
    const EmptyResult purged = sync(std::move(purge));
    EXPECT_EQ(purged.errorCode, GatewayErrors::kNotConnected) << purged.toString().toStdString();
    // The message names the first router's port although the client is now connected to the
    // second: the error belongs to the session in which the purge began.
    EXPECT_EQ(purged.message, QStringLiteral("No active router connection to 127.0.0.1:") +
                                  QString::number(peer->plainPort()));
    // One of two users is gone; the second chunk was not sent to either router.
    EXPECT_EQ(peer->model().count("ip/hotspot/user"), 1u);
    EXPECT_EQ(second->commands(), (QStringList{"/login", "/system/resource/print"}));
    expectUntouched(second->model());

    // The multi-step operations whose look-up is still out when the session ends.
    for (const Straddle& s : straddles()) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(connectPlain().ok);
        // The second router still holds the sentences of the previous connect; the exact
        // comparison below needs those of the new one only.
        second->clearSentences();
        peer->addRule(ApiReplyRule{s.lookupCommand, ApiReplyRule::Action::reply, {}, 300, 1});
        QCoro::Task<EmptyResult> running = s.start(*client);
        ASSERT_TRUE(waitUntil([&] { return peer->commands().contains(s.lookupCommand); }));
        sync(client->disconnect());
        ASSERT_TRUE(connectSecond(*client).ok);
        EXPECT_EQ(sync(std::move(running)).errorCode, GatewayErrors::kNotConnected);
        EXPECT_EQ(second->commands(), (QStringList{"/login", "/system/resource/print"}));
        // Only the second router is compared here, because the first has already lost a user to
        // the purge above.
        expectUntouched(second->model());
        // Three of the operations begin with the same look-up command. An entry left from one
        // round would end the next round's wait before its own look-up was sent.
        peer->clearSentences();
    }
}

TEST_F(ApiRouterSwitchTest, ReadCachesStartEmptyOnEveryConnect)
{
    // A name that only the second router has, so the last check can tell a fresh read from a
    // cached one.
    second->model().replaceRows("interface", {{{"name", "ether9"}, {"type", "ether"}}});
    ASSERT_TRUE(connectPlain().ok);
    const RowsResult first = sync(client->getInterfaceDetails());
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(rowText(first.data->front(), "name"), QStringLiteral("wlan1"));
    // The client is still connected to the first router here, so the caches have to be emptied by
    // the connect.
    ASSERT_TRUE(connectSecond(*client).ok);
    const RowsResult next = sync(client->getInterfaceDetails());
    ASSERT_TRUE(next.ok);
    EXPECT_EQ(rowText(next.data->front(), "name"), QStringLiteral("ether9"));
}
