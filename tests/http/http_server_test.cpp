// The HTTP server over loopback: keep-alive and pipelining in order, HEAD, bodies read only when
// a route asks, "100 Continue", failing routes, refusals that still reach the client, and
// idle or slow connections dropped.

#include "core/http/http_cors.h"
#include "core/http/http_server.h"
#include "support/curl_client.h"
#include "support/raw_http.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTest>

using namespace kiv;
using namespace kiv::test;

namespace {

// Runs a real server on a loopback port with a small set of routes. Each test calls start() itself
// because the limits differ between tests.
class HttpServerTest : public ::testing::Test {
protected:
    void start(HttpLimits limits = {})
    {
        m_server = std::make_unique<HttpServer>(limits);
        // The dispatcher sees only the head. The route it returns decides whether the body is read
        // at all.
        m_server->setDispatcher([this](const HttpRequest& head) { return route(head); });
        m_server->setReplyFilter([](HttpResponse& r) { r.headers.set("X-Filtered", "yes"); });
        QString error;
        // Port 0 lets the system pick a free port, which port() then reports to the clients.
        ASSERT_TRUE(m_server->listen(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
    }

    // Counts each head that reaches routing, so a test can tell a refusal made before routing from
    // one made by a route.
    HttpRoute route(const HttpRequest& head)
    {
        ++m_dispatched;
        if (head.path == "/now")
            return HttpRoute::respond(HttpResponse::text(200, QStringLiteral("now ") + head.pathText()));
        // Answers only after 20 ms, which gives a pipelined request behind it the chance to
        // overtake if the order were not kept.
        if (head.path == "/later")
            return HttpRoute::handle([](HttpRequest r) -> QCoro::Task<HttpResponse> {
                co_await QCoro::sleepFor(std::chrono::milliseconds(20));
                co_return HttpResponse::text(200, QStringLiteral("later ") + QString::fromLatin1(r.query));
            });
        // The only route here that asks for the body; the server collects it before the handler
        // runs.
        if (head.path == "/echo")
            return HttpRoute::handleWithBody([](HttpRequest r) -> QCoro::Task<HttpResponse> {
                co_return HttpResponse::text(200, QStringLiteral("echo ") + QString::fromUtf8(r.body));
            });
        if (head.path == "/big")
            return HttpRoute::respond(HttpResponse::jsonText(200, bigBody()));
        if (head.path == "/throw")
            return HttpRoute::handle([](HttpRequest) -> QCoro::Task<HttpResponse> {
                // The co_return below makes this a coroutine, so the exception leaves through the
                // task the server awaits.
                throw std::runtime_error("route broke");
                co_return HttpResponse::empty(200);
            });
        return HttpRoute::respond(HttpResponse::text(404, QStringLiteral("Route not found")));
    }

    quint16 port() const { return m_server->serverPort(); }

    // Above the size that goes out a chunk at a time; no two chunks alike.
    static QByteArray bigBody()
    {
        // Gives the same bytes on every call, so a test can build it again for comparison. The
        // running numbers make a lost or swapped chunk visible.
        QByteArray body;
        for (int i = 0; body.size() < 3 * 1024 * 1024 + 17; ++i)
            body += QByteArray::number(i) + ',';
        return body;
    }

    std::unique_ptr<HttpServer> m_server;
    int m_dispatched = 0;
};

}  // namespace

TEST_F(HttpServerTest, AnswersPipelinedRequestsInOrderOnOneConnection)
{
    start();
    RawHttp client(port());
    // All six requests go out in one send, before any reply is read.
    client.send("GET /later?1 HTTP/1.1\r\nHost: a\r\n\r\n"
                "HEAD /now HTTP/1.1\r\nHost: a\r\n\r\n"
                "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n\r\nabc"
                "POST /now HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\nxxxx"  // skipped unread
                "GET /throw HTTP/1.1\r\nHost: a\r\n\r\n"
                "GET /later?2 HTTP/1.1\r\nHost: a\r\n\r\n");
    // The last reply ends with this text, so everything before it has arrived as well.
    ASSERT_TRUE(client.waitFor([](const QByteArray& r) { return r.endsWith("later 2"); }));
    const QByteArray& r = client.received();
    const qsizetype first = r.indexOf("later 1");
    // Searched from the end of the first reply onwards, because that reply has the same status
    // line.
    const qsizetype head = r.indexOf("HTTP/1.1 200 OK", first);
    const qsizetype echo = r.indexOf("echo abc");
    const qsizetype skipped = r.indexOf("now /now", echo);
    const qsizetype failed = r.indexOf("HTTP/1.1 500 Internal Server Error");
    ASSERT_GT(first, 0);
    EXPECT_LT(first, head);
    EXPECT_LT(head, echo);
    EXPECT_LT(echo, skipped);
    EXPECT_LT(skipped, failed);
    EXPECT_LT(failed, r.indexOf("later 2"));
    // HEAD: the GET reply's length, no body.
    EXPECT_EQ(r.count("now /now"), 1);
    EXPECT_TRUE(r.contains("Content-Length: 8\r\n"));
    // The client gets a fixed text; the exception's own message, "route broke", is not passed on.
    EXPECT_TRUE(r.contains("{\"error\":\"Internal server error.\"}"));
    // Six replies, six marks: the filter also runs on the 500.
    EXPECT_EQ(r.count("X-Filtered: yes"), 6);
    // A failing route costs its own reply but not the connection; "later 2" came after it.
    EXPECT_FALSE(client.closedByServer());
    EXPECT_EQ(m_dispatched, 6);
}

TEST_F(HttpServerTest, ALargeBodyArrivesWholeBeforeTheNextReply)
{
    start();
    RawHttp client(port());
    client.send("GET /big HTTP/1.1\r\nHost: a\r\n\r\n"
                "HEAD /big HTTP/1.1\r\nHost: a\r\n\r\n"
                "GET /now HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_TRUE(client.waitFor([](const QByteArray& r) { return r.endsWith("now /now"); }));
    const QByteArray& r = client.received();
    const QByteArray body = bigBody();
    const QByteArray length = "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // The body starts right behind the blank line, four bytes after the start of the separator.
    const qsizetype start = r.indexOf("\r\n\r\n") + 4;
    EXPECT_TRUE(r.left(start).contains(length));
    EXPECT_EQ(r.mid(start, body.size()), body);
    // HEAD: the same length, no body; then the next reply.
    const QByteArray rest = r.mid(start + body.size());
    // The next status line must follow at once, so one byte too many or too few in the body fails
    // here.
    ASSERT_TRUE(rest.startsWith("HTTP/1.1 200 OK\r\n"));
    // The + 2 keeps the line end of the last header, which the searched text includes, so the
    // length is found even in last place.
    EXPECT_TRUE(rest.left(rest.indexOf("\r\n\r\n") + 2).contains(length));
    EXPECT_TRUE(rest.mid(rest.indexOf("\r\n\r\n") + 4).startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_FALSE(client.closedByServer());
}

TEST_F(HttpServerTest, ContinuesOnlyWhenTheRouteReadsTheBody)
{
    start();
    // The process id keeps test runs at the same time from sharing the file.
    const QString file = QDir::temp().filePath(QStringLiteral("kiv_http_body_%1").arg(QCoreApplication::applicationPid()));
    {
        // The inner scope closes the file, so its bytes are flushed before curl reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'z'));
    }
    // curl asks for "100 Continue" before a body of this size.
    const QStringList body{QStringLiteral("-H"), QStringLiteral("Expect: 100-continue"),
                           QStringLiteral("--data-binary"), QStringLiteral("@") + file};
    const CurlReply echoed = curl(body + QStringList{loopbackUrl(port(), QStringLiteral("/echo"))});
    EXPECT_EQ(echoed.status, 200) << echoed.errorText.toStdString();
    EXPECT_EQ(echoed.body, "echo " + QByteArray(3000, 'z'));

    // This route answers without reading the body. The client may or may not still send it, so the
    // next request could not be found reliably and the connection is closed.
    const CurlReply refused = curl(body + QStringList{loopbackUrl(port(), QStringLiteral("/now"))});
    EXPECT_EQ(refused.exitCode, 0) << refused.errorText.toStdString();
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(refused.header("Connection"), QByteArray("close"));
    QFile::remove(file);
}

TEST_F(HttpServerTest, DropsIdleAndSlowConnections)
{
    // Two separate limits: 200 ms for a silent connection and 300 ms for a request that has begun.
    start(HttpLimits{.requestTimeoutMs = 300, .idleTimeoutMs = 200});
    QSignalSpy refused(m_server.get(), &HttpServer::requestRefused);

    RawHttp idle(port());
    EXPECT_TRUE(idle.waitForClose(5000));
    // A connection that never sent a byte is closed without a reply and does not count as refused.
    EXPECT_TRUE(idle.received().isEmpty());

    // A head that never ends, however steadily it trickles in.
    RawHttp slow(port());
    slow.send("GET /now HTTP/1.1\r\n");
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&slow] { slow.send("X-A: b\r\n"); });
    // A line every 50 ms keeps the gaps below both limits, so only a limit on the request as a
    // whole can end this.
    trickle.start(50);
    EXPECT_TRUE(slow.waitForClose(5000));
    trickle.stop();
    EXPECT_TRUE(slow.received().startsWith("HTTP/1.1 408 Request Timeout\r\n"));
    EXPECT_TRUE(slow.received().endsWith("{\"error\":\"Request timed out.\"}"));

    // A body that stops half-way.
    RawHttp halfBody(port());
    // Three of the ten announced bytes; the route is waiting for the body when the time runs out.
    halfBody.send("POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    EXPECT_TRUE(halfBody.waitForClose(5000));
    EXPECT_TRUE(halfBody.received().startsWith("HTTP/1.1 408"));
    // The slow head and the half body; the idle connection is not among them.
    EXPECT_EQ(refused.size(), 2);
    // The client can see the close before the server has let go of the connection, so the count is
    // waited for.
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_server->connectionCount() == 0; }, 5000));
}

TEST_F(HttpServerTest, ARefusedBodyIsDrainedSoTheReplyArrives)
{
    start();
    RawHttp client(port());
    // 200000 is past the 65536 limit, so the head alone is enough to refuse the request.
    client.send("POST /echo HTTP/1.1\r\nContent-Length: 200000\r\n\r\n");
    // Closing a socket with unread data can reset the connection and lose the reply on its way, so
    // the server has to read these bytes first.
    client.send(QByteArray(200000, 'q'));  // sent whole before the reply is read
    EXPECT_TRUE(client.waitForClose());
    EXPECT_TRUE(client.received().startsWith("HTTP/1.1 413 Content Too Large\r\n")) << client.received().left(200).toStdString();
    EXPECT_TRUE(client.received().contains("Connection: close\r\n"));
    EXPECT_TRUE(client.received().endsWith("{\"error\":\"Request body too large (limit 65536 bytes).\"}"));
    // The refusal came before routing.
    EXPECT_EQ(m_dispatched, 0);

    // HTTP/1.0 closes after its reply unless it asks to keep the connection.
    RawHttp old(port());
    old.send("GET /now HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(old.waitForClose());
    EXPECT_TRUE(old.received().contains("Connection: close\r\n"));
    RawHttp kept(port());
    kept.send("GET /now HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_TRUE(kept.waitFor([](const QByteArray& r) { return r.endsWith("now /now"); }));
    EXPECT_TRUE(kept.received().contains("Connection: keep-alive\r\n"));
    EXPECT_FALSE(kept.closedByServer());
}

TEST_F(HttpServerTest, ATakenPortIsReportedAndCorsDecoratesEveryReply)
{
    start();
    HttpServer second;
    QString error;
    // The first server still holds the port, so listen must fail, fill in the error and leave the
    // second server not listening.
    EXPECT_FALSE(second.listen(QHostAddress::LocalHost, port(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(second.isListening());

    const HttpCors cors("*", "GET, POST, OPTIONS", "Content-Type, X-Api-Key", "86400");
    // Takes the place of the filter from start() while the server is running.
    m_server->setReplyFilter([&cors](HttpResponse& r) { cors.apply(r); });
    // curl puts the method into the request line as given, so the blank makes it four words. The
    // request never reaches a route, yet its 400 must carry the CORS headers.
    const CurlReply garbage = curl({QStringLiteral("-X"), QStringLiteral("BAD METHOD"), loopbackUrl(port(), QStringLiteral("/now"))});
    EXPECT_EQ(garbage.status, 400);
    EXPECT_EQ(garbage.body, "{\"error\":\"Malformed request line.\"}");
    EXPECT_EQ(garbage.header("Access-Control-Allow-Origin"), QByteArray("*"));
    EXPECT_EQ(garbage.header("Access-Control-Max-Age"), QByteArray("86400"));
}
