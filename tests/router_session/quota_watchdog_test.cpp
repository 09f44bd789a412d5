// The quota watchdog over a real database and the REST peer: which sessions it kicks and why,
// what becomes of their router users and cards, refusals of the router, the kick log, and
// overlapping passes.

#include "core/services/quota_watchdog_service.h"
#include "core/services/watchdog_router_access.h"
#include "router_session/watch_fixture.h"

#include <QSignalSpy>

namespace kiv::test {
namespace {

// The router access as the configuration provider gives it, over the session service.
class SessionAccess : public WatchdogRouterAccess {
public:
    explicit SessionAccess(MikroTikApiService& session) : m_session(session) {}
    bool isRouterConnected() const override { return m_session.isConnected(); }
    // Hands on the session's own task, so a refusal by the router surfaces where the watchdog
    // awaits it.
    QCoro::Task<void> disconnectSessionById(QString id) override { return m_session.disconnectSessionById(id); }
    QCoro::Task<void> purgeQuotaExceededUser(QString user, QString engine) override
    {
        // The session purges by list, so the single user goes in as a list of one.
        return m_session.purgeUsersByUsernames({user}, 1, engine, 0);
    }

private:
    // Not owned; the session must outlive every call made through this access.
    MikroTikApiService& m_session;
};

// A router that takes every kick and purge at once, for the log's own rules.
class AcceptingAccess : public WatchdogRouterAccess {
public:
    bool isRouterConnected() const override { return true; }
    QCoro::Task<void> disconnectSessionById(QString) override { co_return; }
    QCoro::Task<void> purgeQuotaExceededUser(QString, QString) override { co_return; }
};

// A session with no limit set, which breachOf leaves alone until a test adds one. The uptime of
// 600 s is the figure the tests' time limits are measured against, and loginTime stays unset
// unless the caller fills it.
WatchdogSession over(const QString& id, const QString& user)
{
    WatchdogSession s;
    s.sessionId = id;
    s.username = user;
    s.macAddress = QStringLiteral("aa:bb:cc:00:00:01");
    s.templateResolved = true;
    s.uptimeSeconds = 600;
    return s;
}

class QuotaWatchdogTest : public WatchFixture {
protected:
    void SetUp() override
    {
        WatchFixture::SetUp();
        access = std::make_unique<SessionAccess>(*service);
        watchdog = std::make_unique<QuotaWatchdogService>(access.get());
    }
    void TearDown() override
    {
        // The watchdog holds raw access to the session through `access`, so it goes before the
        // base fixture takes the session down.
        watchdog.reset();
        WatchFixture::TearDown();
    }
    // A card of the database, a router user of User Manager and a live session of it.
    WatchdogSession liveCard(const QString& user)
    {
        addCard(user);
        model->add("user-manager/user", {{"name", user.toStdString()}, {"password", user.toStdString()}});
        // The id is the one the router model gave the active row, so a kick by id hits a real row.
        WatchdogSession s = over(addActive(user, QStringLiteral("aa:bb:cc:00:00:01")), user);
        // Login and uptime agree: the session began 600 s before the fake now, so a validity of
        // 600 s is reached exactly.
        s.loginTime = fake.now().addSecs(-s.uptimeSeconds);
        return s;
    }
    bool routerUserExists(const QString& user) const
    {
        return !model->rows("user-manager/user", {{"name", user.toStdString()}}).empty();
    }
    QStringList reasons() const
    {
        QStringList out;
        // Keeps the log's own order, newest entry first.
        for (const WatchdogKickRef& k : watchdog->kickLog())
            out << k->reason;
        return out;
    }

    std::unique_ptr<SessionAccess> access;
    std::unique_ptr<QuotaWatchdogService> watchdog;
};

TEST(QuotaWatchdogRules, TheFirstBreachInTheOrderDataValidityTimeGivesTheReasonAndText)
{
    // A fixed instant, so the expected texts do not depend on when the test runs.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    struct Case {
        const char* name;
        // Changes a fresh session from over(); what it does not set keeps the baseline.
        std::function<void(WatchdogSession&)> shape;
        QString reason;  // empty: left alone
        QString text;
    };
    // A limit counts as reached at equality, and raw values are compared: 99.96 of 100 MB passes
    // although it would print as 100.0. Printed times are cut to whole units, so 5400 s reads "1h"
    // and 3659 s reads "60m".
    const std::vector<Case> cases = {
        {"used equals the data limit", [](WatchdogSession& s) { s.dataLimitMb = 100; s.dataUsedMb = 100; },
         "data", "data limit (100.0 MB / 100.0 MB)"},
        {"just under the data limit", [](WatchdogSession& s) { s.dataLimitMb = 100; s.dataUsedMb = 99.96; }, {}, {}},
        {"data and validity", [&](WatchdogSession& s) {
             // Both limits are over, 75.25 of 50 MB and 7200 of 3600 s, and data is tested first.
             // 75.25 is exact in binary, so the expected "75.3" also pins that a tie rounds up.
             s.dataLimitMb = 50; s.dataUsedMb = 75.25; s.validitySeconds = 3600; s.loginTime = now.addSecs(-7200); },
         "data", "data limit (75.3 MB / 50.0 MB)"},
        {"validity from the login", [&](WatchdogSession& s) { s.validitySeconds = 7200; s.loginTime = now.addSecs(-7200); },
         "validity", "card expired (2h since first login >= validity 2h)"},
        {"validity one second short", [&](WatchdogSession& s) { s.validitySeconds = 7200; s.loginTime = now.addSecs(-7199); },
         {}, {}},
        {"validity without a login time counts the uptime",
         [](WatchdogSession& s) { s.validitySeconds = 5400; s.uptimeSeconds = 5400; },
         "validity", "card expired (1h since first login >= validity 1h)"},
        {"uptime reaches the time limit", [](WatchdogSession& s) { s.timeLimitSeconds = 3600; s.uptimeSeconds = 3659; },
         "time", "active-period limit (60m / 60m)"},
        {"limits of 0", [&](WatchdogSession& s) { s.dataUsedMb = 1e6; s.uptimeSeconds = 1'000'000; s.loginTime = now.addYears(-1); },
         {}, {}},
        {"no template", [&](WatchdogSession& s) {
             // Data at 5 of 1 MB and uptime at 600 of 1 s would both breach; the unresolved
             // template alone keeps the session.
             s.templateResolved = false; s.dataLimitMb = 1; s.dataUsedMb = 5; s.timeLimitSeconds = 1; },
         {}, {}},
    };
    for (const Case& c : cases) {
        WatchdogSession s = over(QStringLiteral("*1"), QStringLiteral("480001"));
        c.shape(s);
        const auto breach = QuotaWatchdogService::breachOf(s, now);
        // No breach is turned into an empty string, which compares equal to the empty reason of
        // the table.
        EXPECT_EQ(breach ? breach->reason : QString(), c.reason) << c.name;
        EXPECT_EQ(breach ? breach->text : QString(), c.text) << c.name;
    }
}

TEST_F(QuotaWatchdogTest, KickedSessionsLoseTheirRouterUserAndTheirCardEndsByReason)
{
    WatchdogSession data = liveCard(QStringLiteral("480001"));
    data.dataLimitMb = 10;
    data.dataUsedMb = 10;
    data.validitySeconds = 60;  // also over, but data comes first: status 2
    WatchdogSession validity = liveCard(QStringLiteral("480002"));
    // The login lies exactly 600 s back, so the validity is used up to the second.
    validity.validitySeconds = 600;
    WatchdogSession time = liveCard(QStringLiteral("480003"));
    time.timeLimitSeconds = 600;
    WatchdogSession within = liveCard(QStringLiteral("480004"));
    within.dataLimitMb = 10;
    within.dataUsedMb = 9;
    WatchdogSession unknown = liveCard(QStringLiteral("480005"));
    // Far over its limit, 50 of 1 MB, but limits of an unresolved template must not be enforced.
    unknown.templateResolved = false;
    unknown.dataLimitMb = 1;
    unknown.dataUsedMb = 50;

    LogCapture logs;
    QSignalSpy changed(watchdog.get(), &QuotaWatchdogService::changed);
    // The result counts disconnected sessions. Removing the router users and ending the cards goes
    // on after enforce returns, which is why the card states are waited for.
    EXPECT_EQ(sync(watchdog->enforce({data, validity, time, within, unknown})), 3);
    // The first number is the card's status, 3 after a validity or time kick and 2 after a data
    // kick; an untouched card stays at 1. The second turns from 0 to 1 once the router user is
    // gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardState(QStringLiteral("480003")) == "3|1"; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardState(QStringLiteral("480001")) == "2|1"; }, 10000));
    EXPECT_EQ(cardState(QStringLiteral("480002")), "3|1");
    EXPECT_EQ(cardState(QStringLiteral("480004")), "1|0");
    EXPECT_EQ(cardState(QStringLiteral("480005")), "1|0");

    EXPECT_EQ(activeIds(), (QStringList{within.sessionId, unknown.sessionId}));
    for (const char* gone : {"480001", "480002", "480003"})
        EXPECT_FALSE(routerUserExists(QString::fromLatin1(gone))) << gone;
    EXPECT_TRUE(routerUserExists(QStringLiteral("480004")));

    EXPECT_EQ(reasons(), (QStringList{"time", "validity", "data"}));  // newest first
    // The back of the log is the oldest entry, the kick of the first session passed in.
    const WatchdogKick& first = *watchdog->kickLog().back();
    EXPECT_EQ(first.username, "480001");
    EXPECT_EQ(first.macAddress, "aa:bb:cc:00:00:01");
    EXPECT_EQ(first.text, "data limit (10.0 MB / 10.0 MB)");
    EXPECT_EQ(first.time, fake.now());
    // One signal for each logged kick. A purge that succeeds adds neither an entry nor a signal.
    EXPECT_EQ(changed.size(), 3);
    // A finished session must leave this set, or later passes would skip it for good.
    EXPECT_TRUE(watchdog->inFlight().isEmpty());

    // The log names sessions, never a card's PIN.
    EXPECT_TRUE(logs.contains(QStringLiteral("[QUOTA ENFORCE] Auto-kicking session ") + data.sessionId +
                              QStringLiteral(" \u2014 exceeded data limit (10.0 MB / 10.0 MB)")));
    EXPECT_TRUE(logs.contains(QStringLiteral("[QUOTA ENFORCE] session ") + time.sessionId + QStringLiteral(" disconnected OK.")));
    // The five card names share the beginning "48000", so this one fragment covers them all.
    for (const QString& line : logs.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("48000"))) << line.toStdString();
}

TEST_F(QuotaWatchdogTest, ARefusedKickOrPurgeAndALostRouterLeaveTheCardAlive)
{
    WatchdogSession refused = liveCard(QStringLiteral("480001"));
    refused.dataLimitMb = 1;
    refused.dataUsedMb = 2;
    // The closing 1 lets the rule answer a single request. The second pass therefore reaches the
    // router model without the rules being cleared.
    restPeer->addRule({"POST", "/rest/ip/hotspot/active/remove", 400,
                       R"({"detail":"no such item","error":400,"message":"Bad Request"})", 0, ReplyRule::Action::reply, 1});
    LogCapture logs;
    // A refused kick counts as none: no log entry and no purge follow, and the id leaves the
    // in-flight set so that the next pass can try again.
    EXPECT_EQ(sync(watchdog->enforce({refused})), 0);
    EXPECT_TRUE(watchdog->kickLog().isEmpty());
    EXPECT_TRUE(watchdog->inFlight().isEmpty());
    EXPECT_TRUE(routerUserExists(QStringLiteral("480001")));
    EXPECT_TRUE(logs.contains(QStringLiteral("[QUOTA ENFORCE] Failed to disconnect session ") + refused.sessionId));

    // Next cycle the kick goes through, but the router keeps the user: "purge_failed" after it.
    restPeer->addRule({"POST", "/rest/user-manager/user/remove", 400,
                       R"({"detail":"failure: busy","error":400,"message":"Bad Request"})"});
    // The disconnect succeeded, so the count is 1 whatever becomes of the purge. The purge reports
    // later as a second log entry, hence the wait for two.
    EXPECT_EQ(sync(watchdog->enforce({refused})), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watchdog->kickLog().size() == 2; }, 10000));
    EXPECT_EQ(reasons(), (QStringList{"purge_failed", "data"}));
    EXPECT_TRUE(watchdog->kickLog().front()->text.startsWith(QStringLiteral("Router account NOT deleted: CHUNK_ERR:")));
    // The user still exists on the router, so the card must not be marked as ended or purged.
    EXPECT_EQ(cardState(QStringLiteral("480001")), "1|0");
    EXPECT_TRUE(logs.contains(QStringLiteral("[QUOTA ENFORCE] purgeQuotaExceededUser failed for session ") + refused.sessionId));

    // No router: nothing is asked.
    restPeer->clearRules();
    WatchdogSession other = liveCard(QStringLiteral("480002"));
    other.timeLimitSeconds = 1;
    service->disconnect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service->isConnected(); }, 5000));
    // Cleared only once the session is down, so that requests from before the disconnect are not
    // counted against the watchdog.
    restPeer->clearRequests();
    // The session is over its limit, 600 s of 1 s, so only the missing connection holds the kick
    // back.
    EXPECT_EQ(sync(watchdog->enforce({other})), 0);
    EXPECT_TRUE(restPeer->requests().isEmpty());
}

TEST_F(QuotaWatchdogTest, OverlappingPassesKickASessionOnce)
{
    WatchdogSession s = liveCard(QStringLiteral("480001"));
    s.timeLimitSeconds = 60;
    // Returns before the kick is done, but the id is in flight by then. The second call finds it
    // there and skips the session.
    watchdog->evaluateSessions({s});
    EXPECT_TRUE(watchdog->inFlight().contains(s.sessionId));
    watchdog->evaluateSessions({s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardState(QStringLiteral("480001")) == "3|1"; }, 10000));
    // Counted after the card has ended, when the first kick has run its whole course.
    EXPECT_EQ(requestsTo("POST", "/ip/hotspot/active/remove"), 1);
    EXPECT_EQ(reasons(), QStringList{"time"});
}

TEST_F(QuotaWatchdogTest, TheLogKeepsTheNewest500AndReplacesEntriesByIdentity)
{
    AcceptingAccess accepting;
    // A watchdog of its own over the accepting access, so 501 kicks need neither router users nor
    // cards.
    QuotaWatchdogService log(&accepting);
    QList<WatchdogSession> sessions;
    // One more than the log holds. The sessions are kicked in list order, so u501 ends in front,
    // u1 drops out and u2 is the oldest left.
    for (int i = 1; i <= 501; ++i) {
        WatchdogSession s = over(QStringLiteral("*%1").arg(i), QStringLiteral("u%1").arg(i));
        s.timeLimitSeconds = 60;
        sessions << s;
    }
    // All 501 kicks count, though the log keeps 500 of them.
    EXPECT_EQ(sync(log.enforce(sessions)), 501);
    const QList<WatchdogKickRef> entries = log.kickLog();
    ASSERT_EQ(entries.size(), 500);
    EXPECT_EQ(entries.front()->username, "u501");
    EXPECT_EQ(entries.back()->username, "u2");

    // Created after the kicks, so it counts replacements only.
    QSignalSpy changed(&log, &QuotaWatchdogService::changed);
    // An entry with the same values is not the same entry.
    log.replaceLogEntry(std::make_shared<const WatchdogKick>(*entries[10]), entries[10]->copyWith("x", fake.now()));
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(log.kickLog()[10], entries[10]);

    // Only text and time are passed. The username and MAC address carry over, and the reason
    // becomes "unblocked".
    const WatchdogKick unblocked = entries[10]->copyWith(QStringLiteral("Device unblocked"), fake.now().addSecs(5));
    log.replaceLogEntry(entries[10], unblocked);
    EXPECT_EQ(changed.size(), 1);
    // Dereferenced on purpose: here the fields are compared, since the slot now holds a new
    // object.
    EXPECT_EQ(*log.kickLog()[10], (WatchdogKick{entries[10]->username, entries[10]->macAddress, "unblocked",
                                                "Device unblocked", fake.now().addSecs(5)}));
    // The entry is exchanged in its place, neither added in front nor removed.
    EXPECT_EQ(log.kickLog().size(), 500);
}

}  // namespace
}  // namespace kiv::test
