// The session's card work against the wire-level peers: card profiles on both engines, batch
// users paced by the router's CPU under the fake clock, replays that find their cards already
// there, name clashes, profile removal, purges and kicks.

#include "core/network/gateway_errors.h"
#include "core/services/card_clash_report.h"
#include "core/services/router_operation_error.h"
#include "router_session/card_peers_fixture.h"

#include <gtest/gtest.h>

namespace kiv::test {
namespace {

// Pushes card profiles, batches of cards, purges and kicks through a session, then reads the
// router model behind both peers to see what really arrived. The vouchers come from one builder
// whose names follow from the position, so a row can be matched to its card. Calls run to their
// end through sync, except in the pacing test, where the batch waits on the fake clock and each
// pause is noted. Refusals come from rules on the REST peer, clashes from rows changed in the
// model beforehand. connectedSession makes a real connect with its fallback, while sessionOver
// takes a client already connected.
std::vector<Voucher> cards(int n, const QString& batch, const QString& profile, int firstPosition = 1)
{
    std::vector<Voucher> out;
    for (int i = 0; i < n; ++i) {
        Voucher v;
        v.username = QStringLiteral("%1").arg(480000 + firstPosition + i);
        v.password = v.username;
        v.profileName = profile;
        v.batchName = batch;
        v.sequenceNumber = firstPosition + i;
        out.push_back(v);
    }
    return out;
}

QString text(const RouterModel::Row& row, const char* key) { return QString::fromStdString(row.value(key, std::string("<none>"))); }

// Reads a push back from two places: the requests the REST peer recorded and the rows in the
// router model. A request can be refused and a row can be put there by the test itself, so neither
// replaces the other.
class CardOperationsTest : public CardPeersFixture {
protected:
    // Each matching request adds 1 through the bool, whatever the peer answered. Only PUTs to the
    // hotspot menu over REST are seen, and the count runs on until clearRequests.
    int restUserAdds() const
    {
        int n = 0;
        for (const PeerRequest& r : restPeer->requests())
            n += r.method == "PUT" && r.path() == "/rest/ip/hotspot/user";
        return n;
    }
    // Empty when the menu holds no row of that name, so dereference it only where the row is sure
    // to exist.
    std::optional<RouterModel::Row> user(const QString& name, const char* menu = "ip/hotspot/user")
    {
        return model->find(menu, name.toStdString());
    }
};

// Later requests are copies of earlier ones with a few fields changed, so untouched fields carry
// over: um-weeks still has the speeds of hs-45d. The order of the blocks matters, since the
// refusal rule and the log capture stay in force to the end.
TEST_F(CardOperationsTest, ProfilesOverRestOnBothEngines)
{
    MikroTikApiService& session = connectedSession();
    // With the fallback in use, user-manager requests would land in the hotspot, as the next test
    // shows, and the limitation checks below would find no rows.
    ASSERT_FALSE(session.usedV6Fallback());

    HotspotProfileRequest hotspot;
    hotspot.profileName = QStringLiteral("hs-45d");
    hotspot.targetEngine = QStringLiteral("hotspot");
    hotspot.dataLimit = 1;
    hotspot.dataUnit = QStringLiteral("GB");
    hotspot.uploadSpeed = QStringLiteral("2M");
    hotspot.downloadSpeed = QStringLiteral("4M");
    // A month counts as 30 days and fractions are allowed: 1.5 × 30 gives the 45d expected as
    // session-timeout.
    hotspot.timeLimit = 1.5;
    hotspot.timeUnit = QStringLiteral("Months");
    EXPECT_TRUE(sync(session.createHotspotProfile(hotspot)));
    const auto hs = model->find("ip/hotspot/user/profile", "hs-45d");
    ASSERT_TRUE(hs);
    // Upload comes first in the hotspot's pair, so 2M up and 4M down read 2M/4M.
    EXPECT_EQ(text(*hs, "rate-limit"), "2M/4M");
    EXPECT_EQ(text(*hs, "session-timeout"), "45d");

    HotspotProfileRequest untimed = hotspot;
    untimed.profileName = QStringLiteral("hs-open");
    untimed.timeLimit = 0;
    EXPECT_TRUE(sync(session.createHotspotProfile(untimed)));
    EXPECT_EQ(text(*model->find("ip/hotspot/user/profile", "hs-open"), "session-timeout"), "<none>");

    HotspotProfileRequest um = hotspot;
    um.profileName = QStringLiteral("um-45d");
    um.targetEngine = QStringLiteral("usermanager");
    um.dataLimit = 1;
    um.dataUnit = QStringLiteral("PB");  // not a unit of ours: counted as MB
    EXPECT_TRUE(sync(session.createHotspotProfile(um)));
    const auto limitation = model->find("user-manager/limitation", "limit_um-45d");
    ASSERT_TRUE(limitation);
    // User-manager limits are seen from the router's side: tx is what it sends to the client, so
    // the 4M download speed belongs there and the 2M upload speed in rx. The time limit is written
    // in seconds, 45 × 86400 = 3888000, and the data limit goes in full to each direction, 1 ×
    // 1048576 bytes.
    EXPECT_EQ(text(*limitation, "rate-limit-tx"), "4M");
    EXPECT_EQ(text(*limitation, "rate-limit-rx"), "2M");
    EXPECT_EQ(text(*limitation, "uptime-limit"), "3888000s");
    EXPECT_EQ(text(*limitation, "download-limit"), "1048576");
    EXPECT_EQ(text(*limitation, "upload-limit"), "1048576");
    // The request sets no total validity, and the 45 days of the time limit turn up as the
    // validity.
    EXPECT_EQ(text(*model->find("user-manager/profile", "um-45d"), "validity"), "45d");
    // Hotspot profiles add no link row, so the single row has to be the one of um-45d; the assert
    // also keeps front() off an empty list.
    ASSERT_EQ(model->count("user-manager/profile-limitation"), 1u);
    EXPECT_EQ(text(model->rows("user-manager/profile-limitation").front(), "profile"), "um-45d");

    // No time limit: no uptime limit; the validity comes from the total validity.
    HotspotProfileRequest weeks = um;
    weeks.profileName = QStringLiteral("um-weeks");
    weeks.timeLimit = 0;
    // Units are matched without regard to case: 5 mb gives 5 × 1048576 = 5242880 bytes. The two
    // weeks of validity below become 14d.
    weeks.dataUnit = QStringLiteral("mb");
    weeks.dataLimit = 5;
    weeks.totalValidity = 2;
    weeks.validityUnit = QStringLiteral("weeks");
    EXPECT_TRUE(sync(session.createHotspotProfile(weeks)));
    const auto weekly = model->find("user-manager/limitation", "limit_um-weeks");
    ASSERT_TRUE(weekly);
    EXPECT_EQ(text(*weekly, "uptime-limit"), "<none>");
    EXPECT_EQ(text(*weekly, "download-limit"), "5242880");
    EXPECT_EQ(text(*model->find("user-manager/profile", "um-weeks"), "validity"), "14d");

    // A link the router refuses: the line names each step's outcome.
    restPeer->addRule({"PUT", "/rest/user-manager/profile-limitation", 500, R"({"detail":"link refused"})"});
    LogCapture logs;
    um.profileName = QStringLiteral("um-broken");
    // One failed step of the three makes the whole call false, although the limitation and the
    // profile went through and show null in the log.
    EXPECT_FALSE(sync(session.createHotspotProfile(um)));
    EXPECT_TRUE(logs.contains(QStringLiteral("createHotspotProfile: UM profile \"um-broken\" incomplete — "
                                             "limitation=[null] null | profile=[null] null | link=[HTTP_500] ")))
        << logs.lines().join('\n').toStdString();

    // A malformed rate limit is refused before anything is sent.
    um.profileName = QStringLiteral("um-bad-rate");
    // The link rule is still in force, so a false alone could come from it. The missing profile
    // row is what shows that the call ended before the profile step, which um-broken got through.
    um.downloadSpeed = QStringLiteral("fast");
    EXPECT_FALSE(sync(session.createHotspotProfile(um)));
    EXPECT_TRUE(logs.contains(QStringLiteral("createHotspotProfile: gateway error — ")));
    EXPECT_FALSE(model->find("user-manager/profile", "um-bad-rate"));

    session.disconnect();
    // The same request was accepted at the start of the test; the log line tells this refusal from
    // one made by the router.
    EXPECT_FALSE(sync(session.createHotspotProfile(hotspot)));
    EXPECT_TRUE(logs.contains(QStringLiteral("createHotspotProfile: router offline — aborting.")));
}

// A session that fell back to the socket API overrides the engine its caller names: profiles,
// cards and purges all act on the hotspot menus.
TEST_F(CardOperationsTest, AfterTheSocketFallbackEverythingGoesToTheHotspot)
{
    // Has to come before the session connects, as the choice between REST and the fallback is made
    // during the connect.
    useV6Router();
    MikroTikApiService& session = connectedSession(false);
    ASSERT_TRUE(session.usedV6Fallback());

    HotspotProfileRequest um;
    um.profileName = QStringLiteral("v6-card");
    um.targetEngine = QStringLiteral("usermanager");
    um.timeLimit = 2;
    um.timeUnit = QStringLiteral("weeks");
    EXPECT_TRUE(sync(session.createHotspotProfile(um)));
    const auto profile = model->find("ip/hotspot/user/profile", "v6-card");
    ASSERT_TRUE(profile);
    EXPECT_EQ(text(*profile, "session-timeout"), "14d");
    // Zero rows show that the request was turned over to the hotspot, not written to both engines.
    EXPECT_EQ(model->count("user-manager/limitation"), 0u);

    sync(session.batchAddVouchers(cards(3, QStringLiteral("B6"), QStringLiteral("v6-card")), QStringLiteral("usermanager")));
    EXPECT_EQ(model->count("ip/hotspot/user"), 3u);
    EXPECT_EQ(model->count("user-manager/user"), 0u);

    // Purged from the hotspot too, whatever engine the caller names.
    sync(session.purgeUsersByUsernames({QStringLiteral("480001"), QStringLiteral("480002")}, 50,
                                       QStringLiteral("usermanager"), 0));
    EXPECT_EQ(model->count("ip/hotspot/user"), 1u);
}

// Runs one body over the REST and the socket client, so both must agree on how limits, replays and
// clashes come out.
class BatchOnEachPeer : public CardOperationsTest, public ::testing::WithParamInterface<PeerKind> {};

// A clash does not stop the batch: the cards around the taken name are still pushed, and the error
// names the positions left out. On a replay the name is not enough for a card to count as already
// there.
TEST_P(BatchOnEachPeer, HotspotCardsWithTemplateLimitsReplayAndClash)
{
    MikroTikApiService& session = sessionOver(GetParam());
    CardTemplate gold;
    gold.cardName = QStringLiteral("Gold");
    gold.dataLimit = 2;
    gold.dataUnit = QStringLiteral("gb");
    gold.activePeriod = 90;
    gold.activePeriodUnit = QStringLiteral("Minutes");
    // The key is lower-case while the cards say Gold; the limits expected below show that the
    // template is found all the same. The lambda holds its own copy of the template.
    session.setTemplateLookup([gold] { return QHash<QString, CardTemplate>{{QStringLiteral("gold"), gold}}; });

    // Card 2's name is taken by a user of the router's own.
    model->add("ip/hotspot/user", {{"name", "480002"}, {"password", "someone-else"}, {"profile", "default"}});
    const std::vector<Voucher> batch = cards(5, QStringLiteral("BTCH_Gold_1"), QStringLiteral("Gold"));
    LogCapture logs;
    try {
        sync(session.batchAddVouchers(batch, QStringLiteral("hotspot")));
        // Without this line a push that threw nothing would pass over the catch block and the
        // checks in it.
        ADD_FAILURE() << "a clash went unreported";
    } catch (const CardClashError& e) {
        EXPECT_EQ(e.text(), "1 cards clash with users already on the router (batch BTCH_Gold_1, position 2)");
        EXPECT_EQ(e.report().positions, std::vector<std::int64_t>{2});
    }
    EXPECT_EQ(text(*user("480002"), "password"), "someone-else");
    for (const char* name : {"480001", "480003", "480004", "480005"}) {
        const auto row = user(QString::fromLatin1(name));
        ASSERT_TRUE(row) << name;
        EXPECT_EQ(text(*row, "password"), name);
        EXPECT_EQ(text(*row, "profile"), "Gold");
        // 2 gb is 2 × 1073741824 = 2147483648 bytes; the 90 minutes stay in minutes and are not
        // turned into hours.
        EXPECT_EQ(text(*row, "limit-bytes-total"), "2147483648");
        EXPECT_EQ(text(*row, "limit-uptime"), "90m");
        EXPECT_EQ(text(*row, "comment"), "Kiv Batch BTCH_Gold_1");
    }
    // Log lines name cards by batch and position, never by their PIN.
    for (const QString& line : logs.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("48000"))) << line.toStdString();

    // Again, without the foreign user: the cards already there count as pushed, none twice.
    model->remove("ip/hotspot/user", "480002");
    // Four names are found with matching values and only 480002 is new, which makes 5 rows.
    sync(session.batchAddVouchers(batch, QStringLiteral("hotspot")));
    EXPECT_EQ(model->count("ip/hotspot/user"), 5u);

    // The same name with the card's PIN but other limits is not this card.
    CardTemplate silver = gold;
    // Card 480001 is on the router with 2147483648 bytes, while this template works out to
    // 1073741824, so the data limit is the only difference that can raise the clash.
    silver.dataLimit = 1;
    session.setTemplateLookup([silver] { return QHash<QString, CardTemplate>{{QStringLiteral("gold"), silver}}; });
    EXPECT_THROW(sync(session.batchAddVouchers(cards(1, QStringLiteral("BTCH_Gold_1"), QStringLiteral("Gold")),
                                               QStringLiteral("hotspot"))),
                 CardClashError);
}

// The body runs just for the kinds listed here, and the lambda ends each test's name in "rest" or
// "api", so a failure shows which client it belongs to.
INSTANTIATE_TEST_SUITE_P(Peers, BatchOnEachPeer, ::testing::Values(PeerKind::rest, PeerKind::api),
                         [](const auto& info) { return std::string(peerName(info.param)); });

// A user-manager card takes two rows, the user and its profile assignment, and a push can stop
// between them. The replay therefore has to look at both: a user that exists may still lack its
// assignment.
TEST_F(CardOperationsTest, UserManagerReplayAssignsEachProfileOnce)
{
    MikroTikApiService& session = sessionOver(PeerKind::rest);
    const std::vector<Voucher> batch = cards(4, QStringLiteral("BTCH_UM"), QStringLiteral("um-month"));
    sync(session.batchAddVouchers(batch, QStringLiteral("usermanager")));
    EXPECT_EQ(model->count("user-manager/user"), 4u);
    EXPECT_EQ(model->count("user-manager/user-profile"), 4u);

    // A push that stopped between a user and its assignment, then the replay.
    const auto first = model->rows("user-manager/user-profile", {{"user", "480001"}});
    ASSERT_EQ(first.size(), 1u);
    model->remove("user-manager/user-profile", first.front().value(".id", std::string()));
    sync(session.batchAddVouchers(batch, QStringLiteral("usermanager")));
    EXPECT_EQ(model->count("user-manager/user"), 4u);
    // Counted per card, because a total of 4 would also come out if one card had two assignments
    // and another none.
    for (const Voucher& v : batch)
        EXPECT_EQ(model->rows("user-manager/user-profile", {{"user", v.username.toStdString()}}).size(), 1u)
            << v.username.toStdString();

    // Another password under a card's name is a clash; its assignments stay as they are.
    model->set("user-manager/user", "480003", {{"password", "other"}});
    // The other three cards still match, yet the batch ends in a clash for 480003.
    EXPECT_THROW(sync(session.batchAddVouchers(batch, QStringLiteral("usermanager"))), CardClashError);
    EXPECT_EQ(model->count("user-manager/user-profile"), 4u);
}

// One run of the pacing test. The counts in pauses are running totals: 12 cards at a load of 95
// give 5 users before the first pause and 10 before the second, and the last 2 follow without a
// pause.
struct PaceCase {
    const char* name;
    int cards;
    int cpu;
    // The CPU load set during the n-th pause (from 0); none keeps it.
    std::function<std::optional<int>(int pause)> cpuDuring;
    // Each pause with the users added before it.
    std::vector<std::pair<std::int64_t, int>> pauses;
    // Null when the batch has to finish; otherwise the exact text of the error, and then no user
    // may have reached the router.
    const char* error;
};

std::vector<std::pair<std::int64_t, int>> repeat(int n, std::int64_t pause, int added)
{
    return std::vector<std::pair<std::int64_t, int>>(n, {pause, added});
}

// Joins two expected sequences. The first is taken by value, so it can be extended and returned
// without touching the caller's list.
std::vector<std::pair<std::int64_t, int>> operator+(std::vector<std::pair<std::int64_t, int>> a,
                                                     const std::vector<std::pair<std::int64_t, int>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Load sets the slice and the pause after it: 25 cards and 50 ms at 40, 10 and 500 ms at 75, 5 and
// 2 s at 95. At 96 the batch sends nothing and looks again every 5 s; the thirteenth such reading
// in a row aborts it, so twelve pauses come before the error.
TEST_F(CardOperationsTest, PacingFollowsTheCpuUnderTheFakeClock)
{
    const auto none = [](int) -> std::optional<int> { return std::nullopt; };
    const std::vector<PaceCase> cases{
        {"95: slices of 5, 2 s apart", 12, 95, none, repeat(1, 2000, 5) + repeat(1, 2000, 10), nullptr},
        {"75: slices of 10, 500 ms apart", 12, 75, none, repeat(1, 500, 10), nullptr},
        {"40: slices of 25 and a short last one", 30, 40, none, repeat(1, 50, 25), nullptr},
        {"7 cards at 50: one slice, no pause", 7, 50, none, {}, nullptr},
        {"96 held thirteen times: aborted", 3, 96, none, repeat(12, 5000, 0),
         "Batch aborted: Router CPU critically overloaded (>95%)."},
        {"twelve holds, then 95 goes on; the count starts again after the slice", 8, 96,
         [](int pause) -> std::optional<int> {
             // Pause 11, counted from 0, is the twelfth hold. One more reading of 96 would abort,
             // but at 95 a slice of 5 goes out.
             if (pause == 11)
                 return 95;
             // This is the 2 s pause after that slice. Back at 96 the holds start anew; if the old
             // count ran on, the next reading would abort.
             if (pause == 12)
                 return 96;
             // Last of the twelve new holds, pauses 13 to 24. At 40 the remaining 3 cards fit in
             // one slice, so no pause follows.
             if (pause == 24)
                 return 40;
             return std::nullopt;
         },
         repeat(12, 5000, 0) + repeat(1, 2000, 5) + repeat(12, 5000, 5), nullptr},
    };
    setClock(&fake);
    MikroTikApiService& session = sessionOver(PeerKind::rest);
    int batchNo = 0;
    for (const PaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the names from 480001 on. Users left by the case before would count as
        // already pushed or as clashes, and its requests would add to the totals.
        model->replaceRows("ip/hotspot/user", {});
        restPeer->clearRequests();
        session.setExternalFastTelemetry(false, c.cpu);
        std::vector<std::pair<std::int64_t, int>> seen;
        const std::exception_ptr error =
            runPaced(session.batchAddVouchers(cards(c.cards, QStringLiteral("P%1").arg(++batchNo), QStringLiteral("default")),
                                              QStringLiteral("hotspot")),
                     [&](std::int64_t pause) {
                         // The size of seen is the number of the current pause, since the entry is
                         // added only afterwards. The load is set before runPaced moves the clock,
                         // so the batch finds it on waking.
                         if (const auto cpu = c.cpuDuring(static_cast<int>(seen.size())))
                             session.setExternalFastTelemetry(false, *cpu);
                         seen.emplace_back(pause, restUserAdds());
                     });
        EXPECT_EQ(seen, c.pauses);
        if (c.error) {
            EXPECT_EQ(exceptionText(error), QString::fromUtf8(c.error));
            EXPECT_EQ(model->count("ip/hotspot/user"), 0u);
        } else {
            EXPECT_FALSE(error) << exceptionText(error).toStdString();
            EXPECT_EQ(model->count("ip/hotspot/user"), static_cast<std::size_t>(c.cards));
        }
    }
}

// Refusals come first and the lost connection last. Profile removal reports through the text it
// returns, while purge, kick and batch throw RouterOperationError.
TEST_F(CardOperationsTest, OfflineAndRefusedOperations)
{
    MikroTikApiService& session = connectedSession();

    // Profile removal: each refusal named, joined.
    HotspotProfileRequest p;
    p.profileName = QStringLiteral("gone-soon");
    ASSERT_TRUE(sync(session.createHotspotProfile(p)));
    p.targetEngine = QStringLiteral("hotspot");
    ASSERT_TRUE(sync(session.createHotspotProfile(p)));
    for (const char* path : {"/rest/user-manager/profile/remove", "/rest/user-manager/limitation/remove",
                             "/rest/ip/hotspot/user/profile/remove"})
        restPeer->addRule({"POST", path, 500, R"({"detail":"in use"})"});
    // Both parts show up in the text, so the limitation is tried even when the profile's removal
    // was refused.
    const QString um = sync(session.deleteRouterProfile(QStringLiteral("gone-soon"), QStringLiteral("usermanager")));
    EXPECT_TRUE(um.startsWith(QStringLiteral("Profile: "))) << um.toStdString();
    EXPECT_TRUE(um.contains(QStringLiteral(" | Limitation: "))) << um.toStdString();
    EXPECT_TRUE(sync(session.deleteRouterProfile(QStringLiteral("gone-soon"), QStringLiteral("hotspot")))
                    .startsWith(QStringLiteral("HotspotProfile: ")));
    EXPECT_EQ(sync(session.deleteRouterProfile(QStringLiteral("gone-soon"), QStringLiteral("other"))), QString());
    restPeer->clearRules();
    // With the rules gone the same removals go through, and an empty text is the answer for
    // success.
    EXPECT_EQ(sync(session.deleteRouterProfile(QStringLiteral("gone-soon"), QStringLiteral("usermanager"))), QString());
    EXPECT_EQ(sync(session.deleteRouterProfile(QStringLiteral("gone-soon"), QStringLiteral("hotspot"))), QString());
    EXPECT_FALSE(model->find("user-manager/profile", "gone-soon"));
    EXPECT_FALSE(model->find("user-manager/limitation", "limit_gone-soon"));
    EXPECT_FALSE(model->find("ip/hotspot/user/profile", "gone-soon"));

    // Purge: "<code>:<message>" of a refusal.
    try {
        sync(session.purgeUsersByUsernames({QStringLiteral("nobody")}, 50, QStringLiteral("hotspot"), 50));
        ADD_FAILURE() << "purge of unknown names succeeded";
    } catch (const RouterOperationError& e) {
        EXPECT_TRUE(e.text().startsWith(GatewayErrors::kNameMismatch + QLatin1Char(':'))) << e.text().toStdString();
    }
    // Kick: the gateway's message, else the fixed text.
    try {
        sync(session.disconnectSessionById(QString()));
        ADD_FAILURE() << "an empty session id was accepted";
    } catch (const RouterOperationError& e) {
        EXPECT_FALSE(e.text().isEmpty());
    }
    model->add("ip/hotspot/active", {{"user", "480001"}, {"address", "10.5.50.2"}});
    // The row was added without an .id, so the id to kick by is read back from the model.
    const std::string id = model->rows("ip/hotspot/active").front().value(".id", std::string());
    sync(session.disconnectSessionById(QString::fromStdString(id)));
    EXPECT_EQ(model->count("ip/hotspot/active"), 0u);

    session.disconnect();
    // Offline, a removal gives the same empty text as a success, so the answer alone does not
    // prove that the profile is gone.
    EXPECT_EQ(sync(session.deleteRouterProfile(QStringLiteral("x"), QStringLiteral("hotspot"))), QString());
    sync(session.purgeUsersByUsernames({QStringLiteral("nobody")}, 50, QStringLiteral("hotspot"), 50));  // nothing
    try {
        sync(session.batchAddVouchers(cards(1, QStringLiteral("B"), QStringLiteral("default")), QStringLiteral("hotspot")));
        ADD_FAILURE() << "a batch ran offline";
    } catch (const RouterOperationError& e) {
        EXPECT_EQ(e.text(), "Batch aborted: Router is not connected.");
    }
}

}  // namespace
}  // namespace kiv::test
