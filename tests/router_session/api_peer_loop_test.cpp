// The loops over a real socket-API session: the clock is faked, the router is the wire-level
// peer on loopback.

#include "router_session/loop_fixture.h"
#include "support/routeros/api_peer.h"

namespace kiv::test {
namespace {

class ApiPeerLoopTest : public LoopFixture {
protected:
    void SetUp() override
    {
        LoopFixture::SetUp();
        peer = std::make_unique<RouterOsApiPeer>();
        peer->model().setLogin(QStringLiteral("admin"), QStringLiteral("pw"));
        peer->model().setVersion("6.49.10 (long-term)");
        service->setGatewayFactory({});
        service->setPortMap({{8728, peer->plainPort()}});
        config.host = QStringLiteral("127.0.0.1");
        config.port = 8728;
        config.useSSL = false;
    }
    void TearDown() override
    {
        service->dispose();
        LoopFixture::TearDown();
        peer.reset();
    }
    int resourceReads() const { return static_cast<int>(peer->commands().count(QStringLiteral("/system/resource/print"))); }

    std::unique_ptr<RouterOsApiPeer> peer;
};

TEST_F(ApiPeerLoopTest, OfflineAfterTenFailedCyclesWhileAwayThenSamplesAgainAfterAConnect)
{
    connect();
    const int atConnect = resourceReads();  // the connect reads the version too
    advance(30'000);
    EXPECT_EQ(resourceReads() - atConnect, 10);  // one every 3 s, the first at the connect

    peer->setRefusing(true);  // away for good: each reconnect before a poll is refused
    peer->closeConnections();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !service->isConnected(); }, 5000));
    const int beforeDrop = resourceReads();
    advance(600'000);
    EXPECT_EQ(resourceReads(), beforeDrop);  // nothing sent over a dead session
    EXPECT_EQ(alertsOf("router_offline").size(), 1u);
    EXPECT_FALSE(service->isMonitoring());

    peer->setRefusing(false);
    connect();
    const int atReconnect = resourceReads();
    advance(9000);
    EXPECT_EQ(resourceReads() - atReconnect, 3);
    EXPECT_TRUE(service->lastStatus());
    EXPECT_EQ(alertsOf("router_offline").size(), 1u);
}

}  // namespace
}  // namespace kiv::test
