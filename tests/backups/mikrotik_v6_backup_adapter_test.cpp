// The v6 backup adapter against the wire-level RouterOS API peer, with the router's flash served
// by sshd (SFTP) and pyftpdlib (FTP).

#include "router_backup_test_support.h"

#include "support/routeros/api_peer.h"

using namespace kiv;
using namespace kiv::test;
using namespace std::chrono_literals;

namespace {

// Drives backup, restore and delete through the adapter and checks them from three sides: the
// returned result, the progress events and the sentences the router peer received. The peer and
// the file tests share one flash folder, so a file saved by an API command is the one the adapter
// then downloads. Rules made by script and act replace the peer's own answer to one command.
// Transfers work only after a test has started sshd or FTP, which the failure tests use by leaving
// them off or stopping sshd.
ApiReplyRule script(const QString& command, std::vector<QStringList> sentences)
{
    return ApiReplyRule{command, ApiReplyRule::Action::reply, {{0, std::move(sentences)}}, 0, 1};
}

ApiReplyRule act(const QString& command, ApiReplyRule::Action action)
{
    return ApiReplyRule{command, action, {}, 0, 1};
}

class MikrotikV6BackupAdapterTest : public RouterFlashFixture {
protected:
    void SetUp() override
    {
        RouterFlashFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so this one must check for it
        // and stop before using what the base did not prepare.
        if (IsSkipped())
            return;
        peer.model().setVersion("6.49.10 (long-term)");
        peer.model().setLogin(kUser, kPassword);
        peer.model().setFlashFolder(flash());
        // Starts from the adapter's current timing so that fields not set here keep their values.
        // The short limits keep the tests with a silent router from waiting long.
        MikrotikV6BackupAdapter::Timing timing = v6->timing();
        timing.beforeDownload = 10ms;
        timing.session.read = 2s;
        timing.loadExchange = 500ms;
        v6->setTiming(timing);
    }

    RouterBackupTarget api() const { return target(peer.plainPort()); }

    // Waits for the adapter to finish; its events pile up in progress, so a test that compares a
    // second run clears them first.
    GatewayResult<RouterBackupResult> backup(const QString& name, BackupFileType type)
    {
        return sync(v6->triggerAndDownloadBackup(api(), name, type, progress.sink()));
    }
    EmptyResult restore(const QByteArray& bytes, const QString& name)
    {
        return sync(v6->uploadAndRestore(api(), bytes, name, progress.sink()));
    }
    EmptyResult remove(const QString& name) { return sync(v6->deleteBackupFile(api(), name)); }

    // The sentences the router received, without the logins and quits.
    QList<QStringList> commandSentences() const
    {
        // Leaving out session traffic lets tests compare commands by position, however many times
        // the adapter logs in. value(0) gives an empty string for a sentence without words instead
        // of failing.
        QList<QStringList> out;
        for (const ApiPeerSentence& s : peer.sentences())
            if (s.words.value(0) != QLatin1String("/login") && s.words.value(0) != QLatin1String("/quit"))
                out << s.words;
        return out;
    }

    // As a member of the derived fixture, the peer is destroyed before the base fixture's own
    // members.
    RouterOsApiPeer peer;
};

}  // namespace

TEST_F(MikrotikV6BackupAdapterTest, BacksUpAndExportsThroughTheRouterAndSftp)
{
    startSshd();
    const GatewayResult<RouterBackupResult> made = backup(QStringLiteral("AP-1"), BackupFileType::binary);
    ASSERT_TRUE(made.ok) << made.toString().toStdString();
    const RouterBackupResult& result = *made.data;
    // Read straight from the flash folder, so the download is compared with what the router really
    // saved.
    const QByteArray onFlash = fileBytes(QStringLiteral("AP-1.backup"));
    ASSERT_FALSE(onFlash.isEmpty());
    EXPECT_EQ(result.bytes, onFlash);
    EXPECT_EQ(result.fileName, QStringLiteral("AP-1.backup"));
    EXPECT_EQ(result.router, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(result.routerOsVersion, 6);
    EXPECT_EQ(result.sha256, RouterBackupResult::sha256Hex(onFlash));
    const QString size = QString::number(onFlash.size());
    // The total is unknown when the download starts, hence the question mark. At the end both
    // numbers are the full size; the single arg call fills both %1 places.
    EXPECT_EQ(progress.texts(),
              (QStringList{QStringLiteral("BackupProgressTriggered(router=127.0.0.1)"),
                           QStringLiteral("BackupProgressDownloading(router=127.0.0.1, 0/? B)"),
                           QStringLiteral("BackupProgressDownloading(router=127.0.0.1, %1/%1 B)").arg(size),
                           QStringLiteral("BackupProgressComplete(result=") + result.toString() + QLatin1Char(')')}));
    // The command carries the bare name; the .backup ending appears only on the resulting file.
    EXPECT_EQ(commandSentences().value(0),
              (QStringList{QStringLiteral("/system/backup/save"), QStringLiteral("=name=AP-1")}));

    progress.clear();
    // The script type sends /export instead of a save, and cfg becomes cfg.rsc on the flash.
    const GatewayResult<RouterBackupResult> exported = backup(QStringLiteral("cfg"), BackupFileType::script);
    ASSERT_TRUE(exported.ok) << exported.toString().toStdString();
    EXPECT_TRUE(exported.data->bytes.startsWith("# kiv test router export"));
    EXPECT_EQ(exported.data->type, BackupFileType::script);
    // With the export as the last command, this also shows that no removal follows a good
    // download.
    EXPECT_EQ(commandSentences().last(), (QStringList{QStringLiteral("/export"), QStringLiteral("=file=cfg")}));
    // The router keeps its copies until the caller deletes them.
    EXPECT_TRUE(QFileInfo::exists(flashFile(QStringLiteral("AP-1.backup"))));
    EXPECT_TRUE(QFileInfo::exists(flashFile(QStringLiteral("cfg.rsc"))));
}

TEST_F(MikrotikV6BackupAdapterTest, RepliesSplitIntoOneByteWritesAreFramed)
{
    startSshd();
    // Length prefixes and words now arrive in pieces, so the adapter must collect bytes until a
    // sentence is whole. The backup and the removal both have to survive this.
    peer.setWriteChunkBytes(1);
    const GatewayResult<RouterBackupResult> made = backup(QStringLiteral("slow"), BackupFileType::binary);
    ASSERT_TRUE(made.ok) << made.toString().toStdString();
    EXPECT_TRUE(remove(QStringLiteral("slow.backup")).ok);
    EXPECT_FALSE(QFileInfo::exists(flashFile(QStringLiteral("slow.backup"))));
}

TEST_F(MikrotikV6BackupAdapterTest, TriggerAndLoginFailures)
{
    const struct {
        const char* name;
        std::function<void()> arrange;
        int port;
        QString code;
        QString message;
    } cases[] = {
        {"save refused",
         [&] {
             peer.addRule(script(QStringLiteral("/system/backup/save"),
                                 {{QStringLiteral("!trap"), QStringLiteral("=message=failure: not enough space")},
                                  {QStringLiteral("!done")}}));
         },
         0, QStringLiteral("TRIGGER_FAILED"), QStringLiteral("failure: not enough space")},
        {"router silent", [&] { peer.addRule(act(QStringLiteral("/system/backup/save"), ApiReplyRule::Action::silence)); },
         0, QStringLiteral("TRIGGER_ERROR"),
         QStringLiteral("Trigger failed \u2014 GatewayException[READ_TIMEOUT]: Router did not respond within timeout period.")},
        {"pre-6.43 challenge", [&] { peer.setLoginStyle(ApiLoginStyle::challengeDone); }, 0,
         QStringLiteral("AUTH_FAILED"), V6SocketSession::kPre643},
        {"wrong password", [&] { peer.model().setLogin(kUser, QStringLiteral("other")); }, 0,
         QStringLiteral("AUTH_FAILED"), QStringLiteral("Authentication failed: ")},
    };
    // The cases share one peer, so its rules, login style and password are put back before each
    // one. Without that, the changed password of one case would make a later one fail at login.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer.clearRules();
        peer.setLoginStyle(ApiLoginStyle::plain);
        peer.model().setLogin(kUser, kPassword);
        peer.clearSentences();
        progress.clear();
        c.arrange();
        const GatewayResult<RouterBackupResult> made = backup(QStringLiteral("x"), BackupFileType::binary);
        EXPECT_EQ(made.errorCode, c.code);
        // Only the start is compared, because a message may go on with details, as after
        // "Authentication failed: ".
        EXPECT_TRUE(made.message->startsWith(c.message)) << made.message->toStdString();
        // The Triggered event comes before the login, so a refused login also yields exactly two
        // events, and the Failed event repeats the result's code and message.
        EXPECT_EQ(progress.texts(),
                  (QStringList{QStringLiteral("BackupProgressTriggered(router=127.0.0.1)"),
                               QStringLiteral("BackupProgressFailed(router=127.0.0.1, code=") + c.code +
                                   QStringLiteral(", msg=") + *made.message + QLatin1Char(')')}));
    }
    // Nothing was deleted after a failed trigger.
    EXPECT_FALSE(peer.commands().contains(QStringLiteral("/file/remove")));
}

TEST_F(MikrotikV6BackupAdapterTest, RestPortsMeanTheApiPort)
{
    // The web ports 443 and 80 are mapped to 8728, while other ports such as 8729 or 18728 pass
    // through unchanged.
    EXPECT_EQ(MikrotikV6BackupAdapter::apiPort(443), 8728);
    EXPECT_EQ(MikrotikV6BackupAdapter::apiPort(80), 8728);
    EXPECT_EQ(MikrotikV6BackupAdapter::apiPort(8729), 8729);
    EXPECT_EQ(MikrotikV6BackupAdapter::apiPort(18728), 18728);
    // The message names 8728 although the target says 443, which proves the mapping is used when
    // connecting. This needs port 8728 on the test machine to be closed.
    const EmptyResult unreachable = sync(v6->deleteBackupFile(target(443), QStringLiteral("a.backup")));
    EXPECT_EQ(unreachable.errorCode, QStringLiteral("SOCKET_ERROR"));
    EXPECT_TRUE(unreachable.message->startsWith(QStringLiteral("Cannot reach 127.0.0.1:8728 \u2014 ")))
        << unreachable.message->toStdString();
}

TEST_F(MikrotikV6BackupAdapterTest, RestoresLoadBackupsAndImportScripts)
{
    startSshd();
    const QByteArray bytes = randomBytes(5000);
    // The upper-case ending checks that .backup is recognised in any case. Taken as a script, this
    // file would be sent to /import.
    ASSERT_TRUE(restore(bytes, QStringLiteral("CONFIG.BACKUP")).ok);
    EXPECT_EQ(fileBytes(QStringLiteral("CONFIG.BACKUP")), bytes);
    // Compared before the next restores add their own events. RestoreApplied comes only after the
    // upload has reported its full size.
    EXPECT_EQ(progress.texts(), (QStringList{QStringLiteral("BackupProgressUploading(router=127.0.0.1, 0/5000 B)"),
                                             QStringLiteral("BackupProgressUploading(router=127.0.0.1, 5000/5000 B)"),
                                             QStringLiteral("BackupProgressRestoreApplied(router=127.0.0.1)")}));
    ASSERT_TRUE(restore("/system identity set name=x\n", QStringLiteral("config.rsc")).ok);
    // A name without an ending is treated as a script, so /import is the fallback and load needs
    // the .backup ending.
    ASSERT_TRUE(restore("/ip address\n", QStringLiteral("noextension")).ok);
    EXPECT_EQ(commandSentences(),
              (QList<QStringList>{{QStringLiteral("/system/backup/load"), QStringLiteral("=name=CONFIG.BACKUP")},
                                  {QStringLiteral("/import"), QStringLiteral("=file-name=config.rsc")},
                                  {QStringLiteral("/import"), QStringLiteral("=file-name=noextension")}}));
    EXPECT_EQ(peer.model().loadedBackups(), std::vector<std::string>{"CONFIG.BACKUP"});
    EXPECT_EQ(peer.model().importedScripts(), (std::vector<std::string>{"config.rsc", "noextension"}));
}

TEST_F(MikrotikV6BackupAdapterTest, RestoreRefusalsFailWhileDropsAndSilenceCountAsApplied)
{
    startSshd();
    const std::vector<QStringList> trap{{QStringLiteral("!trap"), QStringLiteral("=message=failure: bad backup")},
                                        {QStringLiteral("!done")}};
    // An explicit !trap is a refusal: the router is still up and has said no, so the restore fails
    // with the trap's message.
    peer.addRule(script(QStringLiteral("/system/backup/load"), trap));
    const EmptyResult load = restore("b", QStringLiteral("a.backup"));
    EXPECT_EQ(load.errorCode, QStringLiteral("LOAD_FAILED"));
    EXPECT_EQ(load.message, QStringLiteral("failure: bad backup"));
    EXPECT_EQ(progress.texts().last(),
              QStringLiteral("BackupProgressFailed(router=127.0.0.1, code=LOAD_FAILED, msg=failure: bad backup)"));
    // The same refusal gets its own code for scripts, so a caller can tell a failed import from a
    // failed load.
    peer.addRule(script(QStringLiteral("/import"), trap));
    EXPECT_EQ(restore("s", QStringLiteral("a.rsc")).errorCode, QStringLiteral("IMPORT_FAILED"));

    // A router that goes down on the command is rebooting into the backup.
    peer.addRule(act(QStringLiteral("/system/backup/load"), ApiReplyRule::Action::close));
    EXPECT_TRUE(restore("b", QStringLiteral("a.backup")).ok);
    // Silence is accepted here once the load wait has run out, whereas the same silence on a
    // backup save is a TRIGGER_ERROR. A restore is expected to cut the connection; a save is not.
    peer.addRule(act(QStringLiteral("/system/backup/load"), ApiReplyRule::Action::silence));
    EXPECT_TRUE(restore("b", QStringLiteral("a.backup")).ok);
    // !fatal announces that the router is closing the session, so it counts as going down and not
    // as a refusal like !trap.
    peer.addRule(script(QStringLiteral("/import"), {{QStringLiteral("!fatal"), QStringLiteral("rebooting")}}));
    EXPECT_TRUE(restore("s", QStringLiteral("a.rsc")).ok);

    // An upload that fails stops before the restore command.
    sshd->stop();
    // FTP was never started in this test, so with sshd stopped there is no other way to send the
    // file.
    progress.clear();
    peer.clearSentences();
    const EmptyResult unsent = restore("b", QStringLiteral("z.backup"));
    EXPECT_EQ(unsent.errorCode, QStringLiteral("TRANSFER_FAILED"));
    // The two events are the upload at 0 of 1 byte and the failure; no RestoreApplied may appear.
    EXPECT_EQ(progress.texts().size(), 2);
    EXPECT_EQ(progress.texts().first(), QStringLiteral("BackupProgressUploading(router=127.0.0.1, 0/1 B)"));
    EXPECT_TRUE(commandSentences().isEmpty());
}

TEST_F(MikrotikV6BackupAdapterTest, DeleteIsIdempotentAndNeedsAnId)
{
    // No file server is started, since deletion goes through the API alone.
    putFile(QStringLiteral("a.backup"), "x");
    EXPECT_TRUE(remove(QStringLiteral("a.backup")).ok);
    EXPECT_FALSE(QFileInfo::exists(flashFile(QStringLiteral("a.backup"))));
    EXPECT_TRUE(peer.commands().contains(QStringLiteral("/file/remove")));

    // An empty code means the removal must succeed. A missing file and a refused lookup both count
    // as already deleted, but an entry without an id is an error, because there is nothing to name
    // in the remove command.
    const struct {
        const char* name;
        std::vector<QStringList> lookup;  // empty: the router's own answer
        QString code;
    } cases[] = {
        {"not on the router", {}, QString()},
        {"lookup refused",
         {{QStringLiteral("!trap"), QStringLiteral("=message=no such command")}, {QStringLiteral("!done")}},
         QString()},
        {"entry without id", {{QStringLiteral("!re"), QStringLiteral("=name=b.backup")}, {QStringLiteral("!done")}},
         QStringLiteral("ID_MISSING")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer.clearSentences();
        // Without a rule the peer answers from its flash folder, which holds no b.backup.
        if (!c.lookup.empty())
            peer.addRule(script(QStringLiteral("/file/print"), c.lookup));
        const EmptyResult removed = remove(QStringLiteral("b.backup"));
        EXPECT_EQ(removed.ok, c.code.isEmpty());
        // A successful result has no error code, so it is read as an empty string to match the
        // table.
        EXPECT_EQ(removed.errorCode.value_or(QString()), c.code);
        EXPECT_FALSE(peer.commands().contains(QStringLiteral("/file/remove")));
    }
    // The line break makes the name invalid, and the adapter reports this with a code of its own.
    EXPECT_EQ(sync(v6->deleteBackupFile(api(), QStringLiteral("x\r\n/file/remove"))).errorCode,
              QStringLiteral("INVALID_FILE_NAME"));
}

TEST_F(MikrotikV6BackupAdapterTest, AFailedDownloadDeletesTheRoutersCopy)
{
    // Neither SSH nor FTP answers.
    const GatewayResult<RouterBackupResult> made = backup(QStringLiteral("lost"), BackupFileType::binary);
    // The save itself works; only the fetch fails, and the caller gets the transfer error even
    // though the cleanup succeeds.
    EXPECT_EQ(made.errorCode, QStringLiteral("TRANSFER_FAILED"));
    // Unlike after a good backup, the caller never received this file, so the adapter removes it
    // from the router itself.
    EXPECT_FALSE(QFileInfo::exists(flashFile(QStringLiteral("lost.backup"))));
    EXPECT_TRUE(peer.commands().contains(QStringLiteral("/file/remove")));
    const QStringList texts = progress.texts();
    // Checked with ASSERT because the lines below index into the list. The cleanup adds no event
    // of its own.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[1], QStringLiteral("BackupProgressDownloading(router=127.0.0.1, 0/? B)"));
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("BackupProgressFailed(router=127.0.0.1, code=TRANSFER_FAILED, msg=")));
}

TEST_F(MikrotikV6BackupAdapterTest, ApiOverTlsPinsTheCertificateAndRefusesAnother)
{
    startSshd();
    MikrotikV6BackupAdapter::Timing timing = v6->timing();
    // The peer's TLS port is not the standard one, so the adapter has to be told which port to
    // speak TLS on.
    timing.apiTlsPort = peer.tlsPort();
    v6->setTiming(timing);
    const RouterBackupTarget tls = target(peer.tlsPort());
    ASSERT_TRUE(sync(v6->triggerAndDownloadBackup(tls, QStringLiteral("t"), BackupFileType::binary, {})).ok);
    // The first connection stores the certificate's SHA-256 under host and port, and later
    // connections are compared with it.
    EXPECT_EQ(sync(certificates->readPin(QStringLiteral("127.0.0.1"), peer.tlsPort())), TestCertificates::first().sha256Hex);
    EXPECT_TRUE(peer.sentences().first().tls);

    // Same host and port with a different certificate: the pin no longer matches, so the delete
    // must fail with the certificate kind.
    peer.useCertificate(TestCertificates::second());
    const EmptyResult refused = sync(v6->deleteBackupFile(tls, QStringLiteral("t.backup")));
    EXPECT_EQ(refused.errorCode, QStringLiteral("DELETE_ERROR"));
    EXPECT_EQ(refused.errorKind, GatewayErrorKind::certificate);
    // The file is still there, so the refusal came before the remove command took effect.
    EXPECT_TRUE(QFileInfo::exists(flashFile(QStringLiteral("t.backup"))));
}

TEST_F(MikrotikV6BackupAdapterTest, NoLogLineHoldsThePassword)
{
    // Capturing starts before any server or session, so their log lines are included.
    LogCapture log;
    startSshd();
    startFtp();
    ASSERT_TRUE(backup(QStringLiteral("p"), BackupFileType::binary).ok);
    // With sshd gone the restore falls back to FTP, so the log covers both ways of transfer as
    // well as the API login.
    sshd->stop();
    ASSERT_TRUE(restore("b", QStringLiteral("p.backup")).ok);  // by FTP
    // An empty log would let the loop below pass without checking anything.
    EXPECT_FALSE(log.lines().isEmpty());
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
}
