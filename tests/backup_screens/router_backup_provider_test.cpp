// The router backup holder against the wire-level routers, sshd and pyftpdlib for the files, the
// Drive peer and a temporary database.

#include "router_backup_fixture.h"

#include "core/network/mikrotik_backup/router_backup_paths.h"
#include "core/preview/device_preview.h"

#include <QSignalSpy>
#include <QTest>

using namespace kiv;
using namespace kiv::test;
using namespace std::chrono_literals;

namespace {

// Runs the backup holder's operations to their end with sync and then checks what each one left
// behind: the holder's own state, the database rows, the files under the documents folder, the
// router's flash and the Drive peer's folder. A test starts the file server it needs first,
// because a backup travels over SFTP or FTP after the router has written it to flash. The holder
// reports failures through errorMessage and not through the awaited result, so a test reads that
// before it looks at rows or files. Time-driven behaviour runs on the fixture's fake clock, which
// the tests move by hand.
class RouterBackupProvider : public RouterBackupFixture {};

// Sorted by name, so a result can be compared with a literal list whatever order the file system
// gives. A folder that does not exist gives an empty list, the same as an empty folder.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

}  // namespace

TEST_F(RouterBackupProvider, BackupOverRestIsStoredOwnerOnlyAndLeavesTheRouter)
{
    // The fixture's version of this call also sets the factory's timings again, so the transfer
    // settings in use are those that hold once sshd is up.
    startSshd();
    sync(provider->createBackup(v7(), QStringLiteral("AP-7"), BackupFileType::binary));
    ASSERT_FALSE(provider->errorMessage()) << provider->errorMessage()->toStdString();
    // An ASSERT and not an EXPECT: front() on an empty list would be undefined, so the test has to
    // stop here.
    ASSERT_EQ(provider->localBackups().size(), 1u);
    const RouterBackupRecord row = provider->localBackups().front();
    EXPECT_EQ(row.filename, QStringLiteral("AP-7.backup"));
    EXPECT_EQ(row.fileType, QStringLiteral("binary"));
    EXPECT_EQ(row.routerOsVersion, 7);
    EXPECT_EQ(row.localFilePath, QDir(routerFolder()).filePath(QStringLiteral("AP-7.backup")));
    EXPECT_FALSE(readBytes(row.localFilePath).isEmpty());
    // The file holds every password of the router: its owner alone may read it.
    EXPECT_EQ(QFile::permissions(row.localFilePath) & 0x0777,
              QFileDevice::ReadUser | QFileDevice::WriteUser);
    // The router's copy was removed after the download.
    EXPECT_FALSE(QFileInfo::exists(flashFile(QStringLiteral("AP-7.backup"))));
    EXPECT_FALSE(provider->isBusy());
    EXPECT_TRUE(std::holds_alternative<BackupProgressComplete>(*provider->lastProgress()));
    // Drive is not configured: no push was started.
    EXPECT_EQ(provider->cloudUploadStateFor(row.id), DriveUploadState::idle);
}

// The type decides the extension and the stored text: script gives cfg.rsc and "script", where the
// binary backup above gives .backup and "binary". The version in the row is that of the
// connection, here 6.
TEST_F(RouterBackupProvider, ScriptExportOverTheSocketApiAndFtp)
{
    startFtp();  // no sshd: SFTP is refused and the file comes by FTP
    sync(provider->createBackup(v6(), QStringLiteral("cfg"), BackupFileType::script));
    ASSERT_FALSE(provider->errorMessage()) << provider->errorMessage()->toStdString();
    ASSERT_EQ(provider->localBackups().size(), 1u);
    EXPECT_EQ(provider->localBackups().front().filename, QStringLiteral("cfg.rsc"));
    EXPECT_EQ(provider->localBackups().front().fileType, QStringLiteral("script"));
    EXPECT_EQ(provider->localBackups().front().routerOsVersion, 6);
}

// The holder's edge cases, each from a fresh holder over the same peers.
TEST_F(RouterBackupProvider, EdgeCases)
{
    startSshd();
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    // The cases run in this order on one database, one documents folder and one set of peers. A
    // case that changes something the loop below does not reset, such as a trigger or a blocking
    // file, must undo it itself.
    const Case cases[] = {
        {"a second create while one runs does nothing",
         [&] {
             // The handle is kept without waiting for it, so the first backup is still under way
             // when the second is asked for. The holder has to be busy as soon as the call
             // returns, before any event loop has run.
             auto first = provider->createBackup(v7(), QStringLiteral("one"), BackupFileType::binary);
             EXPECT_TRUE(provider->isBusy());
             sync(provider->createBackup(v7(), QStringLiteral("two"), BackupFileType::binary));
             sync(std::move(first));
             EXPECT_FALSE(provider->errorMessage());
             // One file shows that the second request was dropped and not queued behind the first.
             EXPECT_EQ(filesIn(routerFolder()), QStringList{QStringLiteral("one.backup")});
         }},
        {"RouterOS 5: the factory's text and nothing written",
         [&] {
             // Address, port and login stay those of the working RouterOS 7 peer, so the version
             // number is the one thing that can cause the error.
             RouterBackupConnection old = v7();
             old.routerOsVersion = 5;
             sync(provider->createBackup(old, QStringLiteral("x"), BackupFileType::binary));
             EXPECT_EQ(provider->errorMessage(),
                       QStringLiteral("RouterOS v5 is not supported for remote backup. Only RouterOS v6 and v7+ are supported."));
             EXPECT_FALSE(QFileInfo::exists(routerFolder()));
             EXPECT_TRUE(rows().empty());
         }},
        {"an unwritable folder: no row, no file, the router keeps its copy",
         [&] {
             // The folder has to go first, since a file cannot take the name of an existing
             // folder. The plain file then stops the holder from making the router's folder
             // beneath that name.
             QDir(QDir(documents.path()).filePath(QStringLiteral("mikrotik_backups"))).removeRecursively();
             writeBytes(QDir(documents.path()).filePath(QStringLiteral("mikrotik_backups")), "a file in the way");
             sync(provider->createBackup(v7(), QStringLiteral("keep"), BackupFileType::binary));
             EXPECT_TRUE(provider->errorMessage()->startsWith(
                 QStringLiteral("Failed to save backup file to device storage — ")));
             EXPECT_TRUE(rows().empty());
             // The flash copy is now the only one left, so a failed save must not delete it.
             EXPECT_TRUE(QFileInfo::exists(flashFile(QStringLiteral("keep.backup"))));
             // The loop clears just the router's folder, so this file would block the saves of the
             // cases after it.
             QFile::remove(QDir(documents.path()).filePath(QStringLiteral("mikrotik_backups")));
         }},
        {"a refused insert removes the written file",
         [&] {
             // The trigger makes SQLite refuse inserts into this table while the rest of the
             // database works. The download and the file write therefore succeed and the row is
             // the first step to fail.
             runJob(*db, [](DbSession& s) {
                 s.customStatement(QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON local_router_backups "
                                                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
             });
             sync(provider->createBackup(v7(), QStringLiteral("lost"), BackupFileType::binary));
             EXPECT_TRUE(provider->errorMessage()->startsWith(
                 QStringLiteral("Backup downloaded but failed to save to database — ")));
             EXPECT_TRUE(provider->errorMessage()->contains(QLatin1String("disk full")));
             EXPECT_TRUE(filesIn(routerFolder()).isEmpty());
             EXPECT_TRUE(QFileInfo::exists(flashFile(QStringLiteral("lost.backup"))));
             // The trigger belongs to the shared database and outlives the loop's DELETE; left in
             // place it would make each later storeBackup fail.
             runJob(*db, [](DbSession& s) { s.customStatement(QStringLiteral("DROP TRIGGER full")); });
         }},
        {"a picked file: its name made safe, the size limits",
         [&] {
             // The Windows path is cut to its last part and the space becomes an underscore,
             // giving Config_Backup.RSC. The extension is accepted in capitals and keeps them.
             sync(provider->restoreFromFile(v7(), "/system identity\n", QStringLiteral("C:\\Users\\me\\Config Backup.RSC")));
             EXPECT_FALSE(provider->errorMessage());
             EXPECT_EQ(fileBytes(QStringLiteral("Config_Backup.RSC")), QByteArray("/system identity\n"));
             sync(provider->restoreFromFile(v7(), {}, QStringLiteral("a.backup")));
             EXPECT_EQ(provider->errorMessage(), QStringLiteral("The selected file is empty."));
             sync(provider->restoreFromFile(v7(), "x", QStringLiteral("a.txt")));
             EXPECT_EQ(provider->errorMessage(), QStringLiteral("Unsupported file type — select a .backup or .rsc file."));
             // One byte over the limit: 64 × 1024 × 1024 is 67,108,864.
             sync(provider->restoreFromFile(v7(), QByteArray(67'108'865, 'x'), QStringLiteral("a.backup")));
             EXPECT_EQ(provider->errorMessage(),
                       QStringLiteral("The selected file is larger than 64 MB — this does not look like a RouterOS backup."));
             // Exactly 64 MiB passes the checks and goes to the router (here a closed port).
             RouterBackupConnection closed = v6();
             closed.port = closedPort();
             sync(provider->restoreFromFile(closed, QByteArray(67'108'864, 'x'), QStringLiteral("a.backup")));
             // There must be an error, from the closed port, but not one that starts like the
             // texts for an empty or too large file. That places the failure after the size
             // checks.
             ASSERT_TRUE(provider->errorMessage());
             EXPECT_FALSE(provider->errorMessage()->startsWith(QStringLiteral("The selected file")));
         }},
        {"deleting an unknown id sets no error and reloads",
         [&] {
             // Loading first tells the holder which router's list to reload. The row is then added
             // behind its back through the DAO, so a list of one after the delete can only come
             // from a reload.
             sync(provider->loadLocalBackups(QStringLiteral("127.0.0.1")));
             storeBackup(QStringLiteral("later.backup"), "x");
             const auto result = sync(provider->deleteLocalBackup(999));
             EXPECT_EQ(result.deletion, RouterBackupApprovalTarget::Deletion::gone);
             EXPECT_FALSE(provider->errorMessage());
             EXPECT_EQ(provider->localBackups().size(), 1u);
         }},
        {"an accepted restore keeps the reboot lock after it ends",
         [&] {
             const RouterBackupRecord row = storeBackup(QStringLiteral("R.backup"), randomBytes(4000));
             sync(provider->restoreBackup(v7(), row.id));
             EXPECT_FALSE(provider->isBusy());
             EXPECT_TRUE(provider->isRebooting());
             // The peer outlives the cases, so an exact match also shows that no earlier case made
             // it load a backup.
             EXPECT_EQ(rest.model().loadedBackups(), std::vector<std::string>{"R.backup"});
             // The next operation lifts it.
             sync(provider->deleteLocalBackup(row.id));
             EXPECT_FALSE(provider->isRebooting());
         }},
        {"restoring a row whose file is gone",
         [&] {
             const RouterBackupRecord row = storeBackup(QStringLiteral("gone.backup"), "x");
             QFile::remove(row.localFilePath);
             sync(provider->restoreBackup(v7(), row.id));
             EXPECT_EQ(provider->errorMessage(), QStringLiteral("Backup file not found on device: ") + row.localFilePath +
                                                     QStringLiteral(". The file may have been moved or deleted externally."));
             sync(provider->restoreBackup(v7(), 4242));
             EXPECT_EQ(provider->errorMessage(), QStringLiteral("Backup record #4242 not found in local database."));
         }},
        {"a push without Drive reads no file",
         [&] {
             RouterBackupRecord row = storeBackup(QStringLiteral("p.backup"), "x");
             // Just this copy of the row gets the bad path. Trying to open it would fail, so the
             // missing error shows that the Drive check comes before the read.
             row.localFilePath = QStringLiteral("/nonexistent/p.backup");
             sync(provider->pushToCloud(row));
             EXPECT_EQ(provider->cloudUploadStateFor(row.id), DriveUploadState::notConfigured);
             EXPECT_FALSE(provider->errorMessage());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows, files and the holder itself are renewed, which also drops an old error text or
        // reboot lock. The router's flash is not cleared here, so the cases use backup names of
        // their own.
        runJob(*db, [](DbSession& s) { s.customStatement(QStringLiteral("DELETE FROM local_router_backups")); });
        QDir(routerFolder()).removeRecursively();
        provider = std::make_unique<MikrotikBackupProvider>(
            factory, dao, MikrotikBackupProvider::Options{documents.path(), drive->service, nullptr});
        c.run();
    }
}

TEST_F(RouterBackupProvider, PushAndSyncWithTheDrivePeer)
{
    drive->configure();
    const QString folder = routerDriveFolder();
    const RouterBackupRecord local = storeBackup(QStringLiteral("AP-1.backup"), randomBytes(2048));
    sync(provider->loadLocalBackups(QStringLiteral("127.0.0.1")));

    // A second push while the first runs does nothing; the first lands in the router's folder.
    auto first = provider->pushToCloud(local);
    EXPECT_EQ(provider->cloudUploadStateFor(local.id), DriveUploadState::uploading);
    sync(provider->pushToCloud(local));
    sync(std::move(first));
    EXPECT_EQ(provider->cloudUploadStateFor(local.id), DriveUploadState::success);
    std::vector<DriveItem> inFolder = drive->peer->children(folder);
    ASSERT_EQ(inFolder.size(), 1u);
    // This relies on randomBytes giving the same bytes for the same length on each call.
    EXPECT_EQ(inFolder[0].content, randomBytes(2048));
    EXPECT_EQ(inFolder[0].mimeType, QStringLiteral("application/octet-stream"));
    EXPECT_EQ(provider->localBackups().front().cloudFileId, inFolder[0].id);

    // Only names already stored: nothing recovered.
    sync(provider->syncFromCloud(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(provider->lastSyncRecovered(), 0);
    EXPECT_FALSE(provider->errorMessage());

    // New copies come back as RouterOS 7 rows marked on Drive; a name that would leave the
    // router's folder is skipped and counted in the error.
    drive->peer->addFile(QStringLiteral("old.rsc"), folder, "/ip address\n", QStringLiteral("text/plain"));
    // Joined to the router's folder, this name would resolve to mikrotik_backups/x.backup, one
    // level up, which is the path checked below.
    drive->peer->addFile(QStringLiteral("../x.backup"), folder, "evil", QStringLiteral("application/octet-stream"));
    sync(provider->syncFromCloud(QStringLiteral("127.0.0.1")));
    // Of the three files in the folder, old.rsc counts as recovered, ../x.backup as failed, and
    // AP-1.backup as neither because its name is already stored.
    EXPECT_EQ(provider->lastSyncRecovered(), 1);
    ASSERT_TRUE(provider->errorMessage());
    EXPECT_EQ(*provider->errorMessage(),
              QStringLiteral("1 Google Drive backup could not be downloaded or saved (1 recovered)."));
    EXPECT_FALSE(QFileInfo::exists(QDir(documents.path()).filePath(QStringLiteral("mikrotik_backups/x.backup"))));
    EXPECT_EQ(filesIn(routerFolder()), (QStringList{QStringLiteral("AP-1.backup"), QStringLiteral("old.rsc")}));
    const auto recovered = std::find_if(provider->localBackups().begin(), provider->localBackups().end(),
                                        [](const RouterBackupRecord& r) { return r.filename == QLatin1String("old.rsc"); });
    ASSERT_NE(recovered, provider->localBackups().end());
    EXPECT_EQ(recovered->routerOsVersion, 7);
    EXPECT_EQ(recovered->fileType, QStringLiteral("script"));
    EXPECT_EQ(provider->cloudUploadStateFor(recovered->id), DriveUploadState::success);
    // Qt's flags hold one hex digit each for owner, user, group and other. The mask drops the
    // owner digit, which Qt reports as well, and the rest must be 0x0600: user read and write,
    // nothing for group or other.
    EXPECT_EQ(QFile::permissions(recovered->localFilePath) & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);

    // Not configured: the sync says where to set Drive up.
    Preferences::instance().remove(GoogleDriveBackupService::kFolderIdKey);
    sync(provider->syncFromCloud(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(provider->errorMessage(),
              QStringLiteral("Google Drive not configured — go to Backup Center → Drive Connection (top right)."));
}

TEST_F(RouterBackupProvider, CreateWithDrivePushesTheNewBackup)
{
    startSshd();
    drive->configure();
    sync(provider->createBackup(v7(), QStringLiteral("AP-9"), BackupFileType::binary));
    ASSERT_EQ(provider->localBackups().size(), 1u);
    const std::int64_t id = provider->localBackups().front().id;
    // The push may outlast the create, so the test polls until the row in the holder's list
    // carries its Drive id.
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider->localBackups().front().cloudFileId.has_value(); }, 30'000));
    EXPECT_EQ(provider->cloudUploadStateFor(id), DriveUploadState::success);
}

TEST_F(RouterBackupProvider, AutomaticBackupsFollowTheFrequencyAndBackOff)
{
    startSshd();
    const QString key = MikrotikBackupProvider::kLastAutoKeyPrefix + QStringLiteral("127.0.0.1");
    std::optional<RouterBackupConnection> router = v7();
    // The lambda captures the variable by reference, so a later change to router reaches the next
    // check without attaching the source again.
    provider->attachRouterSource([&] { return router; });
    EXPECT_FALSE(provider->isAutoTimerArmed());  // manual

    // Daily, last automatic backup 23 hours ago: skipped; 24 hours: taken.
    Preferences::instance().setInt(key, clock.nowMs() - 23 * 3'600'000LL);
    provider->setAutoFrequency(BackupFrequency::daily);
    EXPECT_EQ(Preferences::instance().getInt(MikrotikBackupProvider::kFrequencyKey), 1);
    EXPECT_TRUE(provider->isAutoTimerArmed());
    // Gives a check queued by the frequency change the chance to run, so that the idle holder and
    // the empty table mean it was skipped and not just pending.
    QCoreApplication::processEvents();
    EXPECT_FALSE(provider->isBusy());
    EXPECT_TRUE(rows().empty());

    // 23 h plus 3,600,000 ms is exactly 24 h, so the daily limit has to count as reached when the
    // age equals it.
    clock.advanceMs(3'600'000);  // the 300 s check comes round at 24 h
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rows().empty() && !provider->isBusy(); }, 60'000));
    EXPECT_TRUE(rows().front().filename.startsWith(QStringLiteral("AP-127-0-0-1_auto_")));
    EXPECT_EQ(Preferences::instance().getInt(key), clock.nowMs());

    // A failed run: no new try for 30 minutes, however often the check comes.
    Preferences::instance().remove(key);
    // With the stored time removed a backup is due at once, so the wrong password is what makes
    // this run fail.
    router->password = QStringLiteral("wrong");
    sync(provider->runAutoTick());
    ASSERT_TRUE(provider->errorMessage());
    const auto afterFailure = rest.requests().size();
    clock.advanceMs(29 * 60'000);
    sync(provider->runAutoTick());
    // An unchanged request count shows that the router was not even contacted, neither by the
    // direct tick nor by timer checks during the 29 minutes.
    EXPECT_EQ(rest.requests().size(), afterFailure);
    // A frequency change lifts the wait and checks at once.
    router->password = kPassword;
    provider->setAutoFrequency(BackupFrequency::weekly);
    // The failed run left no stored time, so the weekly backup is due straight away. The second
    // row joins the one from the daily run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == 2 && !provider->isBusy(); }, 60'000));
    EXPECT_FALSE(provider->errorMessage());

    provider->setAutoFrequency(BackupFrequency::manual);
    EXPECT_FALSE(provider->isAutoTimerArmed());
}

TEST_F(RouterBackupProvider, NoAutomaticBackupInDevicePreview)
{
    DevicePreview::configure({QStringLiteral("--device=phone")});
    std::optional<RouterBackupConnection> router = v7();
    provider->attachRouterSource([&] { return router; });
    provider->setAutoFrequency(BackupFrequency::daily);
    EXPECT_FALSE(provider->isAutoTimerArmed());
    // The direct call goes past the timer, so the preview has to be refused in the tick itself as
    // well as when arming.
    sync(provider->runAutoTick());
    EXPECT_TRUE(rest.requests().isEmpty());
}

TEST_F(RouterBackupProvider, StoredFrequencyIsLoadedWhenTheSourceIsAttached)
{
    const struct {
        std::optional<int> stored;
        BackupFrequency expected;
    } cases[] = {{std::nullopt, BackupFrequency::manual}, {2, BackupFrequency::weekly}, {7, BackupFrequency::manual}};
    // The case without a stored value must come first: a value written by a later case stays in
    // the preferences. The 7 matches no frequency and falls back to manual.
    for (const auto& c : cases) {
        if (c.stored)
            Preferences::instance().setInt(MikrotikBackupProvider::kFrequencyKey, *c.stored);
        MikrotikBackupProvider fresh(factory, dao, {documents.path(), drive->service, nullptr});
        // A source with no router to offer keeps an armed timer from starting a backup, so loading
        // and arming are tested alone.
        fresh.attachRouterSource([] { return std::nullopt; });
        EXPECT_EQ(fresh.autoFrequency(), c.expected);
        EXPECT_EQ(fresh.isAutoTimerArmed(), c.expected != BackupFrequency::manual);
    }
}
