// The PC's LAN sync server on loopback, driven by curl and raw sockets as a phone would: routes
// and their headers, the sync key, pull and push, gzip, the phone package, UDP discovery, the
// peer count and the revision.

#include "sync_seed.h"

#include "core/contracts/router_telemetry_source.h"
#include "core/di/service_locator.h"
#include "core/lan_sync/lan_sync_server.h"
#include "support/curl_client.h"
#include "support/raw_http.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

using namespace kiv;
using namespace kiv::test;

namespace {

const QString kStatus = QStringLiteral("/api/v1/lan-sync/status");
const QString kPull = QStringLiteral("/api/v1/lan-sync/pull");
const QString kPush = QStringLiteral("/api/v1/lan-sync/push");
const QString kAppVersion = QStringLiteral("/api/v1/lan-sync/app-version");
// The same body answers a missing, a wrong and a shortened key, so a reply does not tell which of
// these it was.
const QByteArray kKeyRefusal = R"({"error":"sync key required"})";

// Json is the ordered variant of the library's type, which keeps members as they stood in the
// text. Comparing these names therefore checks the order of the members as well as their presence.
std::vector<std::string> memberNames(const Json& object)
{
    std::vector<std::string> names;
    for (auto it = object.begin(); it != object.end(); ++it)
        names.push_back(it.key());
    return names;
}

// SetUp starts one server over a seeded PC, and the tests send it requests through curl, a raw
// socket or UDP. The helpers take the port from m_server at the time of the call, so a test that
// puts another server there sends its later requests to that one. Expected pull bodies are
// exported afresh from the same device, not written out by hand.
class LanSyncServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake clock is set before the server exists, since peer ages and the download link's
        // time are checked against it. The key likewise has to be in the store before the start,
        // or the server would make its own.
        setClock(&m_clock);
        seedPc(m_pc);
        m_pc.store.values().insert(QStringLiteral("lan_sync_key"), QStringLiteral("ABCD-EFGH-JKMN"));
        m_server = startServer();
    }

    // A check still running would outlive the device it reads.
    void TearDown() override { ASSERT_TRUE(QTest::qWaitFor([&] { return !m_server->isCheckingChanges(); }, 10000)); }

    LanSyncServerSettings settings() const
    {
        LanSyncServerSettings s;
        s.bindAddress = QHostAddress(QHostAddress::LocalHost);
        // Port 0 lets the system choose, so tests ask the running server for httpPort() and
        // udpPort().
        s.port = 0;
        s.documentsFolder = m_pc.folder + QStringLiteral("/Documents");
        s.desktopFolder = m_pc.folder + QStringLiteral("/Desktop");
        // Read each time a server is made. Changing m_checkIntervalMs has no effect on a running
        // server, so a test sets it and then starts another.
        s.changeCheckIntervalMs = m_checkIntervalMs;
        return s;
    }

    // Another device's context changes the database, preferences and vault, but the folders stay
    // those of m_pc. Such a server therefore works with the same key file as the first one.
    std::unique_ptr<LanSyncServer> startServer(std::optional<LanSyncContext> context = std::nullopt)
    {
        auto server = std::make_unique<LanSyncServer>(settings(), context ? *context : m_pc.context);
        sync(server->start());
        EXPECT_TRUE(server->isStarted());
        return server;
    }

    QString url(const QString& path) const { return loopbackUrl(m_server->httpPort(), path); }
    CurlReply call(const QString& path, const QStringList& args = {}) { return curl(args + QStringList{url(path)}); }
    // The header name is in lower case here and in mixed case in the raw request further down;
    // HTTP header names ignore case.
    static QStringList key(const QString& value) { return {QStringLiteral("-H"), QStringLiteral("x-kiv-sync-key: ") + value}; }
    // The body travels byte for byte from a file (invalid UTF-8 included).
    CurlReply push(const QByteArray& body, const QString& keyText = QStringLiteral("ABCD-EFGH-JKMN"))
    {
        const QString path = m_pc.folder + QStringLiteral("/push.json");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(body);
        // Closed before curl runs, so that the whole body has reached the file when curl opens it.
        file.close();
        return call(kPush, key(keyText) + QStringList{QStringLiteral("-H"), QStringLiteral("Content-Type: application/json"),
                                                      QStringLiteral("--data-binary"), QLatin1Char('@') + path});
    }
    // The body that a pull should give at this revision. It matches byte for byte only while the
    // device's data stays as it was when the server answered.
    QByteArray snapshotText(std::int64_t revision)
    {
        return CompactJsonWriter::write(sync(LanSyncProtocol::exportFullSnapshot(revision, m_pc.context)));
    }
    void writeDesktopFile(const QString& name, const QByteArray& bytes)
    {
        // The server is not relied on to have made the desktop folder. Opening with WriteOnly
        // empties an existing file, so a second call with the same name replaces the contents.
        QDir().mkpath(settings().desktopFolder);
        QFile file(settings().desktopFolder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    FakeClock m_clock{1'710'000'000'000};
    int m_checkIntervalMs = 3'600'000;  // the timed check only where a test waits for it
    Device m_pc{QStringLiteral("pc")};
    // Declared last and so destroyed first, before the device and the clock that it uses.
    std::unique_ptr<LanSyncServer> m_server;
};

}  // namespace

TEST_F(LanSyncServerTest, RoutesHeadersAndTheStatusReply)
{
    const CurlReply preflight = call(QStringLiteral("/anything?x=1"), {QStringLiteral("-X"), QStringLiteral("OPTIONS")});
    EXPECT_EQ(preflight.status, 204);
    EXPECT_TRUE(preflight.body.isEmpty());
    EXPECT_EQ(m_server->activeClientCount(), 0);  // a preflight is no peer

    // The four replies are a 204, two 404s and a 200: the cross-origin headers belong to refusals
    // as much as to successes. The push path gives a 404 here because curl sends a GET.
    for (const CurlReply& reply : {preflight, call(QStringLiteral("/nope")), call(kPush), call(kStatus)}) {
        EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), QByteArray("*"));
        EXPECT_EQ(reply.header("Access-Control-Allow-Methods"), QByteArray("GET, POST, OPTIONS"));
        EXPECT_EQ(reply.header("Access-Control-Allow-Headers"), QByteArray("Content-Type, Accept, X-Kiv-Sync-Key"));
        EXPECT_EQ(reply.headerCount("Access-Control-Max-Age"), 0);
    }
    // A known path with the wrong method and a known path in the wrong case are both treated as
    // unknown. The package download further down does accept another case.
    for (const QString& path : {QStringLiteral("/nope"), kPush, QStringLiteral("/API/v1/lan-sync/status")}) {
        const CurlReply reply = call(path);
        EXPECT_EQ(reply.status, 404) << path.toStdString();
        EXPECT_EQ(reply.body, R"({"error":"Not found"})");
    }

    m_server->setLiveTelemetrySource([] { return Json{{"connected", true}, {"cpuPct", 12.5}}; });
    // The query string plays no part in choosing the route, and the key matches without its dashes
    // and in lower case.
    const CurlReply withKey = call(kStatus + QStringLiteral("?t=1"), key(QStringLiteral("abcdefghjkmn")));
    ASSERT_EQ(withKey.status, 200);
    EXPECT_EQ(withKey.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    const Json status = Json::parse(withKey.body.toStdString());
    EXPECT_EQ(memberNames(status), (std::vector<std::string>{"status", "magic", "hostname", "port", "revision", "ips",
                                                             "activeClients", "syncKey", "liveTelemetry"}));
    EXPECT_EQ(status["magic"], "KIV_LAN_HOST_V1");
    EXPECT_EQ(status["port"], m_server->httpPort());
    EXPECT_EQ(status["revision"], m_server->revision());
    // The earlier calls came from the same loopback address, so together they make one peer.
    EXPECT_EQ(status["activeClients"], 1);
    EXPECT_EQ(status["syncKey"], "ABCDEFGHJKMN");
    EXPECT_EQ(status["liveTelemetry"].dump(), R"({"connected":true,"cpuPct":12.5})");

    m_server->setLiveTelemetrySource({});
    // A wrong key does not bar the status, which a phone needs in order to find the PC. It only
    // leaves out the key and the router figures. The source is emptied first, so the missing
    // figures here follow from that as well.
    const Json withoutKey = Json::parse(call(kStatus, key(QStringLiteral("WRONG-KEY0-0000"))).body.toStdString());
    EXPECT_EQ(memberNames(withoutKey),
              (std::vector<std::string>{"status", "magic", "hostname", "port", "revision", "ips", "activeClients"}));
}

TEST_F(LanSyncServerTest, TheStatusCarriesTheFiguresOfTheRegisteredRouterHolder)
{
    struct Figures : RouterTelemetrySource {
        Json exportLiveTelemetry() const override { return Json{{"connected", false}, {"liveUsers", 3}}; }
    };
    // Asks the server anew on each call, so the two checks see the state before and after the
    // registration.
    const auto status = [&] {
        return Json::parse(call(kStatus, key(QStringLiteral("abcdefghjkmn"))).body.toStdString());
    };
    EXPECT_FALSE(status().contains("liveTelemetry"));  // no router holder yet
    // Registered while the server is already running: the holder is looked up when a status is
    // asked for, not once at the start.
    getIt().registerSingleton<RouterTelemetrySource>(std::make_shared<Figures>());
    EXPECT_EQ(status()["liveTelemetry"].dump(), R"({"connected":false,"liveUsers":3})");
}

TEST_F(LanSyncServerTest, TheKeyGuardsPullAndPushAndIsWrittenForTheOperator)
{
    QFile keyFile(m_server->keyFilePath());
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keyFile.readAll(), "Kiv phone sync key (type this on each phone once):\r\nABCD-EFGH-JKMN\r\n");
    // None of the group or other bits may be set, so only the owner can read or change the key
    // file.
    EXPECT_EQ(keyFile.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                       QFileDevice::WriteOther),
              QFileDevice::Permissions());

    // No key at all, a key that differs in its last character, and a correct beginning that is too
    // short.
    for (const QStringList& args : {QStringList{}, key(QStringLiteral("ABCD-EFGH-JKMP")), key(QStringLiteral("ABCD"))}) {
        const CurlReply pull = call(kPull, args);
        EXPECT_EQ(pull.status, 401);
        EXPECT_EQ(pull.body, kKeyRefusal);
    }
    const CurlReply refusedPush = push(R"({"prefsChanges":{"cfg_username_prefix":"X"}})", QStringLiteral("nope"));
    EXPECT_EQ(refusedPush.status, 401);
    EXPECT_EQ(refusedPush.body, kKeyRefusal);
    // NET is the seeded prefix. Its survival shows that the refused push was turned away before
    // its change was applied.
    EXPECT_EQ(m_pc.prefs->getString(QStringLiteral("cfg_username_prefix")), QStringLiteral("NET"));

    const CurlReply pull = call(kPull, key(QStringLiteral("abcdefghjkmn")));
    ASSERT_EQ(pull.status, 200);
    EXPECT_EQ(pull.body, snapshotText(m_server->revision()));
}

TEST_F(LanSyncServerTest, AFreshKeyIsMadeOnceAndAnUnreadableStoreLocksNobodyOut)
{
    // No stored key: a new one of the unambiguous alphabet, kept in the store and in the file.
    m_pc.store.values().remove(QStringLiteral("lan_sync_key"));
    // This device has an empty store of its own. Only its context goes to the new server, so the
    // key file in m_pc's folder is now the one this server writes.
    Device other(QStringLiteral("other"));
    auto fresh = startServer(other.context);
    const QString made = other.store.values().value(QStringLiteral("lan_sync_key"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}$")).match(made).hasMatch())
        << made.toStdString();

    // A store that cannot be read: no key this run, nothing written, the operator's file kept.
    Device locked(QStringLiteral("locked"));
    locked.store.values().insert(QStringLiteral("lan_sync_key"), QStringLiteral("ABCD-EFGH-JKMN"));
    // From here on reads fail although a key is stored. The server must not take this for an empty
    // store: a newly made key would shut out the phones that already know the stored one.
    locked.store.failReads(true);
    const QString keyPath = settings().documentsFolder + QStringLiteral("/Kiv/lan_sync_key.txt");
    QFile keyFile(keyPath);
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QByteArray fileBefore = keyFile.readAll();
    keyFile.close();
    // Capturing has to begin before the server starts, because the failure is logged during the
    // start.
    LogCapture log;
    m_server = startServer(locked.context);
    EXPECT_TRUE(log.contains(QStringLiteral("[LanSyncServer] Sync key init failed: ")));
    // No log line may contain even the first group of the key.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("ABCD"))) << line.toStdString();
    EXPECT_FALSE(m_server->hasSyncKey());
    // The key sent is the stored one, yet it is refused: without a key in memory the server
    // accepts none, not just any.
    EXPECT_EQ(call(kPull, key(QStringLiteral("ABCD-EFGH-JKMN"))).status, 401);
    EXPECT_EQ(push("{}", QStringLiteral("ABCD-EFGH-JKMN")).status, 401);
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keyFile.readAll(), fileBefore);
    EXPECT_EQ(locked.store.values().value(QStringLiteral("lan_sync_key")), QStringLiteral("ABCD-EFGH-JKMN"));
}

TEST_F(LanSyncServerTest, PushAppliesTheDeltaOrRefusesItWhole)
{
    const std::int64_t before = m_server->revision();
    const CurlReply accepted = push(R"({"prefsChanges":{"cfg_username_prefix":"PH"}})");
    ASSERT_EQ(accepted.status, 200) << accepted.body.toStdString();
    EXPECT_EQ(m_server->revision(), before + 1);
    EXPECT_EQ(m_pc.prefs->getString(QStringLiteral("cfg_username_prefix")), QStringLiteral("PH"));
    // The snapshot in the reply is taken after the change and carries the new revision, so the
    // phone needs no separate pull to catch up.
    EXPECT_EQ(accepted.body, "{\"status\":\"ok\",\"revision\":" + QByteArray::number(before + 1) + ",\"snapshot\":" +
                                 snapshotText(before + 1) + "}");

    // The expected text comes from the same JSON library that the server uses, so the test does
    // not depend on the library's exact wording.
    std::string parserText;
    try {
        (void)Json::parse("{bad");
    } catch (const Json::parse_error& e) {
        parserText = e.what();
    }
    struct Case {
        QByteArray body;
        std::string error;
    };
    const Case cases[] = {
        {R"({"tablePatches":{"shops":[5]},"prefsChanges":{"cfg_username_prefix":"X"}})",
         "Sync rejected: malformed patch for shops"},
        {"{bad", parserText},
        {"[1,2]", "Sync rejected: push body is not a JSON object"},
        {"\"\xC3\x28\"", ""},  // invalid UTF-8: the parser's own text
    };
    // The first body pairs a bad table patch with a valid preference. If the preference were
    // written before the patch was checked, the prefix would be X instead of PH after the loop.
    // The other three fail before there is a delta to apply.
    for (const Case& c : cases) {
        const CurlReply reply = push(c.body);
        EXPECT_EQ(reply.status, 400) << c.body.toStdString();
        const Json error = Json::parse(reply.body.toStdString());
        // An empty expected text means that only the beginning of the parser's message is
        // compared.
        if (c.error.empty())
            EXPECT_TRUE(error["error"].get<std::string>().starts_with("[json.exception.parse_error")) << reply.body.toStdString();
        else
            EXPECT_EQ(error["error"], c.error);
    }
    EXPECT_EQ(m_server->revision(), before + 1);
    EXPECT_EQ(m_pc.prefs->getString(QStringLiteral("cfg_username_prefix")), QStringLiteral("PH"));

    // Past the cap: refused from its head, before any of it is sent.
    RawHttp raw(m_server->httpPort());
    // Only the head is sent, announcing one byte more than the limit. A server that waited for the
    // body would never answer, and the wait below would fail.
    raw.send("POST /api/v1/lan-sync/push HTTP/1.1\r\nHost: x\r\nX-Kiv-Sync-Key: ABCDEFGHJKMN\r\nContent-Length: " +
             QByteArray::number(LanSyncServerSettings{}.httpLimits.maxBodyBytes + 1) + "\r\n\r\n");
    // The closing brace ends the JSON body, so both head and body have arrived by then.
    ASSERT_TRUE(raw.waitFor([](const QByteArray& got) { return got.contains("}"); }));
    EXPECT_TRUE(raw.received().startsWith("HTTP/1.1 413 "));
    EXPECT_TRUE(raw.received().endsWith(R"({"error":"Request body too large"})"));
}

TEST_F(LanSyncServerTest, PushedNumbersAreKeptExactlyByTheirColumnOrTheDeltaIsRefusedWhole)
{
    // The ledger's "date" is an INTEGER column, its "amount" a REAL one. Each push also carries a
    // preference, which a refused delta must not write either.
    struct Case {
        const char* column;
        QByteArray number;
        const char* stored;  // the column's value as read back; none: refused with 400
    };
    // An INTEGER column takes whole numbers from -2^63 to 2^63 - 1, also when written as 3.0, and
    // refuses fractions and anything beyond that range. A REAL column takes 1e20 but refuses
    // 9007199254740993, which would be rounded to 9007199254740992. Nothing is rounded or clamped
    // to make it fit.
    const Case cases[] = {
        {"date", "9007199254740992", "9007199254740992"},                  // 2^53
        {"date", "9223372036854775807", "9223372036854775807"},            // 2^63 - 1
        {"date", "-9223372036854775808", "-9223372036854775808"},          // -2^63
        {"date", "3.0", "3"},
        {"date", "9223372036854775808", nullptr},                          // 2^63
        {"date", "18446744073709551615", nullptr},                         // 2^64 - 1
        {"date", "18446744073709551616", nullptr},                         // 2^64, read as a real
        {"date", "1e20", nullptr},
        {"date", "1.5", nullptr},
        {"date", "-9223372036854775809", nullptr},
        {"amount", "1e20", "100000000000000000000.0"},
        {"amount", "9007199254740993", nullptr},                           // 2^53 + 1: no double holds it
        {"date", "1e999999", nullptr},
        {"amount", "-1e999999", nullptr},
    };
    // Gives each push a prefix of its own, so a write by a refused push cannot go unnoticed. The
    // fourth push is accepted and leaves P4; the fifth sends P5 with 2^63, and P4 must still be
    // there afterwards.
    int prefix = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " = " + c.number.toStdString());
        const QStringList ledgerBefore = m_pc.rows("ledger_entries");
        const QString prefBefore = *m_pc.prefs->getString(QStringLiteral("cfg_username_prefix"));
        const std::int64_t revisionBefore = m_server->revision();
        // Put together as text so that the digits reach the server as they stand in the table.
        // Going through a double here would already turn 2^53 + 1 into 2^53.
        const QByteArray body = R"({"tablePatches":{"ledger_entries":[{"pk":{"id":"L1"},"set":{")" + QByteArray(c.column) +
                                "\":" + c.number + R"(}}]},"prefsChanges":{"cfg_username_prefix":"P)" +
                                QByteArray::number(++prefix) + "\"}}";
        const CurlReply reply = push(body);
        if (c.stored) {
            ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
            // As the snapshot writes it: a real keeps its fraction part, so 3 is an INTEGER.
            const std::string value = runJob(*m_pc.db, [column = std::string(c.column)](DbSession& s) {
                return CompactJsonWriter::text(
                    SyncSql::selectValue(s, "SELECT " + column + " FROM ledger_entries WHERE id = 'L1'"));
            });
            EXPECT_EQ(value, c.stored);
            continue;
        }
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        const std::string error = Json::parse(reply.body.toStdString())["error"].get<std::string>();
        // Numbers too large even for a double are stopped by the parser, which knows no columns,
        // so the message is its own. The remaining ones parse and are refused by the column's
        // rule.
        if (c.number.contains("e999999"))
            EXPECT_EQ(error, "[json.exception.out_of_range.406] number overflow parsing '" + c.number.toStdString() + "'");
        else
            EXPECT_EQ(error, std::string("Sync rejected: bad value for column \"") + c.column + "\" of table ledger_entries");
        // Rows, preference and revision are each compared with their values from just before the
        // push, since earlier accepted cases have changed all three.
        EXPECT_EQ(m_pc.rows("ledger_entries"), ledgerBefore);
        EXPECT_EQ(m_pc.prefs->getString(QStringLiteral("cfg_username_prefix")), prefBefore);
        EXPECT_EQ(m_server->revision(), revisionBefore);
    }
}

TEST_F(LanSyncServerTest, RepliesAreCompressedOnlyForClientsThatTakeGzip)
{
    const QStringList withKey = key(QStringLiteral("ABCDEFGHJKMN"));
    // Without --compressed curl sends no Accept-Encoding header, and the reply comes uncompressed.
    const CurlReply plain = call(kPull, withKey);
    EXPECT_EQ(plain.headerCount("Content-Encoding"), 0);
    // In HTTP a quality of 0 means that the encoding is not acceptable, so finding the word gzip
    // in the header is not enough to compress.
    const CurlReply refused = call(kPull, withKey + QStringList{QStringLiteral("-H"), QStringLiteral("Accept-Encoding: gzip;q=0")});
    EXPECT_EQ(refused.headerCount("Content-Encoding"), 0);
    for (const QString& path : {kPull, kStatus, QStringLiteral("/nope")}) {
        // With --compressed curl asks for gzip and also unpacks the reply, so the body seen here
        // is the decoded one and can be compared with the plain pull. The 404 is compressed too.
        const CurlReply zipped = call(path, withKey + QStringList{QStringLiteral("--compressed")});
        EXPECT_EQ(zipped.header("Content-Encoding"), QByteArray("gzip")) << path.toStdString();
        EXPECT_TRUE(Json::accept(zipped.body.toStdString())) << path.toStdString();
        if (path == kPull)
            EXPECT_EQ(zipped.body, plain.body);
    }
}

TEST_F(LanSyncServerTest, ThePhonePackageAndItsMetadata)
{
    EXPECT_EQ(Json::parse(call(kAppVersion).body.toStdString())["apk"].dump(), R"({"available":false})");
    const CurlReply missing = call(QStringLiteral("/Kiv-Mobile.apk?t=1"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, R"({"error":"Kiv.apk not found on Desktop"})");

    QByteArray package;
    // Multiplying by 7 runs through all 256 byte values before it repeats, zero and line ends
    // included, so any handling of the package as text would damage it.
    for (int i = 0; i < 300'000; ++i)
        package += char(i * 7);
    writeDesktopFile(QStringLiteral("Kiv.apk"), package);
    // Left open after "size": so that the same metadata can be finished with the right size and
    // later with a wrong one.
    const QByteArray metadata = R"({"version":"2.1.0","build":77,"sha1":"abc123","size":)";
    writeDesktopFile(QStringLiteral("Kiv.apk.json"), metadata + "300000}");
    // The host version is split at the plus sign: 3.6.0 becomes the version and 140 the build,
    // which is given as text, while the package's build stays a number.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.6.0+140"));
    EXPECT_EQ(call(kAppVersion).body,
              R"({"status":"ok","host":{"version":"3.6.0","build":"140"},"apk":{"available":true,"version":"2.1.0",)"
              R"("build":77,"size":300000,"sha1":"abc123"}})");
    EXPECT_TRUE(call(QStringLiteral("/download")).body.contains("v2.1.0 (+77)"));

    for (const QString& path : {QStringLiteral("/apk"), QStringLiteral("/Kiv-Mobile.APK?t=5")}) {
        const CurlReply file = call(path);
        EXPECT_EQ(file.status, 200);
        EXPECT_EQ(file.header("Content-Type"), QByteArray("application/vnd.android.package-archive"));
        EXPECT_EQ(file.header("Content-Disposition"), QByteArray("attachment; filename=\"Kiv-Mobile.apk\""));
        EXPECT_EQ(file.header("Content-Length"), QByteArray("300000"));
        EXPECT_EQ(file.header("Access-Control-Allow-Origin"), QByteArray("*"));
        // Compared inside EXPECT_TRUE so that a failure does not print 300,000 bytes.
        EXPECT_TRUE(file.body == package);
    }

    // One byte off: not offered, though the file is still served.
    writeDesktopFile(QStringLiteral("Kiv.apk.json"), metadata + "300001}");
    // The metadata says 300001 while the file has 300000 bytes, so the package is not announced: a
    // phone would otherwise be told a size that the download does not have.
    EXPECT_EQ(Json::parse(call(kAppVersion).body.toStdString())["apk"].dump(), R"({"available":false})");
    const CurlReply page = call(QStringLiteral("/"));
    EXPECT_EQ(page.header("Content-Type"), QByteArray("text/html; charset=utf-8"));
    EXPECT_EQ(page.header("Cache-Control"), QByteArray("no-store, no-cache, must-revalidate, max-age=0"));
    EXPECT_TRUE(page.body.contains("<title>Download Kiv Mobile for Phone</title>"));
    EXPECT_TRUE(page.body.contains("<span class=\"badge\">Kiv Mobile</span>"));
    // The link carries the clock's milliseconds, here the fake clock's starting time. A changing
    // address, together with the no-store header, keeps a browser from offering an older package
    // from its cache.
    EXPECT_TRUE(page.body.contains("/Kiv-Mobile.apk?t=1710000000000"));
    EXPECT_EQ(call(QStringLiteral("/apk")).body.size(), 300000);
}

TEST_F(LanSyncServerTest, DiscoveryAnswersOnlyTheRequestText)
{
    QUdpSocket phone;
    ASSERT_TRUE(phone.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QList<QByteArray> replies;
    QObject::connect(&phone, &QUdpSocket::readyRead, [&] {
        // One readyRead can stand for several waiting datagrams, so they are read until none is
        // left.
        while (phone.hasPendingDatagrams()) {
            QByteArray datagram(phone.pendingDatagramSize(), Qt::Uninitialized);
            phone.readDatagram(datagram.data(), datagram.size());
            replies << datagram;
        }
    });
    const auto send = [&](const QByteArray& text) {
        phone.writeDatagram(text, QHostAddress(QHostAddress::LocalHost), m_server->udpPort());
    };
    // Unanswered ones first: had they been answered, their replies would come before the last.
    send("kiv_lan_discover_v1");
    send("KIV_LAN_DISCOVER_V2");
    send("\xFF\xFE garbage");
    send("  KIV_LAN_DISCOVER_V1x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !replies.isEmpty(); }, 5000));
    send("KIV_LAN_DISCOVER_V1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies.size() >= 2; }, 5000));
    EXPECT_EQ(replies.size(), 2);
    const Json reply = Json::parse(replies.first().toStdString());
    // Compared with the HTTP status, the reply has no key, no router figures and no peer count. A
    // UDP request carries no key that could be checked.
    EXPECT_EQ(memberNames(reply), (std::vector<std::string>{"magic", "hostname", "port", "revision", "ips"}));
    EXPECT_EQ(reply["magic"], "KIV_LAN_HOST_V1");
    EXPECT_EQ(reply["revision"], m_server->revision());
}

TEST_F(LanSyncServerTest, ActivePeersAreThoseHeardInTheLastTenSeconds)
{
    // Curl's --interface option sets the source address, which makes one machine look like several
    // phones. Even a request that ends in a 404 counts as hearing from a peer.
    const auto from = [&](const QString& address) {
        EXPECT_EQ(call(QStringLiteral("/nope"), {QStringLiteral("--interface"), address}).status, 404);
    };
    from(QStringLiteral("127.0.0.4"));
    m_clock.advanceMs(6'000);
    from(QStringLiteral("127.0.0.2"));
    from(QStringLiteral("127.0.0.3"));
    m_clock.advanceMs(5'000);
    EXPECT_EQ(m_server->activeClientCount(), 2);
    m_clock.advanceMs(5'001);
    EXPECT_EQ(m_server->activeClientCount(), 0);
}

TEST(LanSyncServerPeers, PrivateAddresses)
{
    // Covers the private IPv4 ranges with both ends of 172.16 to 172.31, link-local and loopback
    // addresses, and the IPv6 counterparts. A scope such as %3, an IPv4 address mapped into IPv6,
    // surrounding spaces and upper case must not change the answer.
    for (const char* address : {"192.168.1.20", "10.0.0.5", "172.20.1.1", "172.16.0.1", "172.31.255.255", "169.254.3.4",
                                "127.0.0.1", "::1", "fe80::1%3", "::ffff:192.168.1.20", " FD12::1 ", "fc00::"})
        EXPECT_TRUE(LanSyncServer::isPrivateLanIp(QString::fromLatin1(address))) << address;
    // 172.15 and 172.32 lie just outside the private range. Text that is no complete address, such
    // as three parts, a part of 256 or a bare scope, counts as not private.
    for (const char* address : {"172.32.0.1", "172.15.0.1", "11.0.0.1", "unknown", "", "8.8.8.8", "192.169.0.1",
                                "10.0.0", "10.0.0.256", "10.0.0.x", "2001:db8::1", "%1"})
        EXPECT_FALSE(LanSyncServer::isPrivateLanIp(QString::fromLatin1(address))) << address;
}

TEST_F(LanSyncServerTest, TheRevisionFollowsLocalChangesAndOutlivesTheProcess)
{
    // Set before the restart, because the server from SetUp was given the one-hour interval.
    m_checkIntervalMs = 1000;
    m_server = startServer();
    QSignalSpy changed(m_server.get(), &LanSyncServer::changed);
    std::int64_t revision = m_server->revision();
    // A database write: the debounced check, well within a second.
    sync(m_pc.db->transaction([](DbSession& s) {
        // The last argument names the table that this statement changes.
        s.customUpdate(QStringLiteral("UPDATE shops SET name = 'Gamma' WHERE id = 'S1'"), {}, {QStringLiteral("shops")});
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server->revision() == revision + 1; }, 2000));
    // One change gives one signal, however many checks have run in the meantime.
    EXPECT_EQ(changed.size(), 1);
    // A preference: the one-second check.
    m_pc.prefs->setString(QStringLiteral("cfg_username_prefix"), QStringLiteral("ZZ"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server->revision() == revision + 2; }, 3000));
    // The new number is already in the preferences when the change becomes visible, which is what
    // lets a later server continue from it.
    EXPECT_EQ(m_pc.prefs->getInt(LanSyncServer::kRevisionPreference), revision + 2);

    // Another process on the same preferences starts above what phones may have seen.
    auto second = startServer();
    // Strictly greater, not equal: a phone that remembers the first server's last revision must
    // not take the second server's data for what it already has.
    EXPECT_GT(second->revision(), m_server->revision());
    // TearDown waits for m_server only. This second server reads the same device, so its own check
    // has to end here, before it is destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second->isCheckingChanges(); }, 10000));
}
