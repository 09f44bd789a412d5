// Backup files to and from a router's flash: SFTP against OpenSSH's sshd, FTP against pyftpdlib,
// and the fallback between them.

#include "router_backup_test_support.h"

#include "core/network/mikrotik_backup/ftp_file_transfer.h"
#include "core/network/mikrotik_backup/sftp_file_transfer.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// Both helpers block on the asynchronous call and go through v6, which tries SFTP first and
// decides whether FTP may follow. Tests that need the error code of one transport alone therefore
// build SftpFileTransfer or FtpFileTransfer themselves. Downloads report to the fixture's progress
// recorder; uploads take no progress sink.
class RouterFileTransferTest : public RouterFlashFixture {
protected:
    GatewayResult<QByteArray> download(const QString& name)
    {
        return sync(v6->downloadFile(target(), name, progress.sink()));
    }
    EmptyResult upload(const QByteArray& bytes, const QString& name) { return sync(v6->uploadFile(target(), bytes, name)); }
};

}  // namespace

TEST_F(RouterFileTransferTest, SftpMovesFilesBothWaysWithOneProgressEvent)
{
    startSshd();
    startFtp();
    const QByteArray backup = randomBytes(300'000);
    putFile(QStringLiteral("AP-1.backup"), backup);

    const GatewayResult<QByteArray> got = download(QStringLiteral("AP-1.backup"));
    ASSERT_TRUE(got.ok) << got.message.value_or(QString()).toStdString();
    EXPECT_EQ(*got.data, backup);
    // Over SFTP the single event already has received equal to total. The FTP path behaves
    // differently: it reports per chunk and names the total only in its last event.
    EXPECT_EQ(progress.texts(), QStringList{QStringLiteral("BackupProgressDownloading(router=127.0.0.1, 300000/300000 B)")});

    ASSERT_TRUE(upload(randomBytes(70'000, 3), QStringLiteral("restore.rsc")).ok);
    // The expected bytes are generated again instead of being kept, which works only while
    // randomBytes gives the same result for the same arguments.
    EXPECT_EQ(fileBytes(QStringLiteral("restore.rsc")), randomBytes(70'000, 3));
    // A second upload under the same name replaces the file whole.
    ASSERT_TRUE(upload(QByteArray("short"), QStringLiteral("restore.rsc")).ok);
    // Writing over the old file without truncating it would leave 69,995 of the earlier 70,000
    // bytes behind these five.
    EXPECT_EQ(fileBytes(QStringLiteral("restore.rsc")), QByteArray("short"));
    // FTP was never needed.
    EXPECT_TRUE(ftp->commands().isEmpty());
    // The host key was pinned on first use.
    EXPECT_EQ(sync(hostKeys->readPin(QStringLiteral("127.0.0.1"), sshd->port())), sshd->hostKeyFingerprint());
}

TEST_F(RouterFileTransferTest, SftpLogsInByKeyboardInteractiveWhenThatIsAllTheServerOffers)
{
    if (!SshdPeer::keyboardInteractiveAvailable())
        GTEST_SKIP() << "pam_wrapper is missing";
    // No FTP peer is started, so a successful download has to come from the SFTP login.
    startSshd({}, true);
    putFile(QStringLiteral("a.rsc"), "/system identity\n");
    const GatewayResult<QByteArray> got = download(QStringLiteral("a.rsc"));
    ASSERT_TRUE(got.ok) << got.message.value_or(QString()).toStdString();
    EXPECT_EQ(*got.data, QByteArray("/system identity\n"));
}

TEST_F(RouterFileTransferTest, ChangedHostKeyIsRefusedWithoutFallingBackToFtp)
{
    startSshd();
    startFtp();
    putFile(QStringLiteral("a.backup"), "bytes");
    // This download has to succeed first, because it pins the key. Without a pin the new key below
    // would count as first use and be accepted.
    ASSERT_TRUE(download(QStringLiteral("a.backup")).ok);
    // Pins are looked up by host and port, so the mismatch appears only because the server comes
    // back on the same port.
    ASSERT_TRUE(sshd->restartWithNewHostKey()) << sshd->error().toStdString();

    const GatewayResult<QByteArray> got = download(QStringLiteral("a.backup"));
    // The SFTP code reaches the caller unchanged. Had FTP been tried and failed too, the code
    // would be TRANSFER_FAILED.
    EXPECT_EQ(got.errorCode, QStringLiteral("SFTP_HOST_KEY_CHANGED"));
    const EmptyResult sent = upload(QByteArray("x"), QStringLiteral("b.backup"));
    EXPECT_EQ(sent.errorCode, QStringLiteral("SFTP_HOST_KEY_CHANGED"));
    EXPECT_FALSE(QFileInfo::exists(flashFile(QStringLiteral("b.backup"))));
    // The password never went to the FTP service.
    EXPECT_TRUE(ftp->commands().isEmpty());
}

TEST_F(RouterFileTransferTest, WithoutSshTheFileGoesByFtpWithProgressPerSixtyFourKiB)
{
    startSshd();
    // Starting and then stopping the server leaves a known port where nothing listens, so SFTP
    // fails while connecting and FTP takes over.
    sshd->stop();
    startFtp();
    const QByteArray backup = randomBytes(1 << 20);
    putFile(QStringLiteral("big.backup"), backup);

    const GatewayResult<QByteArray> got = download(QStringLiteral("big.backup"));
    ASSERT_TRUE(got.ok) << got.message.value_or(QString()).toStdString();
    EXPECT_EQ(*got.data, backup);
    // Counts are read per chunk, so each event lands at or just past a multiple of 64 KiB.
    const std::vector<BackupProgress>& events = progress.events();
    // 1 << 20 is 1,048,576 bytes, or 16 times 65,536. That gives sixteen chunk events and a
    // closing one. The assertion also protects the indexing below.
    ASSERT_EQ(events.size(), 17u) << progress.texts().join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < 16; ++i) {
        const auto& e = std::get<BackupProgressDownloading>(events[size_t(i)]);
        // For i = 0 the count must lie from 65,536 up to 131,071. The upper bound shows that no 64
        // KiB mark was skipped between two events.
        EXPECT_GE(e.received, qint64(i + 1) * 65'536);
        EXPECT_LT(e.received, qint64(i + 2) * 65'536);
        // The size stays unknown while data arrives; the closing event is the one that carries it.
        EXPECT_FALSE(e.total.has_value());
    }
    EXPECT_EQ(progress.texts().last(), QStringLiteral("BackupProgressDownloading(router=127.0.0.1, 1048576/1048576 B)"));

    ASSERT_TRUE(upload(QByteArray("/ip address\n"), QStringLiteral("up.rsc")).ok);
    EXPECT_EQ(fileBytes(QStringLiteral("up.rsc")), QByteArray("/ip address\n"));
    const QStringList commands = ftp->commands();
    EXPECT_TRUE(commands.contains(QStringLiteral("STOR up.rsc")));
    // The peer's log masks the password, so this shows that a login took place without showing
    // what was sent.
    EXPECT_TRUE(commands.contains(QStringLiteral("PASS ***")));
}

TEST_F(RouterFileTransferTest, FailuresOfBothAttemptsAreReportedTogether)
{
    startSshd();
    startFtp();
    putFile(QStringLiteral("empty.backup"), QByteArray());
    const GatewayResult<QByteArray> empty = download(QStringLiteral("empty.backup"));
    // Both servers deliver the empty file without a protocol error, yet zero bytes count as a
    // failed download. Unlike a changed host key, an empty SFTP result still lets FTP try, so both
    // reasons end up in one message.
    EXPECT_EQ(empty.errorCode, QStringLiteral("TRANSFER_FAILED"));
    EXPECT_EQ(empty.message,
              QStringLiteral("Could not download \"empty.backup\" from 127.0.0.1. SFTP (port %1): SFTP download returned "
                             "zero bytes. The backup file may not exist or is corrupt on flash. | FTP (port %2): FTP "
                             "download completed but file was empty.")
                  .arg(sshd->port())
                  .arg(ftp->port()));

    sshd->stop();
    // Calling the SFTP class directly exposes its own code, which v6 would replace with
    // TRANSFER_FAILED.
    const GatewayResult<QByteArray> unreachable =
        sync(SftpFileTransfer(transfer, hostKeys).download(target(), QStringLiteral("x"), {}));
    EXPECT_EQ(unreachable.errorCode, QStringLiteral("SFTP_SOCKET_ERROR"));
    EXPECT_TRUE(unreachable.message->endsWith(
        QStringLiteral(". Ensure the SSH service is enabled and port %1 is reachable.").arg(sshd->port())));
    // The SSH server is still stopped and the login is wrong, so the two attempts fail for
    // different reasons: SFTP while connecting, FTP at the login. The message gives the SFTP
    // reason first.
    const GatewayResult<QByteArray> refused = sync(v6->downloadFile(target(8728, QStringLiteral("wrong")), QStringLiteral("x"), {}));
    EXPECT_EQ(refused.errorCode, QStringLiteral("TRANSFER_FAILED"));
    EXPECT_TRUE(refused.message->contains(QStringLiteral("SSH connection to 127.0.0.1:%1 failed").arg(sshd->port())));
    EXPECT_TRUE(refused.message->endsWith(
        QStringLiteral("FTP (port %1): FTP authentication failed \u2014 credentials rejected by router FTP service.")
            .arg(ftp->port())));
}

TEST_F(RouterFileTransferTest, FtpDialogueOfOddRouters)
{
    // A multi-line 230 is read whole, and the PASV address (unreachable here) is ignored.
    FtpPeer::Options odd;
    odd.longLogin = true;
    // Success means the client took the port from the PASV reply but connected to the host it
    // already knew.
    odd.masquerade = QStringLiteral("192.0.2.1");
    startFtp(odd);
    putFile(QStringLiteral("a.backup"), "abc");
    const GatewayResult<QByteArray> got = download(QStringLiteral("a.backup"));
    ASSERT_TRUE(got.ok) << got.message.value_or(QString()).toStdString();
    EXPECT_EQ(*got.data, QByteArray("abc"));
    EXPECT_EQ(ftp->commands().mid(1, 5), (QStringList{QStringLiteral("USER kivtest"), QStringLiteral("PASS ***"),
                                                      QStringLiteral("TYPE I"), QStringLiteral("PASV"),
                                                      QStringLiteral("RETR a.backup")}));
}

TEST_F(RouterFileTransferTest, AnAbortedOrStalledFtpTransferFails)
{
    FtpPeer::Options aborting;
    aborting.abortTransfer = true;
    startFtp(aborting);
    putFile(QStringLiteral("a.backup"), randomBytes(10'000));
    const GatewayResult<QByteArray> aborted = sync(FtpFileTransfer(transfer).download(target(), QStringLiteral("a.backup"), {}));
    // The data connection closes either way, so only the final reply tells a whole file from a cut
    // one. Bytes received before a 426 must not be returned as a backup.
    EXPECT_EQ(aborted.errorCode, QStringLiteral("FTP_ERROR"));
    EXPECT_TRUE(aborted.message->startsWith(QStringLiteral("FTP download failed \u2014 426"))) << aborted.message->toStdString();
    const EmptyResult notStored = sync(FtpFileTransfer(transfer).upload(target(), QByteArray("x"), QStringLiteral("b.rsc")));
    EXPECT_EQ(notStored.errorCode, QStringLiteral("FTP_UPLOAD_ERROR"));

    FtpPeer::Options stalling;
    stalling.stallRetrAfter = 1000;
    // The 10,000-byte a.backup written above is still on the flash, so the stall point of 1000
    // falls inside the file.
    startFtp(stalling);
    // The short timeout goes into a copy, leaving the fixture's own transfer settings as they
    // were.
    RouterTransferSettings quick = transfer;
    quick.transferTimeout = std::chrono::milliseconds(600);
    const GatewayResult<QByteArray> stalled = sync(FtpFileTransfer(quick).download(target(), QStringLiteral("a.backup"), {}));
    EXPECT_EQ(stalled.errorCode, QStringLiteral("FTP_TIMEOUT"));
    EXPECT_EQ(stalled.message, QStringLiteral("FTP data transfer timed out."));
}

TEST_F(RouterFileTransferTest, NamesThatCouldInjectCommandsAreRefusedUnsent)
{
    startSshd();
    startFtp();
    // A line break would end the FTP command and turn the rest into a second one, here a DELE. The
    // other two names would climb out of the flash directory.
    for (const QString& name : {QStringLiteral("a\r\nDELE x"), QStringLiteral("../etc/passwd"), QStringLiteral("..")}) {
        EXPECT_EQ(download(name).errorCode, QStringLiteral("INVALID_FILE_NAME"));
        EXPECT_EQ(upload("x", name).errorCode, QStringLiteral("INVALID_FILE_NAME"));
    }
    EXPECT_TRUE(ftp->commands().isEmpty());
    // OpenSSH logs "Accepted" for a successful login, so its absence, with the empty FTP log,
    // shows the names were refused before either login.
    EXPECT_FALSE(sshd->log().contains(QLatin1String("Accepted")));
}
