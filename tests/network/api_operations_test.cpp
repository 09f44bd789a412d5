// Every RouterOS v6 API gateway operation against the in-memory router: the sentences it sends and
// the result it maps, one table per operation family.

#include "api_fixture.h"
#include "operation_cases.h"
#include "purge_scenarios.h"

#include "core/network/gateway_errors.h"
#include "core/utils/clock.h"

#include <QSet>

#include <functional>
#include <stdexcept>

using namespace kiv;
using namespace kiv::test;
using namespace std::chrono_literals;

namespace {
using Row = RouterModel::Row;
using Case = OperationCase;

// The words of each sentence joined by blanks.
std::vector<std::string> described(const QList<ApiPeerSentence>& sentences)
{
    std::vector<std::string> out;
    // One string per sentence lets a test compare a whole exchange with plain literals, and a
    // failure prints it readably.
    for (const ApiPeerSentence& s : sentences)
        out.push_back(s.words.join(QLatin1Char(' ')).toStdString());
    return out;
}

// Makes the peer refuse a command the way RouterOS does: a !trap with the message, then the !done
// that ends the reply. The !done matters, since the client goes on reading until it comes. The
// rule is spent after one match: in the unblock test the first of three removals is refused and
// the next two succeed.
ApiReplyRule trapOn(const QString& command, const QString& message)
{
    return ApiReplyRule{command,
                        ApiReplyRule::Action::reply,
                        {{0, {{"!trap", "=message=" + message}, {"!done"}}}},
                        0,
                        1};
}

// The text form of a success that carries no data. Operations that return an id or rows need their
// own expected text.
const char* const kOk = "GatewayResult.ok(null)";

// Starts each test with a logged-in client and an empty sentence record, so the expected sentences
// are those of the operations alone.
class ApiOperationsTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no operation runs
        // against a client that could not log in.
        ASSERT_TRUE(connectPlain().ok);
        // The login has left sentences of its own in the record; without this they would lead the
        // first comparison.
        peer->clearSentences();
    }

    RouterModel& model() { return peer->model(); }
    // Returns the id the model gave the row. Tests build their expected sentences from it instead
    // of assuming a numbering.
    std::string add(const std::string& menu, const Row& row) { return model().add(menu, row).id; }

    // The callback drains the record, so what a case is compared with is what came in since the
    // previous drain.
    void run(const std::vector<Case>& cases) { runCases(cases, [this] { return takeSentences(); }); }

    // Copies the record and then empties it, so two calls in a row return the traffic once. A test
    // that does not care about some traffic still has to drop it before the next comparison.
    std::vector<std::string> takeSentences()
    {
        const auto out = described(peer->sentences());
        peer->clearSentences();
        return out;
    }

    // The v6 wording of a purge for the shared scenarios: how to take the sentences, the start of
    // a user listing, the listing of all users, the look-up of one name, here u1, and the start of
    // a removal. The two prefixes end in a blank, so an id or a query can follow directly.
    PurgeWire purgeWire()
    {
        return {[this] { return takeSentences(); }, "/ip/hotspot/user/print ",
                "/ip/hotspot/user/print =.proplist=.id,name", "/ip/hotspot/user/print ?name=u1 =.proplist=.id,name",
                "/ip/hotspot/user/remove "};
    }

    // Tests of pauses and cache ages install it with setClock. It is passed by address, so it
    // lives in the fixture and outlasts the test body.
    FakeClock fakeClock;
};
}  // namespace

TEST_F(ApiOperationsTest, HotspotUsersProfilesAndSessions)
{
    // Stored in lower case on purpose: the bind case passes the same MAC in upper case and must
    // succeed with the look-up alone, without a set.
    const std::string bound = add("ip/hotspot/user", {{"name", "4821"}, {"mac-address", "aa:bb:cc:00:00:01"}});
    const std::string unbound = add("ip/hotspot/user", {{"name", "5930"}});
    const std::string spare = add("ip/hotspot/user", {{"name", "6000"}});
    const std::string session = add("ip/hotspot/active", {{"user", "4821"},
                                                          {"address", "10.5.50.2"},
                                                          {"mac-address", "AA:BB:CC:00:00:01"},
                                                          {"uptime", "5m"},
                                                          {"host-name", "phone"}});
    const std::string print = "/ip/hotspot/user/print";

    // The cases run in order on one router and build on each other. User 6000 is removed and then
    // missing, 5930 turns from unbound to bound, the session is disconnected and then gone, and
    // profile 1GB is created, created again, removed and then missing. Moving a case changes what
    // the later ones find.
    run({
        {"add with both limits",
         [&] { return text(sync(client->addHotspotUser("7001", "7001", "1GB", "Kiv Batch B1", 1'073'741'824, "30d"))); },
         {"/ip/hotspot/user/add =name=7001 =password=7001 =profile=1GB =server=all =limit-bytes-total=1073741824 "
          "=limit-uptime=30d =comment=Kiv Batch B1"},
         kOk},
        {"add without limits leaves the empty comment out",
         [&] { return text(sync(client->addHotspotUser("7002", "7002", "1GB", QString(), 0, QString()))); },
         {"/ip/hotspot/user/add =name=7002 =password=7002 =profile=1GB =server=all"}, kOk},
        {"adding a name that exists: the router keeps that user, so it is not this card",
         [&] { return text(sync(client->addHotspotUser("4821", "4821", "1GB", std::nullopt))); },
         {"/ip/hotspot/user/add =name=4821 =password=4821 =profile=1GB =server=all"},
         "GatewayResult.err(ALREADY_EXISTS: failure: already have such name)"},
        {"any other refusal",
         [&] {
             // The rule is added when the case runs, not when the table is built. Added earlier,
             // it would be used up by the first addHotspotUser of the table, which expects
             // success.
             peer->addRule(trapOn("/ip/hotspot/user/add", "input does not match any value of profile"));
             return text(sync(client->addHotspotUser("7003", "7003", "none", std::nullopt)));
         },
         {"/ip/hotspot/user/add =name=7003 =password=7003 =profile=none =server=all"},
         "GatewayResult.err(ADD_USER_ERROR: input does not match any value of profile)"},
        {"remove", [&] { return text(sync(client->removeHotspotUser("6000"))); },
         {print + " ?name=6000", "/ip/hotspot/user/remove =.id=" + spare}, kOk},
        {"remove a name the router lacks", [&] { return text(sync(client->removeHotspotUser("6000"))); },
         {print + " ?name=6000"}, kOk},
        {"bind to the MAC it has, in other case",
         [&] { return text(sync(client->bindVoucherToDevice("AA:BB:CC:00:00:01", "4821"))); }, {print + " ?name=4821"},
         kOk},
        {"bind to another MAC",
         [&] { return text(sync(client->bindVoucherToDevice("AA:BB:CC:00:00:09", "4821"))); }, {print + " ?name=4821"},
         "GatewayResult.err(ALREADY_BOUND: Voucher is already bound to a different MAC address.)"},
        {"bind an unbound user: the MAC goes in upper case",
         [&] { return text(sync(client->bindVoucherToDevice(" aa:bb:cc:00:00:02", "5930"))); },
         {print + " ?name=5930", "/ip/hotspot/user/set =.id=" + unbound + " =mac-address=AA:BB:CC:00:00:02"}, kOk},
        {"bind a user the router lacks", [&] { return text(sync(client->bindVoucherToDevice("AA:BB", "ghost"))); },
         {print + " ?name=ghost"}, "GatewayResult.err(USER_NOT_FOUND: User not found on router)"},
        {"active sessions", [&] { return text(sync(client->getActiveSessions())); },
         {"/ip/hotspot/active/print =.proplist=.id,user,address,mac-address,login-time,uptime,bytes-in,bytes-out,"
          "server,nas-port-id,profile"},
         QStringLiteral(R"(GatewayResult.ok([{".id":")") + QString::fromStdString(session) +
             R"(","user":"4821","address":"10.5.50.2","mac-address":"AA:BB:CC:00:00:01","uptime":"5m"}]))"},
        {"disconnect an empty id: the router refuses it",
         [&] { return text(sync(client->disconnectSessionById(QString()))); }, {"/ip/hotspot/active/remove =.id="},
         "GatewayResult.err(REMOVE_ERROR: no such item)"},
        {"disconnect", [&] { return text(sync(client->disconnectSessionById(QString::fromStdString(session)))); },
         {"/ip/hotspot/active/remove =.id=" + session}, kOk},
        {"disconnect a session that ended",
         [&] { return text(sync(client->disconnectSessionById(QString::fromStdString(session)))); },
         {"/ip/hotspot/active/remove =.id=" + session},
         QStringLiteral("GatewayResult.err(REMOVE_ERROR: no such item (") + QString::fromStdString(session) + "))"},
        {"profile", [&] { return text(sync(client->createHotspotUserProfile("1GB", "2M/4M", "30d"))); },
         {"/ip/hotspot/user/profile/add =name=1GB =rate-limit=2M/4M =shared-users=1 =session-timeout=30d"}, kOk},
        {"the same profile again",
         [&] { return text(sync(client->createHotspotUserProfile("1GB", "2M/4M", QString()))); },
         {"/ip/hotspot/user/profile/add =name=1GB =rate-limit=2M/4M =shared-users=1"}, kOk},
        {"remove the profile", [&] { return text(sync(client->removeHotspotUserProfile("1GB"))); },
         {"/ip/hotspot/user/profile/print ?name=1GB =.proplist=.id,name", "/ip/hotspot/user/profile/remove =.id=*" + kMore},
         kOk},
        {"remove a profile the router lacks", [&] { return text(sync(client->removeHotspotUserProfile("1GB"))); },
         {"/ip/hotspot/user/profile/print ?name=1GB =.proplist=.id,name"}, kOk},
        {"users", [&] { return text(sync(client->getHotspotUsers())); }, {print},
         QStringLiteral("GatewayResult.ok([{\".id\":\"") + QString::fromStdString(bound) + "\",\"name\":\"4821\"\u2026"},
    });
    // The sentence alone shows what was asked; this shows that the row itself now holds the
    // trimmed, upper-case MAC.
    EXPECT_EQ(rowText(*model().find("ip/hotspot/user", "5930"), "mac-address"), QStringLiteral("AA:BB:CC:00:00:02"));

    // A profile that exists already counts as success, unlike a user that exists, which is
    // ALREADY_EXISTS. The log line is the one sign that the second call changed nothing.
    LogCapture log;
    EXPECT_TRUE(sync(client->createHotspotUserProfile("2GB", "2M/4M", QString())).ok);
    EXPECT_TRUE(sync(client->createHotspotUserProfile("2GB", "2M/4M", QString())).ok);
    EXPECT_TRUE(log.contains(QStringLiteral("createHotspotUserProfile: profile \"2GB\" already exists, skipping.")));
    // From here on the model refuses any other rate limit. The call with "fast" shows that only
    // the duplicate name is forgiven: another refusal of the same command comes back as
    // PROFILE_ERROR with the router's text.
    model().restrictValues("ip/hotspot/user/profile", "rate-limit", {"2M/4M"});
    EXPECT_EQ(text(sync(client->createHotspotUserProfile("3GB", "fast", QString()))),
              "GatewayResult.err(PROFILE_ERROR: input does not match any value of rate-limit)");
}

TEST_F(ApiOperationsTest, RefusalsAndBrokenRepliesTakeEachOperationsOwnCode)
{
    // The user has to exist, or the cases aimed at the second step of a removal or a binding would
    // end at the look-up and never send the command their rule waits for. It must also survive the
    // removal cases, because the binding cases come after them.
    add("ip/hotspot/user", {{"name", "4821"}});
    add("interface", {{"name", "wlan1"}});
    // One operation with its two ways to fail: a refusal by the router, and a connection lost in
    // the middle.
    struct Failing {
        const char* what;
        QString command;  // the sentence the router refuses, or drops the connection on
        // Takes the client as an argument because each case runs on a client of its own.
        std::function<QString(MikrotikV6SocketClient&)> call;
        QString refused;  // the text form when the router refuses with "busy"
        QString broken;   // the code when the connection drops, or the whole text form
    };
    const QString users = QStringLiteral("/ip/hotspot/user/print");
    const QString empty = QStringLiteral("GatewayResult.ok([])");
    // Reads that are refused give the general API_ERROR, while a lost connection gives the
    // operation's own code. Changes mostly use their own code for both, but a disconnect gives
    // REMOVE_ERROR when refused and DISCONNECT_ERROR when cut off. An operation that looks up
    // first can therefore fail in two ways: removing a user gives API_ERROR when the look-up is
    // refused and REMOVE_ERROR when the removal is. Five reads turn both failures into an empty
    // list.
    const std::vector<Failing> cases = {
        {"resources", "/system/resource/print", [](auto& c) { return text(sync(c.getSystemResources())); },
         "GatewayResult.err(API_ERROR: busy)", "SYSTEM_ERROR"},
        {"clock", "/system/clock/print", [](auto& c) { return text(sync(c.getSystemClock())); },
         "GatewayResult.err(API_ERROR: busy)", "CLOCK_ERROR"},
        {"users", users, [](auto& c) { return text(sync(c.getHotspotUsers())); }, "GatewayResult.err(API_ERROR: busy)",
         "USER_LIST_ERROR"},
        {"add", "/ip/hotspot/user/add", [](auto& c) { return text(sync(c.addHotspotUser("1", "1", "p", std::nullopt))); },
         "GatewayResult.err(ADD_USER_ERROR: busy)", "ADD_USER_ERROR"},
        {"remove", users, [](auto& c) { return text(sync(c.removeHotspotUser("4821"))); },
         "GatewayResult.err(API_ERROR: busy)", "REMOVE_ERROR"},
        {"remove, its removal", "/ip/hotspot/user/remove", [](auto& c) { return text(sync(c.removeHotspotUser("4821"))); },
         "GatewayResult.err(REMOVE_ERROR: busy)", "REMOVE_ERROR"},
        {"bind", users, [](auto& c) { return text(sync(c.bindVoucherToDevice("AA", "4821"))); },
         "GatewayResult.err(API_ERROR: busy)", "BIND_ERROR"},
        {"bind, its change", "/ip/hotspot/user/set", [](auto& c) { return text(sync(c.bindVoucherToDevice("AA", "4821"))); },
         "GatewayResult.err(BIND_ERROR: busy)", "BIND_ERROR"},
        {"sessions", "/ip/hotspot/active/print", [](auto& c) { return text(sync(c.getActiveSessions())); },
         "GatewayResult.err(API_ERROR: busy)", "SESSION_ERROR"},
        {"disconnect", "/ip/hotspot/active/remove", [](auto& c) { return text(sync(c.disconnectSessionById("*1"))); },
         "GatewayResult.err(REMOVE_ERROR: busy)", "DISCONNECT_ERROR"},
        {"profile", "/ip/hotspot/user/profile/add",
         [](auto& c) { return text(sync(c.createHotspotUserProfile("p", "1M/1M", std::nullopt))); },
         "GatewayResult.err(PROFILE_ERROR: busy)", "PROFILE_ERROR"},
        {"profile removal", "/ip/hotspot/user/profile/print",
         [](auto& c) { return text(sync(c.removeHotspotUserProfile("p"))); }, "GatewayResult.err(API_ERROR: busy)",
         "REMOVE_ERROR"},
        {"purge", users, [](auto& c) { return text(sync(c.purgeUsersByUsernames({"4821"}, 50, "hotspot", 0))); },
         "GatewayResult.err(API_ERROR: busy)", "PURGE_ERROR"},
        {"leases", "/ip/dhcp-server/lease/print", [](auto& c) { return text(sync(c.getDhcpLeases())); },
         "GatewayResult.err(API_ERROR: busy)", "DHCP_ERROR"},
        {"arp: never a failure", "/ip/arp/print", [](auto& c) { return text(sync(c.getArpTable())); }, empty, empty},
        {"pools", "/ip/pool/print", [](auto& c) { return text(sync(c.getIpPools())); },
         "GatewayResult.err(API_ERROR: busy)", "POOL_ERROR"},
        {"hotspot servers: never a failure", "/ip/hotspot/print",
         [](auto& c) { return text(sync(c.getHotspotServers())); }, empty, empty},
        {"failed logins", "/log/print", [](auto& c) { return text(sync(c.getFailedLogins())); },
         "GatewayResult.err(API_ERROR: busy)", "FAILED_LOGIN_ERROR"},
        {"walled garden", "/ip/hotspot/walled-garden/print", [](auto& c) { return text(sync(c.getWalledGardenEntries())); },
         "GatewayResult.err(API_ERROR: busy)", "WALLED_GARDEN_ERROR"},
        {"walled garden add", "/ip/hotspot/walled-garden/add",
         [](auto& c) { return text(sync(c.addWalledGardenEntry("", "x"))); }, "GatewayResult.err(WG_ADD_ERROR: busy)",
         "WG_ADD_ERROR"},
        {"walled garden delete", "/ip/hotspot/walled-garden/remove",
         [](auto& c) { return text(sync(c.deleteWalledGardenEntry("*1"))); }, "GatewayResult.err(WG_DEL_ERROR: busy)",
         "WG_DEL_ERROR"},
        {"bindings", "/ip/hotspot/ip-binding/print", [](auto& c) { return text(sync(c.getIpBindings())); },
         "GatewayResult.err(API_ERROR: busy)", "BINDING_ERROR"},
        {"binding add", "/ip/hotspot/ip-binding/add", [](auto& c) { return text(sync(c.addIpBinding("", "", "AA"))); },
         "GatewayResult.err(BINDING_ADD_ERROR: busy)", "BINDING_ADD_ERROR"},
        {"binding delete", "/ip/hotspot/ip-binding/remove", [](auto& c) { return text(sync(c.deleteIpBinding("*1"))); },
         "GatewayResult.err(BINDING_DEL_ERROR: busy)", "BINDING_DEL_ERROR"},
        {"block", "/ip/hotspot/ip-binding/add", [](auto& c) { return text(sync(c.blockMacAddress("", "AA"))); },
         "GatewayResult.err(BLOCK_ERROR: busy)", "BLOCK_ERROR"},
        {"unblock: a refused listing is a failure", "/ip/hotspot/ip-binding/print",
         [](auto& c) { return text(sync(c.unblockMacAddress("AA"))); }, "GatewayResult.err(UNBLOCK_ERROR: busy)",
         "UNBLOCK_ERROR"},
        {"wireless clients: never a failure", "/interface/wireless/registration-table/print",
         [](auto& c) { return text(sync(c.getWirelessClients())); }, empty, empty},
        {"interfaces: never a failure", "/interface/print", [](auto& c) { return text(sync(c.getInterfaceDetails())); },
         empty, empty},
        {"broadcast counters: never a failure", "/interface/print",
         [](auto& c) { return text(sync(c.getInterfaceBroadcastStats(QString()))); }, empty, empty},
        {"restart", "/interface/print", [](auto& c) { return text(sync(c.restartWirelessInterface("wlan1"))); },
         "GatewayResult.err(API_ERROR: busy)", "RESTART_ERROR"},
    };
    for (const Failing& f : cases) {
        SCOPED_TRACE(f.what);
        // The previous case ended with its connection dropped, so its client cannot be used again.
        // A new one also brings no cached interface list and no paused table, either of which
        // could keep the command from being sent.
        auto fresh = newClient();
        ASSERT_TRUE(connectPlain(*fresh).ok);
        peer->addRule(trapOn(f.command, QStringLiteral("busy")));
        // The same client is used again below, so this also shows that a refusal leaves the
        // connection usable: the next call must get as far as the router to be cut off there.
        EXPECT_EQ(f.call(*fresh), f.refused);
        peer->clearRules();

        // The router drops the connection on that sentence: the operation's own code, with the
        // socket failure's text.
        peer->addRule(ApiReplyRule{f.command, ApiReplyRule::Action::close, {}, 0, 1});
        const QString broken = f.call(*fresh);
        // The form of the expected text picks the comparison. A full result such as the empty list
        // must match exactly. A bare code such as SYSTEM_ERROR is expanded to
        // "GatewayResult.err(SYSTEM_ERROR: GatewayException[NOT_CONNECTED]: SocketException: " and
        // compared as a prefix, because the rest is the socket's own wording.
        if (f.broken.startsWith(QStringLiteral("GatewayResult")))
            EXPECT_EQ(broken, f.broken);
        else
            EXPECT_TRUE(broken.startsWith(QStringLiteral("GatewayResult.err(") + f.broken +
                                          QStringLiteral(": GatewayException[NOT_CONNECTED]: SocketException: ")))
                << broken.toStdString();
        peer->clearRules();
    }
}

TEST_F(ApiOperationsTest, PurgeLooksUpToFiveNamesUpOneByOneAndReadsTheWholeListAbove)
{
    // The look-up scenarios are shared and get their wording from purgeWire. This run uses their
    // default engine; the one below repeats them with "usermanager" and must produce the same
    // hotspot sentences.
    checkPurgeLookups(model(), *client, purgeWire());

    // RouterOS v6 has no User Manager: its cards were made hotspot users, and are removed there
    // by the same rules, which the log says.
    {
        LogCapture log;
        checkPurgeLookups(model(), *client, purgeWire(), QStringLiteral("usermanager"));
        EXPECT_TRUE(log.contains(QStringLiteral(
            "[\u00b7 MikrotikV6SocketClient] purgeUsersByUsernames: no User Manager on RouterOS v6 \u2014 removing 5 "
            "user(s) of the \"usermanager\" engine from the hotspot, where they were created.")));
    }

    // Nothing to do, and nothing found.
    model().replaceRows("ip/hotspot/user", {{{"name", "u1"}}, {{"name", "u2"}}});
    // The scenarios above leave traffic behind, and the next check is that nothing at all is sent.
    peer->clearSentences();
    // An empty list is a success for both engines and does not reach the router. The count below
    // makes sure it was not taken to mean every user.
    EXPECT_TRUE(sync(client->purgeUsersByUsernames({}, 50, QStringLiteral("hotspot"), 0)).ok);
    EXPECT_TRUE(sync(client->purgeUsersByUsernames({}, 50, QStringLiteral("usermanager"), 0)).ok);
    EXPECT_TRUE(takeSentences().empty());
    EXPECT_EQ(model().count("ip/hotspot/user"), 2u);
    for (const char* engine : {"hotspot", "usermanager"}) {
        // Three targets, two of them equal: the message counts all three as given, but x is looked
        // up once. When no target is found the purge is a failure, not an empty success, and no
        // removal is sent. The wording says "hotspot engine" for both engines, since that is where
        // v6 looks.
        EXPECT_EQ(text(sync(client->purgeUsersByUsernames({"x", "y", "x"}, 50, QString::fromLatin1(engine), 0))),
                  "GatewayResult.err(NAME_MISMATCH: None of the 3 target username(s) were found on the router "
                  "(hotspot engine).)");
        EXPECT_EQ(takeSentences(), (std::vector<std::string>{"/ip/hotspot/user/print ?name=x =.proplist=.id,name",
                                                             "/ip/hotspot/user/print ?name=y =.proplist=.id,name"}));
    }
}

TEST_F(ApiOperationsTest, PurgeRemovesInChunksAndNamesTheChunkAndIdThatStopIt)
{
    // The whole list is read once; the one-by-one removals name each id.
    for (const char* engine : {"hotspot", "usermanager"}) {
        // Names the engine in a failure message, since both rounds run the same checks.
        SCOPED_TRACE(engine);
        // The scenario returns the sentences it saw and the id that was not removed.
        const auto [sent, kept] = checkChunkedPurge(model(), *client, purgeWire(), QString::fromLatin1(engine));
        EXPECT_EQ(sent.front(), "/ip/hotspot/user/print =.proplist=.id,name");
        // That the removal of this id comes last shows that the purge stops there and sends
        // nothing for the ids behind it.
        EXPECT_EQ(sent.back(), "/ip/hotspot/user/remove =.id=" + kept);
    }
}

TEST_F(ApiOperationsTest, UserManagerOperationsRunOnTheHotspotOrAreRefused)
{
    const std::string user = add("ip/hotspot/user", {{"name", "4821"}});
    const std::string profile = add("ip/hotspot/user/profile", {{"name", "1GB"}});
    // Built from the same constant the client uses, so a change of wording needs no change here.
    const QString unsupported =
        QStringLiteral("GatewayResult.err(UNSUPPORTED: ") + GatewayErrors::kUnsupportedUserManager + QLatin1Char(')');
    // Three groups. Listing, creating, linking and assigning are refused without a sentence, since
    // v6 has nothing to run them on. Adding and removing go to the hotspot menus, with the same
    // sentences and the same errors as the hotspot operations. Removing a limitation succeeds
    // without a sentence, because there is none to remove. The second add relies on the first
    // having created 7001.
    run({
        {"users", [&] { return text(sync(client->getUserManagerUsers())); }, {}, unsupported},
        {"profiles", [&] { return text(sync(client->getUserManagerProfiles())); }, {}, unsupported},
        {"create a profile", [&] { return text(sync(client->createProfile("5GB", "30d"))); }, {}, unsupported},
        {"a limitation: the rate limit is not checked",
         [&] { return text(sync(client->createLimitation("limit_5GB", "4m/2m", 0, 0, std::nullopt))); }, {},
         unsupported},
        {"link", [&] { return text(sync(client->createProfileLimitation("limit_5GB", "5GB"))); }, {}, unsupported},
        {"assign", [&] { return text(sync(client->assignUserManagerUserProfile("4821", "1GB"))); }, {}, unsupported},
        {"add: a hotspot user with its profile",
         [&] { return text(sync(client->addUserManagerUser("7001", "7001", "1GB", "Kiv Batch B1"))); },
         {"/ip/hotspot/user/add =name=7001 =password=7001 =profile=1GB =server=all =comment=Kiv Batch B1"}, kOk},
        {"add a name that exists",
         [&] { return text(sync(client->addUserManagerUser("7001", "7001", "1GB", std::nullopt))); },
         {"/ip/hotspot/user/add =name=7001 =password=7001 =profile=1GB =server=all"},
         "GatewayResult.err(ALREADY_EXISTS: failure: already have such name)"},
        {"remove: the hotspot user", [&] { return text(sync(client->removeUserManagerUser("4821"))); },
         {"/ip/hotspot/user/print ?name=4821", "/ip/hotspot/user/remove =.id=" + user}, kOk},
        {"remove a profile: the hotspot profile", [&] { return text(sync(client->removeUserManagerProfile("1GB"))); },
         {"/ip/hotspot/user/profile/print ?name=1GB =.proplist=.id,name", "/ip/hotspot/user/profile/remove =.id=" + profile},
         kOk},
        {"remove a limitation: there are none",
         [&] { return text(sync(client->removeUserManagerLimitation("limit_1GB"))); }, {}, kOk},
    });
    // The 1GB profile added at the start was the only one, so none may be left after the removal.
    EXPECT_EQ(model().count("ip/hotspot/user/profile"), 0u);
    // This one throws instead of returning a failed result, so a caller that only checks ok would
    // not catch it.
    EXPECT_THROW(sync(client->getActiveUserManagerSessions()), std::logic_error);
}

TEST_F(ApiOperationsTest, SessionHistoryDumpsOnASecondSessionAndKeepsWhatEndedSince)
{
    // The menu has to be added by hand before it can hold rows; taking it away again at the end
    // stands for a router without User Manager.
    model().addMenu("tool/user-manager/session", "");
    // One row for each kind of end time: readable in the old form, empty, absent, readable in ISO
    // form, and unreadable. A row is dropped only when its end can be read and lies before the
    // limit, so doubt keeps the row.
    model().replaceRows("tool/user-manager/session",
                        {
                            {{"user", "old"}, {"till-time", "jan/05/2024 10:20:30"}, {"uptime", "1h"}},
                            {{"user", "running"}, {"till-time", ""}, {"active", "true"}},
                            {{"user", "no-end"}, {"from-time", "jan/01/2024 00:00:00"}},
                            {{"user", "iso"}, {"till-time", "2024-01-07 09:00:00"}},
                            {{"user", "garbled"}, {"till-time", "xyz/05/2024 10:20:30"}},
                        });
    const std::string dump = "/tool/user-manager/session/print =.proplist=user,from-time,till-time,uptime,download,"
                             "upload,nas-port-id,called-station-id,active";
    // SetUp emptied the record, so one harmless read is sent to learn the number of the main
    // connection. The dump must later be seen on a different one.
    ASSERT_TRUE(sync(client->getSystemClock()).ok);
    const int mainConnection = peer->sentences().last().connection;
    peer->clearSentences();
    // Reduces a result to its user names in row order. It dereferences the data, so it is for
    // successful results only.
    auto users = [](const RowsResult& result) {
        QStringList out;
        for (const RouterRow& row : *result.data)
            out << rowText(row, "user");
        return out;
    };

    LogCapture log;
    // The limit is midnight on 6 January. The row "old" ended on 5 January at 10:20:30 and goes;
    // "iso" ended on the 7th and stays, as do the three without a readable end.
    const RowsResult sinceSixth = sync(client->getSessionHistory(QDateTime(QDate(2024, 1, 6), QTime(0, 0))));
    ASSERT_TRUE(sinceSixth.ok) << sinceSixth.toString().toStdString();
    EXPECT_EQ(users(sinceSixth), (QStringList{"running", "no-end", "iso", "garbled"}));
    EXPECT_TRUE(log.contains(QStringLiteral("getSessionHistory: 5 total, 4 after date filter.")));
    // A login, the version and the dump (then the goodbye), all on a connection of its own.
    const QList<ApiPeerSentence> sent = peer->sentences();
    // The goodbye may or may not have arrived by now, so three is a lower bound. It has to be an
    // ASSERT because sent[2] is read next, the dump after the login at 0 and the version at 1.
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ(sent[2].words.join(QLatin1Char(' ')).toStdString(), dump);
    for (const ApiPeerSentence& s : sent)
        EXPECT_NE(s.connection, mainConnection);
    // Closing the second session must not take the main one with it.
    EXPECT_TRUE(client->isConnected());
    // With the limit at 4 January, even "old" ended after it, so all five rows stay.
    EXPECT_EQ(users(sync(client->getSessionHistory(QDateTime(QDate(2024, 1, 4), QTime(0, 0))))).size(), 5);

    // The second login refused: the dump runs on the main connection.
    model().setLogin(kUser, QStringLiteral("changed"));
    peer->clearSentences();
    // The main connection logged in before the password changed and goes on working; only a new
    // login is refused. The null date sets no limit, so all five rows come back, "old" included.
    const RowsResult fallback = sync(client->getSessionHistory(QDateTime()));
    ASSERT_TRUE(fallback.ok);
    EXPECT_EQ(fallback.data->size(), 5u);
    // The same dump, now on the main connection: a refused second login costs the caller nothing.
    EXPECT_EQ(peer->sentences().last().connection, mainConnection);
    EXPECT_EQ(described({peer->sentences().last()}), std::vector<std::string>{dump});

    // No User Manager on the router.
    model().setLogin(kUser, kPassword);
    // The login is valid again at this point, so the failure below comes from the dump itself and
    // not from the second session.
    model().removeMenu("tool/user-manager/session");
    const RowsResult missing = sync(client->getSessionHistory(QDateTime()));
    // The refusal is passed on as a failure instead of an empty history, so a caller can tell a
    // router without the menu from one without sessions.
    EXPECT_EQ(text(missing), "GatewayResult.err(API_ERROR: no such command or directory (tool/user-manager/session))");
    EXPECT_TRUE(log.contains(QStringLiteral("getSessionHistory: UM not available or error: no such command")));
}

TEST_F(ApiOperationsTest, SessionHistoryDumpMayRunLongWhileRowsKeepComing)
{
    // Of these limits, 400 ms is the one that matters here: the rows below come 120 ms apart and
    // must pass, and the 900 ms gap further down must not.
    client->setTimeouts({12s, 400ms, 180s, 100ms});
    model().addMenu("tool/user-manager/session", "");
    std::vector<ApiReplyStep> steps;
    // Eight rows, the first at once and the rest 120 ms apart, make 840 ms; the !done after
    // another 120 ms brings the reply to about 960 ms. That is more than twice the limit, yet no
    // single gap comes near it, so the limit has to start again with each row.
    for (int i = 0; i < 8; ++i)
        steps.push_back({i == 0 ? 0 : 120, {{"!re", "=user=u" + QString::number(i)}}});
    steps.push_back({120, {{"!done"}}});
    peer->addRule(ApiReplyRule{"/tool/user-manager/session/print", ApiReplyRule::Action::reply, steps, 0, 1});
    const RowsResult slow = sync(client->getSessionHistory(QDateTime()));
    ASSERT_TRUE(slow.ok) << slow.toString().toStdString();
    EXPECT_EQ(slow.data->size(), 8u);

    // A gap of the whole limit ends it.
    peer->addRule(ApiReplyRule{"/tool/user-manager/session/print", ApiReplyRule::Action::reply,
                               {{0, {{"!re", "=user=u0"}}}, {900, {{"!done"}}}}, 0, 1});
    // One row arrives and then nothing for 900 ms. The row already read is not returned as a
    // partial history. The code is SESSION_ERROR and not API_ERROR because the router refused
    // nothing; the exception came from waiting.
    EXPECT_EQ(text(sync(client->getSessionHistory(QDateTime()))),
              "GatewayResult.err(SESSION_ERROR: GatewayException[READ_TIMEOUT]: Router did not send !done within "
              "timeout.)");
}

TEST_F(ApiOperationsTest, SystemAndNetworkReads)
{
    // The server property is stored but not in the property list of the lease read, and the result
    // must not show it. The host name is asked for but not stored, and is then absent from the row
    // instead of empty. The ARP row below carries a status for the same reason.
    add("ip/dhcp-server/lease", {{"mac-address", "AA:BB:CC:00:00:01"}, {"address", "10.5.50.2"}, {"status", "bound"},
                                 {"server", "dhcp1"}});
    add("ip/arp", {{"interface", "bridge"}, {"address", "10.5.50.2"}, {"mac-address", "AA:BB:CC:00:00:01"},
                   {"status", "reachable"}});
    const std::string pool = add("ip/pool", {{"name", "hs-pool"}, {"ranges", "10.5.50.2-10.5.50.254"}});
    const std::string server = add("ip/hotspot", {{"name", "hotspot1"}, {"interface", "bridge"}});
    // Reads with a property list return those properties, while the pool and hotspot server reads
    // send none and so bring the id along. The version in the resources is the one the base
    // fixture set on the model.
    run({
        {"resources: nine keys, the missing ones with their defaults",
         [&] { return text(sync(client->getSystemResources())); }, {"/system/resource/print"},
         R"J(GatewayResult.ok({"cpu-load":"7","free-memory":"812343296","total-memory":"1073741824","uptime":"3d4h5m6s",)J"
         R"J("version":"6.49.10 (long-term)","board-name":"hAP ax^3","architecture-name":"arm64",)J"
         R"J("write-sect-since-reboot":"0","bad-blocks":"0"}))J"},
        {"clock", [&] { return text(sync(client->getSystemClock())); }, {"/system/clock/print"},
         R"(GatewayResult.ok({"date":"2024-12-01","time":"12:00:00","time-zone-name":"Asia/Baghdad","gmt-offset":"+03:00"}))"},
        {"leases", [&] { return text(sync(client->getDhcpLeases())); },
         {"/ip/dhcp-server/lease/print =.proplist=mac-address,address,host-name,status,expires-after"},
         R"(GatewayResult.ok([{"mac-address":"AA:BB:CC:00:00:01","address":"10.5.50.2","status":"bound"}]))"},
        {"arp", [&] { return text(sync(client->getArpTable())); },
         {"/ip/arp/print =.proplist=interface,address,mac-address"},
         R"(GatewayResult.ok([{"interface":"bridge","address":"10.5.50.2","mac-address":"AA:BB:CC:00:00:01"}]))"},
        {"pools: every property", [&] { return text(sync(client->getIpPools())); }, {"/ip/pool/print"},
         QStringLiteral(R"(GatewayResult.ok([{".id":")") + QString::fromStdString(pool) +
             R"(","name":"hs-pool","ranges":"10.5.50.2-10.5.50.254"}]))"},
        {"hotspot servers: every property", [&] { return text(sync(client->getHotspotServers())); },
         {"/ip/hotspot/print"},
         QStringLiteral(R"(GatewayResult.ok([{".id":")") + QString::fromStdString(server) +
             R"(","name":"hotspot1","interface":"bridge"}]))"},
    });

    // No row at all is no data, for the two single-row reads.
    for (const QString& command : {QStringLiteral("/system/resource/print"), QStringLiteral("/system/clock/print")})
        peer->addRule(ApiReplyRule{command, ApiReplyRule::Action::reply, {{0, {{"!done"}}}}, 0, 1});
    // A reply that is a bare !done is well formed and no refusal. These two reads promise one row,
    // so having none is the failure EMPTY instead of a success without data.
    EXPECT_EQ(text(sync(client->getSystemResources())), "GatewayResult.err(EMPTY: No system resource data returned)");
    EXPECT_EQ(text(sync(client->getSystemClock())), "GatewayResult.err(EMPTY: No system clock data returned)");
}

TEST_F(ApiOperationsTest, FailedLoginsAreTheHotspotLoginEntriesOfTheWholeLog)
{
    // Six entries, two of which count. The first and third are failed hotspot logins, the third in
    // other letter case. The second is not a hotspot entry, the fourth is a logout, the fifth has
    // no message and the sixth has no topics. A missing property must count as no match and not
    // stop the read.
    model().replaceRows("log", {
        {{"time", "10:00:01"}, {"topics", "hotspot,info,debug"}, {"message", "4821 (10.5.50.2): login failed"}},
        {{"time", "10:00:02"}, {"topics", "system,info"}, {"message", "user admin login via api"}},
        {{"time", "10:00:03"}, {"topics", "HOTSPOT,Info"}, {"message", "5930: LOGIN FAILED: bad password"}},
        {{"time", "10:00:04"}, {"topics", "hotspot,info"}, {"message", "4821 logged out"}},
        {{"time", "10:00:05"}, {"topics", "hotspot"}},
        {{"time", "10:00:06"}, {"message", "login failed"}},
    });
    const RowsResult failed = sync(client->getFailedLogins());
    ASSERT_TRUE(failed.ok);
    // The sentence carries no query, so the router sends the whole log and the selection is made
    // by the client.
    EXPECT_EQ(takeSentences(), std::vector<std::string>{"/log/print =.proplist=time,topics,message"});
    EXPECT_EQ(failed.toString(),
              R"(GatewayResult.ok([{"time":"10:00:01","topics":"hotspot,info,debug","message":"4821 (10.5.50.2): login failed"},)"
              R"({"time":"10:00:03","topics":"HOTSPOT,Info","message":"5930: LOGIN FAILED: bad password"}]))");
}

TEST_F(ApiOperationsTest, WalledGardenAndIpBindings)
{
    const std::string garden = "/ip/hotspot/walled-garden";
    const std::string bindings = "/ip/hotspot/ip-binding";
    // Optional texts are left out of the sentence when empty, whether given as {} or as "". The
    // argument order differs between the operations: the comment comes first for a garden entry
    // and a block, while a bypass takes address, comment and then MAC. Garden entries and bypasses
    // return the new row's id; a block returns no data. The rows stay on the router for the checks
    // after the table.
    run({
        {"allow a host without a comment", [&] { return text(sync(client->addWalledGardenEntry({}, "*.example.com"))); },
         {garden + "/add =dst-host=*.example.com =action=allow"}, "GatewayResult.ok(*\u2026"},
        {"with a comment", [&] { return text(sync(client->addWalledGardenEntry("Portal", "portal.example.com"))); },
         {garden + "/add =dst-host=portal.example.com =action=allow =comment=Portal"}, "GatewayResult.ok(*\u2026"},
        {"bypass without an address or comment: the MAC in upper case",
         [&] { return text(sync(client->addIpBinding({}, {}, "aa:bb:cc:dd:ee:01"))); },
         {bindings + "/add =mac-address=AA:BB:CC:DD:EE:01 =type=bypassed =server=all"}, "GatewayResult.ok(*\u2026"},
        {"bypass with an address and a comment",
         [&] { return text(sync(client->addIpBinding("10.5.50.9", "Desk", "AA:BB:CC:DD:EE:02"))); },
         {bindings + "/add =mac-address=AA:BB:CC:DD:EE:02 =type=bypassed =server=all =address=10.5.50.9 =comment=Desk"},
         "GatewayResult.ok(*\u2026"},
        {"block", [&] { return text(sync(client->blockMacAddress("Flagged", "aa:bb:cc:dd:ee:03"))); },
         {bindings + "/add =mac-address=AA:BB:CC:DD:EE:03 =type=blocked =server=all =comment=Flagged"}, kOk},
        {"block without a comment", [&] { return text(sync(client->blockMacAddress("", "AA:BB:CC:DD:EE:04"))); },
         {bindings + "/add =mac-address=AA:BB:CC:DD:EE:04 =type=blocked =server=all"}, kOk},
    });

    const RowsResult entries = sync(client->getWalledGardenEntries());
    ASSERT_TRUE(entries.ok);
    // The two garden cases of the table. It has to be an ASSERT because the first row is read
    // next.
    ASSERT_EQ(entries.data->size(), 2u);
    EXPECT_EQ(rowText(entries.data->front(), "action"), QStringLiteral("allow"));
    const QString entry = rowText(entries.data->front(), ".id");
    peer->clearSentences();
    EXPECT_TRUE(sync(client->deleteWalledGardenEntry(entry)).ok);
    // Deleting the same id again does reach the router, which answers that the item is gone. The
    // failure carries that answer and is not smoothed over as success, unlike removing a user by
    // name.
    EXPECT_EQ(text(sync(client->deleteWalledGardenEntry(entry))),
              QStringLiteral("GatewayResult.err(WG_DEL_ERROR: no such item (") + entry + "))");
    EXPECT_EQ(takeSentences().back(), garden + "/remove =.id=" + entry.toStdString());

    const RowsResult all = sync(client->getIpBindings());
    ASSERT_TRUE(all.ok);
    // Two bypasses and two blocks in the order they were added, so index 2 is the first block and
    // index 0 the first bypass. One is deleted below, which leaves three.
    ASSERT_EQ(all.data->size(), 4u);
    EXPECT_EQ(rowText((*all.data)[2], "type"), QStringLiteral("blocked"));
    const QString binding = rowText((*all.data)[0], ".id");
    EXPECT_TRUE(sync(client->deleteIpBinding(binding)).ok);
    EXPECT_EQ(text(sync(client->deleteIpBinding(binding))),
              QStringLiteral("GatewayResult.err(BINDING_DEL_ERROR: no such item (") + binding + "))");
    EXPECT_EQ(model().count("ip/hotspot/ip-binding"), 3u);

    // An id from outside that is not one router id never reaches the router: "*1,*2" would remove both.
    peer->clearSentences();
    EXPECT_EQ(text(sync(client->deleteIpBinding("*1,*2"))),
              QStringLiteral("GatewayResult.err(INVALID_ID: Not a router item id: \"*1,*2\")"));
    // An empty id is stopped by the client here, while disconnectSessionById sends it and lets the
    // router refuse. Both ids are quoted in the message, so an empty one can still be seen.
    EXPECT_EQ(text(sync(client->deleteWalledGardenEntry(""))),
              QStringLiteral("GatewayResult.err(INVALID_ID: Not a router item id: \"\")"));
    EXPECT_TRUE(takeSentences().empty());
    EXPECT_EQ(model().count("ip/hotspot/ip-binding"), 3u);
}

TEST_F(ApiOperationsTest, UnblockRemovesEveryBlockedBindingOfTheMacWhateverItsCase)
{
    // Four rows around one MAC: blocked in upper case, bypassed, blocked in lower case, and a
    // different MAC that is blocked. Only the first and third may go.
    const std::string blockedA = add("ip/hotspot/ip-binding", {{"mac-address", "AA:BB:CC:DD:EE:03"}, {"type", "blocked"}});
    const std::string bypassed = add("ip/hotspot/ip-binding", {{"mac-address", "AA:BB:CC:DD:EE:03"}, {"type", "bypassed"}});
    const std::string blockedB = add("ip/hotspot/ip-binding", {{"mac-address", "aa:bb:cc:dd:ee:03"}, {"type", "blocked"}});
    const std::string other = add("ip/hotspot/ip-binding", {{"mac-address", "AA:BB:CC:DD:EE:04"}, {"type", "blocked"}});
    // The query asks for the type alone. The MAC is compared by the client, which is how the row
    // stored in lower case is found as well.
    const std::string list = "/ip/hotspot/ip-binding/print ?type=blocked";
    const std::string remove = "/ip/hotspot/ip-binding/remove =.id=";

    EXPECT_TRUE(sync(client->unblockMacAddress(QStringLiteral("aa:bb:cc:dd:ee:03"))).ok);
    // One listing, then one removal for each match, in the order of the listing.
    EXPECT_EQ(takeSentences(), (std::vector<std::string>{list, remove + blockedA, remove + blockedB}));
    // The bypass belongs to the same MAC and must survive: unblocking lifts blocks, it does not
    // clear the device's other bindings.
    EXPECT_TRUE(model().find("ip/hotspot/ip-binding", bypassed));
    EXPECT_TRUE(model().find("ip/hotspot/ip-binding", other));

    // No blocked binding: success after the listing alone.
    EXPECT_TRUE(sync(client->unblockMacAddress(QStringLiteral("AA:BB:CC:DD:EE:03"))).ok);
    // The bypass of this MAC and the block of the other one are still on the router, and neither
    // sets off a removal.
    EXPECT_EQ(takeSentences(), std::vector<std::string>{list});

    // A removal the router refuses: the failure names what is gone and what is not.
    const std::string refused = add("ip/hotspot/ip-binding", {{"mac-address", "AA:BB:CC:DD:EE:05"}, {"type", "blocked"}});
    const std::string second = add("ip/hotspot/ip-binding", {{"mac-address", "AA:BB:CC:DD:EE:05"}, {"type", "blocked"}});
    const std::string third = add("ip/hotspot/ip-binding", {{"mac-address", "aa:bb:cc:dd:ee:05"}, {"type", "blocked"}});
    // The rule refuses one removal, the first. The client must go on with the other two instead of
    // stopping there.
    peer->addRule(trapOn(QStringLiteral("/ip/hotspot/ip-binding/remove"), QStringLiteral("busy")));
    const EmptyResult partial = sync(client->unblockMacAddress(QStringLiteral("AA:BB:CC:DD:EE:05")));
    EXPECT_EQ(partial.errorCode, QStringLiteral("UNBLOCK_ERROR"));
    // The message lists the id that failed with the router's reason, then the ids that are gone,
    // so a caller knows the device is still blocked although some rows were removed. It spells the
    // MAC as it was passed in.
    EXPECT_EQ(partial.message, QStringLiteral("Could not remove every blocked binding of AA:BB:CC:DD:EE:05: ") +
                                   QString::fromStdString(refused) + QStringLiteral(" (busy). Removed: ") +
                                   QString::fromStdString(second) + QStringLiteral(", ") +
                                   QString::fromStdString(third) + QStringLiteral("."));
    EXPECT_TRUE(model().find("ip/hotspot/ip-binding", refused));
    EXPECT_FALSE(model().find("ip/hotspot/ip-binding", third));
}

TEST_F(ApiOperationsTest, WirelessClientsMergeByMacAndAMissingTablePausesFor300s)
{
    setClock(&fakeClock);
    // The first row has a leading blank and lower case, which must not hide that it is the same
    // device as the first CAPsMAN row. The second has no MAC and is left out, since there is
    // nothing to merge it by.
    model().replaceRows("interface/wireless/registration-table",
                        {{{"mac-address", " aa:bb:cc:00:00:01"}, {"interface", "wlan1"}, {"signal-strength", "-60"}},
                         {{"interface", "wlan1"}},
                         {{"mac-address", "AA:BB:CC:00:00:02"}, {"interface", "wlan2"}}});
    // One device already seen in the wireless table, and one that only CAPsMAN knows.
    model().replaceRows("caps-man/registration-table",
                        {{{"mac-address", "AA:BB:CC:00:00:01"}, {"interface", "cap1"}},
                         {{"mac-address", "AA:BB:CC:00:00:03"}, {"interface", "cap2"}, {"rx-signal", "-71"}}});
    const std::string wlan = "/interface/wireless/registration-table/print "
                             "=.proplist=mac-address,interface,signal-to-noise,signal-strength,tx-ccq,bytes";
    const std::string capsman = "/caps-man/registration-table/print "
                                "=.proplist=mac-address,interface,rx-signal,signal-to-noise,tx-ccq,bytes";

    const RowsResult clients = sync(client->getWirelessClients());
    EXPECT_EQ(takeSentences(), (std::vector<std::string>{wlan, capsman}));
    // Three clients from five rows. For the shared MAC the wireless row wins and cap1 does not
    // appear. The MAC is compared in a cleaned form but returned as the router wrote it, blank
    // included. The CAPsMAN row also gets its rx-signal copied to signal.
    EXPECT_EQ(clients.toString(),
              R"(GatewayResult.ok([{"mac-address":" aa:bb:cc:00:00:01","interface":"wlan1","signal-strength":"-60","_source":"wlan"},)"
              R"({"mac-address":"AA:BB:CC:00:00:02","interface":"wlan2","_source":"wlan"},)"
              R"({"mac-address":"AA:BB:CC:00:00:03","interface":"cap2","rx-signal":"-71","_source":"capsman","signal":"-71"}]))");

    // A router without CAPsMAN: asked once, then not for 300 s.
    model().removeMenu("caps-man/registration-table");
    // The missing menu does not fail the read: the two wireless clients are still returned. The
    // refusal starts the pause for that table.
    EXPECT_EQ(sync(client->getWirelessClients()).data->size(), 2u);
    EXPECT_EQ(takeSentences(), (std::vector<std::string>{wlan, capsman}));
    // Exactly 300 s after the refusal the table is still skipped; one millisecond later it is
    // asked again. The limit itself belongs to the pause.
    fakeClock.advanceMs(300'000);
    EXPECT_EQ(sync(client->getWirelessClients()).data->size(), 2u);
    EXPECT_EQ(takeSentences(), std::vector<std::string>{wlan});
    fakeClock.advanceMs(1);
    // The menu is still missing, so this call starts a new pause. The next step has to move the
    // clock past that one too.
    sync(client->getWirelessClients());
    EXPECT_EQ(takeSentences(), (std::vector<std::string>{wlan, capsman}));

    // Another refusal pauses nothing.
    model().addMenu("caps-man/registration-table", "");
    fakeClock.advanceMs(300'001);
    peer->addRule(trapOn(QStringLiteral("/interface/wireless/registration-table/print"), QStringLiteral("busy")));
    // The wireless table is refused and the CAPsMAN table is back but empty, so the list is empty
    // and still a success.
    EXPECT_EQ(text(sync(client->getWirelessClients())), "GatewayResult.ok([])");
    sync(client->getWirelessClients());
    // Both tables are asked in both calls, with no time passing between them. A pause is for a
    // menu the router lacks; "busy" may be over by the next call.
    EXPECT_EQ(takeSentences(), (std::vector<std::string>{wlan, capsman, wlan, capsman}));

    // A disconnect forgets the pauses.
    model().removeMenu("interface/wireless/registration-table");
    // Starts a pause for the wireless table, so that the disconnect has something to forget.
    sync(client->getWirelessClients());
    sync(client->disconnect());
    // Without a connection this read is a failure, although a refusal by the router gives an empty
    // list.
    EXPECT_EQ(text(sync(client->getWirelessClients())),
              "GatewayResult.err(NOT_CONNECTED: No active router connection to (no host):8728)");
    ASSERT_TRUE(connectPlain().ok);
    peer->clearSentences();
    sync(client->getWirelessClients());
    // The clock has not moved since the pause began, so the wireless table is asked again only
    // because the disconnect cleared it.
    EXPECT_EQ(takeSentences(), (std::vector<std::string>{wlan, capsman}));
}

TEST_F(ApiOperationsTest, InterfaceListIsReusedFor10sAndBroadcastCountersComeFromEthernetStats)
{
    setClock(&fakeClock);
    // Two wired and three wireless interfaces. The wireless ones differ in type, and one name has
    // capitals, so leaving them out cannot hang on one exact spelling.
    model().replaceRows("interface", {{{"name", "ether1"}, {"type", "ether"}, {"rx-packet", "72000"}},
                                      {{"name", "bridge"}, {"type", "bridge"}, {"rx-packet", "248000"}},
                                      {{"name", "wlan1"}, {"type", "wlan"}, {"rx-packet", "5"}},
                                      {{"name", "cap2"}, {"type", "cap"}},
                                      {{"name", "WiFi1"}, {"type", "wifi"}}});
    // Only ether1 has an Ethernet row, so the bridge has no broadcast counter to be found. The
    // rx-bytes value must not turn up in the result.
    model().replaceRows("interface/ethernet", {{{"name", "ether1"}, {"rx-broadcast", "360"}, {"rx-bytes", "1"}}});
    const std::string list = "/interface/print =.proplist=name,type,mac-address,last-link-up-time";

    const RowsResult first = sync(client->getInterfaceDetails());
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.data->size(), 5u);
    EXPECT_EQ(takeSentences(), std::vector<std::string>{list});
    fakeClock.advanceMs(9'000);
    // At an age of 9 s the kept list is returned, equal to the first and without a sentence.
    EXPECT_EQ(*sync(client->getInterfaceDetails()).data, *first.data);
    EXPECT_TRUE(takeSentences().empty());
    // The age is now 9 + 2 = 11 s, past the limit, so the router is asked again.
    fakeClock.advanceMs(2'000);
    sync(client->getInterfaceDetails());
    EXPECT_EQ(takeSentences(), std::vector<std::string>{list});

    // A refusal is an empty list, and is not kept.
    fakeClock.advanceMs(10'000);
    // The last list is exactly 10 s old at this point and already too old to reuse, since the
    // refusal is reached at all. The wireless pause differs: it still holds at its exact limit.
    peer->addRule(trapOn(QStringLiteral("/interface/print"), QStringLiteral("busy")));
    EXPECT_EQ(text(sync(client->getInterfaceDetails())), "GatewayResult.ok([])");
    // No time has passed since the refusal. Had the empty list been kept, this call would return
    // it and send nothing.
    EXPECT_EQ(sync(client->getInterfaceDetails()).data->size(), 5u);
    EXPECT_EQ(takeSentences(), (std::vector<std::string>{list, list}));

    // Broadcast counters: never cached; wireless interfaces left out; a missing counter is "0".
    const RowsResult stats = sync(client->getInterfaceBroadcastStats(QString()));
    // The counters need two reads: packets come from the interface list, broadcasts from the
    // Ethernet menu. They are joined by interface name.
    EXPECT_EQ(takeSentences(), (std::vector<std::string>{"/interface/print =stats= =.proplist=name,rx-packet",
                                                         "/interface/ethernet/print =stats= =.proplist=name,rx-broadcast"}));
    // Each row pairs the two counters: 360 broadcasts of 72000 packets for ether1, and "0" for the
    // bridge, which has no Ethernet row. All values stay text.
    EXPECT_EQ(stats.toString(), R"(GatewayResult.ok([{"name":"ether1","rx-broadcast":"360","rx-packet":"72000"},)"
                                R"({"name":"bridge","rx-broadcast":"0","rx-packet":"248000"}]))");
    peer->addRule(trapOn(QStringLiteral("/interface/ethernet/print"), QStringLiteral("busy")));
    // When the second read is refused the packets of the first are dropped as well. Rows with "0"
    // for every broadcast counter would look like real readings.
    EXPECT_EQ(text(sync(client->getInterfaceBroadcastStats(QString()))), "GatewayResult.ok([])");

    // Not connected: the list is a failure, the counters only no data; the cache is gone.
    sync(client->disconnect());
    // The clock has not moved since the last successful list, so a kept copy would still be fresh.
    // The failure shows that being connected comes before the cache.
    EXPECT_EQ(text(sync(client->getInterfaceDetails())),
              "GatewayResult.err(NOT_CONNECTED: No active router connection to (no host):8728)");
    EXPECT_EQ(text(sync(client->getInterfaceBroadcastStats(QString()))), "GatewayResult.ok([])");
    ASSERT_TRUE(connectPlain().ok);
    peer->clearSentences();
    sync(client->getInterfaceDetails());
    // Asked again after reconnecting, still at the same clock time: the old list does not carry
    // over to the new connection.
    EXPECT_EQ(takeSentences(), std::vector<std::string>{list});
}

TEST_F(ApiOperationsTest, InterfaceRestartFindsTheInterfaceByExactNameAndScriptsOnlyItsId)
{
    // The name holds quotes, a dollar sign and a backslash, all of which have a meaning in a
    // RouterOS script. It may travel as a query value but must not appear in the script source.
    const std::string odd = add("interface", {{"name", "wlan \"guest\" $x\\y"}});
    add("interface", {{"name", "wlan1"}});
    // Each character that is not a letter or digit becomes an underscore: a blank and a quote give
    // two after wlan, a quote, a blank and the dollar sign give three after guest, and the
    // backslash gives one between x and y.
    const std::string scriptName = "_kiv_ap_restart_wlan__guest___x_y";
    // A script of that name left from an earlier restart. The new one could not be added beside
    // it, so it has to be removed first.
    const std::string leftover = add("system/script", {{"name", scriptName}, {"source", ":log info old"}});
    // The interface appears by id only. Disabling, waiting and enabling run as one script on the
    // router, so the interface comes back even if the connection runs over it and breaks. The last
    // command removes the script itself.
    const std::string source = "/interface disable " + odd + "; :delay 4s; /interface enable " + odd +
                               "; /system script remove [find where name=\"" + scriptName + "\"]";

    EXPECT_TRUE(sync(client->restartWirelessInterface(QStringLiteral("wlan \"guest\" $x\\y"))).ok);
    // The order matters: the id is found first, the old script is looked up and removed before the
    // new one is added, and the run comes last.
    EXPECT_EQ(takeSentences(),
              (std::vector<std::string>{"/interface/print ?name=wlan \"guest\" $x\\y =.proplist=.id,name",
                                        "/system/script/print ?name=" + scriptName + " =.proplist=.id",
                                        "/system/script/remove =.id=" + leftover,
                                        "/system/script/add =name=" + scriptName + " =source=" + source,
                                        "/system/script/run =number=" + scriptName}));
    EXPECT_EQ(model().executedScripts(), std::vector<std::string>{source});
    EXPECT_FALSE(model().find("system/script", leftover));

    // A prefix of an existing name, the name in other case, and the name with script characters
    // behind it. None is an exact match, so none may restart wlan1.
    for (const QString& missing : {QStringLiteral("wlan"), QStringLiteral("WLAN1"), QStringLiteral("wlan1\"]")}) {
        SCOPED_TRACE(missing.toStdString());
        EXPECT_EQ(text(sync(client->restartWirelessInterface(missing))),
                  "GatewayResult.err(IFACE_NOT_FOUND: Wireless interface not found on router)");
        // One sentence shows that no script was looked up, added or run after the failed look-up.
        EXPECT_EQ(takeSentences().size(), 1u);  // the look-up only
    }

    // The router refuses the script: "RESTART_ERROR" with its reason, and nothing runs.
    peer->addRule(trapOn(QStringLiteral("/system/script/add"), QStringLiteral("not enough permissions")));
    EXPECT_EQ(text(sync(client->restartWirelessInterface(QStringLiteral("wlan1")))),
              "GatewayResult.err(RESTART_ERROR: not enough permissions)");
    // Still the one script from the first restart; the refused add was not followed by a run.
    EXPECT_EQ(model().executedScripts().size(), 1u);
}

TEST_F(ApiOperationsTest, WithoutAConnectionEveryOperationAnswersAtOnceAndSendsNothing)
{
    sync(client->disconnect());
    // Drops what the disconnect itself may have sent, so the check at the end covers the
    // operations alone.
    peer->clearSentences();
    MikrotikV6SocketClient& c = *client;
    // The client has forgotten the address it was connected to, which is why the text says "(no
    // host)" with a port.
    const QString notConnected = QStringLiteral("GatewayResult.err(NOT_CONNECTED: No active router connection to (no host):8728)");
    const QString unsupported =
        QStringLiteral("GatewayResult.err(UNSUPPORTED: ") + GatewayErrors::kUnsupportedUserManager + QLatin1Char(')');
    // Operations without a v6 counterpart answer UNSUPPORTED before they look at the connection,
    // so the caller gets the lasting reason. Removing a limitation needs no router and succeeds.
    // The ARP, hotspot server, wireless and interface reads hide a refusal by the router but do
    // report a missing connection; the broadcast counters hide that as well and give an empty
    // list.
    const std::vector<std::pair<QString, std::function<QString()>>> calls = {
        {notConnected, [&] { return text(sync(c.getSystemResources())); }},
        {notConnected, [&] { return text(sync(c.getSystemClock())); }},
        {notConnected, [&] { return text(sync(c.getHotspotUsers())); }},
        {notConnected, [&] { return text(sync(c.addHotspotUser("a", "a", "p", std::nullopt))); }},
        {notConnected, [&] { return text(sync(c.removeHotspotUser("a"))); }},
        {notConnected, [&] { return text(sync(c.bindVoucherToDevice("AA", "a"))); }},
        {notConnected, [&] { return text(sync(c.getActiveSessions())); }},
        {notConnected, [&] { return text(sync(c.disconnectSessionById("*1"))); }},
        {notConnected, [&] { return text(sync(c.getSessionHistory(QDateTime()))); }},
        {notConnected, [&] { return text(sync(c.createHotspotUserProfile("p", "1M/1M", std::nullopt))); }},
        {notConnected, [&] { return text(sync(c.removeHotspotUserProfile("p"))); }},
        {notConnected, [&] { return text(sync(c.purgeUsersByUsernames({"a"}, 50, "hotspot", 0))); }},
        {notConnected, [&] { return text(sync(c.purgeUsersByUsernames({"a"}, 50, "usermanager", 0))); }},
        {unsupported, [&] { return text(sync(c.getUserManagerUsers())); }},
        {notConnected, [&] { return text(sync(c.addUserManagerUser("a", "a", "p", std::nullopt))); }},
        {notConnected, [&] { return text(sync(c.removeUserManagerUser("a"))); }},
        {unsupported, [&] { return text(sync(c.assignUserManagerUserProfile("a", "p"))); }},
        {unsupported, [&] { return text(sync(c.getUserManagerProfiles())); }},
        {unsupported, [&] { return text(sync(c.createProfile("p", "30d"))); }},
        {unsupported, [&] { return text(sync(c.createLimitation("l", "1M/1M", 0, 0, std::nullopt))); }},
        {unsupported, [&] { return text(sync(c.createProfileLimitation("l", "p"))); }},
        {notConnected, [&] { return text(sync(c.removeUserManagerProfile("p"))); }},
        {kOk, [&] { return text(sync(c.removeUserManagerLimitation("l"))); }},
        {notConnected, [&] { return text(sync(c.getDhcpLeases())); }},
        {notConnected, [&] { return text(sync(c.getArpTable())); }},
        {notConnected, [&] { return text(sync(c.getIpPools())); }},
        {notConnected, [&] { return text(sync(c.getHotspotServers())); }},
        {notConnected, [&] { return text(sync(c.getFailedLogins())); }},
        {notConnected, [&] { return text(sync(c.getWalledGardenEntries())); }},
        {notConnected, [&] { return text(sync(c.addWalledGardenEntry("", "x"))); }},
        {notConnected, [&] { return text(sync(c.deleteWalledGardenEntry("*1"))); }},
        {notConnected, [&] { return text(sync(c.getIpBindings())); }},
        {notConnected, [&] { return text(sync(c.addIpBinding("", "", "AA"))); }},
        {notConnected, [&] { return text(sync(c.deleteIpBinding("*1"))); }},
        {notConnected, [&] { return text(sync(c.blockMacAddress("", "AA"))); }},
        {notConnected, [&] { return text(sync(c.unblockMacAddress("AA"))); }},
        {notConnected, [&] { return text(sync(c.getWirelessClients())); }},
        {notConnected, [&] { return text(sync(c.getInterfaceDetails())); }},
        {QStringLiteral("GatewayResult.ok([])"), [&] { return text(sync(c.getInterfaceBroadcastStats(QString()))); }},
        {notConnected, [&] { return text(sync(c.restartWirelessInterface("wlan1"))); }},
    };
    // The index in a failure message counts from 0 in table order, so operation 3 is
    // addHotspotUser.
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].second(), calls[i].first) << "operation " << i;
    EXPECT_THROW(sync(c.getActiveUserManagerSessions()), std::logic_error);
    // Checked after all the calls, so a single sentence from any of them fails the test.
    EXPECT_TRUE(peer->sentences().isEmpty());
}
