// The router goes away while the session runs, over the REST API and over the socket API, under
// the fake clock: back after 30 s, the session goes on by itself and the cards queued meanwhile
// go out; away for 5 minutes, the session gives the router up, says so, and the next connect
// brings everything back.

#include "router_session/loop_clock.h"
#include "router_session/queue_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kiv::test {
namespace {

class RouterAwayTest : public QueueFixture, public ::testing::WithParamInterface<PeerKind> {
protected:
    void SetUp() override
    {
        QueueFixture::SetUp();
        kind = GetParam();
        if (kind == PeerKind::api)
            useV6Router();
        service = std::make_unique<MikroTikApiService>();
        service->setAlertSink([this](MikroTikApiService::AlertLevel, const QString& category, const QString&, const QString&) {
            offlineAlerts += category == QLatin1String("router_offline");
        });
        registerSession();
        connectedSession(kind == PeerKind::rest);
        ASSERT_EQ(service->usedV6Fallback(), kind == PeerKind::api);
        rest();
    }

    void rest() { restLoops(*service, 10000); }
    void advance(std::int64_t ms) { advanceLoops(fake, *service, ms, 10000); }

    // Until a run of the queue that has started is over, the clock moving on meanwhile.
    void drained()
    {
        runPacedUntil([this] { return !queue->isRunning(); }, [](std::int64_t) {});
        rest();
    }

    void goAway()
    {
        restPeer->setRefusing(true);
        apiPeer->setRefusing(true);
        restPeer->closeConnections();
        apiPeer->closeConnections();
    }
    void comeBack()
    {
        restPeer->setRefusing(false);
        apiPeer->setRefusing(false);
    }
    int resourceReads() const
    {
        if (kind == PeerKind::api)
            return static_cast<int>(apiPeer->commands().count(QStringLiteral("/system/resource/print")));
        int n = 0;
        for (const PeerRequest& r : restPeer->requests())
            n += r.path() == "/rest/system/resource";
        return n;
    }
    const char* userMenu() const { return kind == PeerKind::rest ? "user-manager/user" : "ip/hotspot/user"; }

    PeerKind kind = PeerKind::rest;
    int offlineAlerts = 0;
};

TEST_P(RouterAwayTest, BackAfterThirtySecondsTheSessionGoesOnAndTheQueuedCardsGoOut)
{
    QSignalSpy lost(service.get(), &MikroTikApiService::routerLost);
    goAway();
    advance(5'000);
    // A push that failed while the router was away left its cards queued.
    queueBatch(QStringLiteral("BTCH_Away_1"), QStringLiteral("8"), 20, QStringLiteral("usermanager"));
    advance(25'000);
    EXPECT_EQ(model->count(userMenu()), 0u);

    QSignalSpy progress(queue.get(), &ProvisioningQueueService::replayProgress);
    comeBack();
    advance(60'000);
    drained();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), (QList<QVariant>{QStringLiteral("BTCH_Away_1"), QStringLiteral("Gold"), 20, 20, false}));
    EXPECT_TRUE(service->isConnected());
    EXPECT_TRUE(service->isMonitoring());
    EXPECT_EQ(offlineAlerts, 0);
    EXPECT_EQ(lost.size(), 0);
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("2|0|1")});
    EXPECT_EQ(model->count(userMenu()), 20u);
    EXPECT_EQ(pendingCards(QStringLiteral("BTCH_Away_1")), 0);
    // Polling as before: a sample every 3 s.
    const int reads = resourceReads();
    advance(9'000);
    EXPECT_EQ(resourceReads() - reads, 3);
}

TEST_P(RouterAwayTest, AwayForFiveMinutesTheSessionGivesUpAndTheNextConnectReplays)
{
    QSignalSpy lost(service.get(), &MikroTikApiService::routerLost);
    goAway();
    queueBatch(QStringLiteral("BTCH_Away_2"), QStringLiteral("9"), 10, QStringLiteral("usermanager"));
    advance(300'000);
    EXPECT_EQ(offlineAlerts, 1);
    EXPECT_EQ(lost.size(), 1);
    EXPECT_FALSE(service->isConnected());
    EXPECT_FALSE(service->isMonitoring());

    comeBack();
    advance(120'000);
    EXPECT_FALSE(service->isConnected()) << "given up: it waits for a connect";
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("0|0|0")});

    connectedSession(kind == PeerKind::rest);  // what Connect does
    advance(30'000);
    drained();
    EXPECT_TRUE(service->isConnected());
    EXPECT_EQ(jobs(), QStringList{QStringLiteral("2|0|1")});
    EXPECT_EQ(model->count(userMenu()), 10u);
}

INSTANTIATE_TEST_SUITE_P(Peers, RouterAwayTest, ::testing::Values(PeerKind::rest, PeerKind::api),
                         [](const auto& info) { return std::string(peerName(info.param)); });

}  // namespace
}  // namespace kiv::test
