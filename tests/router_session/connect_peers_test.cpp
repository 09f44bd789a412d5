// Connects against the wire-level RouterOS peers: REST over TLS with its pin, the socket API
// fallback on the mapped well-known ports, and what must never be sent where.

#include "core/config/preferences.h"
#include "support/closed_port.h"
#include "core/di/service_locator.h"
#include "core/network/mikrotik_api_client.h"
#include "core/network/mikrotik_v6_socket_client.h"
#include "core/network/router_gateway.h"
#include "core/network/tofu_certificate_store.h"
#include "core/security/secure_storage_service.h"
#include "core/services/mikrotik_api_service.h"
#include "core/services/router_connect_error.h"
#include "core/services/ssl_pin_mismatch_exception.h"
#include "core/utils/detach.h"
#include "support/routeros/router_peers_fixture.h"
#include "support/test_helpers.h"

#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace kiv::test {
namespace {

// Runs the real clients over local connections against a REST peer and an API peer, and judges a
// connect by what the peers received as well as by its result. The service asks for the well-known
// ports and the port map leads it to the peers' own. A test bends one thing, such as a map entry,
// a certificate or the password, then connects and reads the requests, sentences and error text.
// The peers record across connects, so a test clears them where an earlier connect would blur the
// check.
class ConnectPeersTest : public RouterPeersFixture {
protected:
    // A colon in the password: basic authentication splits at the first one only.
    static inline const QString kPassword = QStringLiteral("s3cret:pass");

    void SetUp() override
    {
        // The base comes first, as the login, the port map and the config below are taken from
        // what it sets up.
        RouterPeersFixture::SetUp();
        model->setLogin(kUser, kPassword);
        service = std::make_unique<MikroTikApiService>();
        // Kept as a member so that a test can redirect one port; the changed map is then handed to
        // the service again.
        ports = portMap();
        service->setPortMap(ports);
        config = routerConfig();
        config.password = kPassword;  // this suite's own, with its colon
    }
    void TearDown() override
    {
        // The service is shut down and destroyed here, while the peers it talks to still exist in
        // the base fixture.
        service->dispose();
        service.reset();
    }

    QString failureOf(const MikroTikConfig& c)
    {
        // Gives "ok" whenever nothing is thrown, whatever connectRouter returned.
        try {
            sync(service->connectRouter(c));
            return QStringLiteral("ok");
        } catch (const RouterConnectError& e) {
            return e.text();
        }
    }

    int plainApiSentences() const
    {
        int n = 0;
        // Adds one for each sentence that came without TLS. Zero also results when nothing was
        // sent at all, so tests that expect API traffic check separately that there was some.
        for (const ApiPeerSentence& s : apiPeer->sentences())
            n += !s.tls;
        return n;
    }

    std::unique_ptr<MikroTikApiService> service;
    QHash<int, int> ports;
    MikroTikConfig config;
};

TEST_F(ConnectPeersTest, V7OverRestWithTlsAndItsPin)
{
    ASSERT_TRUE(sync(service->connectRouter(config)));
    EXPECT_TRUE(service->isConnected());
    EXPECT_FALSE(service->usedV6Fallback());
    EXPECT_EQ(service->routerVersion(), 7);
    EXPECT_TRUE(std::dynamic_pointer_cast<MikrotikApiClient>(service->gateway()));
    const QList<PeerRequest> requests = restPeer->requests();
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(requests.isEmpty());
    for (const PeerRequest& r : requests)
        EXPECT_TRUE(r.tls);
    EXPECT_TRUE(apiPeer->sentences().isEmpty());
    // The first connect stored the certificate's hash under the host and the port really dialled,
    // which is the mapped one and not 443.
    EXPECT_EQ(sync(getIt().get<TofuCertificateStore>().readPin(config.host, restPeer->tlsPort())),
              TestCertificates::first().sha256Hex);

    // The router renews its certificate: refused, and no fallback is tried.
    service->disconnect();
    // Changed between two connects, so the next handshake meets a certificate that differs from
    // the stored pin.
    restPeer->useCertificate(TestCertificates::second());
    try {
        sync(service->connectRouter(config));
        ADD_FAILURE() << "connected despite a changed certificate";
    } catch (const SslPinMismatchException& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("SECURITY ALERT")));
        // The pin that refused it: the REST port's.
        EXPECT_EQ(e.host(), config.host);
        EXPECT_EQ(e.port(), restPeer->tlsPort());
    }
    // A fallback here would send the login to a host whose identity is in doubt.
    EXPECT_TRUE(apiPeer->sentences().isEmpty());
    EXPECT_TRUE(std::dynamic_pointer_cast<MikrotikApiClient>(service->gateway()));
}

TEST_F(ConnectPeersTest, V6RouterOverApiTlsOnTheMappedPort)
{
    useV6Router();
    // REST is tried first and fails, then the API is reached over TLS. That connect also leaves a
    // pin for the API port, which the second half relies on.
    ASSERT_TRUE(sync(service->connectRouter(config)));
    EXPECT_TRUE(service->usedV6Fallback());
    EXPECT_EQ(service->routerVersion(), 6);
    EXPECT_TRUE(std::dynamic_pointer_cast<MikrotikV6SocketClient>(service->gateway()));
    ASSERT_FALSE(apiPeer->sentences().isEmpty());
    EXPECT_EQ(plainApiSentences(), 0);
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("cfg_provisioning_engine")), "hotspot");

    // The api-ssl certificate renewed: refused by the API port's pin, and said so.
    service->disconnect();
    apiPeer->useCertificate(TestCertificates::second());
    try {
        sync(service->connectRouter(config));
        ADD_FAILURE() << "connected despite a changed API certificate";
    } catch (const SslPinMismatchException& e) {
        EXPECT_EQ(e.host(), config.host);
        // The port tells which of the two pins refused: the API's, although the connect began with
        // REST.
        EXPECT_EQ(e.port(), apiPeer->tlsPort());
    }
}

TEST_F(ConnectPeersTest, SslOffSendsNothingToRestAndSpeaksPlainApi)
{
    config.useSSL = false;
    // With SSL off the port makes no difference: even 443 must lead to the plain API and leave
    // REST untouched.
    for (int port : {443, 80, 8728}) {
        config.port = port;
        // Both records are emptied so that each port is judged on its own traffic.
        restPeer->clearRequests();
        apiPeer->clearSentences();
        ASSERT_TRUE(sync(service->connectRouter(config))) << port;
        EXPECT_TRUE(restPeer->requests().isEmpty()) << port;
        // One snapshot: the peer's thread may take a late sentence of the last connection meanwhile.
        const QList<ApiPeerSentence> sent = apiPeer->sentences();
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const ApiPeerSentence& s) { return s.tls; })) << port;
    }
}

TEST_F(ConnectPeersTest, APlaintextRestPortNeverLeadsToPlainApi)
{
    // The client opens with a TLS handshake and gets plain text back, which it reports as
    // WRONG_VERSION_NUMBER. That failure allows the fallback, but to TLS alone.
    ports[443] = restPeer->plainPort();  // the REST port answers without TLS
    service->setPortMap(ports);
    ASSERT_TRUE(sync(service->connectRouter(config)));
    EXPECT_TRUE(service->usedV6Fallback());
    EXPECT_FALSE(apiPeer->sentences().isEmpty());
    EXPECT_EQ(plainApiSentences(), 0);

    // With the TLS API down as well, nothing falls back to the plain API port either.
    service->disconnect();
    // The peer works on its own thread, so the old connection may linger after disconnect().
    // Clearing before it is gone could let a late sentence in and spoil the zero checks at the
    // end.
    ASSERT_TRUE(QTest::qWaitFor([this] { return apiPeer->openConnections() == 0; }, 5000));
    apiPeer->clearSentences();
    // Only the TLS entry is closed. The plain API port stays open, so a downgrade would reach the
    // peer and show up below.
    ports[8729] = closedPort();
    service->setPortMap(ports);
    const QString text = failureOf(config);
    // Texts name the well-known ports, not the mapped ones the connect really used.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Connection Failed: Cannot reach 127.0.0.1\n\n① v7 REST API (port 443): ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("WRONG_VERSION_NUMBER"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("② v6 Binary API (port 8729): "))) << text.toStdString();
    EXPECT_TRUE(apiPeer->sentences().isEmpty());
    EXPECT_EQ(apiPeer->openConnections(), 0);
}

TEST_F(ConnectPeersTest, RefusedCredentials)
{
    config.password = QStringLiteral("wrong");
    EXPECT_EQ(failureOf(config), QStringLiteral("Authentication failed (HTTP_401): Username or password is incorrect. Verify "
                                                "the credentials for this router."));
    // A rejected login over REST is final; the wrong password is not tried on the API as well.
    EXPECT_TRUE(apiPeer->sentences().isEmpty());

    // Makes the peer answer 403 even to the right password, so the text comes from the status and
    // not from the credentials.
    restPeer->addRule({.method = "GET", .path = "/rest/system/resource", .status = 403, .body = "{}"});
    config.password = kPassword;
    EXPECT_EQ(failureOf(config), QStringLiteral("Authentication failed (HTTP_403): Username or password is incorrect. Verify "
                                                "the credentials for this router."));
    restPeer->clearRules();

    // REST unreachable, the API refuses the login: over TLS with SSL on, plain with it off.
    ports[443] = closedPort();
    service->setPortMap(ports);
    config.password = QStringLiteral("wrong");
    QString text = failureOf(config);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Connection Failed: Authentication Rejected by 127.0.0.1\n\n① v7 REST API (port 443): SocketException")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("② v6 Binary API (port 8729): Authentication failed: "))) << text.toStdString();
    // Has to stand before SSL is turned off, because the next connect does send plain sentences.
    EXPECT_EQ(plainApiSentences(), 0);

    config.useSSL = false;
    text = failureOf(config);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Connection Failed: Authentication Rejected by 127.0.0.1\n\n① v6 Binary API (port 8728): Authentication failed: ")))
        << text.toStdString();
}

TEST_F(ConnectPeersTest, BothUnreachable)
{
    // All three entries are closed, so neither mode finds a listener and each text reports a
    // failure to reach the router.
    ports[443] = closedPort();
    ports[8729] = closedPort();
    ports[8728] = closedPort();
    service->setPortMap(ports);
    QString text = failureOf(config);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Connection Failed: Cannot reach 127.0.0.1\n\n① v7 REST API (port 443): SocketException")))
        << text.toStdString();
    // A refused port ends in the advice on www-ssl and forwarding, not the one on a missing
    // api-ssl certificate.
    EXPECT_TRUE(text.endsWith(QStringLiteral("port 443 is forwarded through any upstream NAT."))) << text.toStdString();
    config.useSSL = false;
    text = failureOf(config);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Connection Failed: Cannot reach 127.0.0.1 via binary API\n\n① v6 Binary API (port 8728): ")))
        << text.toStdString();
}

TEST_F(ConnectPeersTest, AReconnectCutsAPurgeOfTheOldRouterShort)
{
    std::vector<std::string> names;
    // Enough users that the purge is still under way when the reconnect comes.
    for (int i = 0; i < 120; ++i) {
        names.push_back("card" + std::to_string(i));
        model->add("ip/hotspot/user", RouterModel::Row{{"name", names.back()}, {"password", "x"}});
    }
    ASSERT_TRUE(sync(service->connectRouter(config)));

    auto otherModel = std::make_shared<RouterModel>();
    otherModel->setLogin(kUser, kPassword);
    // The second router holds the same names, so a purge that carried on there would find users to
    // delete and be noticed.
    for (const std::string& n : names)
        otherModel->add("ip/hotspot/user", RouterModel::Row{{"name", n}, {"password", "x"}});
    RouterOsRestPeer other(otherModel);

    QStringList usernames;
    for (const std::string& n : names)
        usernames << QString::fromStdString(n);
    std::optional<EmptyResult> purged;
    // The gateway is passed as a shared pointer by value, so the old client stays alive for the
    // purge after the service has moved on to another.
    detach([](std::shared_ptr<RouterGateway> g, QStringList names, std::optional<EmptyResult>& out) -> QCoro::Task<void> {
        out = co_await g->purgeUsersByUsernames(names, 10, QStringLiteral("hotspot"), 300);
    }(service->gateway(), usernames, purged));
    const auto removes = [](const RouterOsRestPeer& p) {
        int n = 0;
        // Counts requests of any method on the hotspot user path, so even a lookup by the purge
        // would show.
        for (const PeerRequest& r : p.requests())
            n += r.path().startsWith("/rest/ip/hotspot/user");
        return n;
    };
    // Waits until at least one user is gone; reconnecting earlier might stop a purge that had not
    // begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->count("ip/hotspot/user") < 120; }, 10'000));

    MikroTikConfig second = config;
    second.port = other.tlsPort();  // not a mapped port: used as it is
    ASSERT_TRUE(sync(service->connectRouter(second)));
    // The purge must come to an end by itself and report failure, not hang on the closed
    // connection or claim success.
    ASSERT_TRUE(QTest::qWaitFor([&] { return purged.has_value(); }, 10'000));
    EXPECT_FALSE(purged->ok);
    EXPECT_EQ(removes(other), 0);
    EXPECT_EQ(otherModel->count("ip/hotspot/user"), 120u);
    // Some users are left on the old router: the purge was cut off midway and did not just finish
    // before the reconnect.
    EXPECT_GT(model->count("ip/hotspot/user"), 0u);
}

}  // namespace
}  // namespace kiv::test
