// The console's two HTTP servers (LAN sync and vending API) over loopback, as a hostile client
// of the LAN would drive them with a raw socket: a request answered from its head gets that one
// answer however its body then goes wrong, and no log line repeats what a malformed request
// carried.

#include "lan_sync/lan_sync_devices.h"

#include "core/lan_sync/lan_sync_server.h"
#include "features/vending/services/vending_api_daemon.h"
#include "support/raw_http.h"
#include "support/test_environment.h"

#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace kiv;
using namespace kiv::test;

namespace {

// Short enough that a stalled body ends within the test; the caps as the servers have them.
HttpLimits shortTimeouts(qint64 maxBodyBytes)
{
    // Both timeouts stay well under the 5000 ms the tests wait for a close, so a server that gives
    // up on a body does so before the test does.
    return {.maxBodyBytes = maxBodyBytes, .requestTimeoutMs = 300, .idleTimeoutMs = 2000};
}

// Everything written to the process's stderr while it lives, in a file.
class StderrFile {
public:
    explicit StderrFile(const QString& path) : m_path(path)
    {
        // Text buffered before the capture has to reach the real stderr first, or it would end up
        // in the file.
        std::fflush(stderr);
        // A second descriptor keeps the real stderr open while the standard one points at the
        // file.
        m_saved = ::dup(STDERR_FILENO);
        const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    // Covers a test that leaves early through a failed ASSERT; after lines() it does nothing.
    ~StderrFile() { restore(); }

    // Back to the real stderr; the lines written meanwhile.
    QStringList lines()
    {
        // Restoring flushes what is still buffered, so the file is complete before it is read.
        restore();
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        // Flushed while the descriptor still points at the file; after the dup2 the remaining text
        // would go to the real stderr.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QString m_path;
    // -1 means there is nothing to restore, which lets restore() run twice without closing a
    // descriptor again.
    int m_saved = -1;
};

class LocalHttpServersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stored with dashes, while the malformed push test sends ABCDEFGHJKMN and expects a 400
        // instead of a 401, so both spellings must count as the same key.
        m_pc.store.values().insert(QStringLiteral("lan_sync_key"), QStringLiteral("ABCD-EFGH-JKMN"));
        m_pc.store.values().insert(QStringLiteral("router_password"), QStringLiteral("old-password"));
        LanSyncServerSettings settings;
        settings.bindAddress = QHostAddress(QHostAddress::LocalHost);
        // Port 0 lets the system pick a free port; the tests ask the running server for the real
        // one.
        settings.port = 0;
        settings.documentsFolder = m_pc.folder + QStringLiteral("/Documents");
        settings.desktopFolder = m_pc.folder + QStringLiteral("/Desktop");
        // One hour, so the periodic check does not come due during a test.
        settings.changeCheckIntervalMs = 3'600'000;
        // Keeps the default body cap and replaces just the timeouts.
        settings.httpLimits = shortTimeouts(settings.httpLimits.maxBodyBytes);
        m_sync = std::make_unique<LanSyncServer>(settings, m_pc.context);
        sync(m_sync->start());
        ASSERT_TRUE(m_sync->isStarted());

        // The device keeps ownership of the database, so the shared pointer gets a deleter that
        // does nothing; a normal one would delete it twice.
        m_vending = std::make_unique<VendingApiDaemon>(std::shared_ptr<AppDatabase>(m_pc.db.get(), [](AppDatabase*) {}),
                                                       QHostAddress(QHostAddress::LocalHost), 0, shortTimeouts(64 * 1024));
        sync(m_vending->start());
    }

    // A change check may still be running when the test body ends; it has to finish before the
    // fixture destroys the server.
    void TearDown() override { ASSERT_TRUE(QTest::qWaitFor([&] { return !m_sync->isCheckingChanges(); }, 10000)); }

    // Declared first so that it is destroyed last: both servers use its context or database.
    Device m_pc{QStringLiteral("pc")};
    std::unique_ptr<LanSyncServer> m_sync;
    std::unique_ptr<VendingApiDaemon> m_vending;
};

}  // namespace

TEST_F(LocalHttpServersTest, ARequestAnsweredFromItsHeadGetsOneAnswerWhateverItsBodyDoes)
{
    struct Early {
        const char* server;
        quint16 port;
        // Stops after a header line without the blank line, because each fault adds its own
        // framing header and then ends the head.
        QByteArray head;
        int status;
    };
    const Early answers[] = {
        {"sync 404", m_sync->httpPort(), "POST /nope HTTP/1.1\r\nHost: x\r\n", 404},
        {"sync 401", m_sync->httpPort(), "POST /api/v1/lan-sync/push HTTP/1.1\r\nHost: x\r\nX-Kiv-Sync-Key: WRONG\r\n", 401},
        {"vending 404", m_vending->port(), "POST /nope HTTP/1.1\r\nHost: x\r\n", 404},
        {"vending 403", m_vending->port(), "POST /api/v1/webhooks/sms HTTP/1.1\r\nHost: x\r\n", 403},
    };
    struct Fault {
        const char* name;
        QByteArray rest;  // the framing header, the end of the head and what follows
    };
    // The first chunk size is 2^40 - 1 bytes, far above the vending cap of 65536; zz is not
    // hexadecimal; the last body promises 10 bytes and sends 3, so the server is left waiting
    // until a timeout.
    const Fault faults[] = {
        {"oversized chunk", "Transfer-Encoding: chunked\r\n\r\nFFFFFFFFFF\r\n"},
        {"bad chunk size", "Transfer-Encoding: chunked\r\n\r\nzz\r\n"},
        {"stalled body", "Content-Length: 10\r\n\r\nabc"},
    };
    for (const Early& early : answers) {
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(early.server) + ", " + fault.name);
            RawHttp client(early.port);
            client.send(early.head + fault.rest);
            // Waiting for the close comes before counting, since a second answer could arrive
            // late, once the body fails.
            ASSERT_TRUE(client.waitForClose(5000));
            const QByteArray& got = client.received();
            EXPECT_TRUE(got.startsWith("HTTP/1.1 " + QByteArray::number(early.status) + ' ')) << got.left(80).toStdString();
            // A body error reported as its own response would add a second status line and make
            // this 2.
            EXPECT_EQ(got.count("HTTP/1.1 "), 1) << got.toStdString();
        }
    }

    // Both stay up, and a body skipped whole after its answer leaves the connection usable.
    for (const quint16 port : {m_sync->httpPort(), m_vending->port()}) {
        RawHttp client(port);
        // Both requests go out in one write. If the 3 body bytes were not skipped, the next
        // request line would start with abcOPTIONS.
        client.send("POST /nope HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"
                    "OPTIONS / HTTP/1.1\r\nHost: x\r\n\r\n");
        ASSERT_TRUE(client.waitFor([](const QByteArray& got) { return got.count("HTTP/1.1 ") == 2; }, 5000));
        EXPECT_FALSE(client.closedByServer());
    }
}

TEST_F(LocalHttpServersTest, AMalformedRequestLeavesNothingOfItsTextInAnyLog)
{
    const QByteArray marker = "Mk-7319-secret";
    const QString stderrPath = m_pc.folder + QStringLiteral("/stderr.log");
    // Read before the pushes, to show at the end that a rejected one wrote nothing.
    const QString vaultBefore = m_pc.store.values().value(QStringLiteral("router_password"));

    struct Push {
        const char* name;
        QByteArray body;
        const char* kind;
    };
    // Left open inside the string value, so that each push below adds its own ending, or none.
    const QByteArray vault = "{\"vaultChanges\":{\"router_password\":\"" + marker;
    // C3 opens a two-byte UTF-8 sequence but 28 is no continuation byte, and JSON does not allow a
    // raw 01 inside a string.
    const Push pushes[] = {
        {"cut off", vault, "cut off"},
        {"bad UTF-8 byte", vault + "\xC3\x28\"}}", "invalid UTF-8"},
        {"control character", vault + "\x01\"}}", "unescaped control character"},
    };
    // Declared outside the block so the lines outlive the capture.
    QStringList stderrLines;
    {
        StderrFile captured(stderrPath);
        for (const Push& push : pushes) {
            SCOPED_TRACE(push.name);
            RawHttp client(m_sync->httpPort());
            // The key is right and the length matches the bytes sent, so the request passes the
            // key check and HTTP framing, and only the JSON parser can refuse it.
            client.send("POST /api/v1/lan-sync/push HTTP/1.1\r\nHost: x\r\nX-Kiv-Sync-Key: ABCDEFGHJKMN\r\n"
                        "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(push.body.size()) + "\r\n\r\n" + push.body);
            ASSERT_TRUE(client.waitForClose(5000));
            EXPECT_TRUE(client.received().startsWith("HTTP/1.1 400 ")) << client.received().left(80).toStdString();
            // The sender is told what the parser said, its own bytes included.
            EXPECT_TRUE(client.received().contains("{\"error\":\"[json.exception.parse_error.101] "));
        }
        // The vending API's own parse errors: a request line and a header line it cannot read.
        for (const QByteArray& request : {"GET /x?" + marker + " HTTP/1.1 extra\r\n\r\n",
                                          "GET / HTTP/1.1\r\nX-Password: " + marker + "\x01\r\n\r\n"}) {
            // These requests do not ask for the connection to be closed, so the wait below also
            // checks that the server closes it after a 400.
            RawHttp client(m_vending->port());
            client.send(request);
            ASSERT_TRUE(client.waitForClose(5000));
            EXPECT_TRUE(client.received().startsWith("HTTP/1.1 400 "));
        }
        stderrLines = captured.lines();
    }

    const QStringList daemonLog = m_vending->logs();
    // A const view gives both list pointers the same type, which the braced list in the loop
    // needs.
    const QStringList& stderrLog = stderrLines;
    for (const QStringList* log : {&stderrLog, &daemonLog})
        for (const QString& line : *log)
            EXPECT_FALSE(line.contains(QString::fromLatin1(marker))) << line.toStdString();
    // One line for each push, naming the kind of error; the byte offset after it is left open.
    for (const Push& push : pushes)
        EXPECT_TRUE(stderrLines.filter(QStringLiteral("[LanSyncServer] Rejected request /api/v1/lan-sync/push: malformed JSON (") +
                                       QString::fromLatin1(push.kind) + QStringLiteral(") at byte "))
                        .size() == 1)
            << push.name << "\n" << stderrLines.join(QLatin1Char('\n')).toStdString();
    // One for each of the two malformed requests sent to the vending API.
    EXPECT_EQ(daemonLog.filter(QStringLiteral("REFUSED [400] Malformed")).size(), 2) << daemonLog.join('\n').toStdString();
    EXPECT_EQ(m_pc.store.values().value(QStringLiteral("router_password")), vaultBefore);
}
