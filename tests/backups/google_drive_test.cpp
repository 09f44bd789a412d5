// The Drive client against the Drive peer: the signed token request, uploads, the folder tree,
// listings and downloads with a token or an API key, the connection test, time-outs, the
// certificate check and what the log may hold.

#include "backup_test_helpers.h"

#include "core/utils/clock.h"
#include "features/backups/services/archive_backup_service.h"
#include "features/backups/services/backup_service.h"

#include <QElapsedTimer>

using namespace kiv;
using namespace kiv::test;
using namespace std::chrono_literals;

namespace {

// Runs the Drive client over TLS against a local peer and checks both sides: what the calls return
// and the exact requests the peer recorded. The fixture fixes the clock, because the token request
// carries times, and DriveSetup installs the service as the process's Drive. Tests usually store
// credentials with configure, run one operation and then look through the recorded requests.
// Failures are produced with reply rules on the peer, which refuse a request or leave it
// unanswered, and with changed credentials or short time-outs.
class GoogleDriveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The odd 123 milliseconds show that the token claims are cut to whole seconds.
        clock.setMs(1'736'000'000'123);
        setClock(&clock);
    }
    GoogleDriveBackupService& drive() { return *setup.service; }
    DrivePeer& peer() { return *setup.peer; }
    // Compares the path without its query, and keeps the order of arrival, so first() is the
    // oldest request and last() the newest.
    QList<PeerRequest> requestsTo(const QByteArray& path) const
    {
        QList<PeerRequest> out;
        for (const PeerRequest& r : setup.peer->requests())
            if (r.path() == path)
                out << r;
        return out;
    }

    FakeClock clock;
    DriveSetup setup;
};

}  // namespace

TEST_F(GoogleDriveTest, TheTokenRequestCarriesASignedJwtWithItsClaimsInOrder)
{
    setup.configure();
    EXPECT_TRUE(sync(drive().isConfigured()));
    ASSERT_TRUE(sync(drive().uploadSqliteBackup("SQLite format 3", QStringLiteral("a.kivdb"))));

    const QList<TokenExchange> exchanges = peer().tokenExchanges();
    // One exchange in total: the upload asked for a token, the question whether Drive is
    // configured did not.
    ASSERT_EQ(exchanges.size(), 1);
    EXPECT_TRUE(exchanges[0].signatureValid);
    EXPECT_EQ(exchanges[0].header, QByteArray("{\"alg\":\"RS256\",\"typ\":\"JWT\"}"));
    // Compared as raw text, so the order of the claims and the lack of blanks count. The times are
    // 1,736,000,000,123 ms cut to seconds, and an hour (3,600 s) later.
    EXPECT_EQ(exchanges[0].claims, "{\"iss\":\"" + DriveSetup::kEmail.toUtf8() +
                                       "\",\"scope\":\"https://www.googleapis.com/auth/drive.file\",\"aud\":\"" +
                                       peer().tokenUrl().toUtf8() + "\",\"iat\":1736000000,\"exp\":1736003600}");
    const PeerRequest token = requestsTo("/token").first();
    EXPECT_EQ(token.method, QByteArray("POST"));
    EXPECT_EQ(token.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // In a form body the colons of the grant type must be escaped as %3A. The assertion begins
    // with "ey" because that is how base64 renders the start of a JSON object.
    EXPECT_TRUE(token.body.startsWith("grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=ey"));
}

TEST_F(GoogleDriveTest, AKeyFileWithoutTokenUriUsesTheDefaultEndpoint)
{
    setup.configure(false);
    ASSERT_TRUE(sync(drive().uploadSqliteBackup("SQLite format 3", QStringLiteral("a.kivdb"))));
    ASSERT_EQ(peer().tokenExchanges().size(), 1);
    // The audience falls back to the token address that the service was constructed with.
    EXPECT_TRUE(peer().tokenExchanges()[0].claims.contains("\"aud\":\"" + peer().tokenUrl().toUtf8() + "\""));

    // A token reply of 200 without a token: the upload is given up.
    peer().setAccessToken(QString());
    LogCapture log;
    // The upload must fetch a token again here; if it reused the one from the first upload, it
    // would succeed.
    EXPECT_FALSE(sync(drive().uploadSqliteBackup("SQLite format 3", QStringLiteral("b.kivdb"))));
    EXPECT_TRUE(log.contains(QStringLiteral("[GDrive] token exchange returned no access_token.")));
    EXPECT_TRUE(log.contains(QStringLiteral("[GDrive] Upload aborted \u2014 no valid Bearer token.")));
}

TEST_F(GoogleDriveTest, TheUploadBodyIsByteExact)
{
    setup.configure();
    // The content has a line break of its own, the same bytes that separate the parts, and it must
    // come through unchanged.
    const std::optional<QString> id = sync(drive().uploadSqliteBackup("DB\r\nbytes", QStringLiteral("kiv_backup_20250101_0905.kivdb")));
    ASSERT_TRUE(id);
    const PeerRequest upload = requestsTo("/upload/drive/v3/files").first();
    EXPECT_EQ(upload.target, QByteArray("/upload/drive/v3/files?uploadType=multipart"));
    EXPECT_EQ(upload.headers.value("authorization"), "Bearer " + peer().accessToken().toUtf8());
    EXPECT_EQ(upload.headers.value("content-type"), QByteArray("multipart/related; boundary=----KivBackupBoundary"));
    // Each delimiter is the boundary with two more hyphens in front, six in all, and the last one
    // has two behind it as well. No line break follows the closing delimiter.
    const QByteArray expected = "------KivBackupBoundary\r\n"
                                "Content-Type: application/json; charset=UTF-8\r\n"
                                "\r\n"
                                "{\"name\":\"kiv_backup_20250101_0905.kivdb\",\"parents\":[\"" +
                                setup.rootId.toUtf8() +
                                "\"],\"mimeType\":\"application/x-sqlite3\"}\r\n"
                                "------KivBackupBoundary\r\n"
                                "Content-Type: application/x-sqlite3\r\n"
                                "\r\n"
                                "DB\r\nbytes\r\n"
                                "------KivBackupBoundary--";
    EXPECT_EQ(upload.body, expected);
    // The length covers the whole body, delimiters and part headers included, not just the
    // database bytes.
    EXPECT_EQ(upload.headers.value("content-length"), QByteArray::number(expected.size()));
    const auto stored = peer().item(*id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content, QByteArray("DB\r\nbytes"));
    EXPECT_EQ(stored->parents, QStringList{setup.rootId});
}

TEST_F(GoogleDriveTest, RouterFoldersAreFoundOrCreatedAndListed)
{
    setup.configure();
    // A router that never pushed: empty, and the parent folder is made on the way.
    EXPECT_TRUE(sync(drive().listNestedSubfolderFiles(QStringLiteral("10.0.0.1"))).empty());
    // Listing creates the common parent folder but no folder for the router itself.
    ASSERT_EQ(peer().children(setup.rootId).size(), 1u);
    EXPECT_EQ(peer().children(setup.rootId)[0].name, QStringLiteral("MikroTik_Router_Backups"));

    // Quotes and backslashes in a name are escaped in the query, so the folder is found again.
    const QString router = QStringLiteral("O'Brien\\router");
    // The name has a quote, which would end the text in the query early, and a backslash, which is
    // itself the escape character.
    ASSERT_TRUE(sync(drive().uploadToNestedSubfolder("first", router, QStringLiteral("a.rsc"), QStringLiteral("text/plain"))));
    ASSERT_TRUE(sync(drive().uploadToNestedSubfolder("second", router, QStringLiteral("b.backup"),
                                                     QStringLiteral("application/octet-stream"))));
    const QString parent = peer().children(setup.rootId)[0].id;
    ASSERT_EQ(peer().children(parent).size(), 1u);
    EXPECT_EQ(peer().children(parent)[0].name, router);
    const auto files = sync(drive().listNestedSubfolderFiles(router));
    ASSERT_EQ(files.size(), 2u);
    // The newest file comes first, so the second upload leads the list; its size is the 6 bytes of
    // "second".
    EXPECT_EQ(files[0].name, QStringLiteral("b.backup"));
    EXPECT_EQ(files[0].size, 6);
    EXPECT_EQ(files[1].name, QStringLiteral("a.rsc"));
    // In the condition blanks become %20 and the equals sign %3D, while the single quotes stay as
    // they are.
    EXPECT_TRUE(requestsTo("/drive/v3/files").first().target.contains(
        "q='" + setup.rootId.toUtf8() + "'%20in%20parents%20and%20name%3D'MikroTik_Router_Backups'%20and%20"));
}

TEST_F(GoogleDriveTest, WithOnlyAnApiKeyListingAndDownloadSendTheKeyAndNoAuthorization)
{
    // The blank and the ampersand must be escaped, or the key would break up the query it is sent
    // in.
    const QString key = QStringLiteral("AIza test&key=1");
    DriveSetup::vault().values().insert(GoogleDriveBackupService::kApiKeyKey, key);
    Preferences::instance().setString(GoogleDriveBackupService::kFolderIdKey, setup.rootId);
    peer().setApiKey(key);
    // This id is chosen for its blank, slash and quote, to test how it is put into the download
    // path.
    const QString id = peer().addFile(QStringLiteral("kiv_backup_20250101_0905.kivdb"), setup.rootId, "copy",
                                      QStringLiteral("application/x-sqlite3"), QStringLiteral("id with/odd'chars"));
    peer().addFile(QStringLiteral("unrelated.txt"), setup.rootId, "x");

    // These are static functions, so they reach the peer through the process-wide Drive instance
    // that DriveSetup installed.
    const auto files = sync(BackupService::listCloudBackups());
    // The unrelated text file in the same folder must not turn up among the backups.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].id, id);
    EXPECT_EQ(files[0].size, 4);
    const PeerRequest list = requestsTo("/drive/v3/files").first();
    EXPECT_TRUE(list.target.endsWith("&pageSize=20&key=AIza%20test%26key%3D1"));
    // The blank in the sort order is sent as a plus and the commas as %2C, but the parentheses
    // stay literal.
    EXPECT_TRUE(list.target.contains("&orderBy=createdTime+desc&fields=files(id%2Cname%2CcreatedTime%2Csize)"));
    EXPECT_FALSE(list.headers.contains("authorization"));

    // The slash has to arrive as %2F, since a literal one would split the id into two path
    // segments.
    EXPECT_EQ(sync(BackupService::downloadCloudBackupBytes(id)), QByteArray("copy"));
    EXPECT_EQ(peer().requests().last().target,
              QByteArray("/drive/v3/files/id%20with%2Fodd'chars?alt=media&key=AIza%20test%26key%3D1"));

    // Neither a key file nor an API key: the listing is still sent and fails, a download is not.
    DriveSetup::vault().values().remove(GoogleDriveBackupService::kApiKeyKey);
    // The number of requests so far. The listing below adds one, the download given up for lack of
    // credentials adds none.
    const qsizetype sent = peer().requests().size();
    EXPECT_TRUE(sync(drive().listBackups()).empty());
    EXPECT_EQ(peer().requests().size(), sent + 1);
    LogCapture log;
    EXPECT_FALSE(sync(drive().downloadBackupBytes(id)));
    EXPECT_EQ(peer().requests().size(), sent + 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[GDrive] Download aborted \u2014 no auth configured.")));
}

TEST_F(GoogleDriveTest, ConnectionTestResults)
{
    const QString email = DriveSetup::kEmail;
    EXPECT_EQ(sync(drive().testConnection()).message, QStringLiteral("Service account JSON is missing."));
    // Broken JSON is stored now, yet the message names the folder: both settings must be present
    // before the key is parsed.
    DriveSetup::vault().values().insert(GoogleDriveBackupService::kServiceAccountKey, QStringLiteral("{\"a\":"));
    EXPECT_EQ(sync(drive().testConnection()).message, QStringLiteral("Folder ID is missing."));
    Preferences::instance().setString(GoogleDriveBackupService::kFolderIdKey, setup.rootId);
    EXPECT_EQ(sync(drive().testConnection()).message, QStringLiteral("Service account JSON is not valid JSON."));

    setup.configure();
    // The test uploads a small file and deletes it again, so success shows that the folder can be
    // written to, not merely read.
    const GDriveTestResult ok = sync(drive().testConnection());
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.message, QStringLiteral("Connected as ") + email + QStringLiteral(". Folder is writable."));
    EXPECT_TRUE(peer().children(setup.rootId).empty());  // the test file was deleted again
    const PeerRequest probe = requestsTo("/upload/drive/v3/files").last();
    EXPECT_TRUE(probe.body.contains("{\"name\":\".kiv_connection_test\",\"parents\":[\"" + setup.rootId.toUtf8() +
                                    "\"],\"mimeType\":\"text/plain\"}"));
    EXPECT_TRUE(probe.body.contains("Content-Type: text/plain\r\n\r\nok\r\n"));

    // The key is valid and the folder unknown, which gets its own message naming the account the
    // folder has to be shared with.
    setup.configure(true, QStringLiteral("no-such-folder"));
    EXPECT_EQ(sync(drive().testConnection()).message,
              QStringLiteral("Folder not found or not shared with ") + email + QStringLiteral(" (Editor access required)."));
    setup.configure();

    // A known reason such as the storage quota gets a message of its own; the next refusal shows
    // the general form with status and text.
    peer().refuseUploads(403, QStringLiteral("storageQuotaExceeded"), QStringLiteral("Service Accounts do not have storage quota."));
    EXPECT_TRUE(sync(drive().testConnection()).message.startsWith(QStringLiteral("Google rejected the upload (storageQuotaExceeded)")));
    peer().refuseUploads(500, QStringLiteral("backendError"), QStringLiteral("Backend Error"));
    EXPECT_EQ(sync(drive().testConnection()).message, QStringLiteral("Drive error 500: Backend Error"));

    // The token comes before the upload, so this failure is reported and the refusal set above
    // plays no part.
    peer().addRule({.method = "POST", .path = "/token", .status = 400, .body = "{\"error\":\"invalid_grant\"}"});
    EXPECT_EQ(sync(drive().testConnection()).message,
              QStringLiteral("Authentication failed. Verify the service account JSON (client_email / private_key) and "
                             "that the Drive API is enabled."));
}

TEST_F(GoogleDriveTest, ATestWhoseDeleteTimesOutReportsTheFailure)
{
    setup.configure();
    drive().timeouts().testDelete = 300ms;
    // The peer takes the delete request and never answers. The upload before it has already
    // worked.
    peer().addRule({.method = "DELETE", .path = "/drive/v3/files/*", .action = ReplyRule::Action::silence});
    const GDriveTestResult result = sync(drive().testConnection());
    // A probe file that could not be deleted makes the whole test fail, even though the folder was
    // writable.
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Connection test failed: TimeoutException"))) << result.message.toStdString();
}

TEST_F(GoogleDriveTest, EachStageEndsAtItsTimeOut)
{
    setup.configure();
    GoogleDriveBackupService::Timeouts& t = drive().timeouts();
    // t refers to the service's own limits, so the short values apply to the calls below. The two
    // limits of the connection test are left alone.
    t.token = t.upload = t.folderQuery = t.folderCreate = t.list = t.download = 300ms;
    const QString id = peer().addFile(QStringLiteral("kiv_backup_x.kivdb"), setup.rootId, "copy");
    struct Case {
        const char* method;
        const char* path;
        std::function<bool()> operationGaveNothing;
    };
    // Each operation is chosen because it reaches the silent request. The two folder cases share a
    // path and differ in the method: GET looks for a folder and POST creates one.
    const std::vector<Case> cases = {
        {"POST", "/token", [&] { return !sync(drive().uploadSqliteBackup("x", QStringLiteral("t.kivdb"))); }},
        {"POST", "/upload/drive/v3/files", [&] { return !sync(drive().uploadSqliteBackup("x", QStringLiteral("u.kivdb"))); }},
        {"GET", "/drive/v3/files",
         [&] { return !sync(drive().uploadToNestedSubfolder("x", QStringLiteral("r1"), QStringLiteral("f"), QStringLiteral("text/plain"))); }},
        {"POST", "/drive/v3/files",
         [&] { return !sync(drive().uploadToNestedSubfolder("x", QStringLiteral("r2"), QStringLiteral("f"), QStringLiteral("text/plain"))); }},
        {"GET", "/drive/v3/files", [&] { return sync(drive().listBackups()).empty(); }},
        {"GET", "/drive/v3/files/*", [&] { return !sync(drive().downloadBackupBytes(id)); }},
    };
    for (const Case& c : cases) {
        // Clears the rule of the case before, so the stages ahead of the one being tested answer
        // normally.
        setup.peer->server().clearRules();
        peer().addRule({.method = c.method, .path = c.path, .action = ReplyRule::Action::silence});
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(c.operationGaveNothing()) << c.method << ' ' << c.path;
        // Five seconds leave ample room above 300 ms but stay below the shortest default of 15 s,
        // so a stage that ignored its setting would fail here.
        EXPECT_LT(timer.elapsed(), 5000) << c.method << ' ' << c.path;
    }
    // The defaults are the published limits.
    const GoogleDriveBackupService::Timeouts defaults;
    // A newly made object holds the defaults, whatever was set on the service above.
    EXPECT_EQ(std::vector<std::chrono::milliseconds>({defaults.token, defaults.upload, defaults.folderQuery,
                                                      defaults.folderCreate, defaults.list, defaults.download,
                                                      defaults.testUpload, defaults.testDelete}),
              std::vector<std::chrono::milliseconds>({20s, 60s, 15s, 15s, 15s, 60s, 30s, 15s}));
}

TEST_F(GoogleDriveTest, ASelfSignedCertificateIsRefused)
{
    setup.configure();
    // The process trusts the test authority, and this certificate is not issued by it, so the TLS
    // handshake fails.
    peer().server().useCertificate(TestCertificates::first());
    LogCapture log;
    EXPECT_FALSE(sync(drive().uploadSqliteBackup("x", QStringLiteral("a.kivdb"))));
    // No exchange arrived, so the connection ended before the signed assertion was sent.
    EXPECT_TRUE(peer().tokenExchanges().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("[GDrive] _getBearerToken parse error: ")));
}

TEST_F(GoogleDriveTest, AnUnreadableSecureStoreIsNeverTakenForAnEmptyOne)
{
    setup.configure();
    // The key is still stored; just reading it fails. That must stay distinct from a key that was
    // never set.
    DriveSetup::vault().failReads(true, GoogleDriveBackupService::kServiceAccountKey);
    // The full state tells unreadable apart, while isConfigured reduces it to a plain no.
    EXPECT_EQ(sync(drive().configuration()), GoogleDriveBackupService::Configuration::unreadable);
    EXPECT_FALSE(sync(drive().isConfigured()));
    LogCapture log;
    EXPECT_FALSE(sync(drive().testConnection()).ok);
    // With no credentials stored, the listing is still sent; with an unreadable key it must not
    // be.
    EXPECT_TRUE(sync(drive().listBackups()).empty());
    EXPECT_TRUE(peer().requests().isEmpty());  // nothing sent without a key it could not read
    EXPECT_TRUE(log.contains(QStringLiteral("could not be read from the secure store")));
}

TEST_F(GoogleDriveTest, NoLogLineHoldsASecret)
{
    auto db = registerSeededDatabase(2);
    const QString apiKey = QStringLiteral("AIzaSyD-secret-api-key");
    DriveSetup::vault().values().insert(GoogleDriveBackupService::kApiKeyKey, apiKey);
    peer().setApiKey(apiKey);
    setup.configure();
    // Shortened for the unanswered download below, which would otherwise take the default 60
    // seconds.
    drive().timeouts().download = 300ms;
    LogCapture log;

    // Replies that echo the secrets back, failed and timed-out requests, a whole archive push.
    ArchiveBackupService archives;
    // A database is needed for this archive, which is why the test registers one although it is
    // about Drive.
    const auto record = sync(archives.createArchive());
    ASSERT_TRUE(record);
    EXPECT_TRUE(sync(archives.pushToCloud(*record)));
    // An error reply may be copied into the log, so this one repeats the token and the API key.
    // The rule is used up after one request.
    peer().addRule({.method = "POST", .path = "/upload/drive/v3/files", .status = 500,
                    .body = "echo " + peer().accessToken().toUtf8() + " " + apiKey.toUtf8(), .times = 1});
    EXPECT_FALSE(sync(drive().uploadSqliteBackup("x", QStringLiteral("a.kivdb"))));
    peer().addRule({.method = "GET", .path = "/drive/v3/files/*", .action = ReplyRule::Action::silence, .times = 1});
    EXPECT_FALSE(sync(drive().downloadBackupBytes(QStringLiteral("missing"))));
    // From here on the token replies are empty, so the following calls log the failed exchange as
    // well.
    peer().setAccessToken(QString());
    EXPECT_FALSE(sync(drive().downloadBackupBytes(QStringLiteral("missing"))));
    EXPECT_TRUE(sync(drive().listBackups()).size() >= 1);
    EXPECT_FALSE(sync(drive().testConnection()).ok);

    // The token was cleared above, so the literal is used for the comparison. The start of the API
    // key is listed separately to catch a key that was merely shortened.
    QStringList secrets = {peer().accessToken().isEmpty() ? QStringLiteral("ya29.peer-token-5f0c1d") : peer().accessToken(),
                           apiKey, QStringLiteral("AIzaSyD")};
    // The private key is compared line by line, as a log could hold a part of it. Header and
    // footer are skipped, and so are short lines, which might match by chance.
    for (const QString& line : ServiceAccountKey::shared().privateKeyPem().split(QLatin1Char('\n')))
        if (line.size() > 20 && !line.startsWith(QLatin1String("-----")))
            secrets << line;
    // Skips the 10 characters of "assertion=". The next 60 hold the encoded header, 36 characters
    // and a dot, and the beginning of the claims.
    for (const PeerRequest& r : requestsTo("/token"))
        secrets << QString::fromLatin1(r.body.mid(r.body.indexOf("assertion=") + 10).left(60));
    // With an empty log the loop below would pass without checking anything.
    ASSERT_GT(log.lines().size(), 5);
    for (const QString& line : log.lines()) {
        for (const QString& secret : secrets)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        // A question mark would mean that an address was logged with its query, which is where the
        // API key travels.
        EXPECT_FALSE(line.contains(QLatin1String("?"))) << line.toStdString();
    }
}
