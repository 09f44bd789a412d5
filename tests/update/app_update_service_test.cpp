// The update check and download against a loopback cloud peer, and the phone's LAN check
// against our own LAN sync server: which offers count, the download's address, its checks and
// texts, the database copy made before it, and what reaches the file manager.

#include "lan_sync/lan_sync_devices.h"
#include "local_data/local_data_helpers.h"

#include "core/config/kiv_cloud_config.h"
#include "core/lan_sync/lan_sync_server.h"
#include "core/platform/file_revealer.h"
#include "core/update/app_update_service.h"
#include "support/cloud/cloud_service_peer.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QTcpServer>

using namespace kiv;
using namespace kiv::test;

namespace {

// Runs the update service's check, download and install against replies scripted on a loopback
// peer, with a fake clock, a set application version and a recorder in place of the file manager.
// Checks read the JSON given to scriptLatest; downloads fetch the bytes given to scriptDownload,
// which must fit the size and digest in the offer. An offer can come from a check or be built by
// hand with offer(), so a download needs no check before it. The recorder lives as long as the
// test, so its list still holds paths from earlier installs.
class RecordingRevealer : public FileRevealer {
public:
    // Notes the path and opens no window; the co_return is what makes the body a coroutine, as the
    // QCoro::Task return type needs.
    QCoro::Task<void> reveal(QString path) override
    {
        shown << path;
        co_return;
    }
    QStringList shown;
};

// toHex writes lower-case digits, so a test can send a digest in capitals and compare the stored
// one with this to see that it was lowered.
QString hex(const QByteArray& bytes, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

class AppUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be set before a download, since both the t= value in its address and the name of
        // the database copy are taken from this clock.
        setClock(&m_clock);
        // The part before the plus is the installed version, the part after it the build that
        // offers are compared with. This is process-wide, and a test below changes it, so it is
        // set anew for each test.
        QCoreApplication::setApplicationVersion(QStringLiteral("3.6.0+140"));
        FileRevealer::setInstance(m_revealer);
        // 5000 bytes that repeat after 251: byte 250 is 250, byte 251 is 0 again. As 251 is prime,
        // the pattern does not line up with blocks of 256 or 1024, so a repeated or lost block
        // changes the content. The replies below write the size out as 5000, so the two must
        // change together.
        for (int i = 0; i < 5000; ++i)
            m_package += char(i % 251);
    }
    // The revealer sits in a static slot, so this test's recorder is taken out before the next
    // test starts.
    void TearDown() override { FileRevealer::setInstance(nullptr); }

    // The flag picks the side under test: the desktop keeps downloads under documentsFolder, the
    // phone under tempFolder. The database stays owned by m_device; the settings hold a bare
    // pointer.
    AppUpdateSettings settings(bool desktop = true)
    {
        AppUpdateSettings s;
        s.isDesktop = desktop;
        s.documentsFolder = m_device.folder + QStringLiteral("/Documents");
        s.tempFolder = m_device.folder + QStringLiteral("/tmp");
        s.database = m_device.db.get();
        return s;
    }

    void scriptLatest(const QByteArray& body, int status = 200)
    {
        m_cloud.script("/api/v1/releases/latest", {status, body, "application/json", false, "GET"});
    }
    // The path is given without a query: the requests arrive with t= added and are still answered
    // by the script for the bare path.
    void scriptDownload(const QByteArray& path, const QByteArray& body, int status = 200)
    {
        m_cloud.script(path, {status, body, "application/octet-stream", false, "GET"});
    }

    // Size and SHA-256 are computed from m_package, so the offer passes as it stands when
    // m_package is served. SHA-1 is left empty, which makes SHA-256 the digest that decides; a
    // case then spoils a single field.
    AppUpdateInfo offer(const QString& path = QStringLiteral("/dl/windows"))
    {
        AppUpdateInfo info;
        info.version = QStringLiteral("3.7.0");
        info.build = 141;
        info.sizeBytes = m_package.size();
        info.sha256 = hex(m_package, QCryptographicHash::Sha256);
        info.url = m_cloud.baseUrl() + path;
        info.sourceLabel = QStringLiteral("Kiv Cloud");
        info.installedVersion = QStringLiteral("3.6.0");
        info.installedBuild = 140;
        info.isDesktop = true;
        return info;
    }

    // An empty result means that nothing was thrown, which is how the case table spells success.
    // Something not derived from std::exception passes through and fails the test.
    QString downloadError(AppUpdateService& service, const AppUpdateInfo& info)
    {
        try {
            sync(service.download(info));
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    // Searches subfolders too, so a partial file left at some depth is seen. QDirIterator promises
    // no order, hence the sort, and a folder that does not exist gives an empty list.
    QStringList filesUnder(const QString& folder) const
    {
        QStringList names;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QFileInfo(it.next()).fileName();
        names.sort();
        return names;
    }

    FakeClock m_clock{1'710'000'000'000};
    Device m_device{QStringLiteral("pc")};
    CloudServicePeer m_cloud;
    std::shared_ptr<RecordingRevealer> m_revealer = std::make_shared<RecordingRevealer>();
    QByteArray m_package;
};

}  // namespace

TEST_F(AppUpdateTest, TheDesktopTakesOnlyANewerVerifiableWindowsOffer)
{
    AppUpdateService service(settings());
    scriptLatest(R"({"version":"3.7.0","windows":{"available":true,"build":141,"size":5000,"sha256":"ABCDEF"}})");
    const std::optional<AppUpdateInfo> found = sync(service.check());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->version, QStringLiteral("3.7.0"));  // the top-level version
    EXPECT_EQ(found->build, 141);
    EXPECT_EQ(found->sha256, QStringLiteral("abcdef"));
    // A null QString equals an empty one, so this holds for either form of a missing SHA-1.
    EXPECT_EQ(found->sha1, QString());
    // The reply carries no address; it is put together from the cloud's base URL and a fixed path.
    EXPECT_EQ(found->url, m_cloud.baseUrl() + QStringLiteral("/api/v1/releases/download/windows"));
    EXPECT_EQ(found->sourceLabel, QStringLiteral("Kiv Cloud"));
    EXPECT_EQ(found->installedBuild, 140);
    EXPECT_TRUE(found->isDesktop);

    struct Case {
        QByteArray reply;
        bool offered;
    };
    // The first five rows each spoil one condition of a good Windows offer. Then come a reply with
    // only a phone package, an array where an object is needed, and broken UTF-8: C3 must be
    // followed by a byte from 80 to BF, and 28 is not one. The last row shows that a missing
    // top-level version does not stop an offer.
    const Case cases[] = {
        {R"({"windows":{"available":true,"build":140,"size":5000,"sha256":"ab"}})", false},  // same build
        {R"({"windows":{"available":true,"build":141,"size":0,"sha256":"ab"}})", false},
        {R"({"windows":{"available":true,"build":141,"sha256":"ab"}})", false},              // no size
        {R"({"windows":{"available":true,"build":141,"size":5,"sha1":"ab"}})", false},       // no SHA-256
        {R"({"windows":{"available":false,"build":141,"size":5,"sha256":"ab"}})", false},
        {R"({"apk":{"available":true,"build":141,"size":5,"sha256":"ab"}})", false},
        {R"([1])", false},
        {"{\"windows\":\"\xC3\x28\"}", false},
        {R"({"windows":{"available":true,"build":141,"size":5,"sha256":"ab","url":"http://x/y","version":"9"}})", true},
    };
    for (const Case& c : cases) {
        scriptLatest(c.reply);
        // The same service has already found an offer above, so a false row also shows that an
        // earlier result is not handed out again.
        EXPECT_EQ(sync(service.check()).has_value(), c.offered) << c.reply.toStdString();
    }
    // The body alone would be a good offer, so the refusal comes from the status 500.
    scriptLatest(R"({"windows":{"available":true,"build":141,"size":5,"sha256":"ab"}})", 500);
    EXPECT_FALSE(sync(service.check()).has_value());

    // A build that is not a number counts as 0.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.6.0+abc"));
    // Build 1 would lose against 140; it is offered because the installed build now reads as 0,
    // and 1 is above 0.
    scriptLatest(R"({"windows":{"available":true,"build":1,"size":5,"sha256":"ab"}})");
    EXPECT_TRUE(sync(service.check()).has_value());
}

TEST_F(AppUpdateTest, ThePhoneAsksThePcFirstThenTheCloud)
{
    // The PC's server with a package on its Desktop.
    LanSyncServerSettings server;
    server.bindAddress = QHostAddress(QHostAddress::LocalHost);
    // Port 0 lets the system choose a free port, so the number is known only after start() and is
    // read back with httpPort().
    server.port = 0;
    server.documentsFolder = m_device.folder + QStringLiteral("/Documents");
    server.desktopFolder = m_device.folder + QStringLiteral("/Desktop");
    QDir().mkpath(server.desktopFolder);
    QFile apk(server.desktopFolder + QStringLiteral("/Kiv.apk"));
    ASSERT_TRUE(apk.open(QIODevice::WriteOnly));
    apk.write(m_package);
    apk.close();
    // WriteOnly empties the file first, so the shorter second text leaves no tail of the first.
    // The ASSERT leaves only the lambda, not the test.
    const auto writeMetadata = [&](const QByteArray& json) {
        QFile metadata(server.desktopFolder + QStringLiteral("/Kiv.apk.json"));
        ASSERT_TRUE(metadata.open(QIODevice::WriteOnly));
        metadata.write(json);
    };
    // The digest goes out in capitals and is expected back in small letters.
    writeMetadata(R"({"size":5000,"version":"3.8.0","build":150,"sha1":")" + hex(m_package, QCryptographicHash::Sha1).toUpper().toLatin1() + "\"}");
    LanSyncServer pc(server, m_device.context);
    sync(pc.start());

    AppUpdateSettings s = settings(false);
    s.lanPort = pc.httpPort();
    AppUpdateService service(s);
    // Nothing is scripted on the cloud peer yet, so this offer can only be the PC's.
    std::optional<AppUpdateInfo> found = sync(service.check(QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->sourceLabel, QStringLiteral("LAN Desktop"));
    EXPECT_EQ(found->url, QStringLiteral("http://127.0.0.1:%1/Kiv-Mobile.apk").arg(pc.httpPort()));
    EXPECT_EQ(found->sha1, hex(m_package, QCryptographicHash::Sha1));
    EXPECT_FALSE(found->isDesktop);
    // The checked offer goes into the download unchanged, so its address and SHA-1 must fit what
    // the PC serves. The file name is fixed here, while the desktop's carries version and build.
    const QString file = sync(service.download(*found)).file;
    EXPECT_EQ(file, m_device.folder + QStringLiteral("/tmp/updates/Kiv-Mobile.apk"));
    EXPECT_EQ(sync(service.install(file)), AppInstallResult::failed);  // not in this program
    EXPECT_TRUE(m_revealer->shown.isEmpty());

    // Without a SHA-1 the PC's offer is passed over and the cloud asked.
    writeMetadata(R"({"size":5000,"version":"3.8.0","build":150})");
    // For the phone a SHA-1 is enough, while the Windows row with SHA-1 alone was refused above.
    scriptLatest(R"({"apk":{"available":true,"build":160,"size":5000,"sha1":"AA","version":"4.0"}})");
    found = sync(service.check(QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->sourceLabel, QStringLiteral("Kiv Cloud"));
    EXPECT_EQ(found->sha1, QStringLiteral("aa"));
    EXPECT_EQ(found->url, m_cloud.baseUrl() + QStringLiteral("/api/v1/releases/download/android"));
    // A cloud offer with neither digest is not offered.
    scriptLatest(R"({"apk":{"available":true,"build":160,"size":5000}})");
    // The PC's metadata still lacks its SHA-1, so both sources fall out and the result is empty.
    EXPECT_FALSE(sync(service.check(QStringLiteral("127.0.0.1"))).has_value());
}

TEST_F(AppUpdateTest, TheDownloadIsVerifiedBeforeItIsKeptOrShown)
{
    AppUpdateService service(settings());
    const QString updates = m_device.folder + QStringLiteral("/Documents/Kiv/Updates");

    // The address gets its cache breaker; the agent names the installed version.
    scriptDownload("/dl/windows", m_package);
    std::vector<double> progress;
    // This address already has a query, so the time is joined with &; the plain one further down
    // gets ?.
    const AppUpdateDownload got = sync(service.download(offer(QStringLiteral("/dl/windows?channel=a")), [&](double f) { progress.push_back(f); }));
    const QString file = got.file;
    EXPECT_EQ(file, updates + QStringLiteral("/Kiv_Setup_v3.7.0_141.zip"));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll() == m_package);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    // is_sorted accepts equal neighbours, so a repeated value is fine but a step back is not.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    sync(service.download(offer()));
    const QList<PeerRequest> requests = m_cloud.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].target, "/dl/windows?channel=a&t=1710000000000");
    EXPECT_EQ(requests[1].target, "/dl/windows?t=1710000000000");
    EXPECT_EQ(requests[1].headers.value("user-agent"), "Kiv-Updater/3.6.0");
    // On the desktop, install hands the file to the revealer and reports started.
    EXPECT_EQ(sync(service.install(file)), AppInstallResult::started);
    EXPECT_EQ(m_revealer->shown, QStringList{file});

    // Clears the good download, so that filesUnder sees just what a case below leaves behind.
    QDir(updates).removeRecursively();
    struct Case {
        QByteArray body;
        int status;
        std::function<void(AppUpdateInfo&)> change;
        QString error;
    };
    // The first two rows are one byte short and one byte long, 4999 and 5001 against 5000, and
    // give the same text. In the digest rows the bytes are right and only the offer is wrong: a
    // good SHA-1 passes beside a SHA-256 of 00, while a SHA-1 of 00 fails beside a good SHA-256.
    const Case cases[] = {
        {m_package.left(4999), 200, {}, QStringLiteral("Download incomplete - please try again.")},
        {m_package + "x", 200, {}, QStringLiteral("Download incomplete - please try again.")},
        {"{}", 404, {}, QStringLiteral("Update server refused the download (HTTP 404).")},
        // SHA-1 wins over SHA-256, either way round.
        {m_package, 200, [&](AppUpdateInfo& i) { i.sha1 = hex(m_package, QCryptographicHash::Sha1); i.sha256 = QStringLiteral("00"); }, QString()},
        {m_package, 200, [](AppUpdateInfo& i) { i.sha1 = QStringLiteral("00"); },
         QStringLiteral("Downloaded file failed SHA-1 verification - please try again.")},
        {m_package, 200, [](AppUpdateInfo& i) { i.sha256 = QStringLiteral("00"); },
         QStringLiteral("Downloaded file failed SHA-256 verification - please try again.")},
    };
    for (const Case& c : cases) {
        scriptDownload("/dl/windows", c.body, c.status);
        AppUpdateInfo info = offer();
        // Calling an empty std::function throws, and rows that leave the offer as it is have none.
        if (c.change)
            c.change(info);
        EXPECT_EQ(downloadError(service, info), c.error) << c.error.toStdString();
        // A failed download must leave no file, whole or partial. The row that succeeds keeps its
        // package, so it is left out.
        if (!c.error.isEmpty())
            EXPECT_EQ(filesUnder(updates), QStringList()) << c.error.toStdString();
        QDir(updates).removeRecursively();
    }
    // Still the one path from the install above: downloading alone reveals nothing.
    EXPECT_EQ(m_revealer->shown.size(), 1);
}

TEST_F(AppUpdateTest, ThePreUpdateCopyHoldsRowsStillInTheWriteAheadLog)
{
    // Without this the table itself could still be in the log, and the count on the lone file
    // would fail instead of giving 0.
    m_device.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));  // the schema into the file
    m_device.exec(QStringLiteral("INSERT INTO shops (id, name) VALUES ('S1', 'Alpha'), ('S2', 'Beta')"));
    const QString live = m_device.dbFile();
    // Shows that the two rows are in the log; if they had been checkpointed already, the test
    // would prove nothing.
    ASSERT_TRUE(QFileInfo(live + QStringLiteral("-wal")).size() > 0);
    // The database file alone does not have them yet.
    const QString alone = m_device.folder + QStringLiteral("/alone.sqlite");
    ASSERT_TRUE(QFile::copy(live, alone));
    EXPECT_EQ(sqliteCli(alone, QStringLiteral("SELECT count(*) FROM shops")), QStringList{QStringLiteral("0")});

    AppUpdateService service(settings());
    scriptDownload("/dl/windows", m_package);
    const AppUpdateDownload got = sync(service.download(offer()));
    // b140 is the installed build, not the offered 141, and the number after it is the clock's
    // time in milliseconds.
    const QString copy = m_device.folder + QStringLiteral("/Documents/Kiv/Backups/pre_update_b140_1710000000000.sqlite");
    EXPECT_EQ(got.databaseCopy, copy);
    ASSERT_TRUE(QFile::exists(copy));
    // The copy is read by itself and has both rows, which a plain copy of the database file would
    // lack, as the 0 above shows.
    EXPECT_EQ(sqliteCli(copy, QStringLiteral("SELECT count(*) FROM shops")), QStringList{QStringLiteral("2")});
}
