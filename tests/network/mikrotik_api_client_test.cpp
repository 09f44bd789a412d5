/*
 * Exercises a REST client for RouterOS against a local HTTP peer that answers from scripted rules
 * or from an in-memory router model. A test sets up rules or the model, runs the client's
 * coroutines to their end with sync(), and checks both sides: the result handed to the caller and
 * the requests the peer recorded. The fixture supplies client, peer and credential vault, and
 * these live on through a whole test, so loops over cases have to put back what an earlier case
 * changed. Tests of the verbs open a session with connectTls() first, because without one each
 * verb answers NOT_CONNECTED and sends nothing.
 */
#include "rest_fixture.h"
#include "support/closed_port.h"

#include "core/network/gateway_errors.h"
#include "core/network/gateway_exception.h"
#include "core/network/json_row_decoder.h"
#include "core/observability/error_handler.h"

#include <QTcpServer>

using namespace kiv;
using namespace kiv::test;

namespace {
// Builds a rule that replies without delay. With the default of 1 the rule serves a single
// request, after which the next matching rule or the router model answers; -1 keeps the rule in
// force for as many requests as come.
ReplyRule answer(const QByteArray& method, const QByteArray& path, int status, const QByteArray& body, int times = 1)
{
    return ReplyRule{method, path, status, body, 0, ReplyRule::Action::reply, times};
}

}  // namespace

using MikrotikApiClientTest = RestFixture;

// Connects again and again with different resource replies. Status 200 with parseable JSON is
// enough for a session; the version only decides the major number, and an unusable one never fails
// the connect.
TEST_F(MikrotikApiClientTest, ConnectReadsTheMajorVersionAndSavesTheCredentials)
{
    struct Case {
        QByteArray body;
        // The number before the first dot, so "6.49.10 (long-term)" gives 6. A reply without a
        // usable version, such as "beta" or an empty array, gives 7.
        int major;
    };
    const Case cases[] = {
        {R"J({"version":"7.16.2 (stable)","cpu-load":"3"})J", 7},
        {R"({"cpu-load":"3"})", 7},  // no version: 7
        {R"J([{"version":"6.49.10 (long-term)"}])J", 6},
        {R"({"version":"beta"})", 7},
        {R"([])", 7},
        {R"("text")", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        // Emptied for each case, so the credentials checked below were written by this connect and
        // not left over from the one before.
        vault().values().clear();
        peer->addRule(answer("GET", "/rest/system/resource", 200, c.body));
        // No disconnect comes between the cases: a connect from the connected state has to start a
        // new attempt, not answer BUSY or keep the old version. The step from 6 back to 7 in the
        // table would show a stale value.
        const EmptyResult result = connectTls();
        ASSERT_TRUE(result.ok) << result.toString().toStdString();
        EXPECT_EQ(client->detectedVersion(), c.major);
        EXPECT_TRUE(client->isConnected());
        EXPECT_EQ(client->state(), GatewayConnectionState::connected);
        EXPECT_EQ(vault().values().value(SecureStorageService::kRouterHost), kLoopback);
        EXPECT_EQ(vault().values().value(SecureStorageService::kRouterUser), kRouterUser);
        EXPECT_EQ(vault().values().value(SecureStorageService::kRouterPassword), kRouterPassword);
    }

    // The request itself: GET of the resource over TLS with basic authentication.
    const PeerRequest first = peer->requests().first();
    EXPECT_EQ(first.method, "GET");
    EXPECT_EQ(first.target, "/rest/system/resource");
    EXPECT_TRUE(first.tls);
    // The expected value is built from the UTF-8 bytes of user, colon and password, in the Base64
    // form that basic authentication prescribes.
    EXPECT_EQ(first.headers.value("authorization"),
              "Basic " + (kRouterUser + ":" + kRouterPassword).toUtf8().toBase64());
    EXPECT_EQ(first.headers.value("accept"), "application/json");

    // The in-memory router's own resource row.
    const EmptyResult real = connectTls();
    ASSERT_TRUE(real.ok);
    EXPECT_EQ(client->detectedVersion(), 7);
    // Changing the model between two connects shows that the version is read anew each time: 7 for
    // the first, then 6.
    peer->model().setVersion("6.48.6 (long-term)");
    ASSERT_TRUE(connectTls().ok);
    EXPECT_EQ(client->detectedVersion(), 6);
}

// Each case breaks one stage of the connect. An HTTP error status keeps its own code, HTTP_401 or
// HTTP_404, while a failure without a usable reply becomes CONNECT_FAILED, so there only the kind
// and the word in the message tell the causes apart.
TEST_F(MikrotikApiClientTest, ConnectFailuresCarryTheirCodeWordsAndKind)
{
    struct Case {
        const char* name;
        // Runs after the reset at the top of the loop, so it only has to set what differs from a
        // working router.
        std::function<void()> arrange;
        // A function and not a number, so the port is asked for when the case runs. A closed port
        // picked while the table is built could be taken by another program before its turn comes.
        std::function<quint16()> port;
        bool ssl;
        QString code;
        QString word;  // expected in the message
        GatewayErrorKind kind;
    };
    // The dropped connection uses -1 because the HTTP stack tries once more on a fresh connection;
    // a rule for one request would let that second try succeed.
    const Case cases[] = {
        {"wrong password", [&] { peer->model().setLogin(kRouterUser, QStringLiteral("other")); },
         [&] { return peer->tlsPort(); }, true, QStringLiteral("HTTP_401"), QStringLiteral("Unauthorized"),
         GatewayErrorKind::httpStatus},
        {"router without REST", [&] { peer->model().setRestEnabled(false); }, [&] { return peer->tlsPort(); }, true,
         QStringLiteral("HTTP_404"), QStringLiteral("Not Found"), GatewayErrorKind::httpStatus},
        {"TLS to a plain port", [] {}, [&] { return peer->plainPort(); }, true, QStringLiteral("CONNECT_FAILED"),
         QStringLiteral("WRONG_VERSION_NUMBER"), GatewayErrorKind::tlsVersion},
        {"nothing listening", [] {}, [] { return closedPort(); }, true, QStringLiteral("CONNECT_FAILED"),
         QStringLiteral("SocketException"), GatewayErrorKind::socket},
        {"router silent",
         [&] { peer->addRule(ReplyRule{"GET", "/rest/system/resource", {}, {}, 0, ReplyRule::Action::silence, 1}); },
         [&] { return peer->tlsPort(); }, true, QStringLiteral("CONNECT_FAILED"), QStringLiteral("TimeoutException"),
         GatewayErrorKind::timeout},
        {"connection dropped",
         [&] { peer->addRule(ReplyRule{"GET", "/rest/system/resource", {}, {}, 0, ReplyRule::Action::close, -1}); },
         [&] { return peer->tlsPort(); }, true, QStringLiteral("CONNECT_FAILED"), QStringLiteral("SocketException"),
         GatewayErrorKind::socket},
        {"reply not JSON", [&] { peer->addRule(answer("GET", "/rest/system/resource", 200, "<html>")); },
         [&] { return peer->tlsPort(); }, true, QStringLiteral("CONNECT_FAILED"), QStringLiteral("FormatException"),
         GatewayErrorKind::format},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer is shared by all cases. Without this reset the changed login of the first case
        // would turn the later ones into HTTP_401 as well.
        peer->model().setLogin(kRouterUser, kRouterPassword);
        peer->model().setRestEnabled(true);
        // Needed above all after the dropped connection: its -1 rule never runs out and would
        // answer in place of the non-JSON reply of the next case.
        peer->clearRules();
        vault().values().clear();
        c.arrange();
        // Short only where the router stays silent, so a loaded machine never times out the rest.
        client->setRequestTimeout(c.kind == GatewayErrorKind::timeout ? std::chrono::milliseconds(400)
                                                                      : MikrotikApiClient::kDefaultRequestTimeout);
        const EmptyResult result = sync(client->connect(kLoopback, c.port(), kRouterUser, kRouterPassword, c.ssl));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.errorCode, c.code);
        EXPECT_TRUE(result.message.value_or(QString()).contains(c.word)) << result.toString().toStdString();
        EXPECT_EQ(result.errorKind, c.kind) << gatewayErrorKindName(result.errorKind).toStdString();
        EXPECT_FALSE(client->isConnected());
        EXPECT_EQ(client->state(), GatewayConnectionState::error);
        // The vault was emptied before the attempt, so a password found here could only come from
        // the failed connect. Credentials are to be stored after a success alone.
        EXPECT_FALSE(vault().values().contains(SecureStorageService::kRouterPassword));
    }
}

// Holds the first attempt open with a delayed reply and calls connect() again in that window. The
// second call is refused without disturbing the first, and the single request at the peer shows
// that it sent nothing.
TEST_F(MikrotikApiClientTest, SecondConnectWhileConnectingIsBusy)
{
    peer->addRule(ReplyRule{"GET", "/rest/system/resource", {}, {}, 300, ReplyRule::Action::reply, 1});
    // A QCoro::Task starts running when it is called and suspends at its first wait, so the client
    // is already connecting when the next statement runs. Awaiting it here would close the window.
    QCoro::Task<EmptyResult> first = client->connect(kLoopback, peer->tlsPort(), kRouterUser, kRouterPassword, true);
    const EmptyResult second = sync(client->connect(kLoopback, peer->tlsPort(), kRouterUser, kRouterPassword, true));
    EXPECT_EQ(second.errorCode, QStringLiteral("BUSY"));
    EXPECT_EQ(second.message, QStringLiteral("Already attempting connection"));
    EXPECT_TRUE(sync(std::move(first)).ok);
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(peer->requests().size(), 1);
}

// A disconnect ends an attempt still under way. The connect reports a failure, yet nothing of it
// may remain: no host, no version and no stored password.
TEST_F(MikrotikApiClientTest, DisconnectWhileConnectingEndsTheAttempt)
{
    peer->addRule(ReplyRule{"GET", "/rest/system/resource", {}, {}, 300, ReplyRule::Action::reply, 1});
    QCoro::Task<EmptyResult> connecting =
        client->connect(kLoopback, peer->tlsPort(), kRouterUser, kRouterPassword, true);
    // Runs within the 300 ms delay, so the attempt is ended by this call and not by a reply.
    sync(client->disconnect());
    const EmptyResult ended = sync(std::move(connecting));
    EXPECT_FALSE(ended.ok);
    EXPECT_EQ(ended.errorCode, QStringLiteral("CONNECT_FAILED"));
    EXPECT_EQ(ended.message, GatewayErrors::kConnectAbandoned);
    // Disconnected and not error, although the connect itself returned a failure: the disconnect
    // decides the final state.
    EXPECT_EQ(client->state(), GatewayConnectionState::disconnected);
    EXPECT_FALSE(client->detectedVersion().has_value());
    EXPECT_FALSE(client->host().has_value());
    // Gives a credential save that might be waiting in the event loop its chance to run, so a late
    // write would show in the next check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(vault().values().contains(SecureStorageService::kRouterPassword));

    // The client connects normally afterwards.
    EXPECT_TRUE(connectTls().ok);
    EXPECT_TRUE(client->isConnected());
}

// The vault refuses to write the password, and the session must not suffer from it: connect()
// succeeds and the failure appears in the log alone. The captured lines are then searched, since
// an error text that quotes the value would put the password there.
TEST_F(MikrotikApiClientTest, CredentialSaveFailureIsLoggedAndTheConnectStillSucceeds)
{
    vault().failWrites(true, SecureStorageService::kRouterPassword);
    // Created before the connect, so that the line written during it is captured.
    LogCapture log;
    const EmptyResult result = connectTls();
    EXPECT_TRUE(result.ok) << result.toString().toStdString();
    EXPECT_TRUE(client->isConnected());
    EXPECT_TRUE(log.contains(QStringLiteral("[\u2717 MikrotikApiClient] Could not save the router credentials")));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(kRouterPassword)) << line.toStdString();
}

// Compares the text form of each result, so one string covers success, data and error code
// together. The accepted statuses differ by verb: GET takes 200 but not 201, PUT takes 200 and 201
// but not 202, and POST takes even 299 but not 300.
TEST_F(MikrotikApiClientTest, VerbsJudgeStatusesAndShapeTheirData)
{
    ASSERT_TRUE(connectTls().ok);
    using Call = std::function<QString(MikrotikApiClient&)>;  // the result's text form
    const RouterRow item = {{"name", "u1"}};
    const Call getList = [](MikrotikApiClient& c) { return sync(c.getList(QStringLiteral("/rest/x"))).toString(); };
    const Call rawGet = [](MikrotikApiClient& c) { return sync(c.rawGet(QStringLiteral("/rest/x"))).toString(); };
    const Call postCommand = [&](MikrotikApiClient& c) {
        return sync(c.postCommand(QStringLiteral("/rest/x"), item)).toString();
    };
    const Call put = [&](MikrotikApiClient& c) { return sync(c.put(QStringLiteral("/rest/x"), item)).toString(); };
    const Call patch = [&](MikrotikApiClient& c) { return sync(c.patch(QStringLiteral("/rest/x"), item)).toString(); };
    const Call del = [](MikrotikApiClient& c) { return sync(c.deleteRequest(QStringLiteral("/rest/x"))).toString(); };

    struct Case {
        const char* verb;
        // Points to one of the lambdas above, which live until the test ends, so several rows can
        // share one.
        const Call* call;
        int status;
        QByteArray body;
        QString expected;
    };
    // getList() keeps the objects of an array and drops other elements; a lone object gives an
    // empty list. rawGet() gives the object itself or the first one of an array, and puts an array
    // without objects under "_raw", as for [5]. PUT gives {} when the body holds no object, and a
    // 400 about an existing name becomes a success marked already_exists, while another 400 stays
    // an error.
    const Case cases[] = {
        {"GET", &getList, 200, R"([{"a":"1"},2,"x",{"b":"2"}])", R"(GatewayResult.ok([{"a":"1"},{"b":"2"}]))"},
        {"GET", &getList, 200, R"({"a":"1"})", "GatewayResult.ok([])"},
        {"GET", &getList, 201, "[]", "GatewayResult.err(HTTP_201: [])"},
        {"GET", &rawGet, 200, "[]", R"(GatewayResult.ok({"_raw":[]}))"},
        {"GET", &rawGet, 200, R"([{"x":"1"},{"y":"2"}])", R"(GatewayResult.ok({"x":"1"}))"},
        {"GET", &rawGet, 200, R"({"x":"1"})", R"(GatewayResult.ok({"x":"1"}))"},
        {"GET", &rawGet, 200, "[5]", R"(GatewayResult.ok({"_raw":[5]}))"},
        {"GET", &rawGet, 404, R"({"error":404})", R"(GatewayResult.err(HTTP_404: {"error":404}))"},
        {"POST", &postCommand, 204, "", "GatewayResult.ok(null)"},
        {"POST", &postCommand, 299, "[]", "GatewayResult.ok(null)"},
        {"POST", &postCommand, 300, "moved", "GatewayResult.err(HTTP_300: moved)"},
        {"PUT", &put, 201, R"({".id":"*9","name":"u1"})", R"(GatewayResult.ok({".id":"*9","name":"u1"}))"},
        {"PUT", &put, 200, "  ", "GatewayResult.ok({})"},
        {"PUT", &put, 200, "[1]", "GatewayResult.ok({})"},
        {"PUT", &put, 202, "{}", "GatewayResult.err(HTTP_202: {})"},
        {"PUT", &put, 400, R"({"detail":"failure: Already have such name"})",
         R"(GatewayResult.ok({"status":"already_exists"}))"},
        {"PUT", &put, 400, R"({"detail":"invalid value"})",
         R"(GatewayResult.err(HTTP_400: {"detail":"invalid value"}))"},
        {"PUT", &put, 422, "bad", "GatewayResult.err(HTTP_422: bad)"},
        {"PATCH", &patch, 200, "{}", "GatewayResult.ok(null)"},
        {"PATCH", &patch, 404, "gone", "GatewayResult.err(HTTP_404: gone)"},
        {"DELETE", &del, 204, "", "GatewayResult.ok(null)"},
        {"DELETE", &del, 400, "no", "GatewayResult.err(HTTP_400: no)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.verb) + " " + std::to_string(c.status) + " " + c.body.toStdString());
        peer->addRule(answer(c.verb, "/rest/x", c.status, c.body));
        EXPECT_EQ((*c.call)(*client), c.expected);
        // The request log is not cleared between cases, so the request of this case is the last
        // one.
        const PeerRequest sent = peer->requests().last();
        EXPECT_EQ(sent.method, c.verb);
        // c.verb is a plain char pointer. Comparing it with a QByteArray compares the text;
        // against a bare literal, == would compare addresses.
        if (c.verb == QByteArrayLiteral("PUT") || c.verb == QByteArrayLiteral("PATCH") ||
            c.verb == QByteArrayLiteral("POST")) {
            // Compared after parsing, so the spacing of the sent text does not matter.
            EXPECT_EQ(RouterRow::parse(sent.body.toStdString()), item);
            EXPECT_EQ(sent.headers.value("content-type"), "application/json");
        }
    }

    peer->addRule(answer("POST", "/rest/ip/hotspot/print", 200, R"([{"name":"hs1","interface":"bridge"}])"));
    // postList() takes no arguments: the path and the property list are the client's own, which is
    // why the rule names the hotspot print command and the sent body is checked separately.
    EXPECT_EQ(sync(client->postList()).toString(), R"(GatewayResult.ok([{"name":"hs1","interface":"bridge"}]))");
    EXPECT_EQ(RouterRow::parse(peer->requests().last().body.toStdString()),
              RouterRow::parse(R"({".proplist":["name","interface"]})"));
}

// Takes one user through adding, a duplicate, a change, a look-up and removal with no scripted
// replies, so the requests have to make sense to the router model. The steps build on each other
// and cannot be reordered.
TEST_F(MikrotikApiClientTest, VerbsAgainstTheInMemoryRouter)
{
    ASSERT_TRUE(connectTls().ok);
    const QString users = QStringLiteral("/rest/ip/hotspot/user");
    const RowResult added = sync(client->put(users, {{"name", "4821"}, {"password", "4821"}, {"profile", "1GB"}}));
    ASSERT_TRUE(added.ok) << added.toString().toStdString();
    // The router assigns the id. It is taken from the row that the PUT returned and is later
    // appended to the path to address this user.
    const QString id = rowText(*added.data, ".id");
    EXPECT_TRUE(id.startsWith(QLatin1Char('*')));

    EXPECT_EQ(sync(client->put(users, {{"name", "4821"}})).toString(),
              R"(GatewayResult.ok({"status":"already_exists"}))");
    EXPECT_TRUE(sync(client->patch(users + QLatin1Char('/') + id, {{"comment", "sold"}})).ok);
    const RowsResult found = sync(client->getList(users + QStringLiteral("?name=4821")));
    ASSERT_TRUE(found.ok);
    // Exactly one row also shows that the refused duplicate added nothing.
    ASSERT_EQ(found.data->size(), 1u);
    EXPECT_EQ(rowText(found.data->front(), "comment"), QStringLiteral("sold"));
    EXPECT_TRUE(sync(client->deleteRequest(users + QLatin1Char('/') + id)).ok);
    // The row is already gone, so repeating a delete is reported as an error and not as a success.
    EXPECT_EQ(sync(client->deleteRequest(users + QLatin1Char('/') + id)).errorCode, QStringLiteral("HTTP_404"));
    EXPECT_EQ(sync(client->getList(QStringLiteral("/rest/no/such/menu"))).errorCode, QStringLiteral("HTTP_404"));

    // Commands: remove by id, and the hotspot server print with its property list.
    const RowResult second = sync(client->put(users, {{"name", "5930"}}));
    ASSERT_TRUE(second.ok);
    // An unknown id gives 400 here, while the delete by path above gave 404. A missing row thus
    // reaches callers under two codes, depending on the call.
    EXPECT_EQ(sync(client->postCommand(users + QStringLiteral("/remove"), {{".id", "*FFFF"}})).errorCode,
              QStringLiteral("HTTP_400"));
    EXPECT_TRUE(sync(client->postCommand(users + QStringLiteral("/remove"),
                                         {{".id", rowText(*second.data, ".id").toStdString()}}))
                    .ok);
    // Both users are gone: 4821 through DELETE and 5930 through the remove command.
    EXPECT_EQ(peer->model().count("ip/hotspot/user"), 0u);
    // The row has a profile, but the expected list below does not: the property list reached the
    // router and limited the columns.
    peer->model().add("ip/hotspot", {{"name", "hs1"}, {"interface", "bridge"}, {"profile", "default"}});
    EXPECT_EQ(sync(client->postList()).toString(), R"(GatewayResult.ok([{"name":"hs1","interface":"bridge"}]))");
}

// A request that gets no reply fails with the code of its verb, for example LIST_ERROR, whatever
// the cause; the kind and the exception word separate a closed connection from a timeout. Each
// failure is also reported under its path, cut off before the question mark.
TEST_F(MikrotikApiClientTest, RequestFailuresGiveTheVerbsCodeAndAreReportedWithoutTheQuery)
{
    ASSERT_TRUE(connectTls().ok);
    // The handler is one instance for the whole process, and it is initialised here before the
    // first failure is reported to it.
    QCoro::waitFor(ErrorHandler::instance().init());
    // The same marker is in the query and in the body below, so the search of the log notices
    // either of them.
    const QString path = QStringLiteral("/rest/ip/hotspot/user?name=PIN77310");
    const RouterRow body = {{"name", "PIN77310"}};
    struct Case {
        QByteArray method;
        std::function<EmptyResult()> call;  // as a failure of no data
        QString code;
    };
    // Brings results with different data types to one type, so a single loop can run the verbs.
    // The word template is required because the type of result is deduced, and the compiler could
    // not otherwise tell that forwardError is a template.
    auto erase = [](auto result) {
        return result.ok ? EmptyResult::success() : result.template forwardError<Nothing>();
    };
    const Case cases[] = {
        {"GET", [&] { return erase(sync(client->getList(path))); }, QStringLiteral("LIST_ERROR")},
        {"GET", [&] { return erase(sync(client->rawGet(path))); }, QStringLiteral("GET_ERROR")},
        {"POST", [&] { return sync(client->postCommand(path, body)); }, QStringLiteral("CMD_ERROR")},
        {"PUT", [&] { return erase(sync(client->put(path, body))); }, QStringLiteral("PUT_ERROR")},
        {"PATCH", [&] { return sync(client->patch(path, body)); }, QStringLiteral("PATCH_ERROR")},
        {"DELETE", [&] { return sync(client->deleteRequest(path)); }, QStringLiteral("DELETE_ERROR")},
    };
    for (const ReplyRule::Action action : {ReplyRule::Action::close, ReplyRule::Action::silence}) {
        // Only the silent round gets the short limit. In the other, a slow machine could turn a
        // closed connection into a timeout.
        client->setRequestTimeout(action == ReplyRule::Action::silence ? std::chrono::milliseconds(400)
                                                                       : MikrotikApiClient::kDefaultRequestTimeout);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.method.toStdString() + (action == ReplyRule::Action::close ? " closed" : " silent"));
            // Every try fails: the HTTP stack retries a request once on a fresh connection.
            peer->clearRules();
            // The rule names the path without its query and still matches requests that carry one.
            peer->addRule(ReplyRule{c.method, "/rest/ip/hotspot/user", {}, {}, 0, action, -1});
            // A new capture for each case, so the line found below belongs to this failure and not
            // to an earlier one.
            LogCapture log;
            const EmptyResult result = c.call();
            EXPECT_EQ(result.errorCode, c.code);
            const bool closed = action == ReplyRule::Action::close;
            EXPECT_TRUE(result.message->contains(closed ? QStringLiteral("SocketException")
                                                        : QStringLiteral("TimeoutException")))
                << result.message->toStdString();
            EXPECT_EQ(result.errorKind, closed ? GatewayErrorKind::socket : GatewayErrorKind::timeout);
            QCoreApplication::processEvents();  // the report is not awaited
            EXPECT_TRUE(log.contains(QStringLiteral("[ErrorHandler][ERROR] mikrotik_api:/rest/ip/hotspot/user: ")));
            for (const QString& line : log.lines())
                EXPECT_FALSE(line.contains(QStringLiteral("PIN77310"))) << line.toStdString();
        }
    }
}

// Tests both sides of the limit: a body of exactly kInlineLimit is decoded in place, and one more
// character sends it to a worker. The decoder's counters run on across calls, so differences are
// compared and not totals.
TEST_F(MikrotikApiClientTest, LongListsAreDecodedOnAWorkerWithTheSameResult)
{
    ASSERT_TRUE(connectTls().ok);
    // The last one arrives in many pieces, each taken as it comes.
    for (const qsizetype length :
         {JsonRowDecoder::kInlineLimit, JsonRowDecoder::kInlineLimit + 1, qsizetype(4 * 1024 * 1024)}) {
        SCOPED_TRACE(length);
        const QByteArray body = RouterOsRestPeer::jsonListOfLength(length);
        // The first two bodies differ by one byte, so a generator that missed the length would no
        // longer test the boundary.
        ASSERT_EQ(body.size(), length);
        peer->addRule(answer("GET", "/rest/ip/hotspot/user", 200, body));
        const int inlineBefore = JsonRowDecoder::inlineDecodes();
        const int workerBefore = JsonRowDecoder::workerDecodes();
        const RowsResult result = sync(client->getList(QStringLiteral("/rest/ip/hotspot/user")));
        ASSERT_TRUE(result.ok);
        const bool onWorker = length > JsonRowDecoder::kInlineLimit;
        EXPECT_EQ(JsonRowDecoder::workerDecodes() - workerBefore, onWorker ? 1 : 0);
        EXPECT_EQ(JsonRowDecoder::inlineDecodes() - inlineBefore, onWorker ? 0 : 1);
        // Decoded only after the counters have been compared, so this reference decoding cannot
        // affect them.
        EXPECT_EQ(*result.data, JsonRowDecoder::decodeJsonMapList(body));
        // Keeps two empty lists from passing as equal.
        EXPECT_GT(result.data->size(), 300u);
    }
    // Characters, not bytes: 50,000 Arabic letters are 100,000 bytes but still decoded inline.
    const QByteArray arabic =
        "[{\"comment\":\"" + QString(JsonRowDecoder::kInlineLimit - 16, QChar(0x0628)).toUtf8() + "\"}]";
    // The 16 taken off above is the JSON around the letters: 13 characters before them and 3
    // after. The text is thus exactly at the limit, while its size in bytes is nearly twice that,
    // as each letter takes two bytes in UTF-8.
    ASSERT_EQ(QString::fromUtf8(arabic).size(), JsonRowDecoder::kInlineLimit);
    peer->addRule(answer("GET", "/rest/ip/hotspot/user", 200, arabic));
    const int workerBefore = JsonRowDecoder::workerDecodes();
    EXPECT_TRUE(sync(client->getList(QStringLiteral("/rest/ip/hotspot/user"))).ok);
    EXPECT_EQ(JsonRowDecoder::workerDecodes(), workerBefore);
}

// Fills the queue behind a slow first request, then uses the peer's own records to check order,
// pacing and that no two requests overlap.
TEST_F(MikrotikApiClientTest, RequestsRunOneAtATimeInCallOrderPacedAndBoundedAt200)
{
    ASSERT_TRUE(connectTls().ok);
    // Removes the request of the connect, so that index 0 is the first queued one and the total is
    // exactly 200.
    peer->clearRequests();
    peer->addRule(ReplyRule{"GET", "/rest/q/*", 200, "[]", 150, ReplyRule::Action::reply, 1});  // the first is slow
    // Rules are used in the order they were added: the slow one serves the first request, and this
    // one serves the others.
    peer->addRule(answer("GET", "/rest/q/*", 200, "[]", -1));

    std::vector<QCoro::Task<RowsResult>> running;
    for (int i = 0; i < PacedRequestQueue::kMaxPending; ++i)
        running.push_back(client->getList(QStringLiteral("/rest/q/") + QString::number(i)));
    // No event loop has run since the first call, so nothing can have finished. The request in
    // progress counts as well, which gives 200 and not 199.
    EXPECT_EQ(client->pendingRequests(), 200);
    try {
        // A full queue throws instead of returning an error result, and the exception passes
        // through sync(). The line after it is reached only if the call was accepted.
        sync(client->getList(QStringLiteral("/rest/q/overflow")));
        ADD_FAILURE() << "the 201st request was queued";
    } catch (const GatewayException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("QUEUE_FULL"));
        EXPECT_EQ(e.message(), GatewayErrors::kQueueFullMessage);
    }
    for (auto& task : running)
        EXPECT_TRUE(sync(std::move(task)).ok);
    EXPECT_EQ(client->pendingRequests(), 0);

    const QList<PeerRequest> sent = peer->requests();
    ASSERT_EQ(sent.size(), 200);
    for (int i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].target, "/rest/q/" + QByteArray::number(i));
        if (i > 0) {  // the next request arrives at least 20 ms after the previous reply left
            // Times are in microseconds. Measuring from the previous reply, and not from the
            // previous request, also proves that the two did not overlap.
            EXPECT_GE(sent[i].receivedUs - sent[i - 1].repliedUs, 20'000) << "request " << i;
        }
    }
}

// Covers a client that never connected, one that has disconnected, and a disconnect while requests
// wait.
TEST_F(MikrotikApiClientTest, WithoutASessionNothingIsSent)
{
    auto expectNotConnected = [&](MikrotikApiClient& c) {
        const RouterRow body = RouterRow::object();
        // A success has no code; value_or() makes that an empty string, which then fails the
        // comparison instead of reading an empty optional.
        for (const QString& code :
             {sync(c.getList(QStringLiteral("/rest/a"))).errorCode.value_or(QString()),
              sync(c.rawGet(QStringLiteral("/rest/a"))).errorCode.value_or(QString()),
              sync(c.postCommand(QStringLiteral("/rest/a"), body)).errorCode.value_or(QString()),
              sync(c.postList()).errorCode.value_or(QString()),
              sync(c.put(QStringLiteral("/rest/a"), body)).errorCode.value_or(QString()),
              sync(c.patch(QStringLiteral("/rest/a"), body)).errorCode.value_or(QString()),
              sync(c.deleteRequest(QStringLiteral("/rest/a"))).errorCode.value_or(QString())})
            EXPECT_EQ(code, QStringLiteral("NOT_CONNECTED"));
        EXPECT_EQ(sync(c.getList(QStringLiteral("/rest/a"))).message, QStringLiteral("No active router connection"));
    };
    expectNotConnected(*client);  // fresh
    EXPECT_TRUE(peer->requests().isEmpty());
    EXPECT_FALSE(client->detectedVersion());

    ASSERT_TRUE(connectTls().ok);
    sync(client->disconnect());
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(client->state(), GatewayConnectionState::disconnected);
    EXPECT_FALSE(client->detectedVersion());
    // Drops the requests of the connect, so an empty list below means that the refused calls sent
    // nothing.
    peer->clearRequests();
    expectNotConnected(*client);
    EXPECT_TRUE(peer->requests().isEmpty());

    // A disconnect while requests wait: the running one ends by itself, the waiting ones send nothing.
    ASSERT_TRUE(connectTls().ok);
    peer->clearRequests();
    peer->addRule(ReplyRule{"GET", "/rest/slow", 200, "[]", 200, ReplyRule::Action::reply, 1});
    QCoro::Task<RowsResult> running = client->getList(QStringLiteral("/rest/slow"));
    QCoro::Task<RowsResult> waiting = client->getList(QStringLiteral("/rest/later"));
    // Waits until the first request has reached the peer. The disconnect then meets one running
    // and one waiting request, not two waiting ones.
    while (peer->requests().isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    sync(client->disconnect());
    EXPECT_EQ(sync(std::move(waiting)).errorCode, QStringLiteral("NOT_CONNECTED"));
    // Its outcome is left open; it is awaited so that it has ended before the requests are
    // counted.
    sync(std::move(running));
    EXPECT_EQ(peer->requests().size(), 1);
}
