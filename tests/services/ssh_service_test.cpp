// The SSH console's client against OpenSSH's sshd on loopback (password checked through the
// cwrap wrappers, keys from ssh-keygen) and against listeners that stay silent or refuse.

#include "core/network/ssh_host_key_store.h"
#include "core/preview/device_preview.h"
#include "core/security/secure_storage_service.h"
#include "core/security/secure_store.h"
#include "services/ssh_service.h"
#include "support/ssh/sshd_peer.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace kiv;
using kiv::test::SshdPeer;

namespace {

class SshService : public ::testing::Test {
protected:
    std::shared_ptr<SecureStorageService> storage = std::make_shared<SecureStorageService>();
    std::shared_ptr<SshHostKeyStore> hostKeys = std::make_shared<SshHostKeyStore>(storage);

    bool connect(SSHService& service, SshdPeer& peer, const QString& password)
    {
        return test::sync(service.connectWithPassword(peer.host(), password, peer.port(), peer.options().user));
    }

    std::optional<QString> storedPin(const SshdPeer& peer)
    {
        return test::sync(SecureStore::instance().readOptional(SshHostKeyStore::key(peer.host(), peer.port())));
    }

    static void startPeer(SshdPeer& peer) { ASSERT_TRUE(peer.start()) << peer.error().toStdString(); }
};

const QString kArabic = QStringLiteral("مرحبا ✓");

// The sockets this process holds open.
int openSockets()
{
    int sockets = 0;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        sockets += fd.symLinkTarget().contains(QLatin1String("socket:")) ? 1 : 0;
    return sockets;
}

}  // namespace

TEST_F(SshService, PasswordLoginRunsCommandsAndStreamsBothOutputs)
{
    SshdPeer peer;
    startPeer(peer);
    test::LogCapture log;
    const int socketsBefore = openSockets();
    SSHService service(hostKeys);

    EXPECT_FALSE(connect(service, peer, QStringLiteral("wrong")));
    EXPECT_EQ(service.lastError(), QStringLiteral("Authentication failed. Verify username and password."));
    EXPECT_FALSE(service.isConnected());

    ASSERT_TRUE(connect(service, peer, peer.options().password)) << service.lastError().value_or("").toStdString();
    EXPECT_TRUE(service.isConnected());
    EXPECT_FALSE(service.lastError());
    const QString where = QStringLiteral("127.0.0.1:") + QString::number(peer.port());
    EXPECT_TRUE(log.contains(QStringLiteral("[SSH] \u25B6 Connecting to ") + where + QStringLiteral(" as kivtest (password auth)...")));
    EXPECT_TRUE(log.contains(QStringLiteral("[SSH] \u25B6 Connected successfully to ") + where));

    QString streamed[2];
    QObject::connect(&service, &SSHService::commandOutput,
                     [&](const QString& text, bool standardError) { streamed[standardError ? 1 : 0] += text; });
    const QString output = test::sync(service.executeCommand(
        QStringLiteral("printf 'out1\\n'; printf 'err1\\n' >&2; printf '%s\\n' '") + kArabic + QStringLiteral("'")));
    EXPECT_EQ(streamed[0], QStringLiteral("out1\n") + kArabic + QLatin1Char('\n'));
    EXPECT_EQ(streamed[1], QStringLiteral("err1\n"));
    EXPECT_EQ(output.size(), streamed[0].size() + streamed[1].size());
    EXPECT_TRUE(output.contains(QStringLiteral("err1\n")));

    // Multi-byte characters cut by the reads' chunk borders come out whole; bytes that are not
    // UTF-8 become U+FFFD.
    const QString many = test::sync(service.executeCommand(QStringLiteral("yes '") + kArabic +
                                                           QStringLiteral("' | head -n 6000; printf '\\377\\n'")));
    EXPECT_EQ(many, (kArabic + QLatin1Char('\n')).repeated(6000) + QChar(0xFFFD) + QLatin1Char('\n'));
    EXPECT_EQ(test::sync(service.executeCommand(QStringLiteral("true"))), QString());

    test::sync(service.disconnect());
    EXPECT_FALSE(service.isConnected());
    EXPECT_TRUE(log.contains(QStringLiteral("[SSH] \u25B6 Disconnected and cleaned up")));
    EXPECT_EQ(test::sync(service.executeCommand(QStringLiteral("echo late"))),
              QStringLiteral("Error: Not connected to router"));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(peer.options().password)) << line.toStdString();
    EXPECT_EQ(openSockets(), socketsBefore);  // both connections' sockets are closed
}

TEST_F(SshService, KeyLogins)
{
    const SshdPeer::KeyPair ed25519 = SshdPeer::makeKeyPair(QStringLiteral("ed25519"));
    const SshdPeer::KeyPair rsa = SshdPeer::makeKeyPair(QStringLiteral("rsa"));
    const SshdPeer::KeyPair stranger = SshdPeer::makeKeyPair(QStringLiteral("ed25519"));
    ASSERT_TRUE(rsa.privateKey.startsWith(QStringLiteral("-----BEGIN RSA PRIVATE KEY-----")));
    ASSERT_TRUE(ed25519.privateKey.startsWith(QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----")));
    SshdPeer::Options options;
    options.authorizedKeys = {ed25519.publicKey, rsa.publicKey};
    SshdPeer peer(options);
    startPeer(peer);
    test::LogCapture log;

    struct Case {
        const char* name;
        QString key;
        std::optional<QString> error;  // none: connects
    };
    const std::vector<Case> cases{
        {"ed25519", ed25519.privateKey, std::nullopt},
        {"rsa", rsa.privateKey, std::nullopt},
        {"not authorised", stranger.privateKey, QStringLiteral("Authentication failed. Verify username and password.")},
        {"not a key", QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\nnonsense\n-----END RSA PRIVATE KEY-----"),
         QStringLiteral("The private key could not be read (a PEM key without a passphrase is needed)")},
    };
    for (const Case& c : cases) {
        SSHService service(hostKeys);
        const bool connected =
            test::sync(service.connectWithKey(peer.host(), peer.port(), c.key, peer.options().user));
        EXPECT_EQ(connected, !c.error) << c.name;
        EXPECT_EQ(service.lastError(), c.error) << c.name;
        if (connected)
            EXPECT_EQ(test::sync(service.executeCommand(QStringLiteral("echo key-ok"))), QStringLiteral("key-ok\n")) << c.name;
    }
    const QString where = QStringLiteral("127.0.0.1:") + QString::number(peer.port());
    EXPECT_TRUE(log.contains(QStringLiteral("as kivtest (key auth)...")));
    EXPECT_TRUE(log.contains(QStringLiteral("[SSH] \u25B6 Connected successfully via key auth to ") + where));
    EXPECT_TRUE(log.contains(QStringLiteral("[SSH] \u2716 Key connection error: ")));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("PRIVATE KEY"))) << line.toStdString();
}

TEST_F(SshService, ChangedHostKeyIsRefusedBeforeThePasswordUntilThePinIsReset)
{
    SshdPeer peer;
    startPeer(peer);
    SSHService service(hostKeys);
    ASSERT_TRUE(connect(service, peer, peer.options().password)) << service.lastError().value_or("").toStdString();
    const QString first = peer.hostKeyFingerprint();
    EXPECT_EQ(storedPin(peer), first);
    test::sync(service.disconnect());

    ASSERT_TRUE(peer.restartWithNewHostKey()) << peer.error().toStdString();
    ASSERT_NE(peer.hostKeyFingerprint(), first);
    EXPECT_FALSE(connect(service, peer, peer.options().password));
    EXPECT_EQ(service.lastError(),
              QStringLiteral("SECURITY ALERT: SSH host key mismatch for 127.0.0.1:") + QString::number(peer.port()) +
                  QLatin1Char('.'));
    EXPECT_FALSE(service.isConnected());
    EXPECT_EQ(storedPin(peer), first);

    test::sync(hostKeys->resetPin(peer.host(), peer.port()));
    EXPECT_TRUE(connect(service, peer, peer.options().password)) << service.lastError().value_or("").toStdString();
    // sshd may write its line a moment after the client is in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.log().contains(QLatin1String("Accepted password for")); }, 5000));
    // The refused connection never tried the password: this login is the server's only one.
    EXPECT_EQ(peer.log().count(QLatin1String("password for")), 1);
    EXPECT_EQ(storedPin(peer), peer.hostKeyFingerprint());
    EXPECT_EQ(test::sync(hostKeys->check(peer.host(), peer.port(), peer.hostKeyFingerprint())),
              SshHostKeyStore::Verdict::matches);
}

TEST_F(SshService, SilentAndClosedPortsFailWithTheirTexts)
{
    EXPECT_EQ(SSHService::Limits{}.connectStep, std::chrono::seconds(10));
    EXPECT_EQ(SSHService::Limits{}.command, std::chrono::seconds(30));
    EXPECT_TRUE(SSHService::timeoutDescription(QStringLiteral("10.0.0.1"), 22, SSHService::Limits{}.connectStep)
                    .startsWith(QStringLiteral("Connection timed out: 10.0.0.1:22 did not respond within 10s. ")));

    test::LogCapture log;
    SSHService service(hostKeys);
    service.setLimits({std::chrono::milliseconds(1000), std::chrono::milliseconds(1000)});

    // Accepts connections (the kernel does) and never says a word.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const int silentPort = silent.serverPort();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(test::sync(service.connectWithPassword(QStringLiteral("127.0.0.1"), QStringLiteral("pw"), silentPort)));
    EXPECT_GE(timer.elapsed(), 1000);
    EXPECT_LT(timer.elapsed(), 5000);
    const QString where = QStringLiteral("127.0.0.1:") + QString::number(silentPort);
    EXPECT_EQ(service.lastError(),
              QStringLiteral("Connection timed out: ") + where +
                  QStringLiteral(" did not respond within 1s. The port is likely blocked by a firewall, SSH is "
                                 "disabled/moved on the router, or the host is unreachable from this network."));
    EXPECT_TRUE(log.contains(QStringLiteral("[SSH] \u2716 Connection timeout: SSH connection to ") + where +
                             QStringLiteral(" timed out after 1s")));

    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int closedPort = probe.serverPort();
    probe.close();
    EXPECT_FALSE(test::sync(service.connectWithKey(QStringLiteral("127.0.0.1"), closedPort, QStringLiteral("k"))));
    EXPECT_EQ(service.lastError(), QStringLiteral("Network error reaching 127.0.0.1:") + QString::number(closedPort) +
                                       QStringLiteral(" \u2014 Connection refused. Verify host and port."));
    EXPECT_TRUE(log.contains(QStringLiteral("[SSH] \u2716 Key connection error: Connection refused")));
    EXPECT_FALSE(service.isConnected());
}

TEST_F(SshService, CommandTimeOutAndDisconnectEndTheCommandNotTheService)
{
    SshdPeer peer;
    startPeer(peer);
    test::LogCapture log;
    SSHService service(hostKeys);
    service.setLimits({std::chrono::milliseconds(10'000), std::chrono::milliseconds(1000)});
    ASSERT_TRUE(connect(service, peer, peer.options().password));

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(test::sync(service.executeCommand(QStringLiteral("sleep 5"))),
              QStringLiteral("Error: Command timed out after 1s"));
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_TRUE(log.contains(QStringLiteral("[SSH] \u2716 Command timeout: ")));
    // A command that never stops writing ends at the limit as well.
    EXPECT_EQ(test::sync(service.executeCommand(QStringLiteral("yes"))),
              QStringLiteral("Error: Command timed out after 1s"));
    EXPECT_EQ(test::sync(service.executeCommand(QStringLiteral("echo again"))), QStringLiteral("again\n"));

    // Closing the console while a command runs ends it at once.
    service.setLimits({std::chrono::milliseconds(10'000), std::chrono::milliseconds(30'000)});
    std::optional<QString> result;
    auto running = [](SSHService& s, std::optional<QString>& out) -> QCoro::Task<void> {
        out = co_await s.executeCommand(QStringLiteral("sleep 20"));
    };
    QCoro::Task<void> command = running(service, result);
    timer.restart();
    test::sync(service.disconnect());
    test::sync(std::move(command));
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(result, QStringLiteral("Error: The connection was closed"));
    EXPECT_FALSE(service.isConnected());
}

TEST_F(SshService, HistoryWalk)
{
    SshdPeer peer;
    startPeer(peer);
    SSHService service(hostKeys);
    ASSERT_TRUE(connect(service, peer, peer.options().password));
    auto run = [&](const QString& command) { test::sync(service.executeCommand(command)); };

    EXPECT_EQ(service.getHistoryCommand(true), std::nullopt);
    for (const char* command : {"a", "b", "b", "   ", "c"})
        run(QString::fromLatin1(command));
    EXPECT_EQ(service.history(), (QStringList{"a", "b", "c"}));
    const std::vector<std::pair<bool, QString>> walk{{true, "c"},  {true, "b"},  {true, "a"}, {true, "a"},
                                                     {false, "b"}, {false, "c"}, {false, ""}, {false, ""}};
    for (const auto& [older, expected] : walk)
        EXPECT_EQ(service.getHistoryCommand(older), expected);
    service.getHistoryCommand(true);
    service.resetHistoryIndex();
    EXPECT_EQ(service.getHistoryCommand(true), QStringLiteral("c"));

    run(QStringLiteral("b"));  // again after another command: stored again
    EXPECT_EQ(service.history(), (QStringList{"a", "b", "c", "b"}));
    for (int i = 1; i <= 96; ++i)
        run(QStringLiteral("echo ") + QString::number(i));
    EXPECT_EQ(service.history().size(), 100);
    EXPECT_EQ(service.history().first(), QStringLiteral("a"));
    run(QStringLiteral("echo 97"));  // the 101st drops the oldest
    EXPECT_EQ(service.history().size(), 100);
    EXPECT_EQ(service.history().first(), QStringLiteral("b"));
    EXPECT_EQ(service.history().last(), QStringLiteral("echo 97"));
}

TEST_F(SshService, PreviewRefusesTheConsole)
{
    DevicePreview::configure({QStringLiteral("--device=phone")});
    SSHService service(hostKeys);
    EXPECT_FALSE(test::sync(service.connectWithPassword(QStringLiteral("127.0.0.1"), QStringLiteral("pw"), 22)));
    EXPECT_EQ(service.lastError(), QStringLiteral("SSH Console requires the Kiv PC version."));
    EXPECT_EQ(test::sync(service.executeCommand(QStringLiteral("a"))), QStringLiteral("Error: Not connected to router"));
    EXPECT_TRUE(service.history().isEmpty());
}
