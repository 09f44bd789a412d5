// A card's time runs from its first login, never from the moment it was made: User Manager
// cards through their profile's start ("first-auth"), hotspot cards through their online-time
// limit. The peers' router moves its own clock; logins are made as the hotspot makes them.

#include "router_session/card_peers_fixture.h"

#include <gtest/gtest.h>

namespace kiv::test {
namespace {

constexpr std::int64_t kValidityTestDay = 86'400;

std::vector<Voucher> validityTestCards(int n, const QString& profile)
{
    std::vector<Voucher> out;
    for (int i = 1; i <= n; ++i) {
        Voucher v;
        v.username = QStringLiteral("5%1").arg(i, 5, 10, QLatin1Char('0'));
        v.password = v.username;
        v.profileName = profile;
        v.batchName = QStringLiteral("BTCH_T-500_1");
        v.sequenceNumber = i;
        out.push_back(v);
    }
    return out;
}

// The blueprint of the cards: one day of use after the first login.
HotspotProfileRequest t500(const QString& engine)
{
    HotspotProfileRequest r;
    r.profileName = QStringLiteral("T-500");
    r.targetEngine = engine;
    r.timeLimit = 1;
    r.timeUnit = QStringLiteral("days");
    return r;
}

class CardValidityTest : public CardPeersFixture {
protected:
    std::string stateOf(const char* user)
    {
        const auto rows = model->rows("user-manager/user-profile", {{"user", user}});
        return rows.size() == 1 ? rows.front().value("state", std::string("<none>")) : "<rows: " + std::to_string(rows.size()) + ">";
    }
};

TEST_F(CardValidityTest, AUserManagerCardStartsItsDayAtTheFirstLogin)
{
    // The profile as it was made before: validity from the assignment, RouterOS's default.
    model->add("user-manager/profile", {{"name", "T-500"}, {"validity", "1d"}});
    model->add("user-manager/user", {{"name", "old-card"}, {"password", "old-card"}});
    model->add("user-manager/user-profile", {{"user", "old-card"}, {"profile", "T-500"}});
    ASSERT_EQ(stateOf("old-card"), "running-active");  // running before it was ever sold

    MikroTikApiService& session = sessionOver(PeerKind::rest);
    ASSERT_TRUE(sync(session.createHotspotProfile(t500(QStringLiteral("usermanager")))));
    ASSERT_EQ(model->count("user-manager/profile"), 1u);
    EXPECT_EQ(model->find("user-manager/profile", "T-500")->value("starts-when", std::string()), "first-auth");
    HotspotProfileRequest other = t500(QStringLiteral("usermanager"));
    other.profileName = QStringLiteral("T-1000");
    ASSERT_TRUE(sync(session.createHotspotProfile(other)));
    EXPECT_EQ(model->find("user-manager/profile", "T-1000")->value("starts-when", std::string()), "first-auth");

    sync(session.batchAddVouchers(validityTestCards(2, QStringLiteral("T-500")), QStringLiteral("usermanager")));
    EXPECT_EQ(stateOf("500001"), "waiting");

    // Three days on the shelf: the old card is spent, the new ones are as good as new.
    model->advanceClock(3 * kValidityTestDay);
    EXPECT_EQ(stateOf("old-card"), "used");
    EXPECT_FALSE(model->userManagerLogin("old-card", "old-card"));
    EXPECT_EQ(stateOf("500001"), "waiting");

    ASSERT_TRUE(model->userManagerLogin("500001", "500001"));
    EXPECT_EQ(stateOf("500001"), "running-active");
    model->advanceClock(kValidityTestDay - 60);
    EXPECT_TRUE(model->userManagerLogin("500001", "500001"));
    model->advanceClock(60);
    EXPECT_EQ(stateOf("500001"), "used");
    EXPECT_FALSE(model->userManagerLogin("500001", "500001"));

    // The other card, still unsold, starts its own day at its own first login.
    EXPECT_EQ(stateOf("500002"), "waiting");
    EXPECT_TRUE(model->userManagerLogin("500002", "500002"));
    EXPECT_FALSE(model->userManagerLogin("500002", "wrong-pin"));
}

TEST_F(CardValidityTest, AHotspotCardOnTheSocketApiCountsItsDayOnlineFromTheFirstLogin)
{
    useV6Router();
    MikroTikApiService& session = connectedSession(false);
    ASSERT_TRUE(session.usedV6Fallback());
    CardTemplate blueprint;
    blueprint.cardName = QStringLiteral("T-500");
    blueprint.activePeriod = 1;
    blueprint.activePeriodUnit = QStringLiteral("days");
    session.setTemplateLookup([blueprint] { return QHash<QString, CardTemplate>{{QStringLiteral("t-500"), blueprint}}; });
    session.pauseMonitoring();

    // The User Manager was asked for: on RouterOS v6 the cards are hotspot users.
    ASSERT_TRUE(sync(session.createHotspotProfile(t500(QStringLiteral("usermanager")))));
    sync(session.batchAddVouchers(validityTestCards(2, QStringLiteral("T-500")), QStringLiteral("usermanager")));
    ASSERT_EQ(model->count("ip/hotspot/user"), 2u);
    EXPECT_EQ(model->find("ip/hotspot/user", "500001")->value("limit-uptime", std::string()), "1d");

    model->advanceClock(3 * kValidityTestDay);
    ASSERT_TRUE(model->hotspotLogin("500001", "500001"));
    model->advanceClock(kValidityTestDay - 60);
    EXPECT_EQ(model->count("ip/hotspot/active"), 1u);
    model->advanceClock(60);
    EXPECT_EQ(model->count("ip/hotspot/active"), 0u);  // the day online is used up
    EXPECT_FALSE(model->hotspotLogin("500001", "500001"));
    EXPECT_TRUE(model->hotspotLogin("500002", "500002"));
}

}  // namespace
}  // namespace kiv::test
