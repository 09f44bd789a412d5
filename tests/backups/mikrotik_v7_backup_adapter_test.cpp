// The v7 backup adapter against the wire-level RouterOS REST peer over TLS, with the router's
// flash served by sshd (SFTP).

#include "router_backup_test_support.h"

#include "core/network/mikrotik_backup/mikrotik_v7_backup_adapter.h"
#include "support/routeros/rest_peer.h"

using namespace kiv;
using namespace kiv::test;
using namespace std::chrono_literals;

namespace {

// With times set to 1 the rule covers a single request, so a test queues it just before the call
// it is meant for, and later requests get the peer's ordinary answers again.
ReplyRule answer(const QByteArray& method, const QByteArray& path, int status, const QByteArray& body)
{
    ReplyRule rule;
    rule.method = method;
    rule.path = path;
    rule.status = status;
    rule.body = body;
    rule.times = 1;
    return rule;
}

// Like answer, but the peer performs an action such as staying silent or closing the connection;
// status and body keep their defaults.
ReplyRule adapterTestAct(const QByteArray& path, ReplyRule::Action action)
{
    ReplyRule rule;
    rule.method = "POST";
    rule.path = path;
    rule.action = action;
    rule.times = 1;
    return rule;
}

class MikrotikV7BackupAdapterTest : public RouterFlashFixture {
protected:
    void SetUp() override
    {
        RouterFlashFixture::SetUp();
        // GTEST_SKIP in the base SetUp returns from that function only, so the skip has to be
        // checked here before the rest of the setup runs.
        if (IsSkipped())
            return;
        // The peer gets the same login and the same folder that sshd serves. A file it saves on a
        // REST request is therefore the very file the adapter then fetches by SFTP.
        peer.model().setLogin(kUser, kPassword);
        peer.model().setFlashFolder(flash());
        // The timing is read, changed and written back, so fields not named here keep their
        // values. Half a second for load and import bounds the tests in which the peer stays
        // silent.
        MikrotikV7BackupAdapter::Timing timing = v7.timing();
        timing.beforeLookup = 10ms;
        timing.load = 500ms;
        timing.import = 500ms;
        v7.setTiming(timing);
    }

    // Only the REST port travels in the target. The SFTP and FTP ports reach the adapter through
    // the timing of v6.
    RouterBackupTarget rest() const { return target(peer.tlsPort()); }

    GatewayResult<RouterBackupResult> backup(const QString& name, BackupFileType type)
    {
        return sync(v7.triggerAndDownloadBackup(rest(), name, type, progress.sink()));
    }
    EmptyResult restore(const QByteArray& bytes, const QString& name)
    {
        return sync(v7.uploadAndRestore(rest(), bytes, name, progress.sink()));
    }
    EmptyResult remove(const QString& name) { return sync(v7.deleteBackupFile(rest(), name)); }

    // "METHOD target body" of every request.
    QStringList calls() const
    {
        QStringList out;
        for (const PeerRequest& r : peer.requests())
            out << QString::fromUtf8(r.method + ' ' + r.target + (r.body.isEmpty() ? QByteArray() : ' ' + r.body));
        return out;
    }

    RouterOsRestPeer peer;
    // The adapter is built on the fixture's own v6 object, so a port that startSshd sets there
    // later also applies to transfers made by v7. Both arguments are base class members and thus
    // exist before this one.
    MikrotikV7BackupAdapter v7{certificates, v6};
};

}  // namespace

TEST_F(MikrotikV7BackupAdapterTest, BacksUpOverRestAndMovesTheFileBySftp)
{
    // Has to come before the first backup: until then the SFTP port is one that nothing listens
    // on.
    startSshd();
    const GatewayResult<RouterBackupResult> made = backup(QStringLiteral("AP-7"), BackupFileType::binary);
    ASSERT_TRUE(made.ok) << made.toString().toStdString();
    // The flash is read after the backup, and fileBytes gives empty bytes for a missing file. The
    // comparison therefore also expects the router's copy to be still there.
    EXPECT_EQ(made.data->bytes, fileBytes(QStringLiteral("AP-7.backup")));
    EXPECT_EQ(made.data->routerOsVersion, 7);
    EXPECT_EQ(progress.texts().first(), QStringLiteral("BackupProgressTriggered(router=127.0.0.1)"));
    EXPECT_EQ(progress.texts().last(),
              QStringLiteral("BackupProgressComplete(result=") + made.data->toString() + QLatin1Char(')'));
    // Counted before the second backup, because the sink goes on collecting across operations.
    EXPECT_EQ(progress.texts().size(), 4);

    ASSERT_TRUE(backup(QStringLiteral("cfg"), BackupFileType::script).ok);
    // The trigger names the backup without an extension, while the lookup asks for the file the
    // router makes of it: AP-7 becomes AP-7.backup and cfg becomes cfg.rsc. The list covers both
    // backups, and no removal request follows either.
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("POST /rest/system/backup/save {\"name\":\"AP-7\",\"dont-encrypt\":\"yes\"}"),
                                    QStringLiteral("GET /rest/file?name=AP-7.backup"),
                                    QStringLiteral("POST /rest/export {\"file\":\"cfg\"}"),
                                    QStringLiteral("GET /rest/file?name=cfg.rsc")}));
    for (const PeerRequest& r : peer.requests()) {
        EXPECT_TRUE(r.tls);
        EXPECT_EQ(r.headers.value("authorization"), "Basic " + QByteArray("kivtest:s3cret-Pass").toBase64());
        EXPECT_EQ(r.headers.value("accept"), "application/json");
    }
    // The transfers keep their own ports whatever the REST port is.
    EXPECT_TRUE(sshd->log().contains(QLatin1String("Accepted")));
}

// Runs without sshd, since looking a file up and removing it are both REST requests. Removal takes
// two steps: the lookup yields the router's id, and the removal names that id rather than the
// file.
TEST_F(MikrotikV7BackupAdapterTest, FileLookupAnswersAndRemoval)
{
    putFile(QStringLiteral("Config Backup.rsc"), "x");
    ASSERT_TRUE(remove(QStringLiteral("Config Backup.rsc")).ok);
    EXPECT_FALSE(QFileInfo::exists(flashFile(QStringLiteral("Config Backup.rsc"))));
    // The space has to be percent-encoded, as a bare one would end the target in the HTTP request
    // line.
    EXPECT_EQ(calls().value(0), QStringLiteral("GET /rest/file?name=Config%20Backup.rsc"));
    // The peer's model assigns the id, so only the leading asterisk is compared here; the cases
    // below script a fixed one.
    EXPECT_TRUE(calls().value(1).startsWith(QStringLiteral("POST /rest/file/remove {\"numbers\":\"*")));

    // A file that is already gone counts as removed. An empty list or an entry without an id ends
    // in success after the lookup, and so does a 404 to the removal; a 500 is reported as
    // HTTP_500.
    const struct {
        const char* name;
        QByteArray lookup;
        int removalStatus;  // 0: no removal expected
        QString code;
    } cases[] = {
        {"single object", R"({".id":"*9","name":"a.backup"})", 200, QString()},
        {"empty list", "[]", 0, QString()},
        {"entry without id", R"([{"name":"a.backup"}])", 0, QString()},
        {"removal 404", R"([{".id":"*9"}])", 404, QString()},
        {"removal 500", R"([{".id":"*9"}])", 500, QStringLiteral("HTTP_500")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer.clearRequests();
        peer.addRule(answer("GET", "/rest/file", 200, c.lookup));
        // The rule is added only where a removal is expected; an unused one would be left over for
        // a later case.
        if (c.removalStatus)
            peer.addRule(answer("POST", "/rest/file/remove", c.removalStatus, R"({"error":500,"message":"oops"})"));
        const EmptyResult removed = remove(QStringLiteral("a.backup"));
        // Success carries no error code, which value_or turns into the empty text used in the
        // table.
        EXPECT_EQ(removed.errorCode.value_or(QString()), c.code);
        if (c.removalStatus) {
            EXPECT_EQ(calls().value(1), QStringLiteral("POST /rest/file/remove {\"numbers\":\"*9\"}"));
        } else {
            EXPECT_EQ(calls().size(), 1);
        }
        if (!c.code.isEmpty())
            EXPECT_EQ(removed.message, QStringLiteral("Failed to delete \"a.backup\" from 127.0.0.1 \u2014 "
                                                      "{\"error\":500,\"message\":\"oops\"}"));
    }
}

// Three ways a backup ends early, told apart by their codes: the router refuses the trigger, the
// file is not listed afterwards, or the connection itself fails. The order matters, because the
// first two backups get the peer's first certificate pinned, which the third then departs from.
TEST_F(MikrotikV7BackupAdapterTest, TriggerFailuresStopTheOperation)
{
    peer.addRule(answer("POST", "/rest/system/backup/save", 400, R"({"detail":"not enough space"})"));
    const GatewayResult<RouterBackupResult> refused = backup(QStringLiteral("a"), BackupFileType::binary);
    EXPECT_EQ(refused.errorCode, QStringLiteral("TRIGGER_FAILED"));
    EXPECT_EQ(refused.message, QStringLiteral("Backup save returned HTTP 400 \u2014 {\"detail\":\"not enough space\"}"));
    // The refused save is the only request: no lookup follows it.
    EXPECT_EQ(calls().size(), 1);
    EXPECT_EQ(progress.texts().size(), 2);

    // The router's file was written but is not listed: nothing downloaded or deleted.
    peer.clearRequests();
    // Only the lookup is scripted. The save still reaches the peer's model, which writes b.backup
    // to the flash, and this is why the file exists at the end.
    peer.addRule(answer("GET", "/rest/file", 200, "[]"));
    const GatewayResult<RouterBackupResult> missing = backup(QStringLiteral("b"), BackupFileType::binary);
    EXPECT_EQ(missing.errorCode, QStringLiteral("FILE_NOT_FOUND"));
    EXPECT_EQ(calls().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(flashFile(QStringLiteral("b.backup"))));

    // Another certificate than the pinned one is refused before anything is sent.
    peer.clearRequests();
    peer.useCertificate(TestCertificates::second());
    progress.clear();
    const GatewayResult<RouterBackupResult> spoofed = backup(QStringLiteral("c"), BackupFileType::binary);
    // TRIGGER_ERROR means that no HTTP answer came at all, whereas TRIGGER_FAILED above stands for
    // an answer with an error status.
    EXPECT_EQ(spoofed.errorCode, QStringLiteral("TRIGGER_ERROR"));
    EXPECT_TRUE(spoofed.message->startsWith(QStringLiteral("Trigger failed \u2014 "))) << spoofed.message->toStdString();
    EXPECT_TRUE(peer.requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(flashFile(QStringLiteral("c.backup"))));
}

TEST_F(MikrotikV7BackupAdapterTest, RestoreLoadsOrImportsAndABinaryLoadThatDropsCountsAsApplied)
{
    startSshd();
    // The extension selects the command whatever its case, so R.Backup goes to the binary load,
    // and the name is sent on unchanged.
    ASSERT_TRUE(restore(randomBytes(4000), QStringLiteral("R.Backup")).ok);
    ASSERT_TRUE(restore("/system identity\n", QStringLiteral("r.rsc")).ok);
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("POST /rest/system/backup/load {\"name\":\"R.Backup\"}"),
                                    QStringLiteral("POST /rest/import {\"file-name\":\"r.rsc\"}")}));
    EXPECT_EQ(peer.model().loadedBackups(), std::vector<std::string>{"R.Backup"});
    // randomBytes repeats the same sequence for the same seed, so a second call yields the bytes
    // that were uploaded.
    EXPECT_EQ(fileBytes(QStringLiteral("R.Backup")), randomBytes(4000));

    // A router reboots to load a binary backup, so the answer may never come. Both the silence,
    // cut off after 500 ms, and the closed connection below have to count as applied.
    peer.addRule(adapterTestAct("/rest/system/backup/load", ReplyRule::Action::silence));
    EXPECT_TRUE(restore("b", QStringLiteral("a.backup")).ok);
    peer.addRule(adapterTestAct("/rest/system/backup/load", ReplyRule::Action::close));
    EXPECT_TRUE(restore("b", QStringLiteral("a.backup")).ok);

    // An import does not reboot the router by itself, so the same silence is an error for a
    // script.
    peer.addRule(adapterTestAct("/rest/import", ReplyRule::Action::silence));
    progress.clear();
    const EmptyResult script = restore("s", QStringLiteral("a.rsc"));
    EXPECT_EQ(script.errorCode, QStringLiteral("IMPORT_ERROR"));
    EXPECT_TRUE(script.message->startsWith(QStringLiteral("Script import failed \u2014 ")));
    EXPECT_EQ(progress.texts().last(), QStringLiteral("BackupProgressFailed(router=127.0.0.1, code=IMPORT_ERROR, msg=") +
                                           *script.message + QLatin1Char(')'));

    // An HTTP error is a real answer from the router, so a binary load fails on it although a lost
    // connection is accepted.
    peer.addRule(answer("POST", "/rest/system/backup/load", 400, "bad"));
    const EmptyResult load = restore("b", QStringLiteral("a.backup"));
    EXPECT_EQ(load.errorCode, QStringLiteral("LOAD_FAILED"));
    EXPECT_EQ(load.message, QStringLiteral("Backup load returned HTTP 400 \u2014 bad"));
}

// An IPv6 address needs brackets, or its colons could not be told from the one before the port.
// The credentials are encoded as UTF-8 before Base64, and a colon in the password stays as it is,
// because the user name ends at the first colon.
TEST_F(MikrotikV7BackupAdapterTest, BaseAddressAndAuthorization)
{
    EXPECT_EQ(MikrotikV7BackupAdapter::baseAddress(QStringLiteral("10.0.0.1"), 8443), QStringLiteral("https://10.0.0.1:8443"));
    EXPECT_EQ(MikrotikV7BackupAdapter::baseAddress(QStringLiteral("fe80::1"), 443), QStringLiteral("https://[fe80::1]:443"));
    EXPECT_EQ(MikrotikV7BackupAdapter::basicAuth(QStringLiteral("admin"), QStringLiteral("p\u00e4ss:1")),
              "Basic " + QStringLiteral("admin:p\u00e4ss:1").toUtf8().toBase64());
}
