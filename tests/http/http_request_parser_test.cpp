// The request parser: what it reads from well-formed requests (whole or a byte at a time), and
// what it refuses, with which status, as soon as a cap is passed.

#include "core/http/http_request_parser.h"

#include <gtest/gtest.h>

using namespace kiv;

namespace {

// An errorStatus of 0 means no refusal. Requests completed before a refusal stay in the list.
struct Parsed {
    QList<HttpRequest> requests;
    int errorStatus = 0;
    QString errorText;
};

// Feeds `input` in pieces of `step` bytes (0: whole); bodies are kept unless `skipBodies`.
Parsed parse(const QByteArray& input, qsizetype step, HttpLimits limits = {}, bool skipBodies = false)
{
    HttpRequestParser parser(limits);
    Parsed out;
    qsizetype at = 0;
    // The parser sets the pace: bytes are added only when it asks for more, so all requests held
    // in one piece come out before the next piece goes in.
    for (;;) {
        switch (parser.next()) {
        case HttpRequestParser::Event::needMore:
            // The input is used up. A request that is still incomplete shows up neither as a
            // request nor as an error.
            if (at >= input.size())
                return out;
            // mid() stops at the end of the input, so the last piece may be shorter than step.
            parser.append(input.mid(at, step == 0 ? input.size() : step));
            at += step == 0 ? input.size() : step;
            break;
        case HttpRequestParser::Event::head:
            // The choice has to be made at the head event, before the parser goes on to the body.
            parser.setKeepBody(!skipBodies);
            break;
        case HttpRequestParser::Event::message:
            out.requests << parser.request();
            break;
        case HttpRequestParser::Event::error:
            out.errorStatus = parser.failure().status;
            out.errorText = parser.failure().text;
            // An error ends the run; nothing after the refused request is read.
            return out;
        }
    }
}

// Every line gets its own name, X-H0, X-H1 and so on. With a valueLength of 9000 a line has 9008
// bytes, so two of them pass the 16 KiB cap on size while staying far below the cap on lines.
QByteArray headerLines(int count, int valueLength = 4)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "X-H" + QByteArray::number(i) + ": " + QByteArray(valueLength, 'v') + "\r\n";
    return lines;
}

}  // namespace

TEST(HttpRequestParser, ReadsRequestsWholeOrByteByByte)
{
    // Four requests back to back, so an error in finding the end of one spoils the next. The third
    // uses bare line feeds in its head, and its chunks of 5 and 6 bytes join to "hello world" with
    // the chunk extension ignored.
    const QByteArray input =
        "\r\nGET /api/v1/packages?x=1&y=%20 HTTP/1.1\r\nHost: a\r\nX-Empty:\r\n\r\n"    // stray line end first
        "POST http://host:8080/p HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"           // absolute form
        "PUT /c HTTP/1.1\nTransfer-Encoding: chunked\n\n5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\nT: x\r\n\r\n"
        "OPTIONS * HTTP/1.0\r\nContent-Length: 0\r\n\r\n";
    // Pieces of 1 and 7 bytes cut through names, line ends and chunk sizes; the result must be the
    // same as for the whole input.
    for (qsizetype step : {0, 1, 7}) {
        SCOPED_TRACE(step);
        const Parsed p = parse(input, step);
        EXPECT_EQ(p.errorStatus, 0) << p.errorText.toStdString();
        ASSERT_EQ(p.requests.size(), 4);
        EXPECT_EQ(p.requests[0].method, "GET");
        EXPECT_EQ(p.requests[0].path, "/api/v1/packages");
        EXPECT_EQ(p.requests[0].query, "x=1&y=%20");
        // Sent as "Host" and looked up as "host": header names match in any case.
        EXPECT_EQ(p.requests[0].headers.value("host"), QByteArray("a"));
        EXPECT_EQ(p.requests[0].headers.value("X-Empty"), QByteArray(""));
        EXPECT_TRUE(p.requests[0].keepAlive());
        EXPECT_EQ(p.requests[1].path, "/p");
        EXPECT_EQ(p.requests[1].body, "hello");
        EXPECT_EQ(p.requests[2].body, "hello world");
        EXPECT_EQ(p.requests[2].headers.size(), 1);  // trailers are dropped
        EXPECT_EQ(p.requests[3].path, "*");
        EXPECT_EQ(p.requests[3].minorVersion, 0);
        // HTTP/1.0 without a Connection header does not keep the connection, while the 1.1 request
        // above does.
        EXPECT_FALSE(p.requests[3].keepAlive());
    }
    // A skipped body is not kept, and the next request still parses.
    const Parsed skipped = parse(input, 3, {}, /*skipBodies=*/true);
    ASSERT_EQ(skipped.requests.size(), 4);
    EXPECT_TRUE(skipped.requests[1].body.isEmpty());
    EXPECT_TRUE(skipped.requests[2].body.isEmpty());
}

TEST(HttpRequestParser, RefusesMalformedAndOversizedRequests)
{
    HttpLimits limits;  // 16 KiB / 100 lines of head, 64 KiB of body
    const QByteArray get = "GET / HTTP/1.1\r\n";
    // The name only labels a failed expectation. The status tells the kinds of refusal apart, such
    // as 413 for a body and 431 for headers.
    struct Case {
        const char* name;
        QByteArray input;
        int status;
    };
    // Body caps act on announced sizes: Content-Length 65537 is refused with no body sent. For
    // chunks the sum counts: 0x8000 + 0x8001 = 65537 is one byte too many, and the second chunk's
    // size line is enough. A number too long for an integer is still 413, not 400.
    const std::vector<Case> cases{
        {"garbage line", "GARBAGE\r\n\r\n", 400},
        {"four words", "GET / x HTTP/1.1\r\n\r\n", 400},
        {"double blank", "GET  / HTTP/1.1\r\n\r\n", 400},
        {"relative target", "GET api HTTP/1.1\r\n\r\n", 400},
        {"control byte in target", "GET /\x01 HTTP/1.1\r\n\r\n", 400},
        {"no version", "GET /\r\n\r\n", 400},
        {"http 2", "GET / HTTP/2.0\r\n\r\n", 505},
        {"no colon", get + "Host\r\n\r\n", 400},
        {"blank before colon", get + "Host : a\r\n\r\n", 400},
        {"folded line", get + "A: b\r\n c\r\n\r\n", 400},
        {"control byte in value", get + "A: b\x01\r\n\r\n", 400},
        {"length not a number", get + "Content-Length: 1x\r\n\r\n", 400},
        {"conflicting lengths", get + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
        {"length and chunked", get + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"chunked from 1.0", "GET / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"other encoding", get + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501},
        {"bad chunk size", get + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"chunk without line end", get + "Transfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", 400},
        {"declared body past the cap", get + "Content-Length: 65537\r\n\r\n", 413},
        {"huge declared body", get + "Content-Length: 99999999999999999999999\r\n\r\n", 413},
        {"chunks past the cap", get + "Transfer-Encoding: chunked\r\n\r\n8000\r\n" + QByteArray(0x8000, 'a') + "\r\n8001\r\n", 413},
        {"huge chunk", get + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n", 413},
        {"101 header lines", get + headerLines(101) + "\r\n", 431},
        {"17 KiB of headers", get + headerLines(2, 9000) + "\r\n", 431},
        {"17 KiB request line", "GET /" + QByteArray(17 * 1024, 'a') + " HTTP/1.1\r\n\r\n", 414},
    };
    for (const Case& c : cases) {
        // Whole and in pieces of 5 bytes, because the status must not depend on how the input was
        // split.
        for (qsizetype step : {0, 5}) {
            const Parsed p = parse(c.input, step, limits);
            EXPECT_EQ(p.errorStatus, c.status) << c.name << " step " << step;
            EXPECT_TRUE(p.requests.isEmpty()) << c.name;
        }
    }
    // At the caps themselves nothing is refused.
    EXPECT_EQ(parse(get + headerLines(100) + "\r\n", 0).requests.size(), 1);
    // 65536 is the last size allowed. value(0) gives an empty request if none was parsed, so a
    // refusal fails the comparison instead of indexing past the list.
    EXPECT_EQ(parse(get + "Content-Length: 65536\r\n\r\n" + QByteArray(65536, 'b'), 0).requests.value(0).body.size(), 65536);
}

TEST(HttpRequestParser, RefusesAnEndlessHeadBeforeItIsWhole)
{
    // 10,000 header lines (about 150 KB) are refused at line 101, long before their end.
    HttpRequestParser parser(HttpLimits{});
    // The request line does not count towards the 100 header lines.
    parser.append("GET / HTTP/1.1\r\n");
    const QByteArray line = "X-Fill: 0123456789\r\n";
    int sent = 0;
    HttpRequestParser::Event event = parser.next();
    // The bound on sent ends the loop even if the parser never refuses.
    while (event == HttpRequestParser::Event::needMore && sent < 10'000) {
        parser.append(line);
        ++sent;
        event = parser.next();
    }
    EXPECT_EQ(event, HttpRequestParser::Event::error);
    EXPECT_EQ(parser.failure().status, 431);
    // 101 lines of 20 bytes are about 2 KB, far below 16 KiB, so it is the line count that stops
    // the head here.
    EXPECT_EQ(sent, 101);
    // Lines already read must leave the buffer; keeping them all would hold about 2 KB.
    EXPECT_LT(parser.bufferedBytes(), 64);
}
