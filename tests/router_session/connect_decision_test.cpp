// How a connect decides between REST and the socket API, and the operator's texts for every
// failure, with scripted gateways (exact messages, a connect that never ends).

#include "core/config/preferences.h"
#include "core/services/router_connect_error.h"
#include "core/services/ssl_pin_mismatch_exception.h"
#include "core/utils/wakeable_delay.h"
#include "router_session/loop_fixture.h"

namespace kiv::test {
namespace {

// Plays connectRouter through against two scripted gateways, one handed out as the REST client and
// one as the socket client. A test sets what onConnect answers, runs a connect, and then reads two
// things: the text the operator would get, and the calls, port and TLS flag the gateways recorded.
// The service, the config and both gateways live for a whole test, so a table runs its rows on one
// service, and a row has to set or clear whatever the row before it left behind.
class ConnectDecisionTest : public LoopFixture {
protected:
    void SetUp() override
    {
        // The base goes first, since the lines below already use the service and the config it
        // provides.
        LoopFixture::SetUp();
        // Both factories hand back the fixture's own gateway on any call, so a script set before a
        // connect is the one that runs, and service->gateway() can be compared by pointer. A new
        // object per connect would lose the script and the recorded calls.
        service->setGatewayFactory({[this] { return restApi; }, [this] { return socketApi; }});
        // Comes from the range reserved for documentation. The expected texts below repeat it
        // literally, so a change here breaks them.
        config.host = QStringLiteral("192.0.2.1");
    }

    static std::function<QCoro::Task<EmptyResult>()> answer(EmptyResult result)
    {
        // The result sits in the closure, not in the coroutine, but the coroutine returns without
        // suspending, so it is read while the closure still exists. Repeated connects get the same
        // answer.
        return [result]() -> QCoro::Task<EmptyResult> { co_return result; };
    }
    static EmptyResult failure(const char* code, std::optional<QString> message)
    {
        // err() is given a plain string, so a missing message goes in as an empty one and the next
        // line puts the optional back. Without that, the rows that expect "No details available"
        // or "Unknown error" would be testing an empty message, not a missing one.
        EmptyResult r = EmptyResult::err(QString::fromLatin1(code), message.value_or(QString()));
        r.message = message;
        return r;
    }

    // The text the connect threw, or "ok".
    QString outcome()
    {
        // sync() runs the connect to its end, so what connectRouter throws surfaces here. An
        // exception that neither handler takes leaves the helper and fails the test.
        try {
            return sync(service->connectRouter(config)) ? QStringLiteral("ok") : QStringLiteral("false");
        } catch (const SslPinMismatchException& e) {
            // what() carries the type's name in front of the message, which is why the pin row
            // expects "SslPinMismatchException: " before the alert.
            return QString::fromUtf8(e.what());
        } catch (const RouterConnectError& e) {
            return e.text();
        }
    }

    std::shared_ptr<ScriptedGateway> restApi = std::make_shared<ScriptedGateway>();
    std::shared_ptr<ScriptedGateway> socketApi = std::make_shared<ScriptedGateway>();
};

TEST_F(ConnectDecisionTest, RestFailuresWithoutFallbackHaveTheirTexts)
{
    // CONNECT_FAILED alone does not decide what happens; the message does. This alert becomes a
    // pin mismatch and HANDSHAKE_FAILURE a TLS error, both final, while the refused, timed-out and
    // WRONG_VERSION_NUMBER messages of the next test go on to the socket API.
    const QString alert = QStringLiteral("SECURITY ALERT: SSL Certificate mismatch detected.");
    const struct {
        const char* code;
        // The 401 row has a message of {} that its text leaves out, while the 400 and 418 rows
        // quote theirs.
        std::optional<QString> message;
        QString text;
    } cases[] = {
        {"HTTP_401", QStringLiteral("{}"),
         QStringLiteral("Authentication failed (HTTP_401): Username or password is incorrect. Verify the credentials for this router.")},
        {"HTTP_403", std::nullopt,
         QStringLiteral("Authentication failed (HTTP_403): Username or password is incorrect. Verify the credentials for this router.")},
        {"HTTP_400", QStringLiteral("bad"), QStringLiteral("Bad request (HTTP 400): The router rejected the request format. Details: bad")},
        {"HTTP_503", std::nullopt,
         QStringLiteral("Router internal error (HTTP_503): The router API returned a server-side error. Details: No details available")},
        {"CONNECT_FAILED", QStringLiteral("HandshakeException: HANDSHAKE_FAILURE: alert"),
         QStringLiteral("Connection failed (TLS/Network): HandshakeException: HANDSHAKE_FAILURE: alert\n\nPossible causes: no SSL "
                        "certificate assigned in IP › Services › www-ssl, TLS protocol mismatch, or port 443 is unreachable.")},
        {"BUSY", QStringLiteral("Already attempting connection"),
         QStringLiteral("Router client is busy: a previous connection attempt is still in progress. Wait a moment and try again.")},
        {"NOT_CONNECTED", QStringLiteral("gone"), QStringLiteral("Not connected: the gateway reported no active connection (gone).")},
        {"HTTP_418", QStringLiteral("teapot"), QStringLiteral("Connection error [HTTP_418]: teapot")},
        {"CONNECT_FAILED", alert, QStringLiteral("SslPinMismatchException: ") + alert},
    };
    for (const auto& c : cases) {
        restApi->onConnect = answer(failure(c.code, c.message));
        // Cleared per row, so that the zero below speaks for this connect alone.
        socketApi->calls.clear();
        EXPECT_EQ(outcome(), c.text) << c.code;
        EXPECT_EQ(socketApi->count("connect"), 0) << c.code;  // no fallback
        // The REST client that failed stays the current gateway, and the failure must leave the
        // service free for the next row.
        EXPECT_EQ(service->gateway(), restApi);
    }
}

TEST_F(ConnectDecisionTest, FallbackPortAndTlsNeverDowngrade)
{
    // A null restCode marks a row with SSL off, where REST is not asked. With SSL on, the socket
    // side uses TLS on 8729 whatever made REST fail; with SSL off it is plain on 8728, even when
    // the configured port is 443 or 80. A configured 8729 with SSL still gets its one REST probe
    // first.
    const struct {
        int port;
        bool ssl;
        const char* restCode;
        const char* restMessage;
        int socketPort;
        bool socketTls;
    } cases[] = {
        {443, true, "HTTP_404", "Not Found", 8729, true},
        {443, true, "CONNECT_FAILED", "SocketException: refused", 8729, true},
        {443, true, "CONNECT_FAILED", "TimeoutException: no answer", 8729, true},
        // The REST port answered without TLS: still TLS, never the password in clear.
        {443, true, "CONNECT_FAILED", "HandshakeException: WRONG_VERSION_NUMBER: x", 8729, true},
        {8729, true, "CONNECT_FAILED", "SocketException: refused", 8729, true},
        {443, false, nullptr, nullptr, 8728, false},
        {80, false, nullptr, nullptr, 8728, false},
        {8728, false, nullptr, nullptr, 8728, false},
    };
    for (const auto& c : cases) {
        config.port = c.port;
        config.useSSL = c.ssl;
        restApi->calls.clear();
        // A gateway without a script accepts the connect. A REST probe in an SSL-off row would
        // therefore succeed, and the checks on the fallback below would catch it.
        restApi->onConnect = c.restCode ? answer(failure(c.restCode, QString::fromLatin1(c.restMessage))) : nullptr;
        EXPECT_EQ(outcome(), "ok") << c.port << c.restMessage;
        EXPECT_EQ(restApi->count("connect"), c.ssl ? 1 : 0) << "no REST probe with SSL off";
        EXPECT_EQ(socketApi->connectPort, c.socketPort) << c.port;
        EXPECT_EQ(socketApi->connectTls, c.socketTls) << c.port;
        // Holds for the SSL-off rows too: the flag says that the socket API is in use, not that
        // REST was tried and failed.
        EXPECT_TRUE(service->usedV6Fallback());
        EXPECT_EQ(service->gateway(), socketApi);
    }
}

TEST_F(ConnectDecisionTest, FallbackFailureTexts)
{
    const QString checks = QStringLiteral(
        "• Username and password are correct\n• The user account has API access (IP › Services › API, check allowed "
        "address)\n• The account has not been locked by brute-force protection");
    const QString refused = QStringLiteral("SocketException: refused");
    // The text depends on both sides. After a 404 it tells of the socket failure alone; after a
    // refused REST connect it numbers both attempts; with SSL off the socket attempt is ①, as
    // nothing came before it. A rejected login brings the checklist, and a failed handshake on
    // 8729 brings advice on the api-ssl certificate in place of the advice on www-ssl.
    const struct {
        bool ssl;
        const char* restCode;
        const char* socketCode;
        std::optional<QString> socketMessage;
        QString text;
    } cases[] = {
        {true, "HTTP_404", "CONNECT_FAILED", QStringLiteral("Cannot reach 192.0.2.1:8729 — refused"),
         QStringLiteral("Connection Failed (v6 Binary API): Cannot reach 192.0.2.1:8729 — refused. Ensure RouterOS v6.43+ is "
                        "installed and port 8729 is reachable.")},
        {true, "CONNECT_FAILED", "AUTH_FAILED", QStringLiteral("Authentication failed: invalid user"),
         QStringLiteral("Connection Failed: Authentication Rejected by 192.0.2.1\n\n① v7 REST API (port 443): SocketException: "
                        "refused\n② v6 Binary API (port 8729): Authentication failed: invalid user\n\nThe router binary API on "
                        "port 8729 is reachable but rejected the credentials. Please verify:\n") +
             checks},
        {false, nullptr, "AUTH_FAILED", QStringLiteral("Authentication failed: invalid user"),
         QStringLiteral("Connection Failed: Authentication Rejected by 192.0.2.1\n\n① v6 Binary API (port 8728): Authentication "
                        "failed: invalid user\n\nThe router binary API on port 8728 responded but rejected the credentials. "
                        "Please verify:\n") +
             checks},
        {false, nullptr, "CONNECT_FAILED", std::nullopt,
         QStringLiteral("Connection Failed: Cannot reach 192.0.2.1 via binary API\n\n① v6 Binary API (port 8728): Unknown "
                        "error\n\nEnsure the binary API service is enabled on the router (IP › Services › API) and port 8728 "
                        "is reachable through any upstream NAT or firewall.")},
        {true, "CONNECT_FAILED", "CONNECT_FAILED", QStringLiteral("HandshakeException: HANDSHAKE_FAILURE: no cert"),
         QStringLiteral("Connection Failed: Cannot reach 192.0.2.1\n\n① v7 REST API (port 443): SocketException: refused\n② v6 "
                        "Binary API (port 8729): HandshakeException: HANDSHAKE_FAILURE: no cert\n\nPort 8729 is open but the "
                        "TLS handshake failed — the router's api-ssl service most likely has no certificate assigned. "
                        "Either:\n• Assign a certificate: IP › Services › api-ssl › Certificate, or\n• Turn OFF the SSL/TLS "
                        "switch to use the plain API service (port 8728).")},
        {true, "CONNECT_FAILED", "CONNECT_FAILED", QStringLiteral("Cannot reach 192.0.2.1:8729 — refused"),
         QStringLiteral("Connection Failed: Cannot reach 192.0.2.1\n\n① v7 REST API (port 443): SocketException: refused\n② v6 "
                        "Binary API (port 8729): Cannot reach 192.0.2.1:8729 — refused\n\nIf your router is RouterOS v7, "
                        "ensure the www-ssl service is enabled (IP › Services) and port 443 is not blocked by the firewall. If "
                        "connecting via Cloud DDNS, verify IP › Cloud is active and port 443 is forwarded through any "
                        "upstream NAT.")},
    };
    for (const auto& c : cases) {
        config.useSSL = c.ssl;
        // string_view compares the characters, where two const char* would compare addresses. The
        // 404 row answers "Not Found", the other SSL rows the refused text that their expected
        // strings quote.
        restApi->onConnect = c.restCode ? answer(failure(c.restCode, std::string_view(c.restCode) == "HTTP_404"
                                                                          ? QStringLiteral("Not Found")
                                                                          : refused))
                                     : nullptr;
        socketApi->onConnect = answer(failure(c.socketCode, c.socketMessage));
        EXPECT_EQ(outcome(), c.text) << c.socketCode;
        EXPECT_EQ(service->gateway(), socketApi);  // the client tried last stays, not connected
        EXPECT_FALSE(service->isConnected());
    }
}

TEST_F(ConnectDecisionTest, TheRestConnectHasTwentyFiveSeconds)
{
    // An hour is far beyond the limit under test, so the scripted connect cannot be what ends the
    // wait.
    auto never = WakeableDelay::start(std::chrono::hours(1));
    restApi->onConnect = [never]() -> QCoro::Task<EmptyResult> {
        co_await never->wait();
        co_return EmptyResult::success();
    };
    LogCapture log;
    std::optional<QString> thrown;
    bool done = false;
    // The lambda captures nothing, because the closure is gone once this statement ends while the
    // coroutine is still suspended. Parameters live in the coroutine itself: the config as a copy,
    // the service and both results as references, so those must outlast it.
    detach([](MikroTikApiService& s, MikroTikConfig c, std::optional<QString>& t, bool& d) -> QCoro::Task<void> {
        try {
            co_await s.connectRouter(c);
        } catch (const RouterConnectTimeout& e) {
            t = e.text();
        }
        d = true;
    }(*service, config, thrown, done));
    // Pins the limit to the millisecond: after 24,999 ms the connect still waits, and one more
    // makes the 25,000 at which it gives up.
    advance(24'999);
    EXPECT_FALSE(done);
    advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
    ASSERT_TRUE(thrown);
    // A TimeoutException reported by the REST client falls back to the socket API, but running out
    // of the overall limit does not. The half-made REST connection is closed once.
    EXPECT_EQ(socketApi->count("connect"), 0);
    EXPECT_EQ(restApi->count("disconnect"), 1);
    EXPECT_TRUE(log.lines().join('\n').contains(QStringLiteral("connectRouter timed out after 25s — socket cleaned up.")));
    // The scripted connect is still suspended after the timeout. Waking it lets it finish inside
    // the test instead of outliving the objects it belongs to.
    never->wake();
    rest();
}

TEST_F(ConnectDecisionTest, OneConnectAtATime)
{
    // Holds the first connect open for as long as the test wants, so the second call is sure to
    // overlap it.
    auto gate = WakeableDelay::start(std::chrono::hours(1));
    restApi->onConnect = [gate]() -> QCoro::Task<EmptyResult> {
        co_await gate->wait();
        co_return EmptyResult::success();
    };
    bool first = false;
    detach([](MikroTikApiService& s, MikroTikConfig c, bool& ok) -> QCoro::Task<void> {
        ok = co_await s.connectRouter(c);
    }(*service, config, first));
    // The script would merely wait at the gate again, so the refusal does not come from its
    // answer. The second call has to fail at once, without waiting for the first.
    EXPECT_EQ(outcome(), QStringLiteral("Router client is busy: a previous connection attempt is still in progress. Wait a moment and try again."));
    gate->wake();
    // The refused call must not have disturbed the first one, which still ends in success.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first; }, 2000));
    EXPECT_EQ(outcome(), "ok");  // free again
}

TEST_F(ConnectDecisionTest, AfterConnectSettingsAndEngine)
{
    // A 404 sends the connect to the socket API, the path on which a missing engine setting is
    // filled in with "hotspot".
    restApi->onConnect = answer(failure("HTTP_404", QStringLiteral("Not Found")));
    EXPECT_EQ(outcome(), "ok");
    EXPECT_EQ(Preferences::instance().getString(MikroTikApiService::kEngineKey), "hotspot");
    EXPECT_EQ(service->maxSessions(), 200);
    ASSERT_TRUE(service->userManager());
    EXPECT_EQ(service->userManager()->gateway(), socketApi);

    // A choice that is already stored survives the same fallback; the default is for an absent
    // key.
    Preferences::instance().setString(MikroTikApiService::kEngineKey, QStringLiteral("usermanager"));
    EXPECT_EQ(outcome(), "ok");
    EXPECT_EQ(Preferences::instance().getString(MikroTikApiService::kEngineKey), "usermanager");

    // The key has to be absent again, or the REST connect below could not show that it writes
    // nothing.
    Preferences::instance().remove(MikroTikApiService::kEngineKey);
    restApi->onConnect = nullptr;  // over REST the engine is left alone
    EXPECT_EQ(outcome(), "ok");
    EXPECT_FALSE(Preferences::instance().containsKey(MikroTikApiService::kEngineKey));

    service->disconnect();
    EXPECT_FALSE(service->userManager());
    EXPECT_EQ(service->config(), config);  // kept for reconnects
}

TEST_F(ConnectDecisionTest, AutoReconnect)
{
    LogCapture log;
    // The configuration comes from an earlier connectRouter, and this service has had none.
    EXPECT_FALSE(sync(service->tryAutoReconnect()));  // no configuration yet: nothing tried
    EXPECT_EQ(restApi->count("connect"), 0);
    EXPECT_TRUE(log.lines().join('\n').contains(QStringLiteral("Auto-reconnect: no saved config — skipping.")));

    EXPECT_EQ(outcome(), "ok");
    // Drops the connection but keeps the configuration, which is what the reconnects below run on.
    service->disconnect();

    // Fails twice (2 s, then 4 s apart), succeeds on the third try.
    int failuresLeft = 2;
    // The counter is taken by reference and falls with each connect, past zero on success: from 2
    // it gives failure, failure, success and ends at -1. It therefore has to be set anew before
    // each run. HTTP_500 must be a code without fallback, since the unscripted socket gateway
    // would accept and end the run on the first try.
    restApi->onConnect = [&failuresLeft]() -> QCoro::Task<EmptyResult> {
        if (failuresLeft-- > 0)
            co_return EmptyResult::err(QStringLiteral("HTTP_500"), QStringLiteral("down"));
        co_return EmptyResult::success();
    };
    restApi->calls.clear();
    std::optional<bool> first, duplicate;
    // Detached, because the reconnect sleeps between its tries and the test has to move the clock
    // meanwhile.
    detach([](MikroTikApiService& s, std::optional<bool>& r) -> QCoro::Task<void> { r = co_await s.tryAutoReconnect(); }(
        *service, first));
    // The first run is still in its 2 s wait, so a second request returns false at once and adds
    // no connect, as the two gaps below confirm.
    duplicate = sync(service->tryAutoReconnect());
    EXPECT_FALSE(*duplicate);
    // Covers both waits, 2 + 4 = 6 s, with room to spare.
    advance(10'000);
    ASSERT_TRUE(first);
    EXPECT_TRUE(*first);
    EXPECT_EQ(gaps(restApi->times("connect")), (std::vector<std::int64_t>{2000, 4000}));

    // Three failures: false after 2 s and 4 s of waiting.
    failuresLeft = 3;
    restApi->calls.clear();
    // Emptied so that the result of the last run cannot pass for this one. The service is still
    // connected here, and a reconnect runs its tries all the same.
    first.reset();
    detach([](MikroTikApiService& s, std::optional<bool>& r) -> QCoro::Task<void> { r = co_await s.tryAutoReconnect(); }(
        *service, first));
    advance(10'000);
    ASSERT_TRUE(first);
    EXPECT_FALSE(*first);
    EXPECT_EQ(restApi->count("connect"), 3);
    EXPECT_EQ(gaps(restApi->times("connect")), (std::vector<std::int64_t>{2000, 4000}));
    EXPECT_TRUE(log.lines().join('\n').contains(QStringLiteral("Auto-reconnect failed after 3 attempts.")));

    failuresLeft = 1;  // success on attempt 2
    first.reset();
    detach([](MikroTikApiService& s, std::optional<bool>& r) -> QCoro::Task<void> { r = co_await s.tryAutoReconnect(); }(
        *service, first));
    // Past the first wait of 2 s but short of the 6 s a third try would need, so success has to
    // come on the second.
    advance(3000);
    ASSERT_TRUE(first);
    EXPECT_TRUE(*first);
    EXPECT_TRUE(log.lines().join('\n').contains(QStringLiteral("Auto-reconnect succeeded on attempt 2.")));
}

}  // namespace
}  // namespace kiv::test
