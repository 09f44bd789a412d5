// The phone's LAN sync client against our own server on loopback (and, where the PC must
// misbehave, a scripted peer): keys, the first sync with its rescue push, quiet cycles, failed
// pushes and pulls, a change during a push, the typed address, UDP discovery and the scan.

#include "sync_seed.h"

#include "core/lan_sync/lan_sync_client.h"
#include "core/lan_sync/lan_sync_server.h"
#include "support/http_test_server.h"

#include <QSignalSpy>
#include <QHostInfo>
#include <QTcpServer>
#include <QTest>

#include <atomic>

using namespace kiv;
using namespace kiv::test;

namespace {

// The PC's key in its dashed form, which SetUp puts into the PC's store. The phone gets no key
// there, so a client has none until a test hands it one with loadSyncKey or setSyncKey.
const QString kKey = QStringLiteral("ABCD-EFGH-JKMN");

// A port free on every loopback address the test uses.
quint16 freePort()
{
    // The system picks the number because port 0 is asked for, and the probe lets go of it when it
    // leaves scope, so a server can then listen on it.
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::AnyIPv4), 0);
    return probe.serverPort();
}

// Waits until the server has finished starting. The check is an EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value. The device must outlive the server,
// whose context points at that device's database, preferences and vault.
std::unique_ptr<LanSyncServer> startPcServer(Device& pc, const QString& address, quint16 port)
{
    LanSyncServerSettings s;
    s.bindAddress = QHostAddress(address);
    s.port = port;
    s.documentsFolder = pc.folder + QStringLiteral("/Documents");
    s.desktopFolder = pc.folder + QStringLiteral("/Desktop");
    // Checked by hand where a test needs it: a timed check racing a push would move the revision.
    s.changeCheckIntervalMs = 3'600'000;
    auto server = std::make_unique<LanSyncServer>(s, pc.context);
    sync(server->start());
    EXPECT_TRUE(server->isStarted()) << address.toStdString();
    return server;
}

// Each test lets a phone client talk over loopback to a PC, either a real LanSyncServer or a
// scripted peer, and then compares the two devices' rows, preferences and stored keys. The devices
// are members while servers and clients are locals of the test body, so whatever uses a device is
// gone before the device is.
class LanSyncClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        seedPc(m_pc);
        // Must be stored before a server starts: one that finds no key in the store makes a new
        // one, and kKey would then be refused.
        m_pc.store.values().insert(QStringLiteral("lan_sync_key"), kKey);
        sync(AnalyticsDatabase(*m_phone.db).createAllTables());
    }

    std::unique_ptr<LanSyncClient> makeClient(quint16 port, const QString& fallback = QStringLiteral("127.0.1.1"))
    {
        LanSyncClientSettings s;
        s.port = port;
        s.fallbackHost = fallback;
        s.udpTargets = {};
        s.subnetPrefixes = QStringList{};
        auto client = std::make_unique<LanSyncClient>(s, m_phone.context);
        client->setStarted(true);
        return client;
    }

    // A sync can leave a further run going after syncNow returns, so tests wait here before they
    // compare rows. The wait keeps the event loop turning for up to 20 seconds. A failed ASSERT
    // leaves this function only, and the test carries on with its own checks.
    static void settle(LanSyncClient& client)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !client.isRunning(); }, 20000));
    }

    Device m_pc{QStringLiteral("pc")};
    Device m_phone{QStringLiteral("phone")};
};

}  // namespace

TEST_F(LanSyncClientTest, AMissingOrWrongKeyIsSaidOnce)
{
    const quint16 port = freePort();
    auto server = startPcServer(m_pc, QStringLiteral("127.0.0.1"), port);
    auto client = makeClient(port);
    client->setHostAddress(QStringLiteral("127.0.0.1"));
    QSignalSpy changed(client.get(), &LanSyncClient::changed);

    sync(client->syncNow());
    EXPECT_EQ(client->state(), LanSyncConnectionState::offline);
    EXPECT_EQ(client->message(),
              QStringLiteral("Sync key needed. Open Documents\\Kiv\\lan_sync_key.txt on the PC and enter the key here."));
    EXPECT_TRUE(client->hasKeyProblem());
    // The second attempt fails in the same way as the first, so the signal count must stay where
    // it is: an unchanged problem is not announced again.
    const qsizetype afterFirst = changed.size();
    sync(client->syncNow());
    EXPECT_EQ(changed.size(), afterFirst);

    // Typed in lower case with dashes, the key is stored in upper case without them. Saving it
    // clears the key problem, though it is the wrong key; only the PC's refusal in the next sync
    // raises the problem again.
    sync(client->setSyncKey(QStringLiteral("wxyz-wxyz-wxyz")));
    EXPECT_EQ(m_phone.store.values().value(QStringLiteral("lan_sync_key")), QStringLiteral("WXYZWXYZWXYZ"));
    EXPECT_FALSE(client->hasKeyProblem());
    sync(client->syncNow());
    EXPECT_EQ(client->state(), LanSyncConnectionState::offline);
    EXPECT_EQ(client->message(), QStringLiteral("Sync key rejected by the PC. Check the key in Documents\\Kiv\\lan_sync_key.txt."));
    EXPECT_TRUE(client->hasKeyProblem());
    EXPECT_FALSE(client->hasBaseline());
}

TEST_F(LanSyncClientTest, TheFirstSyncRescuesThePhonesOwnRowsThenQuietCyclesOnlyAskTheStatus)
{
    const quint16 port = freePort();
    auto server = startPcServer(m_pc, QStringLiteral("127.0.0.1"), port);
    // L9 exists on the phone alone. If the first sync merely replaced the phone's rows with the
    // PC's snapshot, this entry would be lost.
    m_phone.exec(QStringLiteral("INSERT INTO ledger_entries (id, type, category, amount, date) VALUES ('L9', 'expense', "
                                "'rent', 3.0, 1700000800)"));
    auto client = makeClient(port);
    client->setHostAddress(QStringLiteral("127.0.0.1"));
    client->loadSyncKey(kKey);
    const std::int64_t before = server->revision();

    sync(client->syncNow());
    settle(*client);
    EXPECT_EQ(client->state(), LanSyncConnectionState::connected) << client->message().value_or(QString()).toStdString();
    EXPECT_EQ(server->revision(), before + 1);  // the rescue push
    EXPECT_EQ(client->revision(), server->revision());
    EXPECT_TRUE(client->hasBaseline());
    // The seeded entry plus L9. The next two checks compare whole rows as JSON text, so a number
    // that changed between 5 and 5.0 on the way would show.
    EXPECT_EQ(m_pc.rows("ledger_entries", "id").size(), 2);
    EXPECT_EQ(m_phone.rows("ledger_entries", "id"), m_pc.rows("ledger_entries", "id"));
    EXPECT_EQ(m_phone.rows("vouchers"), m_pc.rows("vouchers"));
    EXPECT_TRUE(QFile::exists(m_phone.folder + QStringLiteral("/support/lan_sync_baseline_v1.json")));

    // Nothing changed on either side: only the status is read. A pull or push with this key
    // would be refused and flag it.
    client->loadSyncKey(QStringLiteral("WRONG-WRONG-WRONG"));
    // Created after the wrong key is loaded, so that it counts only the signals of the quiet
    // cycle.
    QSignalSpy changed(client.get(), &LanSyncClient::changed);
    sync(client->syncNow());
    EXPECT_EQ(client->state(), LanSyncConnectionState::connected);
    EXPECT_FALSE(client->hasKeyProblem());
    EXPECT_EQ(changed.size(), 0);

    // A PC change: pulled and applied.
    client->loadSyncKey(kKey);
    m_pc.exec(QStringLiteral("UPDATE shops SET name = 'Renamed' WHERE id = 'S1'"));
    // The timed check is an hour away, so the revision is moved by hand. With the old revision in
    // the status reply, the client would see no reason to pull.
    sync(server->checkLocalChanges());
    sync(client->syncNow());
    settle(*client);
    EXPECT_EQ(client->revision(), server->revision());
    EXPECT_EQ(m_phone.rows("shops", "id"), m_pc.rows("shops", "id"));
}

TEST_F(LanSyncClientTest, APcThatFailsThePushOrThePullAndAChangeDuringAPush)
{
    // Exported as revision 7, the same number that the peer's status reply gives, so a client that
    // has applied it counts as up to date.
    const Json snapshot = sync(LanSyncProtocol::exportFullSnapshot(7, m_pc.context));
    std::atomic<int> pushes{0};
    std::atomic<int> pullStatus{500};
    std::atomic<bool> changeDuringPush{false};
    Preferences* phonePrefs = m_phone.prefs.get();
    const QByteArray snapshotText = CompactJsonWriter::write(snapshot);
    HttpTestServer peer(QStringLiteral("pc"), [&](const PeerRequest& request) -> HttpAnswer {
        if (request.path() == "/api/v1/lan-sync/status")
            return {200, R"({"status":"ok","magic":"KIV_LAN_HOST_V1","hostname":"PC","port":8082,"revision":7})"};
        if (request.path() == "/api/v1/lan-sync/pull")
            return {pullStatus.load(), pullStatus.load() == 200 ? snapshotText : QByteArray("{}")};
        // Whatever is neither status nor pull is counted as a push. The first gets a 500, later
        // ones a 200 with revision 8.
        ++pushes;
        // The exchange clears the flag, so the preference changes during one push only. If it
        // changed during each push, each reply would be outdated and the reruns would not end.
        if (changeDuringPush.exchange(false))
            phonePrefs->setString(QStringLiteral("cfg_username_prefix"), QStringLiteral("DURING"));
        return {pushes.load() == 1 ? 500 : 200, R"({"status":"ok","revision":8,"snapshot":)" + snapshotText + "}"};
    });
    auto client = makeClient(peer.plainPort());
    client->setHostAddress(QStringLiteral("127.0.0.1"));
    client->loadSyncKey(kKey);

    // Pull refused (not 401): the PC is there, so the link counts as up.
    sync(client->syncNow());
    EXPECT_EQ(client->state(), LanSyncConnectionState::connected);
    EXPECT_FALSE(client->message().has_value());
    EXPECT_FALSE(client->hasBaseline());

    pullStatus = 200;
    sync(client->syncNow());
    ASSERT_TRUE(client->hasBaseline());
    EXPECT_EQ(client->revision(), 7);

    // A phone change that the PC fails to take.
    m_phone.exec(QStringLiteral("UPDATE shops SET last_transaction_date = 1700000999 WHERE id = 'S1'"));
    sync(client->syncNow());
    // Unlike the refused pull above, a refused push takes the state to offline, because the phone
    // still holds changes the PC lacks.
    EXPECT_EQ(client->state(), LanSyncConnectionState::offline);
    EXPECT_EQ(client->message(), QStringLiteral("Pending local changes could not be pushed yet."));
    EXPECT_EQ(pushes.load(), 1);

    // The phone changes again while its push travels: the reply is not applied, a rerun pushes again.
    changeDuringPush = true;
    sync(client->syncNow());
    // Push 1 failed, push 2 was overtaken by the preference change and push 3 carries it. Waiting
    // for the count as well as for the end of the run avoids stopping between pushes 2 and 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pushes.load() == 3 && !client->isRunning(); }, 20000));
    const QList<PeerRequest> requests = peer.requests();
    EXPECT_TRUE(requests.last().body.contains("\"cfg_username_prefix\":\"DURING\"")) << requests.last().body.toStdString();
    EXPECT_EQ(client->state(), LanSyncConnectionState::connected);
    EXPECT_EQ(client->revision(), 8);  // the push reply's
}

TEST_F(LanSyncClientTest, ATypedAddressIsProbedFirst)
{
    const quint16 port = freePort();
    auto client = makeClient(port);
    QSignalSpy changed(client.get(), &LanSyncClient::changed);
    // Blank input is turned away before any probe: no signal, no change of state.
    EXPECT_FALSE(sync(client->setManualHostIp(QStringLiteral("   "))));
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(client->state(), LanSyncConnectionState::idle);

    EXPECT_FALSE(sync(client->setManualHostIp(QStringLiteral(" 127.0.0.9 "))));
    EXPECT_EQ(client->state(), LanSyncConnectionState::offline);
    EXPECT_EQ(client->message(), QStringLiteral("Cannot reach Desktop Kiv at 127.0.0.9:%1").arg(port));
    // The trimmed address is remembered even though nobody answered there.
    EXPECT_EQ(m_phone.prefs->getString(LanSyncClient::kCachedHostPreference), QStringLiteral("127.0.0.9"));

    auto server = startPcServer(m_pc, QStringLiteral("127.0.0.1"), port);
    sync(client->setSyncKey(kKey));
    EXPECT_TRUE(sync(client->setManualHostIp(QStringLiteral("127.0.0.1"))));
    settle(*client);
    EXPECT_EQ(client->state(), LanSyncConnectionState::connected);
    EXPECT_EQ(client->hostName(), QHostInfo::localHostName());
}

TEST_F(LanSyncClientTest, DiscoveryByBroadcastAndByScan)
{
    // UDP: the known and fallback addresses are silent and the scanned /24 is empty.
    const quint16 port = freePort();
    {
        auto server = startPcServer(m_pc, QStringLiteral("127.0.0.1"), port);
        LanSyncClientSettings s;
        s.port = port;
        s.fallbackHost = QStringLiteral("127.0.1.1");
        s.udpTargets = {QStringLiteral("127.0.0.1")};
        s.subnetPrefixes = QStringList{};
        LanSyncClient client(s, m_phone.context);
        client.setStarted(true);
        sync(client.syncNow());
        EXPECT_EQ(client.hostAddress(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(m_phone.prefs->getString(LanSyncClient::kCachedHostPreference), QStringLiteral("127.0.0.1"));
        settle(client);
    }
    // The scan: the lowest answering host of the first group that has one.
    Device otherPc(QStringLiteral("pc2"));
    auto first = startPcServer(m_pc, QStringLiteral("127.0.0.50"), port);
    auto second = startPcServer(otherPc, QStringLiteral("127.0.0.47"), port);
    auto client = makeClient(port, QStringLiteral("127.0.0.254"));
    EXPECT_EQ(client->localSubnetPrefixes(), QStringList{QStringLiteral("127.0.0")});
    sync(client->syncNow());
    EXPECT_EQ(client->hostAddress(), QStringLiteral("127.0.0.47"));
    settle(*client);
}
