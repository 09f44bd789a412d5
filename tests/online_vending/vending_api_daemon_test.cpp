// The vending API over loopback, driven with curl: preflights, the package list and its cache,
// the refusing payment routes, unknown routes, bad input, and binding.

#include "online_vending_fixture.h"

#include "core/utils/dart_date_time.h"
#include "features/vending/services/vending_api_daemon.h"
#include "support/curl_client.h"
#include "support/raw_http.h"

#include <QTcpServer>

using namespace kiv;
using namespace kiv::test;

namespace {

// Sends real HTTP requests over loopback to a VendingApiDaemon and compares status, headers, exact
// bodies and log lines. SetUp seeds cards and packages, fixes the clock and starts the daemon,
// whose port url() then reads. The daemon works on the fixture's database and follows its test
// clock, so a test can sell a card, close the database or advance time and see the effect in the
// next reply. The log is newest first: front() is the line written last. A derived fixture changes
// the timeouts by overriding limits().
const QString kPackages = QStringLiteral("/api/v1/packages");
const QByteArray kVerifyRefusal =
    "{\"error\":\"Vending API key not configured on this server. Set it in Kiv Settings \xE2\x86\x92 Online Vending \xE2\x86\x92 "
    "Webhook API Key.\"}";
const QByteArray kWebhookRefusal =
    "{\"error\":\"Webhook API key not configured on this server. Set it in Kiv Settings \xE2\x86\x92 Online Vending \xE2\x86\x92 "
    "Webhook API Key.\"}";

class VendingApiTest : public OnlineVendingFixture {
protected:
    void SetUp() override
    {
        OnlineVendingFixture::SetUp();
        addPoolCards(*m_db, QStringLiteral("Day"), {QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3")});
        addPoolCards(*m_db, QStringLiteral("Week"), {QStringLiteral("W1"), QStringLiteral("W2"), QStringLiteral("W3")});
        // Neither card may count as stock: five cards carry the Week profile, yet the expected
        // list shows 3, from W1 to W3. The first has status 1 and the second is not given the kHub
        // shop.
        addCards(*m_db, {{.username = QStringLiteral("SOLD"), .profileName = QStringLiteral("Week"), .status = 1, .shopId = kHub},
                         {.username = QStringLiteral("SHOP"), .profileName = QStringLiteral("Week")}});
        addPackage(*m_db, QStringLiteral("tpl-day"), QStringLiteral("Day"), 95.0, true, 3);     // stock 3 = threshold: low
        // Disabled, so it must be missing from the reply: four packages are added and three are
        // listed.
        addPackage(*m_db, QStringLiteral("tpl-off"), QStringLiteral("Off"), 50.0, false);
        addPackage(*m_db, QStringLiteral("tpl-week"), QStringLiteral("Week"), 1500.5, true, 2);  // stock 3 > threshold
        addPackage(*m_db, QStringLiteral("tpl-none"), QStringLiteral("None"), 10.0);            // no pool cards
        // The part below a millisecond is not zero, so the ISO timestamps compared later are
        // checked down to the microsecond.
        m_clock.setUs(1'700'000'000'123'456);
        // Port 0 lets the system choose a free port, so test runs do not collide; the real number
        // is known only after start().
        m_daemon = std::make_unique<VendingApiDaemon>(m_db, QHostAddress(QHostAddress::LocalHost), 0, limits());
        sync(m_daemon->start());
    }

    // Called from SetUp, when the object is fully constructed, so an override in a derived fixture
    // takes effect. An override must not rely on anything that a derived SetUp would create after
    // the base one.
    virtual HttpLimits limits() const { return {}; }

    CurlReply call(const QStringList& args, const QString& path) { return curl(args + QStringList{url(path)}); }
    QString url(const QString& path) const { return loopbackUrl(m_daemon->port(), path); }

    // Checked on refusals and errors as well as on success, because without the allow-origin
    // header a browser hides the reply, error text included, from a page of another origin.
    static void expectCors(const CurlReply& reply)
    {
        EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), QByteArray("*"));
        EXPECT_EQ(reply.header("Access-Control-Allow-Methods"), QByteArray("GET, POST, OPTIONS"));
        EXPECT_EQ(reply.header("Access-Control-Allow-Headers"), QByteArray("Content-Type, X-Api-Key"));
        EXPECT_EQ(reply.header("Access-Control-Max-Age"), QByteArray("86400"));
    }

    // Gives the exact body, so key order and number format (95.0, not 95) are part of the check.
    // The timestamp comes from m_clock at the moment of this call, so a test that expects an older
    // one must set the clock back first. Each posPrice is 5 above the online price, as 100.0
    // against 95.0. A package with no stock is not reported as low: tpl-none has 0 against a
    // threshold of 10 and isLowStock false.
    QString packagesJson(const QString& stockDay, bool cached) const
    {
        return QStringLiteral(
                   "{\"packages\":["
                   "{\"templateId\":\"tpl-day\",\"profileName\":\"Day\",\"posPrice\":100.0,\"onlinePrice\":95.0,\"inStock\":true,"
                   "\"stockCount\":%1,\"lowStockThreshold\":3,\"isLowStock\":true},"
                   "{\"templateId\":\"tpl-week\",\"profileName\":\"Week\",\"posPrice\":1505.5,\"onlinePrice\":1500.5,\"inStock\":true,"
                   "\"stockCount\":3,\"lowStockThreshold\":2,\"isLowStock\":false},"
                   "{\"templateId\":\"tpl-none\",\"profileName\":\"None\",\"posPrice\":15.0,\"onlinePrice\":10.0,\"inStock\":false,"
                   "\"stockCount\":0,\"lowStockThreshold\":10,\"isLowStock\":false}],"
                   "\"timestamp\":\"%2\",\"cached\":%3}")
            .arg(stockDay, DartDateTime(m_clock.nowUs(), false).toIso8601String(),
                 cached ? QStringLiteral("true") : QStringLiteral("false"));
    }

    std::unique_ptr<VendingApiDaemon> m_daemon;
};

}  // namespace

TEST_F(VendingApiTest, APreflightIsAnsweredBeforeLoggingAndRouting)
{
    const int linesBefore = m_daemon->logs().size();
    // One path has a route and the other has none; both must get the same empty 200.
    for (const QString& path : {kPackages, QStringLiteral("/anything")}) {
        const CurlReply reply = call({QStringLiteral("-X"), QStringLiteral("OPTIONS")}, path);
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.body.isEmpty());
        EXPECT_EQ(reply.header("Content-Length"), QByteArray("0"));
        expectCors(reply);
    }
    EXPECT_EQ(m_daemon->logs().size(), linesBefore);
}

TEST_F(VendingApiTest, ListsEnabledPackagesWithStockAndKeepsTheListFor10Seconds)
{
    const CurlReply first = call({}, kPackages);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    expectCors(first);
    EXPECT_EQ(QString::fromUtf8(first.body), packagesJson(QStringLiteral("3"), false));
    // The handler logs its own line before the request line is added, so with the newest first the
    // request is at 0 and this one at 1.
    EXPECT_TRUE(m_daemon->logs().value(1).endsWith(QStringLiteral("GET /packages \u2192 returned 3 active packages (cache miss)")));
    // "[HH:MM:SS] <start, ISO 8601> <elapsed>ms GET [200] /api/v1/packages"
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] ") +
                                   QRegularExpression::escape(DartDateTime(m_clock.nowUs(), false).toIso8601String()) +
                                   QStringLiteral(" \\d+\\.\\d{3}ms GET \\[200\\] /api/v1/packages$"))
                    .match(m_daemon->logs().value(0))
                    .hasMatch())
        << m_daemon->logs().value(0).toStdString();

    // HEAD: the same reply without its body.
    const CurlReply head = call({QStringLiteral("-I")}, kPackages);
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    // HEAD reports the length a GET would have now. The first request has filled the cache, so the
    // body is measured with cached true, which is one byte shorter than with false.
    EXPECT_EQ(head.header("Content-Length"), QByteArray::number(packagesJson(QStringLiteral("3"), true).toUtf8().size()));
    expectCors(head);

    // A sale within 10 s does not show; the cached reply keeps the first timestamp.
    const std::int64_t listedAtUs = m_clock.nowUs();
    // The amount 95.0 is the online price of tpl-day, so this sale takes one Day card and a fresh
    // list would show 2 instead of 3.
    sync(SystemDatabase(*m_db).executeOnlineSaleTransaction(95.0, std::nullopt, QStringLiteral("sms"), QStringLiteral("Jaib"),
                                                            QStringLiteral("R1")));
    // One millisecond short of the limit, so the reply must still come from the cache.
    m_clock.advanceMs(9'999);
    const CurlReply cached = call({}, kPackages + QStringLiteral("?pin=1234"));
    // Going back to the listing time serves two steps: packagesJson() formats the first timestamp
    // again, and the later advance of 10,000 ms lands exactly on the limit.
    m_clock.setUs(listedAtUs);
    EXPECT_EQ(QString::fromUtf8(cached.body), packagesJson(QStringLiteral("3"), true));
    // The request log keeps the path, not the query.
    EXPECT_TRUE(m_daemon->logs().front().endsWith(QStringLiteral("GET [200] /api/v1/packages")));
    EXPECT_FALSE(m_daemon->logs().join('\n').contains(QStringLiteral("pin=")));

    // An age of exactly 10 s already counts as expired: the list is read anew, with stock 2, a new
    // timestamp and cached false.
    m_clock.advanceMs(10'000);
    const CurlReply fresh = call({}, kPackages);
    EXPECT_EQ(QString::fromUtf8(fresh.body), packagesJson(QStringLiteral("2"), false));
}

TEST_F(VendingApiTest, AFailedReadAnswers500)
{
    // No list has been requested yet in this test, so there is no cached one to hide the failure.
    // The second request shows that the failed read is not kept as a valid list either.
    sync(m_db->close());
    for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("-I")}}) {
        const CurlReply reply = call(args, kPackages);
        EXPECT_EQ(reply.status, 500);
        expectCors(reply);
        // A HEAD reply has no body, so the text is compared for GET alone.
        if (args.isEmpty())
            EXPECT_EQ(reply.body, "{\"error\":\"Internal server error. Please retry.\"}");
    }
    // The client gets a general message, while the log names the route that failed.
    EXPECT_TRUE(m_daemon->logs().join('\n').contains(QStringLiteral("ERROR in GET /packages: ")));
}

TEST_F(VendingApiTest, PaymentRoutesRefuseUnreadAndOtherRoutesAreNotFound)
{
    struct Case {
        QStringList args;
        QString path;
        int status;
        QByteArray body;
    };
    const QStringList post{QStringLiteral("-X"), QStringLiteral("POST")};
    const QStringList json{QStringLiteral("-H"), QStringLiteral("Content-Type: application/json"), QStringLiteral("--data"),
                           QStringLiteral("{\"sms\": \"تم استلام مبلغ 95 ر.ي من 771234567 رقم الحوالة 9928172\"}")};
    // The JSON is cut off on purpose: getting the usual 403 and not a parse error shows that the
    // refusal does not depend on the body.
    const QStringList broken{QStringLiteral("--data"), QStringLiteral("{\"sms\": ")};
    // The method is part of the route: a GET on the webhook path and a POST, PUT or DELETE on the
    // package path all answer 404, not 405.
    const std::vector<Case> cases{
        {post, QStringLiteral("/api/v1/verify-payment"), 403, kVerifyRefusal},
        {json, QStringLiteral("/api/v1/verify-payment"), 403, kVerifyRefusal},
        {post, QStringLiteral("/api/v1/webhooks/sms"), 403, kWebhookRefusal},
        {json, QStringLiteral("/api/v1/webhooks/sms"), 403, kWebhookRefusal},
        {broken, QStringLiteral("/api/v1/webhooks/sms"), 403, kWebhookRefusal},
        {{}, QStringLiteral("/api/v1/webhooks/sms"), 404, "Route not found"},
        {{}, QStringLiteral("/api/v1/package"), 404, "Route not found"},
        {{}, QStringLiteral("/"), 404, "Route not found"},
        {post, kPackages, 404, "Route not found"},
        {{QStringLiteral("-X"), QStringLiteral("PUT")}, kPackages, 404, "Route not found"},
        {{QStringLiteral("-X"), QStringLiteral("DELETE")}, kPackages, 404, "Route not found"},
    };
    for (const Case& c : cases) {
        const CurlReply reply = call(c.args, c.path);
        SCOPED_TRACE((c.args.join(' ') + QLatin1Char(' ') + c.path).toStdString());
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        // The refusals are JSON, while an unknown route answers in plain text.
        EXPECT_EQ(reply.header("Content-Type"), c.status == 403 ? QByteArray("application/json; charset=utf-8")
                                                                 : QByteArray("text/plain; charset=utf-8"));
        expectCors(reply);
    }
    const QString log = m_daemon->logs().join('\n');
    // Each refused POST leaves one line: two cases go to verify-payment and three to the webhook.
    // The GET on the webhook path ends as 404 and must not add to the count.
    EXPECT_EQ(log.count(QStringLiteral("VERIFY-PAYMENT BLOCKED: API key not configured. Set it in Online Vending settings.")), 2);
    EXPECT_EQ(log.count(QStringLiteral("WEBHOOK BLOCKED: API key not configured. Set it in Online Vending settings.")), 3);
    EXPECT_EQ(log.count(QStringLiteral("POST [403] /api/v1/webhooks/sms")), 3);
    // One of the bodies holds a complete payment message, so a route that processed it despite
    // refusing could leave a sale here.
    EXPECT_EQ(countRows(*m_db, QStringLiteral("online_vending_sales")), 0);
}

TEST_F(VendingApiTest, BadInputIsRefusedClearlyAndTheServerStaysUp)
{
    const QString dir = PerTestEnvironment::home();
    QFile big(dir + QStringLiteral("/big.json"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The filler alone is 102,400 bytes, well over the limit of 65,536.
    big.write("{\"sms\":\"" + QByteArray(100 * 1024, 'a') + "\"}");
    big.close();
    QFile headers(dir + QStringLiteral("/headers.txt"));
    ASSERT_TRUE(headers.open(QIODevice::WriteOnly));
    // These lines exceed both header limits at once, 100 lines and 16,384 bytes, so the case does
    // not tell which of them was hit.
    for (int i = 0; i < 10'000; ++i)
        headers.write("X-Fill-" + QByteArray::number(i) + ": 0123456789\n");
    headers.close();

    struct Case {
        const char* name;
        QStringList args;
        int status;
        QByteArray error;
    };
    // curl takes the body and the header lines from the files named after the @ sign. The blanks
    // in the last method give a request line of five parts instead of three.
    const std::vector<Case> cases{
        {"oversized body", {QStringLiteral("--data-binary"), QStringLiteral("@") + big.fileName()}, 413,
         "Request body too large (limit 65536 bytes)."},
        {"10,000 headers", {QStringLiteral("-H"), QStringLiteral("@") + headers.fileName()}, 431,
         "Request header fields too large (limit 16384 bytes and 100 lines)."},
        {"garbage request line", {QStringLiteral("-X"), QStringLiteral("NOT A METHOD")}, 400, "Malformed request line."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CurlReply reply = call(c.args, QStringLiteral("/api/v1/webhooks/sms"));
        // The reply has to reach curl even though the server may refuse before it has taken in the
        // whole request; a connection reset would show up here as a nonzero exit code.
        EXPECT_EQ(reply.exitCode, 0) << reply.errorText.toStdString();
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, "{\"error\":\"" + c.error + "\"}");
        // The unread rest of a refused request could be mistaken for the next one, so the
        // connection is not kept open.
        EXPECT_EQ(reply.header("Connection"), QByteArray("close"));
        EXPECT_EQ(reply.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        expectCors(reply);
        // Such requests are logged with REFUSED and the status instead of the usual method and
        // path line.
        EXPECT_TRUE(m_daemon->logs().front().contains(QStringLiteral("REFUSED [") + QString::number(c.status) + QStringLiteral("] ")));
    }
    EXPECT_EQ(call({}, kPackages).status, 200);
    EXPECT_EQ(countRows(*m_db, QStringLiteral("online_vending_sales")), 0);
}

namespace {
// Runs the inherited setup with both timeouts cut to 300 ms, so that waiting for them stays short.
// The limits not named keep their defaults.
class VendingApiTimeoutTest : public VendingApiTest {
protected:
    HttpLimits limits() const override { return {.requestTimeoutMs = 300, .idleTimeoutMs = 300}; }
};
}  // namespace

TEST_F(VendingApiTimeoutTest, IdleAndSlowConnectionsTimeOut)
{
    RawHttp idle(m_daemon->port());
    RawHttp slow(m_daemon->port());
    // The blank line that ends the headers is missing, so this request has begun but never
    // completes. That is why it is answered with 408, while the connection that sent nothing is
    // closed without a word.
    slow.send("GET /api/v1/packages HTTP/1.1\r\nHost: x\r\n");
    EXPECT_TRUE(idle.waitForClose());
    EXPECT_TRUE(slow.waitForClose());
    EXPECT_TRUE(idle.received().isEmpty());
    EXPECT_TRUE(slow.received().startsWith("HTTP/1.1 408 Request Timeout\r\n"));
    EXPECT_TRUE(slow.received().contains("Access-Control-Allow-Origin: *\r\n"));
    // The timed-out connections must not stop the daemon from serving new ones.
    EXPECT_EQ(call({}, kPackages).status, 200);
}

TEST_F(VendingApiTest, ATakenPortFailsTheStartAndALaterStartListens)
{
    // Copied before the second start(), which puts a new line at the front.
    const QStringList log = m_daemon->logs();
    EXPECT_TRUE(log.front().endsWith(QStringLiteral("VendingApiDaemon listening on http://127.0.0.1:") + QString::number(m_daemon->port())));
    // Starting a running daemon must not throw or change the port; it just logs that nothing was
    // done.
    sync(m_daemon->start());
    EXPECT_TRUE(m_daemon->logs().front().endsWith(QStringLiteral("Already running on 127.0.0.1:") + QString::number(m_daemon->port()) +
                                                  QStringLiteral(" \u2014 start() is a no-op.")));

    // Holds a port of its own, so that the second daemon is sure to find it taken. The first
    // daemon keeps running on another port throughout.
    auto blocker = std::make_unique<QTcpServer>();
    ASSERT_TRUE(blocker->listen(QHostAddress::LocalHost, 0));
    const quint16 taken = blocker->serverPort();
    VendingApiDaemon second(m_db, QHostAddress(QHostAddress::LocalHost), taken);
    // Caught by hand because the message is checked too: it has to name the address and port that
    // could not be used.
    try {
        sync(second.start());
        ADD_FAILURE() << "start did not fail";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Could not listen on 127.0.0.1:") + QString::number(taken)))
            << e.what();
    }
    EXPECT_FALSE(second.isRunning());
    // Once the port is free, the same object is started again, which shows that a failed start
    // leaves nothing behind that blocks a later one.
    blocker.reset();
    sync(second.start());
    EXPECT_TRUE(second.isRunning());
    EXPECT_EQ(second.port(), taken);
    EXPECT_EQ(curl({loopbackUrl(taken, kPackages)}).status, 200);
}

TEST_F(VendingApiTest, TheRateLimiterDropsTimesOlderThanTenMinutes)
{
    VendingRateLimiter& limiter = m_daemon->rateLimiter();
    EXPECT_EQ(limiter.bucketCount(), 0);
    limiter.record(QStringLiteral("a"));
    m_clock.advanceMs(300'000);
    limiter.record(QStringLiteral("a"));
    limiter.record(QStringLiteral("b"));
    m_clock.advanceMs(300'001);
    // The clock now stands at 600,001 ms. The first time of "a" is that old and is dropped; the
    // entries made at 300,000 ms are 300,001 ms old and stay, so "a" keeps one time and both
    // buckets remain.
    limiter.gc();
    EXPECT_EQ(limiter.requestCount(QStringLiteral("a")), 1);
    EXPECT_EQ(limiter.bucketCount(), 2);
    m_clock.advanceMs(300'000);
    // At 900,001 ms the remaining times are 600,001 ms old as well. Buckets left without times are
    // removed, not kept empty, so the count returns to 0.
    limiter.gc();
    EXPECT_EQ(limiter.bucketCount(), 0);
}
