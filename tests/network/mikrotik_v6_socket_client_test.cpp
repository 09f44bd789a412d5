/*
 * Exercises the client for the RouterOS socket API against a local peer that speaks its sentences
 * over TCP or TLS and holds an in-memory router model. Tests script replies as timed steps or let
 * the model answer, and send commands through runOperation(), whose operation calls talk() to send
 * one command and collect its reply. Replies carry no tag, so they can be matched to requests by
 * order alone: one request runs at a time, and a reply has to be read up to its "!done" before the
 * next command goes out. The tests of timeouts, broken sockets and disconnects check that this
 * order holds when a reply is late, cut short or never comes.
 */
#include "api_fixture.h"
#include "support/closed_port.h"

#include "core/network/gateway_errors.h"
#include "core/network/gateway_exception.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTcpServer>

using namespace kiv;
using namespace kiv::test;
using namespace std::chrono_literals;

namespace {
// Makes a rule that sends the given steps, for one request unless told otherwise. A step is a
// pause in milliseconds, counted from the step before, and the sentences sent after it: {0, trap}
// and {150, done} send the trap at once and the end 150 ms later.
ApiReplyRule script(const QString& command, std::vector<ApiReplyStep> steps, int times = 1)
{
    return ApiReplyRule{command, ApiReplyRule::Action::reply, std::move(steps), 0, times};
}

// Makes a rule without steps. With Action::reply the peer gives its usual answer, only later; this
// is how a login is held open for 300 ms in the BUSY test.
ApiReplyRule act(const QString& command, ApiReplyRule::Action action, int delayMs = 0, int times = 1)
{
    return ApiReplyRule{command, action, {}, delayMs, times};
}

// Steps of one "!re" each, `gapMs` apart, optionally closed by "!done".
std::vector<ApiReplyStep> trickle(int rows, int gapMs, bool thenDone)
{
    std::vector<ApiReplyStep> steps;
    // The first row has no pause, so trickle(12, 100, true) spreads its rows over 1,100 ms and
    // sends "!done" at 1,200 ms.
    for (int i = 0; i < rows; ++i)
        steps.push_back({i == 0 ? 0 : gapMs, {{QStringLiteral("!re"), QStringLiteral("=name=u") + QString::number(i)}}});
    if (thenDone)
        steps.push_back({gapMs, {{QStringLiteral("!done")}}});
    return steps;
}

// Runs the event loop until `done` holds or `ms` pass.
template <typename F>
bool waitUntil(F done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    // Runs the event loop instead of sleeping, because sockets and timers make no progress while
    // the thread sleeps.
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition that the last pass fulfilled still counts when the time has
    // just run out.
    return done();
}

const QString kMd5Response = QStringLiteral("008046052c871c96aea6115c8829f794d5");  // "s3cret:pass", challenge 00..0f
}  // namespace

using MikrotikV6SocketClientTest = ApiFixture;

// The login comes first and the version is asked for on the same connection, so a missing, odd or
// refused answer does not undo the connect. The fallback is major 6, where the REST client falls
// back to 7.
TEST_F(MikrotikV6SocketClientTest, PlainLoginThenTheVersionDecidesTheMajor)
{
    struct Case {
        std::optional<std::string> version;  // none: the resource row has no version
        bool resourceRefused;
        int major;
        // The text expected in the log: the router's own words if it gave any, even "beta", and
        // "6.0" if the version was missing or the request refused.
        QString firmware;
    };
    const Case cases[] = {
        {"6.49.10 (long-term)", false, 6, QStringLiteral("6.49.10 (long-term)")},
        {"7.12", false, 7, QStringLiteral("7.12")},
        {"beta", false, 6, QStringLiteral("beta")},
        {std::nullopt, false, 6, QStringLiteral("6.0")},
        {"7.12", true, 6, QStringLiteral("6.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.value_or("none"));
        // The row is copied, changed and written back whole, so a missing version is truly absent
        // and not an empty text.
        RouterModel::Row resource = peer->model().singleton("system/resource");
        if (c.version)
            resource["version"] = *c.version;
        else
            resource.erase("version");
        peer->model().setSingleton("system/resource", resource);
        peer->setLoginStyle(ApiLoginStyle::plain);  // whatever the version says
        // In the last case the model does hold "7.12", but the trap hides it, so the major has to
        // be 6.
        if (c.resourceRefused)
            peer->addRule(script(QStringLiteral("/system/resource/print"),
                                 {{0, {{"!trap", "=message=not allowed"}, {"!done"}}}}));
        peer->clearSentences();
        // A new client for each case, so neither version nor state can carry over.
        auto fresh = newClient();
        LogCapture log;
        const EmptyResult result = connectPlain(*fresh);
        ASSERT_TRUE(result.ok) << result.message->toStdString();
        EXPECT_TRUE(fresh->isConnected());
        EXPECT_EQ(fresh->state(), GatewayConnectionState::connected);
        EXPECT_EQ(fresh->detectedVersion(), c.major);
        EXPECT_TRUE(log.contains(QStringLiteral("[\u00b7 MikrotikV6SocketClient] Connected \u2192 RouterOS v") +
                                 QString::number(c.major) + QStringLiteral(" (firmware: ") + c.firmware +
                                 QStringLiteral(") at 127.0.0.1:") + QString::number(peer->plainPort())));
        for (const QString& line : log.lines())
            EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
        const QList<ApiPeerSentence> sent = peer->sentences();
        // Exactly two sentences: a plain login that is accepted must not be followed by an answer
        // to a challenge.
        ASSERT_EQ(sent.size(), 2);
        EXPECT_EQ(sent[0].words, (QStringList{"/login", "=name=admin", "=password=" + kPassword}));
        EXPECT_EQ(sent[1].words, QStringList{"/system/resource/print"});
        sync(fresh->disconnect());
    }
}

// Some routers answer the plain login with a challenge, in "!done" or in "!trap". The client then
// logs in a second time with an MD5 hash over a zero byte, the password and the challenge. The
// challenge is fixed here, so the hash can be compared with a constant.
TEST_F(MikrotikV6SocketClientTest, ChallengeLoginsAnswerWithTheMd5OfZeroPasswordAndChallenge)
{
    peer->setChallenge(QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"));
    struct Case {
        const char* name;
        ApiLoginStyle style;
        std::string version;
    };
    const Case cases[] = {
        // Before 6.43 the plain login is answered with "!done" and a challenge.
        {"challenge in !done (6.42)", ApiLoginStyle::byVersion, "6.42.12 (long-term)"},
        {"challenge in !trap", ApiLoginStyle::challengeTrap, "6.49.10 (long-term)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer->model().setVersion(c.version);
        peer->setLoginStyle(c.style);
        peer->clearSentences();
        auto fresh = newClient();
        const EmptyResult result = connectPlain(*fresh);
        ASSERT_TRUE(result.ok) << result.message->toStdString();
        EXPECT_TRUE(fresh->isConnected());
        EXPECT_EQ(fresh->detectedVersion(), 6);
        const QList<ApiPeerSentence> sent = peer->sentences();
        // The plain login, the answer to the challenge and the version query. The second login
        // carries the hash in place of the password.
        ASSERT_EQ(sent.size(), 3);
        EXPECT_EQ(sent[1].words, (QStringList{"/login", "=name=admin", "=response=" + kMd5Response}));
        // Logged in for real: the router answers commands on this connection.
        const auto users = request(*fresh, {"/ip/hotspot/user/print"});
        ASSERT_TRUE(users.ok) << users.message.value_or(QString()).toStdString();
        // users.ok only says that a whole reply came. A refusal by the router is a reply too, so
        // the sentences have to be checked for a trap as well.
        EXPECT_FALSE(RouterOsApiCodec::isError(*users.data));
        sync(fresh->disconnect());
    }

    // Non-ASCII passwords are hashed as UTF-8.
    peer->model().setLogin(kUser, QStringLiteral("\u0643\u0644\u0645\u0629"));
    peer->setLoginStyle(ApiLoginStyle::challengeDone);
    peer->clearSentences();
    auto arabic = newClient();
    ASSERT_TRUE(connectPlain(*arabic, QStringLiteral("\u0643\u0644\u0645\u0629")).ok);
    EXPECT_EQ(peer->sentences().at(1).words.last(), QStringLiteral("=response=00281724ecdd9a6e7ff1c816ee7624b74c"));
}

// A wrong password gives AUTH_FAILED with the router's own text after a fixed prefix, whether the
// refusal follows the plain login or the answer to a challenge. The socket has to be closed too,
// or each failed try would leave a connection open on the router.
TEST_F(MikrotikV6SocketClientTest, RefusedLoginsAreAuthFailedWithTheRoutersText)
{
    struct Case {
        const char* name;
        ApiLoginStyle style;
        QString code;
        QString message;
    };
    const Case cases[] = {
        {"6.43 and later", ApiLoginStyle::plain, QStringLiteral("AUTH_FAILED"),
         QStringLiteral("Authentication failed: invalid user name or password (6)")},
        {"before 6.43", ApiLoginStyle::challengeDone, QStringLiteral("AUTH_FAILED"),
         QStringLiteral("Authentication failed: cannot log in")},
        {"challenge in a trap", ApiLoginStyle::challengeTrap, QStringLiteral("AUTH_FAILED"),
         QStringLiteral("Authentication failed: cannot log in")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer->setLoginStyle(c.style);
        auto fresh = newClient();
        LogCapture log;
        const EmptyResult result = connectPlain(*fresh, QStringLiteral("wrong"));
        EXPECT_EQ(result.errorCode, c.code);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.errorKind, GatewayErrorKind::auth);
        EXPECT_FALSE(fresh->isConnected());
        EXPECT_EQ(fresh->state(), GatewayConnectionState::error);
        EXPECT_TRUE(log.contains(QStringLiteral("[\u2717 MikrotikV6SocketClient]")));
        // The peer notices the close only when events are handled, so the count is polled and not
        // read once.
        EXPECT_TRUE(waitUntil([&] { return peer->openConnections() == 0; })) << "the socket was left open";
    }

    // A challenge that is not hexadecimal cannot be answered.
    peer->setLoginStyle(ApiLoginStyle::plain);
    // The rule comes before the login style, so "!done" carries a text that is no hex number. The
    // code is CONNECT_FAILED and not AUTH_FAILED, as the router has not judged the password.
    peer->addRule(script(QStringLiteral("/login"), {{0, {{"!done", "=ret=xyz1"}}}}));
    const EmptyResult odd = connectPlain();
    EXPECT_EQ(odd.errorCode, QStringLiteral("CONNECT_FAILED"));
    EXPECT_TRUE(odd.message->contains(QStringLiteral("not hexadecimal")));
    EXPECT_EQ(client->state(), GatewayConnectionState::error);
}

// Unlike the REST client, which reports CONNECT_FAILED for each failure without a usable reply,
// this one keeps READ_TIMEOUT for a silent login and NOT_CONNECTED for a connection closed during
// it.
TEST_F(MikrotikV6SocketClientTest, ConnectFailuresKeepTheirOwnCodes)
{
    // The second value limits the wait for a reply and is cut to 400 ms, so the silent login fails
    // soon. The third is the cap on sliding waits, which the deadline test below puts to use.
    client->setTimeouts({12s, 400ms, 180s, 100ms});
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<quint16()> port;
        QString code;
        QString text;  // contained in the message
        GatewayErrorKind kind;
    };
    const Case cases[] = {
        {"nothing listening", [] {}, [] { return closedPort(); }, QStringLiteral("CONNECT_FAILED"),
         QStringLiteral("Cannot reach 127.0.0.1:"), GatewayErrorKind::socket},
        {"no login reply", [&] { peer->addRule(act(QStringLiteral("/login"), ApiReplyRule::Action::silence)); },
         [&] { return peer->plainPort(); }, QStringLiteral("READ_TIMEOUT"),
         QStringLiteral("Router did not respond within timeout period."), GatewayErrorKind::timeout},
        {"closed during login", [&] { peer->addRule(act(QStringLiteral("/login"), ApiReplyRule::Action::close)); },
         [&] { return peer->plainPort(); }, QStringLiteral("NOT_CONNECTED"), QStringLiteral("SocketException"),
         GatewayErrorKind::socket},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer->clearRules();
        c.arrange();
        LogCapture log;
        const EmptyResult result = sync(client->connect(kHost, c.port(), kUser, kPassword, false));
        EXPECT_EQ(result.errorCode, c.code);
        EXPECT_TRUE(result.message->contains(c.text)) << result.message->toStdString();
        EXPECT_EQ(result.errorKind, c.kind);
        EXPECT_EQ(client->state(), GatewayConnectionState::error);
        EXPECT_FALSE(client->isConnected());
        // Each failure has to leave at least one line with the cross mark that the client's error
        // lines carry.
        EXPECT_FALSE(log.lines().filter(QStringLiteral("\u2717")).isEmpty());
    }
    // The nothing-listening message is "Cannot reach <host>:<port> — <the socket error>".
    const quint16 port = closedPort();
    // The port is kept in a variable because the message has to quote the very number that was
    // passed in.
    const EmptyResult refused = sync(client->connect(kHost, port, kUser, kPassword, false));
    EXPECT_TRUE(refused.message->startsWith(QStringLiteral("Cannot reach 127.0.0.1:") + QString::number(port) +
                                            QStringLiteral(" \u2014 SocketException: ")))
        << refused.message->toStdString();
}

// While the login reply is held back, a second connect is refused at once and the first goes on
// undisturbed. The single "/login" at the peer shows that the refused call never got as far as the
// router.
TEST_F(MikrotikV6SocketClientTest, SecondConnectWhileConnectingIsBusy)
{
    peer->addRule(act(QStringLiteral("/login"), ApiReplyRule::Action::reply, 300));
    QCoro::Task<EmptyResult> first = client->connect(kHost, peer->plainPort(), kUser, kPassword, false);
    const EmptyResult second = sync(client->connect(kHost, peer->plainPort(), kUser, kPassword, false));
    EXPECT_EQ(second.errorCode, QStringLiteral("BUSY"));
    EXPECT_EQ(second.message, QStringLiteral("Already attempting connection"));
    EXPECT_TRUE(sync(std::move(first)).ok);
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(peer->commands().count(QStringLiteral("/login")), 1);
}

// The first certificate seen for a host and port is remembered by its SHA-256 fingerprint, and
// later connections have to show the same one. The steps depend on each other: the pin stored by
// the first connect is what the later ones are measured against.
TEST_F(MikrotikV6SocketClientTest, TlsPinsTheFirstCertificateAndRefusesAnother)
{
    const QString pinKey = TofuCertificateStore::key(kHost, peer->tlsPort());
    LogCapture log;
    const EmptyResult first = connectTls();
    ASSERT_TRUE(first.ok) << first.message->toStdString();
    EXPECT_TRUE(client->useSSL());
    // The pin may be written after connect() has returned, so the vault is polled until the key
    // appears.
    EXPECT_TRUE(waitUntil([&] { return vault().values().contains(pinKey); }));
    EXPECT_EQ(vault().values().value(pinKey), TestCertificates::first().sha256Hex);
    EXPECT_TRUE(log.contains(QStringLiteral("TOFU: Pinned new cert for 127.0.0.1:") + QString::number(peer->tlsPort()) +
                             QStringLiteral(" (") + TestCertificates::first().sha256Hex.left(8)));
    EXPECT_TRUE(peer->sentences().front().tls);
    sync(client->disconnect());

    // The same certificate again: accepted by its pin.
    auto again = newClient();
    ASSERT_TRUE(connectTls(*again).ok);
    sync(again->disconnect());

    // The router shows another certificate: refused, the pin unchanged, nothing sent.
    peer->useCertificate(TestCertificates::second());
    peer->clearSentences();
    auto refused = newClient();
    const EmptyResult mismatch = connectTls(*refused);
    EXPECT_EQ(mismatch.errorCode, QStringLiteral("CONNECT_FAILED"));
    EXPECT_TRUE(mismatch.message->contains(QStringLiteral("CERTIFICATE_VERIFY_FAILED"))) << mismatch.message->toStdString();
    EXPECT_EQ(mismatch.errorKind, GatewayErrorKind::certificate);
    EXPECT_EQ(refused->state(), GatewayConnectionState::error);
    // The certificate is judged before the login is sent, so the password does not reach a router
    // that fails the check.
    EXPECT_TRUE(peer->sentences().isEmpty());
    EXPECT_EQ(vault().values().value(pinKey), TestCertificates::first().sha256Hex);

    // After the pin is reset the new certificate is pinned.
    sync(pins->resetAndBypass(kHost, peer->tlsPort()));
    auto renewed = newClient();
    ASSERT_TRUE(connectTls(*renewed).ok);
    // Waits for the new value and not just for the key, since the key alone would not tell the new
    // pin from the old one.
    EXPECT_TRUE(waitUntil([&] { return vault().values().value(pinKey) == TestCertificates::second().sha256Hex; }));
}

// A second try over plain TCP would send the password in readable form, so a failed handshake has
// to end the connect.
TEST_F(MikrotikV6SocketClientTest, TlsAskedForIsNeverDropped)
{
    // The plain API port answers a TLS hello with API words: the handshake fails and the client
    // does not try again without TLS.
    const EmptyResult result = sync(client->connect(kHost, peer->plainPort(), kUser, kPassword, true));
    EXPECT_EQ(result.errorCode, QStringLiteral("CONNECT_FAILED"));
    EXPECT_TRUE(result.message->contains(QStringLiteral("WRONG_VERSION_NUMBER"))) << result.message->toStdString();
    EXPECT_EQ(result.errorKind, GatewayErrorKind::tlsVersion);
    EXPECT_FALSE(client->isConnected());
    EXPECT_FALSE(peer->commands().contains(QStringLiteral("/login")));
}

// Two refusals are told apart. An ordinary command without a session gives NOT_CONNECTED and names
// host and port, while User Manager calls give UNSUPPORTED whether or not a router is connected.
TEST_F(MikrotikV6SocketClientTest, WithoutAConnectionNothingIsSent)
{
    auto expectRefused = [&](const QString& message) {
        const auto reply = request({"/ip/hotspot/user/print"});
        EXPECT_EQ(reply.errorCode, QStringLiteral("NOT_CONNECTED"));
        EXPECT_EQ(reply.message, message);
        const RowsResult users = sync(client->getUserManagerProfiles());
        EXPECT_EQ(users.errorCode, QStringLiteral("UNSUPPORTED"));
        EXPECT_EQ(users.message, GatewayErrors::kUnsupportedUserManager);
    };
    // Before the first connect there is no host to name, and the port shown is the default, 8728.
    expectRefused(QStringLiteral("No active router connection to (no host):8728"));
    EXPECT_EQ(peer->openConnections(), 0);

    ASSERT_TRUE(connectPlain().ok);
    peer->clearSentences();
    // RouterOS v6 has no User Manager: refused at once, or by exception for the session poll.
    EXPECT_EQ(sync(client->assignUserManagerUserProfile(QStringLiteral("u"), QStringLiteral("p"))).errorCode,
              QStringLiteral("UNSUPPORTED"));
    EXPECT_EQ(sync(client->createProfile(QStringLiteral("p"), QStringLiteral("30d"))).message,
              GatewayErrors::kUnsupportedUserManager);
    EXPECT_THROW(sync(client->getActiveUserManagerSessions()), std::logic_error);
    EXPECT_TRUE(peer->sentences().isEmpty());
}

// TCP keeps the order of bytes but not the borders between writes, so a word or its length prefix
// may be split over two reads. The same list is sent whole and in pieces of 1, 7 and 300 bytes,
// and has to equal the model's rows each time.
TEST_F(MikrotikV6SocketClientTest, RepliesAreReassembledFromAnyCutOfTheBytes)
{
    ASSERT_TRUE(connectPlain().ok);
    // The comment consists of two-byte characters, so the one-byte pieces also cut through the
    // middle of a character.
    for (int i = 0; i < 30; ++i)
        peer->model().add("ip/hotspot/user", {{"name", "user" + std::to_string(i)}, {"comment", "\u0628\u00e9"}});
    const RouterModel::Rows expected = peer->model().rows("ip/hotspot/user");

    for (const int chunk : {0, 1, 7, 300}) {  // whole reply in one write, or cut into small reads
        SCOPED_TRACE(chunk);
        peer->setWriteChunkBytes(chunk);
        const auto reply = request({"/ip/hotspot/user/print"});
        ASSERT_TRUE(reply.ok) << reply.message.value_or(QString()).toStdString();
        EXPECT_EQ(RouterOsApiCodec::rows(*reply.data), expected);
        // The closing sentence stays in the reply as its last entry; RouterOsApiCodec::rows()
        // leaves it out when it picks the rows.
        EXPECT_EQ(reply.data->last(), QStringList{QStringLiteral("!done")});
    }
    peer->setWriteChunkBytes(0);

    // A query and a property list reach the router and shape what it answers.
    const auto one = request({"/ip/hotspot/user/print", "?name=user7", "=.proplist=.id,name"});
    ASSERT_TRUE(one.ok);
    const RouterRows rows = RouterOsApiCodec::rows(*one.data);
    ASSERT_EQ(rows.size(), 1u);
    // Users were added from 0 upwards, so index 7 is user7. Its comment is absent because the
    // property list did not ask for it.
    EXPECT_EQ(rows.front(), (RouterRow{{".id", expected[7][".id"]}, {"name", "user7"}}));
}

// Over TLS one pass of the event loop can hand over several reads, each waking the waiting
// request: a wait must be resumed once, and never after it ended. Replies are written in small
// pieces, several records per pass, for lists of 10, 100 and 1,000 users, round after round.
TEST_F(MikrotikV6SocketClientTest, ListsSurviveManySmallReadsPerPassOverTlsAndTcp)
{
    // Even rounds write 16 bytes at a time with 3 pieces per pass, odd rounds 61 bytes with 16
    // pieces, so the cuts fall in different places.
    const int piecesPerPass[] = {3, 16};
    for (const bool tls : {true, false}) {
        for (const int users : {10, 100, 1000}) {
            SCOPED_TRACE(std::string(tls ? "TLS, " : "TCP, ") + std::to_string(users) + " users");
            // Starts each case from an empty table, so the list must hold exactly the users added
            // here.
            peer->model().replaceRows("ip/hotspot/user", {});
            for (int i = 0; i < users; ++i)
                peer->model().add("ip/hotspot/user", {{"name", "card" + std::to_string(i)}, {"profile", "1GB"}});
            auto fresh = newClient();
            ASSERT_TRUE((tls ? connectTls(*fresh) : connectPlain(*fresh)).ok);
            // The longest list takes many small writes, so it gets two rounds, one for each
            // setting; the shorter ones get eight.
            const int rounds = users >= 1000 ? 2 : 8;
            for (int round = 0; round < rounds; ++round) {
                peer->setWritePieces(round % 2 == 0 ? 16 : 61, piecesPerPass[round % 2]);
                const RowsResult listed = sync(fresh->getHotspotUsers());
                ASSERT_TRUE(listed.ok) << listed.message.value_or(QString()).toStdString();
                ASSERT_EQ(listed.data->size(), std::size_t(users)) << "round " << round;
                // The last name is checked because a reply cut short would lose its end first: for
                // 10 users it is card9.
                EXPECT_EQ(rowText(listed.data->back(), "name"), QStringLiteral("card%1").arg(users - 1));
            }
            // Back to ordinary writes before the disconnect and before the login of the next case.
            peer->setWritePieces(0, 0);
            sync(fresh->disconnect());
        }
    }
}

// A "!trap" does not end a reply; its "!done" still follows. A request that returned at the trap
// would leave that "!done" in the stream, and the next request would take it for an empty answer
// of its own.
TEST_F(MikrotikV6SocketClientTest, TheDoneAfterATrapStaysWithItsOwnRequest)
{
    ASSERT_TRUE(connectPlain().ok);
    peer->model().add("ip/hotspot/user", {{"name", "4821"}});
    // The router's "!done" comes well after its "!trap", in a read of its own.
    peer->addRule(script(QStringLiteral("/ip/hotspot/user/remove"),
                         {{0, {{"!trap", "=message=no such item"}}}, {150, {{"!done"}}}}));
    const auto refused = request({"/ip/hotspot/user/remove", "=.id=*FFFF"});
    // ok is true although the router refused: the reply arrived whole, and the refusal is in its
    // sentences. Callers have to ask isError() as well.
    ASSERT_TRUE(refused.ok);
    EXPECT_TRUE(RouterOsApiCodec::isError(*refused.data));
    EXPECT_EQ(RouterOsApiCodec::errorMessage(*refused.data), QStringLiteral("no such item"));
    // The trap and the "!done" that came 150 ms later, so the request did wait for both.
    EXPECT_EQ(refused.data->size(), 2);

    // The next look-up sees the router's users, not the late "!done".
    const auto users = request({"/ip/hotspot/user/print"});
    ASSERT_TRUE(users.ok);
    ASSERT_EQ(RouterOsApiCodec::rows(*users.data).size(), 1u);

    // RouterOS 7.18 and later say "!empty" before "!done": part of the reply, not its end.
    peer->model().setVersion("7.18.2 (stable)");
    const auto empty = request({"/ip/hotspot/active/print"});
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(*empty.data, (ApiReply{{"!empty"}, {"!done"}}));
    // An "!empty" is neither a row nor an error, so the caller simply sees an empty list.
    EXPECT_TRUE(RouterOsApiCodec::rows(*empty.data).empty());
    EXPECT_FALSE(RouterOsApiCodec::isError(*empty.data));
    // One more request shows that nothing of the "!empty" reply was left in the stream.
    const auto after = request({"/ip/hotspot/user/print"});
    ASSERT_TRUE(after.ok);
    EXPECT_EQ(RouterOsApiCodec::rows(*after.data).size(), 1u);
}

// Measures both ways of limiting a reply. In the fixed way the whole reply has to arrive within
// the limit; in the sliding way only a gap may not reach it, up to a cap on the total. The lower
// bounds lie 50 ms under the limit, to allow for timer tolerance, and the upper ones leave room
// for a slow machine.
TEST_F(MikrotikV6SocketClientTest, ReplyDeadlinesWholeOrSliding)
{
    // Each case on a connection of its own: a reply cut short still trickles in afterwards.
    auto timed = [&](MikrotikV6SocketClient::Timeouts limits, QString command, bool sliding) {
        auto c = newClient();
        c->setTimeouts(limits);
        EXPECT_TRUE(connectPlain(*c).ok);
        // Started after the connect, so the login does not count towards the measured time.
        QElapsedTimer timer;
        timer.start();
        // Calls talk() directly because the sliding flag has to be passed on. An exception thrown
        // in the operation comes back as a result with the code given here and the exception's
        // text as its message. The raw pointer stays valid, since sync() returns before the client
        // is destroyed.
        auto result = sync(c->runOperation<ApiReply>(
            QStringLiteral("TEST_ERROR"), [c = c.get(), command, sliding]() -> QCoro::Task<GatewayResult<ApiReply>> {
                co_return GatewayResult<ApiReply>::success(co_await c->talk({command}, sliding));
            }));
        const qint64 elapsed = timer.elapsed();
        return std::make_pair(result, elapsed);
    };
    const QString noDone = QStringLiteral("GatewayException[READ_TIMEOUT]: Router did not send !done within timeout.");
    const QString noReply =
        QStringLiteral("GatewayException[READ_TIMEOUT]: Router did not respond within timeout period.");
    // 600 ms for a reply, or for a gap when sliding, and 3 s as the cap.
    const MikrotikV6SocketClient::Timeouts limits{12s, 600ms, 3s, 100ms};

    // The whole reply within the limit, even while rows keep coming.
    peer->addRule(script(QStringLiteral("/a/print"), trickle(40, 100, false)));
    // Forty rows 100 ms apart would take 3.9 s. The wait ends near 600 ms although rows keep
    // coming, and the message speaks of the missing "!done" because the reply had begun.
    const auto [whole, wholeMs] = timed(limits, QStringLiteral("/a/print"), false);
    EXPECT_EQ(whole.errorCode, QStringLiteral("TEST_ERROR"));
    EXPECT_EQ(whole.message, noDone);
    EXPECT_EQ(whole.errorKind, GatewayErrorKind::timeout);
    EXPECT_GE(wholeMs, 550);
    EXPECT_LT(wholeMs, 3000);

    // Sliding: a reply longer than the limit is fine while no gap reaches it…
    peer->addRule(script(QStringLiteral("/b/print"), trickle(12, 100, true)));
    // Rows and "!done" take about 1.2 s, twice the limit, but no gap comes near 600 ms and the
    // total stays under the 3 s cap.
    const auto [slid, slidMs] = timed(limits, QStringLiteral("/b/print"), true);
    ASSERT_TRUE(slid.ok) << slid.message.value_or(QString()).toStdString();
    EXPECT_EQ(RouterOsApiCodec::rows(*slid.data).size(), 12u);
    EXPECT_GT(slidMs, 600);
    // …but not beyond the cap.
    peer->addRule(script(QStringLiteral("/c/print"), trickle(60, 100, false)));
    // The cap is lowered to 1,200 ms while the rows would run for 5.9 s. With gaps of 100 ms the
    // 600 ms limit is not reached, so the cap ends the wait.
    const auto [capped, cappedMs] = timed({12s, 600ms, 1200ms, 100ms}, QStringLiteral("/c/print"), true);
    EXPECT_EQ(capped.message, noDone);
    EXPECT_GE(cappedMs, 1150);
    EXPECT_LT(cappedMs, 4000);

    // Silence is a reply that never started.
    peer->addRule(act(QStringLiteral("/d/print"), ApiReplyRule::Action::silence));
    const auto [silent, silentMs] = timed(limits, QStringLiteral("/d/print"), false);
    // Without a single sentence the message is a different one, so the text tells a router that
    // never answered from one that stopped midway.
    EXPECT_EQ(silent.message, noReply);
    EXPECT_GE(silentMs, 550);
}

// After a timeout the client has to read and drop the rest of the old reply, through its "!done",
// before it sends the next command. The loop covers rests that do arrive; the part after it covers
// one that never does.
TEST_F(MikrotikV6SocketClientTest, TheLateRestOfATimedOutReplyNeverBecomesTheNextReply)
{
    // Replies carry no tag: what arrives after a request gave up still belongs to that request.
    const MikrotikV6SocketClient::Timeouts limits{12s, 800ms, 180s, 100ms};
    // The only user in the model, so a row named late1 or late2 in a later answer could come only
    // from the old reply.
    peer->model().add("ip/hotspot/user", {{"name", "4821"}});
    const QStringList users{"/ip/hotspot/user/print"};
    struct Case {
        const char* what;
        std::vector<ApiReplyStep> late;  // the reply to "/slow/print"
        int idleMs;                      // before the next request is queued
    };
    // The reply limit is 800 ms, so a rest sent at 1,200 ms comes about 400 ms after the request
    // gave up. In the last case the rest comes at 1,000 ms, and the pause of 1,500 ms lets it
    // arrive before the next request exists.
    const Case cases[] = {
        // Rows start in time; the rest comes while the next request would already be listening.
        {"rows then a late rest", {{0, {{"!re", "=name=late1"}}}, {1200, {{"!re", "=name=late2"}, {"!done"}}}}, 0},
        {"nothing in time", {{1200, {{"!re", "=name=late1"}, {"!done"}}}}, 0},
        {"a trap whose !done is late", {{0, {{"!trap", "=message=busy"}}}, {1200, {{"!done"}}}}, 0},
        // The rest arrives while nothing is queued.
        {"the rest before the next request", {{0, {{"!re", "=name=late1"}}}, {1000, {{"!done"}}}}, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fresh = newClient();
        fresh->setTimeouts(limits);
        ASSERT_TRUE(connectPlain(*fresh).ok);
        peer->addRule(script(QStringLiteral("/slow/print"), c.late));
        const auto slow = request(*fresh, {"/slow/print"});
        if (slow.ok)  // the trap is the router's answer; only its "!done" was late
            EXPECT_TRUE(RouterOsApiCodec::isError(*slow.data));
        else
            EXPECT_EQ(slow.errorKind, GatewayErrorKind::timeout);
        QTest::qWait(c.idleMs);
        // Asked twice: the first request follows directly on the late rest, and the second shows
        // that the first left nothing behind either.
        for (int i = 0; i < 2; ++i) {
            const auto next = request(*fresh, users);
            ASSERT_TRUE(next.ok) << next.message.value_or(QString()).toStdString();
            const RouterRows rows = RouterOsApiCodec::rows(*next.data);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rowText(rows.front(), "name"), QStringLiteral("4821"));
        }
        // A rest that does arrive is no reason to drop the connection; the session goes on.
        EXPECT_TRUE(fresh->isConnected());
    }

    // When the rest never comes, nothing that arrives later can be trusted: the connection is
    // dropped and the next request is not sent.
    auto fresh = newClient();
    fresh->setTimeouts(limits);
    ASSERT_TRUE(connectPlain(*fresh).ok);
    peer->addRule(script(QStringLiteral("/slow/print"), {{0, {{"!re", "=name=late1"}}}}));
    EXPECT_EQ(request(*fresh, {"/slow/print"}).errorKind, GatewayErrorKind::timeout);
    // Forgets the login and the slow command, so an empty list at the end means that the users
    // request was never sent.
    peer->clearSentences();
    LogCapture log;
    const auto next = request(*fresh, users);
    EXPECT_EQ(next.errorCode, QStringLiteral("NOT_CONNECTED"));
    EXPECT_EQ(next.message, QStringLiteral("No active router connection to 127.0.0.1:") + QString::number(peer->plainPort()));
    EXPECT_TRUE(log.contains(QStringLiteral("The rest of a late reply did not arrive in time; connection dropped.")));
    EXPECT_FALSE(fresh->isConnected());
    EXPECT_EQ(fresh->state(), GatewayConnectionState::error);
    EXPECT_TRUE(peer->sentences().isEmpty());
}

// A lost socket has to wake the waiting request at once, and what is queued behind it must end
// without being sent. The second half closes a connection that is idle: the client then has to
// notice the loss by itself, with no request to reveal it.
TEST_F(MikrotikV6SocketClientTest, ABrokenSocketFailsTheWaitingRequestAtOnce)
{
    ASSERT_TRUE(connectPlain().ok);
    // The router drops the connection while a request waits (20 s limit) and two more queue.
    peer->addRule(act(QStringLiteral("/slow/print"), ApiReplyRule::Action::close, 100));
    QElapsedTimer timer;
    timer.start();
    QCoro::Task<GatewayResult<ApiReply>> waiting = client->runOperation<ApiReply>(
        QStringLiteral("TEST_ERROR"), [c = client.get()]() -> QCoro::Task<GatewayResult<ApiReply>> {
            co_return GatewayResult<ApiReply>::success(co_await c->talk({"/slow/print"}));
        });
    // Started before any event is handled, so it is already in the queue when the connection
    // breaks.
    QCoro::Task<GatewayResult<ApiReply>> queued = client->runOperation<ApiReply>(
        QStringLiteral("TEST_ERROR"), [c = client.get()]() -> QCoro::Task<GatewayResult<ApiReply>> {
            co_return GatewayResult<ApiReply>::success(co_await c->talk({"/ip/hotspot/user/print"}));
        });
    const GatewayResult<ApiReply> broken = sync(std::move(waiting));
    // The peer closes after 100 ms. Five seconds leave room for a slow machine and are still well
    // below the request's own limit, so a request that merely timed out would fail here.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(broken.errorCode, QStringLiteral("TEST_ERROR"));
    EXPECT_TRUE(broken.message->startsWith(QStringLiteral("GatewayException[NOT_CONNECTED]: SocketException: ")))
        << broken.message->toStdString();
    EXPECT_EQ(broken.errorKind, GatewayErrorKind::socket);
    // The two end differently. The first was already sent, so its exception is wrapped under
    // TEST_ERROR with the socket kind; the queued one is refused before its operation runs and
    // gives plain NOT_CONNECTED.
    EXPECT_EQ(sync(std::move(queued)).errorCode, QStringLiteral("NOT_CONNECTED"));
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(client->state(), GatewayConnectionState::error);
    EXPECT_EQ(peer->commands().count(QStringLiteral("/ip/hotspot/user/print")), 0);

    // A close while idle: the next operation answers "NOT_CONNECTED" without sending.
    auto idle = newClient();
    ASSERT_TRUE(connectPlain(*idle).ok);
    LogCapture log;
    peer->closeConnections();
    // The client learns of the close only when the event loop runs, so its state is polled.
    EXPECT_TRUE(waitUntil([&] { return !idle->isConnected(); }));
    EXPECT_EQ(idle->state(), GatewayConnectionState::error);
    EXPECT_TRUE(log.contains(QStringLiteral("Socket closed by remote.")));
    const auto after = request(*idle, {"/ip/hotspot/user/print"});
    EXPECT_EQ(after.errorCode, QStringLiteral("NOT_CONNECTED"));
    EXPECT_EQ(after.message, QStringLiteral("No active router connection to 127.0.0.1:") + QString::number(peer->plainPort()));
}

// Checks order, pacing and the limit of 200 as for the REST client, but here the first request
// times out. The other 199 have to run all the same, and its late reply must not be taken for one
// of theirs.
TEST_F(MikrotikV6SocketClientTest, RequestsRunOneAtATimePacedAndBoundedAt200)
{
    // A reply limit of 1,500 ms against the delay of 2,500 ms set below: the first request gives
    // up a second before its reply comes.
    client->setTimeouts({12s, 1500ms, 180s, 100ms});
    ASSERT_TRUE(connectPlain().ok);
    peer->clearSentences();
    // The first is answered only after its deadline: it fails, and the next one drops its late reply.
    peer->addRule(act(QStringLiteral("/q/0/print"), ApiReplyRule::Action::reply, 2500));

    std::vector<QCoro::Task<GatewayResult<ApiReply>>> running;
    for (int i = 0; i < PacedRequestQueue::kMaxPending; ++i) {
        // A copy of this text is captured by each operation, as most of them run long after this
        // pass of the loop has ended.
        const QString command = QStringLiteral("/q/%1/print").arg(i);
        running.push_back(client->runOperation<ApiReply>(
            QStringLiteral("TEST_ERROR"), [c = client.get(), command]() -> QCoro::Task<GatewayResult<ApiReply>> {
                co_return GatewayResult<ApiReply>::success(co_await c->talk({command}));
            }));
    }
    // Nothing has finished yet, as no event loop has run since the first call; the running request
    // is counted too.
    EXPECT_EQ(client->pendingRequests(), 200);
    try {
        // The operation is not expected to run, so it returns a default result just to have the
        // right type.
        sync(client->runOperation<ApiReply>(QStringLiteral("TEST_ERROR"),
                                            []() -> QCoro::Task<GatewayResult<ApiReply>> { co_return {}; }));
        ADD_FAILURE() << "the 201st request was queued";
    } catch (const GatewayException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("QUEUE_FULL"));
        EXPECT_EQ(e.message(), GatewayErrors::kQueueFullMessage);
    }
    // The first one times out; the rest still run, and a new call is accepted again.
    EXPECT_EQ(sync(std::move(running.front())).message,
              QStringLiteral("GatewayException[READ_TIMEOUT]: Router did not respond within timeout period."));
    // The finished first request has freed one place, so this call is accepted. It joins at the
    // end and runs after the other 199.
    QCoro::Task<GatewayResult<ApiReply>> late = client->runOperation<ApiReply>(
        QStringLiteral("TEST_ERROR"), [c = client.get()]() -> QCoro::Task<GatewayResult<ApiReply>> {
            co_return GatewayResult<ApiReply>::success(co_await c->talk({"/q/late/print"}));
        });
    for (std::size_t i = 1; i < running.size(); ++i) {
        const auto result = sync(std::move(running[i]));
        ASSERT_TRUE(result.ok) << i;
        EXPECT_EQ(result.data->last(), QStringList{QStringLiteral("!done")}) << i;
    }
    EXPECT_TRUE(sync(std::move(late)).ok);
    EXPECT_EQ(client->pendingRequests(), 0);

    const QList<ApiPeerSentence> sent = peer->sentences();
    // The 200 from the loop and the late one; the refused call sent nothing.
    ASSERT_EQ(sent.size(), 201);
    for (int i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].words.front(), i < 200 ? QStringLiteral("/q/%1/print").arg(i) : QStringLiteral("/q/late/print"));
        // Begins with the pair 1 and 2. The reply to request 0 came after that request had given
        // up, so the gap after it is left out of the measurement.
        if (i > 1)  // each starts at least 20 ms after the previous one's reply
            EXPECT_GE(sent[i].receivedUs - sent[i - 1].repliedUs, 20'000) << "request " << i;
    }
}

// disconnect() has to end a request still waiting, send "/quit", close the socket, and put host,
// port, TLS flag and version back to their initial values. On a client that never connected it
// must do no harm.
TEST_F(MikrotikV6SocketClientTest, DisconnectSaysQuitAndForgetsTheSession)
{
    // Never connected: only the fields are reset.
    sync(client->disconnect());
    EXPECT_EQ(client->state(), GatewayConnectionState::disconnected);
    EXPECT_EQ(client->port(), 8728);

    ASSERT_TRUE(connectPlain().ok);
    EXPECT_EQ(client->port(), peer->plainPort());
    // A request still waiting for its reply ends at once.
    peer->addRule(act(QStringLiteral("/slow/print"), ApiReplyRule::Action::silence));
    QCoro::Task<GatewayResult<ApiReply>> waiting = client->runOperation<ApiReply>(
        QStringLiteral("TEST_ERROR"), [c = client.get()]() -> QCoro::Task<GatewayResult<ApiReply>> {
            co_return GatewayResult<ApiReply>::success(co_await c->talk({"/slow/print"}));
        });
    // Waits until the command has reached the router; otherwise the disconnect could meet a
    // request that was not yet sent, which is a different case.
    EXPECT_TRUE(waitUntil([&] { return peer->commands().contains(QStringLiteral("/slow/print")); }));
    LogCapture log;
    sync(client->disconnect());
    const GatewayResult<ApiReply> ended = sync(std::move(waiting));
    EXPECT_EQ(ended.errorCode, QStringLiteral("NOT_CONNECTED"));
    // The ended request still names the host and port it was meant for, although the disconnect
    // resets both. The request at the end of the test comes after the reset and says "(no
    // host):8728".
    EXPECT_EQ(ended.message, QStringLiteral("No active router connection to 127.0.0.1:") + QString::number(peer->plainPort()));

    // The "/quit" may reach the peer only after disconnect() has returned, so the last command is
    // polled.
    EXPECT_TRUE(waitUntil([&] { return peer->commands().last() == QStringLiteral("/quit"); }));
    EXPECT_TRUE(log.contains(QStringLiteral("Disconnected from 127.0.0.1:") + QString::number(peer->plainPort()) +
                             QStringLiteral(" (socket closed, queue reset)")));
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(client->state(), GatewayConnectionState::disconnected);
    EXPECT_FALSE(client->detectedVersion());
    EXPECT_FALSE(client->host());
    EXPECT_EQ(client->port(), 8728);
    EXPECT_FALSE(client->useSSL());
    // Saying "/quit" is not enough: the socket has to be closed as well, and the peer sees that
    // only after some more events.
    EXPECT_TRUE(waitUntil([&] { return peer->openConnections() == 0; }));
    EXPECT_EQ(request({"/ip/hotspot/user/print"}).message, QStringLiteral("No active router connection to (no host):8728"));
}
