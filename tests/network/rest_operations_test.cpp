// Every REST gateway operation against the in-memory router: the requests it sends and the
// result it maps, one table per operation family.

#include "operation_cases.h"
#include "purge_scenarios.h"
#include "rest_fixture.h"

#include "core/network/gateway_errors.h"
#include "core/observability/error_handler.h"
#include "core/utils/clock.h"

#include <functional>
#include <stdexcept>

using namespace kiv;
using namespace kiv::test;

namespace {
using Row = RouterModel::Row;

// "METHOD target body" of each request, the body as sent.
std::vector<std::string> described(const QList<PeerRequest>& requests)
{
    std::vector<std::string> out;
    // The space before the body is added only when there is a body, so a plain read ends at its
    // target: "GET /rest/user-manager/user", with nothing after it to trip an exact comparison.
    for (const PeerRequest& r : requests)
        out.push_back((r.method + ' ' + r.target + (r.body.isEmpty() ? QByteArray() : ' ' + r.body)).toStdString());
    return out;
}

using Case = OperationCase;

// Starts a test with a logged-in client and an empty request record, so that expected request
// lists begin with the test's own first call.
class RestOperationsTest : public RestFixture {
protected:
    void SetUp() override
    {
        // Has to come first: it creates the peer and the client that connectTls uses.
        RestFixture::SetUp();
        // A fatal failure here makes GoogleTest skip the test body, so no test goes on with a
        // client that could not connect.
        ASSERT_TRUE(connectTls().ok);
        // Drops what the connect itself sent, which would otherwise head the first list a test
        // compares.
        peer->clearRequests();
    }

    RouterModel& model() { return peer->model(); }
    // Returns the id the model gave the row. Tests splice it into the expected requests and
    // replies, because ids are not fixed in advance.
    std::string add(const std::string& menu, const Row& row) { return model().add(menu, row).id; }

    void run(const std::vector<Case>& cases) { runCases(cases, [this] { return takeRequests(); }); }

    // Reads and empties the record in one step, so a call answers just the requests since the call
    // before it. The texts are made before the clear, because the clear discards what they are
    // made from.
    std::vector<std::string> takeRequests()
    {
        const auto out = described(peer->requests());
        peer->clearRequests();
        return out;
    }

    // Fills in the REST wording for the shared purge checks. The look-up prefix stops after "?",
    // so it fits both the read by name and the read of the whole list. The removal prefix stops
    // before the JSON body, where checkChunkedPurge counts the ids by their '*'. The lambda holds
    // this fixture, so the value must not outlive the test.
    PurgeWire purgeWire()
    {
        return {[this] { return takeRequests(); }, "GET /rest/ip/hotspot/user?",
                "GET /rest/ip/hotspot/user?.proplist=.id,name", "GET /rest/ip/hotspot/user?name=u1&.proplist=.id,name",
                "POST /rest/ip/hotspot/user/remove "};
    }

    // Takes effect only in a test that passes it to setClock; from then on that test moves time
    // forward by hand with advanceMs.
    FakeClock fakeClock;
};

// The text form of a success that carries no value. Calls that return an id or rows print those
// instead: an empty id gives "GatewayResult.ok()", without the null.
const char* const kOk = "GatewayResult.ok(null)";
}  // namespace

TEST_F(RestOperationsTest, HotspotUsersProfilesAndSessions)
{
    // The MAC is stored in lower case, so that binding the same address in upper case succeeds
    // only if the comparison ignores case. It is the first user added, and the user list at the
    // end is expected to begin with it.
    const std::string bound = add("ip/hotspot/user", {{"name", "4821"}, {"mac-address", "aa:bb:cc:00:00:01"}});
    // Without a mac-address, so binding it has to send a PATCH, where the bound user needs just
    // the look-up.
    const std::string unbound = add("ip/hotspot/user", {{"name", "5930"}});
    // Exists to be removed; the other two users are still needed by later cases.
    const std::string spare = add("ip/hotspot/user", {{"name", "6000"}});
    // The sessions request names eleven properties. The expected row shows the five this session
    // has, id included, while host-name is left out because the request does not ask for it.
    const std::string session = add("ip/hotspot/active", {{"user", "4821"},
                                                          {"address", "10.5.50.2"},
                                                          {"mac-address", "AA:BB:CC:00:00:01"},
                                                          {"uptime", "5m"},
                                                          {"host-name", "phone"}});
    const std::string users = "/rest/ip/hotspot/user";
    // The profile is created by a case, so its id is unknown while the table is being built. Its
    // removal is therefore matched only up to the '*' that begins a router id.
    const std::string profiles = "/rest/ip/hotspot/user/profile";

    // The cases share one router and depend on their order. "6000" is removed and then looked up
    // in vain, the session is disconnected twice, and the profile is created twice before it is
    // removed twice. Removal by name starts with a look-up and counts a missing name as success,
    // while disconnecting sends the id it is given straight away, so a session that has ended
    // comes back as the router's 400.
    run({
        {"add with both limits",
         [&] { return text(sync(client->addHotspotUser("7001", "7001", "1GB", "Kiv Batch B1", 1'073'741'824, "30d"))); },
         {"PUT " + users +
          R"( {"name":"7001","password":"7001","profile":"1GB","server":"all","limit-bytes-total":"1073741824",)"
          R"("limit-uptime":"30d","comment":"Kiv Batch B1"})"},
         kOk},
        {"add without limits sends the empty comment",
         [&] { return text(sync(client->addHotspotUser("7002", "7002", "1GB", QString(), 0, QString()))); },
         {"PUT " + users + R"( {"name":"7002","password":"7002","profile":"1GB","server":"all","comment":""})"}, kOk},
        {"add without a comment",
         [&] { return text(sync(client->addHotspotUser("7003", "7003", "1GB", std::nullopt))); },
         {"PUT " + users + R"( {"name":"7003","password":"7003","profile":"1GB","server":"all"})"}, kOk},
        {"adding a name that exists: the router keeps that user, so it is not this card",
         [&] { return text(sync(client->addHotspotUser("4821", "4821", "1GB", std::nullopt))); },
         {"PUT " + users + R"( {"name":"4821","password":"4821","profile":"1GB","server":"all"})"},
         "GatewayResult.err(ALREADY_EXISTS: failure: already have such name)"},
        {"a refusal without the router's JSON keeps its body",
         [&] {
             // The final 1 lets the rule answer a single request, which is this case's PUT. The
             // body is plain text, not JSON, yet it must still map to ALREADY_EXISTS with the
             // whole body as the message.
             peer->addRule(ReplyRule{"PUT", "/rest/ip/hotspot/user", 400, "failure: already have user 7009", 0,
                                     ReplyRule::Action::reply, 1});
             return text(sync(client->addHotspotUser("7009", "7009", "1GB", std::nullopt)));
         },
         {"PUT " + users + R"( {"name":"7009","password":"7009","profile":"1GB","server":"all"})"},
         "GatewayResult.err(ALREADY_EXISTS: failure: already have user 7009)"},
        {"any other 400 is the router's status",
         [&] {
             // The same status as in the case above, but the body does not speak of an existing
             // user. The error code is then built from the status, and the message is the raw JSON
             // body, not the detail text inside it.
             peer->addRule(ReplyRule{"PUT", "/rest/ip/hotspot/user", 400, R"({"detail":"input does not match"})", 0,
                                     ReplyRule::Action::reply, 1});
             return text(sync(client->addHotspotUser("7009", "7009", "1GB", std::nullopt)));
         },
         {"PUT " + users + R"( {"name":"7009","password":"7009","profile":"1GB","server":"all"})"},
         R"(GatewayResult.err(HTTP_400: {"detail":"input does not match"}))"},
        {"remove", [&] { return text(sync(client->removeHotspotUser("6000"))); },
         {"GET " + users + "?name=6000", "POST " + users + R"(/remove {"numbers":")" + spare + "\"}"}, kOk},
        {"remove a name the router lacks", [&] { return text(sync(client->removeHotspotUser("6000"))); },
         {"GET " + users + "?name=6000"}, kOk},
        {"bind to the MAC it has, in other case",
         [&] { return text(sync(client->bindVoucherToDevice("AA:BB:CC:00:00:01", "4821"))); },
         {"GET " + users + "?name=4821"}, kOk},
        {"bind to another MAC",
         [&] { return text(sync(client->bindVoucherToDevice("AA:BB:CC:00:00:09", "4821"))); },
         {"GET " + users + "?name=4821"},
         "GatewayResult.err(ALREADY_BOUND: Username is bound to a different MAC address)"},
        {"bind an unbound user: the MAC goes in upper case",
         [&] { return text(sync(client->bindVoucherToDevice(" aa:bb:cc:00:00:02", "5930"))); },
         {"GET " + users + "?name=5930", "PATCH " + users + "/" + unbound + R"( {"mac-address":"AA:BB:CC:00:00:02"})"},
         kOk},
        {"bind a user the router lacks", [&] { return text(sync(client->bindVoucherToDevice("AA:BB", "ghost"))); },
         {"GET " + users + "?name=ghost"}, "GatewayResult.err(USER_NOT_FOUND: Username not found on router)"},
        {"active sessions", [&] { return text(sync(client->getActiveSessions())); },
         {"GET /rest/ip/hotspot/active?.proplist=.id,user,address,mac-address,login-time,uptime,bytes-in,bytes-out,"
          "server,nas-port-id,profile"},
         QStringLiteral(R"(GatewayResult.ok([{".id":")") + QString::fromStdString(session) +
             R"(","user":"4821","address":"10.5.50.2","mac-address":"AA:BB:CC:00:00:01","uptime":"5m"}]))"},
        {"disconnect without an id", [&] { return text(sync(client->disconnectSessionById(QString()))); }, {},
         "GatewayResult.err(INVALID_ID: Session ID must not be empty)"},
        {"disconnect", [&] { return text(sync(client->disconnectSessionById(QString::fromStdString(session)))); },
         {R"(POST /rest/ip/hotspot/active/remove {"numbers":")" + session + "\"}"}, kOk},
        {"disconnect a session that ended",
         [&] { return text(sync(client->disconnectSessionById(QString::fromStdString(session)))); },
         {R"(POST /rest/ip/hotspot/active/remove {"numbers":")" + session + "\"}"},
         QStringLiteral("GatewayResult.err(HTTP_400: {\"detail\":\"no such item\u2026")},
        {"profile", [&] { return text(sync(client->createHotspotUserProfile("1GB", "2M/4M", "30d"))); },
         {"PUT " + profiles + R"( {"name":"1GB","rate-limit":"2M/4M","shared-users":"1","session-timeout":"30d"})"},
         kOk},
        {"the same profile again",
         [&] { return text(sync(client->createHotspotUserProfile("1GB", "2M/4M", QString()))); },
         {"PUT " + profiles + R"( {"name":"1GB","rate-limit":"2M/4M","shared-users":"1"})"}, kOk},
        {"remove the profile", [&] { return text(sync(client->removeHotspotUserProfile("1GB"))); },
         {"GET " + profiles + "?name=1GB", "POST " + profiles + R"(/remove {"numbers":"*)" + kMore}, kOk},
        {"remove a profile the router lacks", [&] { return text(sync(client->removeHotspotUserProfile("1GB"))); },
         {"GET " + profiles + "?name=1GB"}, kOk},
        {"users", [&] { return text(sync(client->getHotspotUsers())); }, {"GET " + users},
         QStringLiteral("GatewayResult.ok([{\".id\":\"") + QString::fromStdString(bound) + "\",\"name\":\"4821\"\u2026"},
    });
}

// Pins down the exact id in the removal, which the table above matches only by its beginning, and
// the encoding of a name with spaces.
TEST_F(RestOperationsTest, ProfileRemovalSendsTheIdItFound)
{
    // The two spaces have to reach the router as %20, giving "5GB%2030%20Days" in the query; the
    // id found under that name then goes into the removal body.
    const std::string id = add("ip/hotspot/user/profile", {{"name", "5GB 30 Days"}});
    EXPECT_TRUE(sync(client->removeHotspotUserProfile(QStringLiteral("5GB 30 Days"))).ok);
    EXPECT_EQ(takeRequests(), (std::vector<std::string>{"GET /rest/ip/hotspot/user/profile?name=5GB%2030%20Days",
                                                        R"(POST /rest/ip/hotspot/user/profile/remove {"numbers":")" +
                                                            id + "\"}"}));
    // Shows that the removal took effect in the model and was not merely sent.
    EXPECT_EQ(model().count("ip/hotspot/user/profile"), 0u);
}

TEST_F(RestOperationsTest, PurgeLooksUpToFiveNamesUpOneByOneAndReadsTheWholeListAbove)
{
    // The last case of this shared check purges "u1" from six users, so u2 to u6 remain when the
    // checks below begin.
    checkPurgeLookups(model(), *client, purgeWire());

    // Nothing to do, nothing found, and the User Manager's list.
    EXPECT_TRUE(sync(client->purgeUsersByUsernames({}, 50, QStringLiteral("hotspot"), 0)).ok);
    // An empty name list is a success that costs no request, not even a look-up.
    EXPECT_TRUE(takeRequests().empty());
    // "x" is given twice. The look-ups treat it as one name, so two requests go out, but the
    // message counts the names as they were passed and speaks of 3.
    EXPECT_EQ(text(sync(client->purgeUsersByUsernames({"x", "y", "x"}, 50, QStringLiteral("usermanager"), 0))),
              "GatewayResult.err(NAME_MISMATCH: None of the 3 target username(s) were found on the router "
              "(usermanager engine).)");
    EXPECT_EQ(takeRequests(), (std::vector<std::string>{"GET /rest/user-manager/user?name=x&.proplist=.id,name",
                                                        "GET /rest/user-manager/user?name=y&.proplist=.id,name"}));
    // Added after the purge above, which had to find none of its names. The id is needed to check
    // the removal body below.
    const std::string um = add("user-manager/user", {{"name", "u9"}});
    EXPECT_TRUE(sync(client->purgeUsersByUsernames({"u9"}, 1, QStringLiteral("usermanager"), 0)).ok);
    // The look-up comes first, so the removal is the last request. It goes to the User Manager's
    // menu, which shows that the engine argument picks the menu for this purge.
    EXPECT_EQ(takeRequests().back(), R"(POST /rest/user-manager/user/remove {"numbers":")" + um + "\"}");

    // A failed look-up stops the purge with its own code.
    peer->addRule(ReplyRule{"GET", "/rest/ip/hotspot/user", 503, "busy", 0, ReplyRule::Action::reply, 1});
    // "u1" is already gone from the router at this point. Were the 503 taken for an empty answer,
    // the purge would report that no name was found; instead the look-up's own status comes
    // through.
    EXPECT_EQ(text(sync(client->purgeUsersByUsernames({"u1"}, 50, QStringLiteral("hotspot"), 0))),
              "GatewayResult.err(HTTP_503: busy)");
}

// Runs the shared chunk check over REST, then looks at the exact form of the final request.
TEST_F(RestOperationsTest, PurgeRemovesInChunksAndNamesTheChunkAndIdThatStopIt)
{
    const auto [sent, kept] = checkChunkedPurge(model(), *client, purgeWire());
    // Chunk 2 holds card51 to card100, and its 37th entry is card87. After the chunk is refused
    // its ids go out singly, so the last request carries that one id and nothing follows the
    // refusal.
    EXPECT_EQ(sent.back(), R"(POST /rest/ip/hotspot/user/remove {"numbers":")" + kept + "\"}");
}

TEST_F(RestOperationsTest, UserManagerOperations)
{
    const std::string user = add("user-manager/user", {{"name", "4821"}});
    // The two bytes are the UTF-8 form of one Arabic letter, so the query must read %D8%B9%201:
    // two encoded bytes, an encoded space and the digit. The space also ends the hex escape in
    // this literal; a digit directly after \xb9 would be read as part of it.
    const std::string arabic = add("user-manager/user", {{"name", "\xd8\xb9 1"}});
    // Added without starts-when. The model reports it as "assigned", as the profile listing shows,
    // and that is what makes the later createProfile call for "1GB" send a PATCH.
    const std::string profile = add("user-manager/profile", {{"name", "1GB"}});
    const std::string limitation = add("user-manager/limitation", {{"name", "limit_1GB"}});

    // Later cases build on earlier ones: "7001" is added, refused as a duplicate and then given
    // its profile, and "5GB" is created before it is created again. A refused duplicate profile is
    // read back by name and patched only when its starts-when is not yet "first-auth". For the
    // limitation, " 4M/2M" is trimmed and split into tx 4M and rx 2M, the zero argument is left
    // out of the body, and 2,592,000 seconds (30 days) is sent as "2592000s".
    run({
        {"users", [&] { return text(sync(client->getUserManagerUsers())); }, {"GET /rest/user-manager/user"},
         QStringLiteral("GatewayResult.ok([{\".id\":\"") + QString::fromStdString(user) + "\u2026"},
        {"add: the profile is given later",
         [&] { return text(sync(client->addUserManagerUser("7001", "7001", "1GB", "Kiv Batch B1"))); },
         {R"(PUT /rest/user-manager/user {"name":"7001","password":"7001","comment":"Kiv Batch B1"})"}, kOk},
        {"add a name that exists",
         [&] { return text(sync(client->addUserManagerUser("7001", "7001", "1GB", std::nullopt))); },
         {R"(PUT /rest/user-manager/user {"name":"7001","password":"7001"})"},
         "GatewayResult.err(ALREADY_EXISTS: failure: already have such name)"},
        {"assign", [&] { return text(sync(client->assignUserManagerUserProfile("7001", "1GB"))); },
         {R"(PUT /rest/user-manager/user-profile {"user":"7001","profile":"1GB"})"}, kOk},
        {"remove", [&] { return text(sync(client->removeUserManagerUser("\xd8\xb9 1"))); },
         {"GET /rest/user-manager/user?name=%D8%B9%201",
          R"(POST /rest/user-manager/user/remove {"numbers":")" + arabic + "\"}"},
         kOk},
        {"remove a user the router lacks", [&] { return text(sync(client->removeUserManagerUser("ghost"))); },
         {"GET /rest/user-manager/user?name=ghost"}, kOk},
        {"profiles", [&] { return text(sync(client->getUserManagerProfiles())); }, {"GET /rest/user-manager/profile"},
         QStringLiteral("GatewayResult.ok([{\".id\":\"") + QString::fromStdString(profile) +
             "\",\"name\":\"1GB\",\"starts-when\":\"assigned\"}])"},
        {"create a profile: its validity starts at the first login",
         [&] { return text(sync(client->createProfile("5GB", "30d"))); },
         {R"(PUT /rest/user-manager/profile {"name":"5GB","validity":"30d","override-shared-users":"1","starts-when":"first-auth"})"},
         "GatewayResult.ok(*\u2026"},
        {"create it again: no id, and nothing to bring", [&] { return text(sync(client->createProfile("5GB", "30d"))); },
         {R"(PUT /rest/user-manager/profile {"name":"5GB","validity":"30d","override-shared-users":"1","starts-when":"first-auth"})",
          "GET /rest/user-manager/profile?name=5GB"},
         "GatewayResult.ok()"},
        {"an older profile of the name is brought to the first login",
         [&] { return text(sync(client->createProfile("1GB", "30d"))); },
         {R"(PUT /rest/user-manager/profile {"name":"1GB","validity":"30d","override-shared-users":"1","starts-when":"first-auth"})",
          "GET /rest/user-manager/profile?name=1GB",
          "PATCH /rest/user-manager/profile/" + profile + R"( {"starts-when":"first-auth"})"},
         "GatewayResult.ok()"},
        {"limitation",
         [&] { return text(sync(client->createLimitation("limit_5GB", " 4M/2M", 5'368'709'120, 0, 2'592'000))); },
         {R"(PUT /rest/user-manager/limitation {"name":"limit_5GB","rate-limit-tx":"4M","rate-limit-rx":"2M",)"
          R"("download-limit":"5368709120","uptime-limit":"2592000s"})"},
         "GatewayResult.ok(*\u2026"},
        {"link", [&] { return text(sync(client->createProfileLimitation("limit_5GB", "5GB"))); },
         {R"(PUT /rest/user-manager/profile-limitation {"profile":"5GB","limitation":"limit_5GB"})"}, kOk},
        {"remove a profile", [&] { return text(sync(client->removeUserManagerProfile("1GB"))); },
         {"GET /rest/user-manager/profile?name=1GB",
          R"(POST /rest/user-manager/profile/remove {"numbers":")" + profile + "\"}"},
         kOk},
        {"remove a limitation", [&] { return text(sync(client->removeUserManagerLimitation("limit_1GB"))); },
         {"GET /rest/user-manager/limitation?name=limit_1GB",
          R"(POST /rest/user-manager/limitation/remove {"numbers":")" + limitation + "\"}"},
         kOk},
        {"remove a limitation the router lacks",
         [&] { return text(sync(client->removeUserManagerLimitation("limit_1GB"))); },
         {"GET /rest/user-manager/limitation?name=limit_1GB"}, kOk},
    });

    // Duplicates the router reports as 422 or "already" count as success.
    const struct {
        // The first row has to pass on its status, since its body "dup" says nothing of an
        // existing item. The second has to pass on the word "already" in its body, since 400 alone
        // is an error. The third has neither.
        int status;
        QByteArray body;
        // What each of the two calls should report under the same refusal: the profile assignment
        // here, the profile creation in the next field.
        bool assignOk;
        bool profileOk;
    } refusals[] = {
        {422, "dup", true, true},
        {400, R"({"detail":"failure: user already has profile"})", true, true},
        {500, "boom", false, false},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.status);
        // The pattern covers both the user-profile and the profile menu, and the count of 2
        // matches the two PUTs that follow, one from each call. Since the rule is for PUT, the
        // read after a duplicate profile still reaches the model, where "5GB" exists from the
        // table above.
        peer->addRule(ReplyRule{"PUT", "/rest/user-manager/*", r.status, r.body, 0, ReplyRule::Action::reply, 2});
        const EmptyResult assigned = sync(client->assignUserManagerUserProfile("7001", "5GB"));
        EXPECT_EQ(assigned.ok, r.assignOk) << assigned.toString().toStdString();
        // A refused creation brings back no new id, so success here carries an empty string; a
        // real creation in the table above returned an id starting with '*'.
        const IdResult created = sync(client->createProfile("5GB", "30d"));
        EXPECT_EQ(created.ok, r.profileOk) << created.toString().toStdString();
        if (created.ok)
            EXPECT_EQ(created.data, QString());
        else
            EXPECT_EQ(created.errorCode, QStringLiteral("HTTP_500"));
    }

    // A malformed rate limit throws before anything is sent.
    peer->clearRequests();
    // The units are in lower case, while the table's " 4M/2M" was accepted. The caller sees an
    // exception here, not a failed result, so code that passes on a typed-in rate has to be ready
    // for both.
    EXPECT_THROW(sync(client->createLimitation("limit_x", "4m/2m", 0, 0, std::nullopt)), std::invalid_argument);
    EXPECT_TRUE(peer->requests().isEmpty());
}

TEST_F(RestOperationsTest, ActiveUserManagerSessionsPollOnTheirOwnConnectionAndPauseWhenMissing)
{
    // Set before the first poll, so that the pause after a 404 is measured on the clock the test
    // moves.
    setClock(&fakeClock);
    // Two sessions, one active and one ended. The poll asks with active=true, so a single row has
    // to come back.
    add("user-manager/session", {{"user", "4821"}, {"active", "true"}, {"calling-station-id", "AA:BB"}});
    add("user-manager/session", {{"user", "5930"}, {"active", "false"}});
    ASSERT_TRUE(sync(client->getSystemResources()).ok);  // a request on the session's connection
    // Kept before the record is cleared, to compare with the connection the poll uses.
    const int sessionConnection = peer->requests().last().connection;
    peer->clearRequests();

    const RowsResult active = sync(client->getActiveUserManagerSessions());
    ASSERT_TRUE(active.ok) << active.toString().toStdString();
    ASSERT_EQ(active.data->size(), 1u);
    EXPECT_EQ(rowText(active.data->front(), "user"), QStringLiteral("4821"));
    ASSERT_EQ(peer->requests().size(), 1);
    EXPECT_EQ(peer->requests().first().target, "/rest/user-manager/session?active=true");
    // The poll must not travel on the connection that carries the ordinary requests.
    EXPECT_NE(peer->requests().first().connection, sessionConnection);

    // No User Manager: one 404, then 300 s of empty answers without a request.
    model().removeMenu("user-manager/session");
    peer->clearRequests();
    EXPECT_EQ(sync(client->getActiveUserManagerSessions()).errorCode, QStringLiteral("HTTP_404"));
    // One second short of the 300 s pause, so the next poll has to answer by itself.
    fakeClock.advanceMs(299'000);
    const RowsResult paused = sync(client->getActiveUserManagerSessions());
    EXPECT_TRUE(paused.ok);
    EXPECT_TRUE(paused.data->empty());
    // Still the one request that met the 404. The paused answer is a success with no rows, so a
    // caller cannot tell it from a router on which nobody is logged in.
    EXPECT_EQ(peer->requests().size(), 1);
    // Brings the total to 300,001 ms since the 404, just past the pause. The poll asks again, and
    // its second 404 starts a new pause.
    fakeClock.advanceMs(1'001);
    EXPECT_EQ(sync(client->getActiveUserManagerSessions()).errorCode, QStringLiteral("HTTP_404"));
    EXPECT_EQ(peer->requests().size(), 2);

    // A connect clears the pause.
    ASSERT_TRUE(connectTls().ok);
    peer->clearRequests();
    // The clock has not moved since the second 404, so without the connect this poll would still
    // be paused and would return an empty success.
    EXPECT_EQ(sync(client->getActiveUserManagerSessions()).errorCode, QStringLiteral("HTTP_404"));
    EXPECT_EQ(peer->requests().size(), 1);

    // A dropped connection: "UM_ACTIVE_ERROR", and the next poll opens a new connection.
    fakeClock.advanceMs(300'001);
    // The 300,001 ms above outlast the pause begun by the latest 404. Without them the poll would
    // send nothing and would not meet the rule that closes the connection.
    model().addMenu("user-manager/session", "");
    // With -1 in place of a count, the rule stands until clearRules, so a repeated attempt would
    // be cut off as well.
    peer->addRule(ReplyRule{"GET", "/rest/user-manager/session", {}, {}, 0, ReplyRule::Action::close, -1});
    const RowsResult dropped = sync(client->getActiveUserManagerSessions());
    EXPECT_EQ(dropped.errorCode, QStringLiteral("UM_ACTIVE_ERROR"));
    EXPECT_TRUE(dropped.message->contains(QStringLiteral("SocketException"))) << dropped.message->toStdString();
    peer->clearRules();
    // Taken before the next poll adds its own request, which then becomes the last one.
    const int droppedConnection = peer->requests().last().connection;
    // Success straight after the drop, with no time passed on the clock, shows that a broken
    // connection does not start the pause that a 404 does.
    EXPECT_TRUE(sync(client->getActiveUserManagerSessions()).ok);
    EXPECT_NE(peer->requests().last().connection, droppedConnection);
}

TEST_F(RestOperationsTest, SessionHistoryReadsEveryEndedSessionOnAConnectionOfItsOwn)
{
    // The end of this test looks for a line logged by the error handler, so the handler is set up
    // before any call is made.
    QCoro::waitFor(ErrorHandler::instance().init());
    // The ended session carries a calling-station-id that the request does not name, so it must be
    // absent from the result. The second session is active and has to be filtered out.
    add("user-manager/session", {{"user", "4821"}, {"active", "false"}, {"ended", "2024-01-05 10:20:30"},
                                 {"calling-station-id", "AA:BB"}});
    add("user-manager/session", {{"user", "5930"}, {"active", "true"}});
    // Used twice: as the exact target of the request, and inside the message of the failed read,
    // which quotes the full path with its query.
    const QString path = QStringLiteral(
        "/rest/user-manager/session?.proplist=user,nas-port-id,called-station-id,started,ended,uptime,upload,"
        "download,active&active=false");

    // The window is the caller's: a date in the future still gives every ended session.
    const RowsResult history = sync(client->getSessionHistory(QDateTime::currentDateTime().addYears(1)));
    ASSERT_TRUE(history.ok) << history.toString().toStdString();
    // The properties stand in the order of the stored row, with active before ended, although the
    // request names them the other way round.
    EXPECT_EQ(history.toString(), R"(GatewayResult.ok([{"user":"4821","active":"false","ended":"2024-01-05 10:20:30"}]))");
    ASSERT_EQ(peer->requests().size(), 1);
    EXPECT_EQ(peer->requests().first().target, path.toUtf8());
    // Saved now because the next call appends to the same record.
    const int first = peer->requests().first().connection;
    sync(client->getSessionHistory(QDateTime()));
    EXPECT_NE(peer->requests().last().connection, first);  // each call has its own client

    model().removeMenu("user-manager/session");
    // Has to exist before the failing call, or the line that call logs would be missed.
    LogCapture log;
    const RowsResult missing = sync(client->getSessionHistory(QDateTime()));
    // A general code takes the place of HTTP_404 here; the status and the body survive only in the
    // message. That differs from the active-session poll, where the same missing menu gives
    // HTTP_404.
    EXPECT_EQ(missing.errorCode, QStringLiteral("SESSION_HISTORY_ERROR"));
    EXPECT_TRUE(missing.message->startsWith(QStringLiteral("Exception: HTTP 404 from ") + path +
                                            QStringLiteral(": {\"detail\":\"no such command")))
        << missing.message->toStdString();
    // Lets queued events run before the log is searched, so a line delivered through the event
    // loop is counted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.contains(QStringLiteral("[ErrorHandler][ERROR] mikrotik_api:/rest/user-manager/session: ")));
}

TEST_F(RestOperationsTest, SystemAndNetworkReads)
{
    // This row and the three below each carry one property that the matching request does not ask
    // for: server, dynamic, next-pool and profile. Their absence from the expected texts shows
    // that the property list is honoured.
    add("ip/dhcp-server/lease", {{"mac-address", "AA:BB:CC:00:00:01"}, {"address", "10.5.50.2"}, {"status", "bound"},
                                 {"server", "dhcp1"}});
    add("ip/arp", {{"interface", "bridge"}, {"address", "10.5.50.2"}, {"mac-address", "AA:BB:CC:00:00:01"},
                   {"status", "reachable"}, {"dynamic", "true"}});
    add("ip/pool", {{"name", "hs-pool"}, {"ranges", "10.5.50.2-10.5.50.254"}, {"next-pool", "none"}});
    add("ip/hotspot", {{"name", "hotspot1"}, {"interface", "bridge"}, {"profile", "hsprof1"}});
    // Resources and clock are read whole, the others with a property list; the hotspot servers are
    // read by a POST whose body holds that list as a JSON array. The resources text needs the
    // raw-string delimiter J because "(stable)" is followed by a quote, which would end a plain
    // raw string early.
    run({
        {"resources", [&] { return text(sync(client->getSystemResources())); }, {"GET /rest/system/resource"},
         R"J(GatewayResult.ok({"uptime":"3d4h5m6s","version":"7.16.2 (stable)","build-time":…)J"},
        {"clock", [&] { return text(sync(client->getSystemClock())); }, {"GET /rest/system/clock"},
         R"(GatewayResult.ok({"time":"12:00:00","date":"2024-12-01","time-zone-name":"Asia/Baghdad","gmt-offset":"+03:00"}))"},
        {"leases", [&] { return text(sync(client->getDhcpLeases())); },
         {"GET /rest/ip/dhcp-server/lease?.proplist=mac-address,address,host-name,status,expires-after"},
         R"(GatewayResult.ok([{"mac-address":"AA:BB:CC:00:00:01","address":"10.5.50.2","status":"bound"}]))"},
        {"arp", [&] { return text(sync(client->getArpTable())); },
         {"GET /rest/ip/arp?.proplist=interface,address,mac-address,status"},
         R"(GatewayResult.ok([{"interface":"bridge","address":"10.5.50.2","mac-address":"AA:BB:CC:00:00:01","status":"reachable"}]))"},
        {"pools", [&] { return text(sync(client->getIpPools())); }, {"GET /rest/ip/pool?.proplist=name,ranges"},
         R"(GatewayResult.ok([{"name":"hs-pool","ranges":"10.5.50.2-10.5.50.254"}]))"},
        {"hotspot servers", [&] { return text(sync(client->getHotspotServers())); },
         {R"(POST /rest/ip/hotspot/print {".proplist":["name","interface"]})"},
         R"(GatewayResult.ok([{"name":"hotspot1","interface":"bridge"}]))"},
    });

    // The fallback chain: the print, the menu, then the server menu, whose answer stands.
    const std::vector<std::string> chain = {R"(POST /rest/ip/hotspot/print {".proplist":["name","interface"]})",
                                            "GET /rest/ip/hotspot?.proplist=name,interface",
                                            "GET /rest/ip/hotspot/server?.proplist=name,interface"};
    // A rule with a count of 1 is used up by one request, so each round below sets its rules
    // again. In this round the print fails and the menu answers.
    peer->addRule(ReplyRule{"POST", "/rest/ip/hotspot/print", 400, "no", 0, ReplyRule::Action::reply, 1});
    EXPECT_EQ(text(sync(client->getHotspotServers())), R"(GatewayResult.ok([{"name":"hotspot1","interface":"bridge"}]))");
    // Just the first two steps of the chain: once the menu has answered, the server menu is not
    // asked.
    EXPECT_EQ(takeRequests(), std::vector<std::string>(chain.begin(), chain.begin() + 2));
    peer->addRule(ReplyRule{"POST", "/rest/ip/hotspot/print", 400, "no", 0, ReplyRule::Action::reply, 1});
    peer->addRule(ReplyRule{"GET", "/rest/ip/hotspot", 500, "down", 0, ReplyRule::Action::reply, 1});
    // The print gave 400 and the menu 500, and the model has no server menu. The 404 of that last
    // step is what the caller sees, not one of the earlier errors.
    EXPECT_TRUE(text(sync(client->getHotspotServers())).startsWith("GatewayResult.err(HTTP_404: "));
    EXPECT_EQ(takeRequests(), chain);
    peer->addRule(ReplyRule{"POST", "/rest/ip/hotspot/print", 400, "no", 0, ReplyRule::Action::reply, 1});
    peer->addRule(ReplyRule{"GET", "/rest/ip/hotspot", 500, "down", 0, ReplyRule::Action::reply, 1});
    // Here the third step succeeds, so the call is a success and the two failures before it leave
    // no trace in the result.
    peer->addRule(ReplyRule{"GET", "/rest/ip/hotspot/server", 200, R"([{"name":"hs2","interface":"ether2"}])", 0,
                            ReplyRule::Action::reply, 1});
    EXPECT_EQ(text(sync(client->getHotspotServers())), R"(GatewayResult.ok([{"name":"hs2","interface":"ether2"}]))");
}

TEST_F(RestOperationsTest, FailedLoginsAreTheHotspotLoginEntriesOfTheWholeLog)
{
    // Two of the six entries count: the first, and the third in spite of its mixed case. The
    // others each fail one condition: a login outside the hotspot topic, a hotspot message that is
    // no failure, a hotspot entry without a message, and a failure message without topics. The
    // last two also show that a missing property is tolerated.
    model().replaceRows("log", {
        {{"time", "10:00:01"}, {"topics", "hotspot,info,debug"}, {"message", "4821 (10.5.50.2): login failed"}},
        {{"time", "10:00:02"}, {"topics", "system,info"}, {"message", "user admin login via web"}},
        {{"time", "10:00:03"}, {"topics", "HOTSPOT,Info"}, {"message", "5930: LOGIN FAILED: bad password"}},
        {{"time", "10:00:04"}, {"topics", "hotspot,info"}, {"message", "4821 logged out"}},
        {{"time", "10:00:05"}, {"topics", "hotspot"}},
        {{"time", "10:00:06"}, {"message", "login failed"}},
    });
    const RowsResult failed = sync(client->getFailedLogins());
    ASSERT_TRUE(failed.ok);
    // The request has no filter, so the choosing is done by the client after the whole log has
    // arrived.
    EXPECT_EQ(takeRequests(), (std::vector<std::string>{"GET /rest/log?.proplist=time,topics,message"}));
    ASSERT_EQ(failed.data->size(), 2u);
    EXPECT_EQ(rowText((*failed.data)[0], "time"), QStringLiteral("10:00:01"));
    EXPECT_EQ(rowText((*failed.data)[1], "time"), QStringLiteral("10:00:03"));
    EXPECT_FALSE((*failed.data)[0].contains(".id"));  // only the three properties asked for

    peer->addRule(ReplyRule{"GET", "/rest/log", 401, "denied", 0, ReplyRule::Action::reply, 1});
    // A refused read stays an error; turned into an empty list it would look like a log without
    // failed logins.
    EXPECT_EQ(text(sync(client->getFailedLogins())), "GatewayResult.err(HTTP_401: denied)");
}

TEST_F(RestOperationsTest, WalledGardenAndIpBindings)
{
    // The menu path is also used to check a DELETE below, where the item id follows it as a
    // further path segment.
    const std::string garden = "/rest/ip/hotspot/walled-garden";
    const std::string bindings = "/rest/ip/hotspot/ip-binding";
    // A walled-garden entry leaves out a missing comment, while a bypass sends it empty. A bypass
    // adds the address only when there is one, and a block returns no id although it creates a
    // binding too. The two refused ids matter because a delete puts the id into the URL path,
    // where the slashes of "*1/../../system/reset" would lead to a different menu; the check
    // therefore comes before sending.
    run({
        {"allow a host without a comment", [&] { return text(sync(client->addWalledGardenEntry({}, "*.example.com"))); },
         {"PUT " + garden + R"( {"dst-host":"*.example.com","action":"allow"})"}, "GatewayResult.ok(*\u2026"},
        {"with a comment", [&] { return text(sync(client->addWalledGardenEntry("Portal", "portal.example.com"))); },
         {"PUT " + garden + R"( {"dst-host":"portal.example.com","action":"allow","comment":"Portal"})"},
         "GatewayResult.ok(*\u2026"},
        {"bypass without an address: the MAC in upper case, the empty comment sent",
         [&] { return text(sync(client->addIpBinding({}, {}, "aa:bb:cc:dd:ee:01"))); },
         {"PUT " + bindings + R"( {"mac-address":"AA:BB:CC:DD:EE:01","type":"bypassed","server":"all","comment":""})"},
         "GatewayResult.ok(*\u2026"},
        {"bypass with an address", [&] { return text(sync(client->addIpBinding("10.5.50.9", "Desk", "AA:BB:CC:DD:EE:02"))); },
         {"PUT " + bindings +
          R"( {"mac-address":"AA:BB:CC:DD:EE:02","type":"bypassed","server":"all","comment":"Desk","address":"10.5.50.9"})"},
         "GatewayResult.ok(*\u2026"},
        {"block", [&] { return text(sync(client->blockMacAddress("Flagged", "aa:bb:cc:dd:ee:03"))); },
         {"PUT " + bindings + R"( {"mac-address":"AA:BB:CC:DD:EE:03","type":"blocked","server":"all","comment":"Flagged"})"},
         kOk},
        {"an id that is not a router id is refused unsent",
         [&] { return text(sync(client->deleteIpBinding("*1/../../system/reset"))); }, {},
         "GatewayResult.err(INVALID_ID: Not a router item id: \"*1/../../system/reset\")"},
        {"the same for the walled garden", [&] { return text(sync(client->deleteWalledGardenEntry(""))); }, {},
         "GatewayResult.err(INVALID_ID: Not a router item id: \"\")"},
    });

    // Finds the two entries made in the table; the refused delete left both in place.
    const RowsResult entries = sync(client->getWalledGardenEntries());
    ASSERT_TRUE(entries.ok);
    ASSERT_EQ(entries.data->size(), 2u);
    EXPECT_EQ(rowText(entries.data->front(), "action"), QStringLiteral("allow"));
    const QString entry = rowText(entries.data->front(), ".id");
    EXPECT_TRUE(sync(client->deleteWalledGardenEntry(entry)).ok);
    // Deleting by id sends the request without a look-up, so a second delete is the router's 404.
    // Removing a hotspot user by name is different: there a missing item counts as success.
    const EmptyResult gone = sync(client->deleteWalledGardenEntry(entry));
    EXPECT_EQ(gone.errorCode, QStringLiteral("HTTP_404"));
    EXPECT_EQ(takeRequests().back(), "DELETE " + garden + "/" + entry.toStdString());

    // Two bypasses and one block were added in that order, so the block is expected at index 2.
    const RowsResult all = sync(client->getIpBindings());
    ASSERT_TRUE(all.ok);
    ASSERT_EQ(all.data->size(), 3u);
    EXPECT_EQ(rowText((*all.data)[2], "type"), QStringLiteral("blocked"));
    EXPECT_TRUE(sync(client->deleteIpBinding(rowText((*all.data)[0], ".id"))).ok);
    EXPECT_EQ(model().count("ip/hotspot/ip-binding"), 2u);

    // The router refuses a walled-garden action it does not know.
    EXPECT_EQ(sync(client->put(QString::fromStdString(garden), {{"dst-host", "x"}, {"action", "accept"}})).errorCode,
              QStringLiteral("HTTP_400"));
}

TEST_F(RestOperationsTest, UnblockRemovesEveryBlockedBindingOfTheMacWhateverItsCase)
{
    // Four bindings that differ in one respect each: this MAC blocked, the same MAC bypassed, the
    // same MAC blocked but stored in lower case, and another MAC blocked. The first and third have
    // to go.
    const std::string blockedA = add("ip/hotspot/ip-binding", {{"mac-address", "AA:BB:CC:DD:EE:03"}, {"type", "blocked"}});
    const std::string bypassed = add("ip/hotspot/ip-binding", {{"mac-address", "AA:BB:CC:DD:EE:03"}, {"type", "bypassed"}});
    const std::string blockedB = add("ip/hotspot/ip-binding", {{"mac-address", "aa:bb:cc:dd:ee:03"}, {"type", "blocked"}});
    const std::string other = add("ip/hotspot/ip-binding", {{"mac-address", "AA:BB:CC:DD:EE:04"}, {"type", "blocked"}});

    EXPECT_TRUE(sync(client->unblockMacAddress(QStringLiteral("aa:bb:cc:dd:ee:03"))).ok);
    // The listing is read without a filter and the matching is done on the client, so the case of
    // the stored address does not matter. Each match then gets a removal of its own, in the order
    // of the list.
    EXPECT_EQ(takeRequests(),
              (std::vector<std::string>{"GET /rest/ip/hotspot/ip-binding",
                                        R"(POST /rest/ip/hotspot/ip-binding/remove {"numbers":")" + blockedA + "\"}",
                                        R"(POST /rest/ip/hotspot/ip-binding/remove {"numbers":")" + blockedB + "\"}"}));
    // Both survivors share something with the removed ones, the MAC here and the blocked type
    // below, so neither property alone may lead to a removal.
    EXPECT_TRUE(model().find("ip/hotspot/ip-binding", bypassed));
    EXPECT_TRUE(model().find("ip/hotspot/ip-binding", other));

    // No blocked binding: success after the listing alone.
    EXPECT_TRUE(sync(client->unblockMacAddress(QStringLiteral("AA:BB:CC:DD:EE:03"))).ok);
    // The bypassed binding of this MAC is still listed but does not count as blocked, so no
    // removal follows.
    EXPECT_EQ(takeRequests().size(), 1u);

    // A removal the router refuses: the failure names what is gone and what is not.
    const std::string refused = add("ip/hotspot/ip-binding", {{"mac-address", "AA:BB:CC:DD:EE:05"}, {"type", "blocked"}});
    // With three blocked bindings the test can tell whether the work stops at the first refusal or
    // goes on to the rest.
    const std::string second = add("ip/hotspot/ip-binding", {{"mac-address", "AA:BB:CC:DD:EE:05"}, {"type", "blocked"}});
    const std::string third = add("ip/hotspot/ip-binding", {{"mac-address", "AA:BB:CC:DD:EE:05"}, {"type", "blocked"}});
    // The single use falls on the first removal. The other two reach the model and succeed, so one
    // refusal does not end the loop.
    peer->addRule(ReplyRule{"POST", "/rest/ip/hotspot/ip-binding/remove", 500, "busy", 0, ReplyRule::Action::reply, 1});
    const EmptyResult partial = sync(client->unblockMacAddress(QStringLiteral("AA:BB:CC:DD:EE:05")));
    EXPECT_EQ(partial.errorCode, QStringLiteral("UNBLOCK_ERROR"));
    // The message first gives the id that stayed, with the router's code and text, then the two
    // ids removed after it. A caller can tell from it that the MAC is still partly blocked.
    EXPECT_EQ(partial.message, QStringLiteral("Could not remove every blocked binding of AA:BB:CC:DD:EE:05: ") +
                                   QString::fromStdString(refused) + QStringLiteral(" (HTTP_500: busy). Removed: ") +
                                   QString::fromStdString(second) + QStringLiteral(", ") +
                                   QString::fromStdString(third) + QStringLiteral("."));
    EXPECT_TRUE(model().find("ip/hotspot/ip-binding", refused));
    EXPECT_FALSE(model().find("ip/hotspot/ip-binding", third));

    // A failed listing is the answer.
    peer->addRule(ReplyRule{"GET", "/rest/ip/hotspot/ip-binding", 500, "down", 0, ReplyRule::Action::reply, 1});
    EXPECT_EQ(text(sync(client->unblockMacAddress(QStringLiteral("AA:BB:CC:DD:EE:05")))),
              "GatewayResult.err(HTTP_500: down)");
}

TEST_F(RestOperationsTest, WirelessClientsMergeByMacAndAMissingSourcePausesFor300s)
{
    // Set before the first read, so that the pause of a missing source can be stepped through by
    // hand.
    setClock(&fakeClock);
    // The first MAC has a leading blank and lower-case letters, to test the merge. The second row
    // has no MAC and is dropped, as there is nothing to merge it by.
    model().replaceRows("interface/wireless/registration-table",
                        {{{"mac-address", " aa:bb:cc:00:00:01"}, {"interface", "wlan1"}, {"signal-to-noise", "40"}},
                         {{"interface", "wlan1"}},
                         {{"mac-address", "AA:BB:CC:00:00:02"}, {"interface", "wlan2"}}});
    // The first row is the device already listed under wlan1 once blanks and case are set aside;
    // the second is known to this source alone.
    model().replaceRows("caps-man/registration-table",
                        {{{"mac-address", "AA:BB:CC:00:00:01"}, {"interface", "cap1"}},
                         {{"mac-address", "AA:BB:CC:00:00:03"}, {"interface", "cap2"}}});
    // This source is also asked for signal, a property the other two requests do not contain.
    const std::string wifi = "GET /rest/interface/wifi/registration-table?.proplist=mac-address,interface,signal,"
                             "signal-to-noise,tx-ccq,bytes";
    const std::string wlan = "GET /rest/interface/wireless/registration-table?.proplist=mac-address,interface,"
                             "signal-to-noise,tx-ccq,bytes";
    const std::string capsman = "GET /rest/caps-man/registration-table?.proplist=mac-address,interface,"
                                "signal-to-noise,tx-ccq,bytes";

    // The router has no interface/wifi menu: 404, and the others still answer.
    const RowsResult clients = sync(client->getWirelessClients());
    ASSERT_TRUE(clients.ok);
    EXPECT_EQ(takeRequests(), (std::vector<std::string>{wifi, wlan, capsman}));
    // For a MAC seen twice the earlier source wins, so the wlan1 row stays and the cap1 row is
    // dropped. Trimming and upper case serve only the comparison: the row keeps its address as the
    // router sent it, leading blank included. Each row gains a _source entry naming where it came
    // from.
    EXPECT_EQ(clients.toString(),
              R"(GatewayResult.ok([{"mac-address":" aa:bb:cc:00:00:01","interface":"wlan1","signal-to-noise":"40","_source":"wlan"},)"
              R"({"mac-address":"AA:BB:CC:00:00:02","interface":"wlan2","_source":"wlan"},)"
              R"({"mac-address":"AA:BB:CC:00:00:03","interface":"cap2","_source":"capsman"}]))");

    // One second before the pause ends. The pause belongs to the one source that gave the 404, so
    // the other two are still asked and give the same three rows.
    fakeClock.advanceMs(299'000);
    EXPECT_EQ(sync(client->getWirelessClients()).data->size(), 3u);
    EXPECT_EQ(takeRequests(), (std::vector<std::string>{wlan, capsman}));
    // Now 300,001 ms after the first 404, so the missing menu is tried once more, and its new 404
    // starts the pause over.
    fakeClock.advanceMs(1'001);
    sync(client->getWirelessClients());
    EXPECT_EQ(takeRequests(), (std::vector<std::string>{wifi, wlan, capsman}));

    // The wifi menu appears; its rows come first.
    model().replaceRows("interface/wifi/registration-table",
                        {{{"mac-address", "AA:BB:CC:00:00:02"}, {"interface", "wifi1"}, {"signal", "-60"}}});
    // Needed although the menu now exists: the pause from the latest 404 would keep it from being
    // asked.
    fakeClock.advanceMs(300'001);
    const RowsResult merged = sync(client->getWirelessClients());
    // Still three devices. The address ending in 02 now comes from wifi1 and its wlan2 row gives
    // way, while 01 stays with wlan and 03 with capsman.
    ASSERT_EQ(merged.data->size(), 3u);
    EXPECT_EQ(rowText(merged.data->front(), "_source"), QStringLiteral("wifi"));
    EXPECT_EQ(rowText(merged.data->front(), "interface"), QStringLiteral("wifi1"));

    // Not connected: success with no rows.
    sync(client->disconnect());
    peer->clearRequests();
    // Unlike the other gateway calls, which answer NOT_CONNECTED, this one treats a closed session
    // as a list without rows.
    EXPECT_EQ(text(sync(client->getWirelessClients())), "GatewayResult.ok([])");
    EXPECT_TRUE(peer->requests().isEmpty());
}

TEST_F(RestOperationsTest, InterfaceListIsReusedFor10sAndBroadcastCountersComeFromEthernetStats)
{
    // The reuse of the list depends on its age, so time has to be under the test's control before
    // the first read.
    setClock(&fakeClock);
    model().replaceRows("interface", {{{"name", "ether1"}, {"type", "ether"}, {"rx-packet", "72000"}},
                                      {{"name", "bridge"}, {"type", "bridge"}, {"rx-packet", "248000"}}});
    // Counters exist for ether1 but not for the bridge. The rx-bytes value is there to show that
    // it is not passed on.
    model().replaceRows("interface/ethernet", {{{"name", "ether1"}, {"rx-broadcast", "360"}, {"rx-bytes", "1"}}});
    const std::string list =
        "GET /rest/interface?.proplist=name,type,mac-address,last-link-up-time,rx-packet";

    const RowsResult first = sync(client->getInterfaceDetails());
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.data->size(), 2u);
    EXPECT_EQ(takeRequests(), std::vector<std::string>{list});
    fakeClock.advanceMs(9'000);
    // The list is 9 s old and is answered from memory: equal rows, and no request in the record.
    EXPECT_EQ(*sync(client->getInterfaceDetails()).data, *first.data);
    EXPECT_TRUE(takeRequests().empty());

    // Within the 10 s the broadcast statistics share the list and ask only for the ethernet counters.
    const RowsResult stats = sync(client->getInterfaceBroadcastStats(QString()));
    ASSERT_TRUE(stats.ok) << stats.toString().toStdString();
    EXPECT_EQ(takeRequests(), (std::vector<std::string>{
                                  R"(POST /rest/interface/ethernet/print {"stats":"",".proplist":["name","rx-broadcast"]})"}));
    // The counters are joined to the list by interface name. The bridge has no ethernet row, so it
    // keeps its own properties and gets no rx-broadcast entry, not even a zero.
    EXPECT_EQ(stats.toString(), R"(GatewayResult.ok([{"name":"ether1","type":"ether","rx-packet":"72000","rx-broadcast":"360"},)"
                                R"({"name":"bridge","type":"bridge","rx-packet":"248000"}]))");

    fakeClock.advanceMs(2'000);  // 11 s after the list was read
    sync(client->getInterfaceDetails());
    EXPECT_EQ(takeRequests(), std::vector<std::string>{list});

    // A failure is not kept.
    fakeClock.advanceMs(10'000);
    // The list was last read just before the 10,000 ms step, so its age is exactly 10 s. That
    // already counts as too old: the request goes out and meets this rule.
    peer->addRule(ReplyRule{"GET", "/rest/interface", 500, "down", 0, ReplyRule::Action::reply, 1});
    // The failure of the list ends the call. The ethernet counters are not asked for, as the
    // record below holds two list reads and nothing else.
    EXPECT_EQ(text(sync(client->getInterfaceBroadcastStats(QString()))), "GatewayResult.err(HTTP_500: down)");
    EXPECT_TRUE(sync(client->getInterfaceDetails()).ok);
    EXPECT_EQ(takeRequests(), (std::vector<std::string>{list, list}));
}

TEST_F(RestOperationsTest, InterfaceRestartFindsTheInterfaceByExactNameAndScriptsOnlyItsId)
{
    // The name holds quotes, a dollar sign and a backslash, which have a meaning of their own in a
    // RouterOS script. Putting the id into the script in place of the name avoids having to escape
    // them.
    const std::string odd = add("interface", {{"name", "wlan \"guest\" $x\\y"}});
    // A plain name for the near misses below to resemble.
    add("interface", {{"name", "wlan1"}});

    EXPECT_TRUE(sync(client->restartWirelessInterface(QStringLiteral("wlan \"guest\" $x\\y"))).ok);
    // In the query the blank becomes %20, the quotes %22, the dollar sign %24 and the backslash
    // %5C. The id returned for that name appears twice in the script, once to disable and once to
    // enable.
    EXPECT_EQ(takeRequests(),
              (std::vector<std::string>{"GET /rest/interface?name=wlan%20%22guest%22%20%24x%5Cy",
                                        R"(POST /rest/execute {"script":"/interface disable )" + odd +
                                            "; :delay 4s; /interface enable " + odd + "\"}"}));
    // Disabling, waiting and enabling travel as one script, so the router can finish the restart
    // without a second request from a client that may itself be using that interface.
    EXPECT_EQ(model().executedScripts(),
              std::vector<std::string>{"/interface disable " + odd + "; :delay 4s; /interface enable " + odd});

    // A shorter beginning of the name, the name in other case, and the name with extra characters
    // behind it. Restarting a near match would cut off the wrong interface, so all three must
    // fail.
    for (const QString& missing : {QStringLiteral("wlan"), QStringLiteral("WLAN1"), QStringLiteral("wlan1\"]")}) {
        SCOPED_TRACE(missing.toStdString());
        EXPECT_EQ(text(sync(client->restartWirelessInterface(missing))),
                  "GatewayResult.err(IFACE_NOT_FOUND: Wireless interface not found on router)");
        EXPECT_EQ(takeRequests().size(), 1u);  // the look-up only
    }
    peer->addRule(ReplyRule{"GET", "/rest/interface", 403, "denied", 0, ReplyRule::Action::reply, 1});
    // A refused look-up keeps its own status and is not reported as an interface that does not
    // exist.
    EXPECT_EQ(text(sync(client->restartWirelessInterface(QStringLiteral("wlan1")))), "GatewayResult.err(HTTP_403: denied)");
    // Still the one script from the first restart: neither the three misses nor the refused
    // look-up ran anything.
    EXPECT_EQ(model().executedScripts().size(), 1u);
}

TEST_F(RestOperationsTest, WithoutASessionEveryOperationAnswersNotConnectedAndSendsNothing)
{
    // Disconnected first and cleared afterwards, so the record checked at the end covers the calls
    // alone.
    sync(client->disconnect());
    peer->clearRequests();
    MikrotikApiClient& c = *client;
    // Each call is reduced to its text, which lets results of different types share one list. The
    // arguments are well formed on purpose: an id such as "*1" and a rate such as "1M/1M" cannot
    // be turned down for their form, so the missing session is the one reason left to fail. The
    // calls that use connections of their own are in the list too.
    const std::vector<std::function<QString()>> calls = {
        [&] { return text(sync(c.getSystemResources())); },
        [&] { return text(sync(c.getSystemClock())); },
        [&] { return text(sync(c.getHotspotUsers())); },
        [&] { return text(sync(c.addHotspotUser("a", "a", "p", std::nullopt))); },
        [&] { return text(sync(c.removeHotspotUser("a"))); },
        [&] { return text(sync(c.bindVoucherToDevice("AA", "a"))); },
        [&] { return text(sync(c.getActiveSessions())); },
        [&] { return text(sync(c.disconnectSessionById("*1"))); },
        [&] { return text(sync(c.getSessionHistory(QDateTime()))); },
        [&] { return text(sync(c.createHotspotUserProfile("p", "1M/1M", std::nullopt))); },
        [&] { return text(sync(c.removeHotspotUserProfile("p"))); },
        [&] { return text(sync(c.purgeUsersByUsernames({"a"}, 50, "hotspot", 0))); },
        [&] { return text(sync(c.getActiveUserManagerSessions())); },
        [&] { return text(sync(c.getUserManagerUsers())); },
        [&] { return text(sync(c.addUserManagerUser("a", "a", "p", std::nullopt))); },
        [&] { return text(sync(c.removeUserManagerUser("a"))); },
        [&] { return text(sync(c.assignUserManagerUserProfile("a", "p"))); },
        [&] { return text(sync(c.getUserManagerProfiles())); },
        [&] { return text(sync(c.createProfile("p", "30d"))); },
        [&] { return text(sync(c.createLimitation("l", "1M/1M", 0, 0, std::nullopt))); },
        [&] { return text(sync(c.createProfileLimitation("l", "p"))); },
        [&] { return text(sync(c.removeUserManagerProfile("p"))); },
        [&] { return text(sync(c.removeUserManagerLimitation("l"))); },
        [&] { return text(sync(c.getDhcpLeases())); },
        [&] { return text(sync(c.getArpTable())); },
        [&] { return text(sync(c.getIpPools())); },
        [&] { return text(sync(c.getHotspotServers())); },
        [&] { return text(sync(c.getFailedLogins())); },
        [&] { return text(sync(c.getWalledGardenEntries())); },
        [&] { return text(sync(c.addWalledGardenEntry("", "x"))); },
        [&] { return text(sync(c.deleteWalledGardenEntry("*1"))); },
        [&] { return text(sync(c.getIpBindings())); },
        [&] { return text(sync(c.addIpBinding("", "", "AA"))); },
        [&] { return text(sync(c.deleteIpBinding("*1"))); },
        [&] { return text(sync(c.blockMacAddress("", "AA"))); },
        [&] { return text(sync(c.unblockMacAddress("AA"))); },
        [&] { return text(sync(c.getInterfaceDetails())); },
        [&] { return text(sync(c.getInterfaceBroadcastStats(QString()))); },
        [&] { return text(sync(c.restartWirelessInterface("wlan1"))); },
    };
    // The entries carry no names, so a failure reports the index, counted from 0 in the order
    // above.
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i](), "GatewayResult.err(NOT_CONNECTED: No active router connection)") << "operation " << i;
    // Kept out of the list because it answers a missing session with success and no rows.
    EXPECT_EQ(text(sync(c.getWirelessClients())), "GatewayResult.ok([])");
    EXPECT_TRUE(peer->requests().isEmpty());
}
