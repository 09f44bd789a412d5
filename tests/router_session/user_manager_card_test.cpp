// Replays that meet a card's name already on the router: the user is the card only with the
// card's PIN and, on the User Manager, the card's profile among its user-profiles; anything else
// is a clash that is left as it is. Single-user jobs go the same way as batches.

#include "core/services/card_clash_report.h"
#include "router_session/queue_fixture.h"

#include <gtest/gtest.h>

namespace kiv::test {
namespace {

class UserManagerCardTest : public QueueFixture {
protected:
    std::vector<std::string> profilesOf(const char* user) const
    {
        std::vector<std::string> out;
        for (const auto& row : model->rows("user-manager/user-profile", {{"user", user}}))
            out.push_back(row.value("profile", std::string()));
        return out;
    }
    using Profiles = std::vector<std::string>;
};

TEST_F(UserManagerCardTest, TheCardsPinUnderAnotherProfileIsAClashAndGetsNoSecondProfile)
{
    MikroTikApiService& session = registeredSession(PeerKind::rest);
    // Card 2's name and PIN, but a card of another blueprint: not this card.
    model->add("user-manager/profile", {{"name", "Silver"}, {"validity", "7d"}});
    model->add("user-manager/user", {{"name", "62"}, {"password", "62"}});
    model->add("user-manager/user-profile", {{"user", "62"}, {"profile", "Silver"}});
    const QString batch = queueBatch(QStringLiteral("BTCH_Gold_UM"), QStringLiteral("6"), 3, QStringLiteral("usermanager"));

    LogCapture logs;
    runQueue();
    EXPECT_TRUE(logs.contains(QStringLiteral("1 cards clash with users already on the router (batch %1, position 2)").arg(batch)))
        << logs.lines().join('\n').toStdString();
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("0|1|0")});  // stays open while a card is not on the router
    EXPECT_EQ(pendingCards(batch), 1);
    EXPECT_EQ(profilesOf("62"), Profiles{"Silver"});
    EXPECT_EQ(profilesOf("61"), Profiles{"Gold"});
    EXPECT_EQ(profilesOf("63"), Profiles{"Gold"});

    // The push of card production meets it the same way.
    std::vector<Voucher> again(1);
    again[0].username = again[0].password = QStringLiteral("62");
    again[0].profileName = QStringLiteral("Gold");
    again[0].batchName = batch;
    again[0].sequenceNumber = 2;
    EXPECT_THROW(sync(session.batchAddVouchers(again, QStringLiteral("usermanager"))), CardClashError);
    EXPECT_EQ(profilesOf("62"), Profiles{"Silver"});
}

TEST_F(UserManagerCardTest, AnAddUserJobReplayedAfterItsUserWentInCompletes)
{
    registeredSession(PeerKind::rest);
    model->add("user-manager/profile", {{"name", "Gold"}, {"validity", "30d"}, {"starts-when", "first-auth"}});
    model->add("ip/hotspot/user/profile", {{"name", "Gold"}});
    struct Case {
        const char* engine;
        const char* menu;
        const char* user;
        const char* password;  // on the router
        const char* job;       // the job's status, attempts, emptied payload after the run
    };
    const Case cases[] = {
        {"usermanager", "user-manager/user", "7001", "7001", "2|0|1"},
        {"hotspot", "ip/hotspot/user", "7002", "7002", "2|0|1"},
        {"usermanager", "user-manager/user", "7003", "someone-else", "0|1|0"},
        {"hotspot", "ip/hotspot/user", "7004", "someone-else", "0|1|0"},
    };
    QStringList expected;
    for (const Case& c : cases) {
        // The first attempt put the user in, and the job was never marked done.
        model->add(c.menu, {{"name", c.user}, {"password", c.password}, {"profile", "Gold"}});
        if (std::string(c.engine) == "usermanager")
            model->add("user-manager/user-profile", {{"user", c.user}, {"profile", "Gold"}});
        addJob(QStringLiteral("add_user"), QStringLiteral(R"({"username":"%1","password":"%1","profile":"Gold","targetEngine":"%2"})")
                                               .arg(QLatin1String(c.user), QLatin1String(c.engine)));
        expected << QString::fromLatin1(c.job);
    }
    runQueue();
    EXPECT_EQ(jobs(), expected);
    EXPECT_EQ(model->count("user-manager/user"), 2u);
    EXPECT_EQ(model->count("ip/hotspot/user"), 2u);
    EXPECT_EQ(profilesOf("7001"), Profiles{"Gold"});
    EXPECT_EQ(profilesOf("7003"), Profiles{"Gold"});
    EXPECT_EQ(model->find("user-manager/user", "7003")->value("password", std::string()), "someone-else");
}

}  // namespace
}  // namespace kiv::test
