// Pictures of the backup centre inside the root view, English and Arabic, the desktop window and
// the phone preview: the hub wide and narrow over a business-like database with a year of
// archives, two routers' backups and Drive copies; each dialog; the restore confirmation; the
// router's reboot banner and the restart banner. Saved only when KIV_SCREENSHOT_DIR names a
// folder; the checks hold either way.

#include "backups/backup_test_helpers.h"
#include "console/root_view_fixture.h"
#include "visible_dialog.h"

#include "core/data/local/local_router_backups_dao.h"
#include "core/network/mikrotik_backup/mikrotik_backup_adapter_factory.h"
#include "core/network/mikrotik_backup/router_backup_paths.h"
#include "core/repositories/i_clients_repository.h"
#include "core/routing/app_routes.h"
#include "features/backups/data/mikrotik_backup_provider.h"
#include "features/backups/screens/backup_hub_screen.h"
#include "features/backups/services/archive_backup_service.h"
#include "features/backups/services/backup_engine.h"
#include "features/backups/widgets/mikrotik_backup_card.h"
#include "features/backups/widgets/settings_backup_tab.h"
#include "shell/shell_fixture.h"
#include "support/seeded_business.h"
#include "support/ssh/sshd_peer.h"
#include "widgets/kiv_segmented_slicer.h"
#include "widgets/navigator.h"

#include <QDialog>
#include <QListView>
#include <QStackedWidget>

namespace kiv::test {
namespace {

// Both tests run four rounds, desktop then phone, each in English and Arabic, over data that
// seedOnce() lays down in the first round only. openHub() starts the app, brings the hub up and
// waits until its lists are loaded; shoot() and shootDialog() then take the pictures. A round must
// leave the four local backups of the connected router in place, because the next openHub() waits
// for exactly that number.
class BackupScreenshots : public RootViewFixture {
protected:
    // Slicer animations and the message presenter are static settings shared by the whole process,
    // so TearDown has to put both back. With animations off and messages swallowed, a picture
    // can't catch a slicer mid-move or a passing message.
    void SetUp() override
    {
        RootViewFixture::SetUp();
        KivSegmentedSlicer::setAnimationsEnabled(false);
        FloatingMessages::setPresenter([](const FloatingMessage&) {});
    }
    void TearDown() override
    {
        KivSegmentedSlicer::setAnimationsEnabled(true);
        FloatingMessages::setPresenter({});
        // Released by hand so that the Drive setup goes before the base fixture is torn down; left
        // to the destructor it would outlive that step.
        drive.reset();
        RootViewFixture::TearDown();
    }

    // Runs after startApp(), since it works through the services in the container. The flag
    // belongs to the fixture object, and each test gets a new one, so every test seeds once and
    // its later rounds reuse the data.
    void seedOnce()
    {
        if (m_seeded)
            return;
        // Set before the work, so a seeding that stops at the assertion below is not repeated over
        // half-written data in the next round.
        m_seeded = true;
        auto db = getIt().getShared<AppDatabase>();
        seedBusiness(*db, *getIt().getShared<IClientsRepository>(), Preferences::instance(), QDateTime::currentDateTime());
        const QDateTime now = QDateTime::currentDateTime();
        // Two routers' configuration backups, some on Drive (in the archives too).
        auto dao = getIt().getShared<LocalRouterBackupsDao>();
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const struct {
            const char* router;
            const char* name;
            int daysAgo;
            bool onDrive;
        } rows[] = {{"127.0.0.1", "AP-127-0-0-1_auto_weekly.backup", 1, true},
                    {"127.0.0.1", "AP-Tower-01_before-upgrade.backup", 9, true},
                    {"127.0.0.1", "hotspot-profile-export.rsc", 20, false},
                    {"127.0.0.1", "AP-127-0-0-1_20260101-0900.backup", 40, false},
                    {"10.0.0.2", "AP-10-0-0-2_auto.backup", 2, false}};
        for (const auto& r : rows) {
            const QString name = QString::fromLatin1(r.name);
            const QString path = *RouterBackupPaths::localFilePath(docs, QString::fromLatin1(r.router), name);
            // The age also varies the size: 1 day gives 5096 bytes, 40 days give 44096.
            writeBytes(path, QByteArray(4096 + r.daysAgo * 1000, 'x'));
            auto row = LocalRouterBackupsCompanion::insert(QString::fromLatin1(r.router), name, path,
                                                           name.endsWith(QLatin1String(".rsc")) ? QStringLiteral("script")
                                                                                                : QStringLiteral("binary"),
                                                           now.addDays(-r.daysAgo), 7);
            if (r.onDrive)
                row.cloudFileId = std::optional<QString>(QStringLiteral("drive-") + name);
            // The rows must be in before createArchive() below, so that the archives hold them
            // too; the banner test restores an archive and then counts these backups again.
            sync(dao->insertBackup(row));
        }
        // A year of monthly archives.
        ArchiveBackupService& archives = ArchiveBackupService::instance();
        // One real archive is made by the service and the others are copies of it, so each one can
        // be restored.
        const std::optional<ArchiveRecord> first = sync(archives.createArchive());
        ASSERT_TRUE(first);
        // Months 1 to 11 back give eleven copies, twelve archives with the first. addMonths()
        // falls back to a month's last day when needed (31 March becomes the end of February), so
        // no month is skipped or doubled.
        for (int month = 1; month < 12; ++month) {
            const QDateTime at = now.addMonths(-month);
            const QString path = QDir(archives.archiveFolder()).filePath(ArchiveBackupService::archiveFileName(at));
            QFile::copy(first->filePath, path);
            QFile f(path);
            // setFileTime() works only on an open file, and ReadWrite, unlike WriteOnly alone,
            // keeps the copied content.
            f.open(QIODevice::ReadWrite);
            // A fresh copy would carry the present time; this makes the file's time agree with the
            // month in its name.
            f.setFileTime(at, QFileDevice::FileModificationTime);
        }
        drive = std::make_unique<DriveSetup>();
        drive->configure();
        // The month is padded to two digits, giving 202601 to 202604 in the names, and the sizes
        // grow from 2048 to 8192 bytes.
        for (int i = 0; i < 4; ++i)
            drive->peer->addFile(QStringLiteral("kiv_backup_2026%1_0900.kivdb").arg(i + 1, 2, 10, QLatin1Char('0')),
                                 drive->rootId, QByteArray(2048 * (i + 1), 'd'));
    }

    // The owner is set before the app starts, and the data is seeded before the hub opens, so the
    // hub's first load already finds it. The checks are EXPECT because gtest's ASSERT can't be
    // used in a function that returns a value; callers assert on the returned pointer.
    BackupHubScreen* openHub(const QString& lang, bool phone)
    {
        RbacSession::setActiveUser(ownerUser());
        startApp(lang, phone);
        seedOnce();
        EXPECT_TRUE(sync(app->tree().read<RouterConfigProvider>().connectToRouter(routerConfig())));
        app->navigator().pushNamed(routes::systemManagement);
        settle();
        // The Backup Center card of the system management hub.
        QWidget* page = app->navigator().currentWidget();
        auto* card = page ? page->findChild<QAbstractButton*>(QStringLiteral("hub_card_backup_center")) : nullptr;
        EXPECT_TRUE(card) << (page ? page->objectName().toStdString() : std::string("no page"));
        if (card)
            card->click();
        settle();
        auto* hub = qobject_cast<BackupHubScreen*>(app->navigator().currentWidget());
        EXPECT_TRUE(hub);
        // The tab is looked up only after the hub reports itself built.
        EXPECT_TRUE(waitUntil([&] { return hub->isBuilt(); }));
        auto* tab = hub->findChild<SettingsBackupTab*>();
        // At least twelve, not exactly, which leaves room for archives added beyond the seeded
        // ones.
        EXPECT_TRUE(waitUntil([&] { return tab->archives().size() >= 12; }));
        MikrotikBackupProvider& backups = app->tree().read<MikrotikBackupProvider>();
        EXPECT_TRUE(waitUntil([&] { return backups.localBackups().size() == 4; }));
        EXPECT_TRUE(waitUntil([&] { return hub->driveConfigured() == true; }));
        return hub;
    }
    // The list's tiles stand one under the other, each where the one above it ends.
    static void expectTilesFollowEachOther(QListView* list)
    {
        // QRect::bottom() is top plus height minus one, hence the +1: a tile at top 0 with height
        // 72 has bottom 71, and the next must start at 72. A list with fewer than two rows passes
        // unchecked.
        for (int r = 1; r < list->model()->rowCount(); ++r)
            EXPECT_EQ(list->visualRect(list->model()->index(r, 0)).top(),
                      list->visualRect(list->model()->index(r - 1, 0)).bottom() + 1)
                << list->objectName().toStdString() << " row " << r;
    }
    void shoot(const QString& name, const QString& lang, bool phone, QWidget* what = nullptr)
    {
        // Without a widget given, the whole app window is shot. The width passed on depends on the
        // phone flag alone, so the desktop shots taken at 1000 still pass 1280.
        settle();
        saveScreenshot(what ? what : app.get(), name, lang, phone ? 412 : 1280);
    }
    // Shoots the dialog the flow opens, then cancels it.
    template <typename Flow>
    void shootDialog(const char* key, const QString& name, const QString& lang, bool phone, Flow&& flow)
    {
        // The task is held while the dialog is open, since the flow is still waiting for its
        // answer.
        auto task = flow();
        QDialog* dialog = visibleDialog<QDialog>(key);
        ASSERT_TRUE(dialog) << key;
        settle();
        saveScreenshot(dialog, name, lang, phone ? 412 : 1280);
        // The answer comes before sync(), which would otherwise wait for a flow that can't end.
        // Cancelling also keeps the seeded backups and archives unchanged for the following shots.
        dialog->reject();
        sync(std::move(task));
    }

    // Null until seedOnce() has run.
    std::unique_ptr<DriveSetup> drive;
    bool m_seeded = false;
};

TEST_F(BackupScreenshots, HubDialogsAndBanners)
{
    for (const bool phone : {false, true}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(lang.toStdString() + (phone ? " phone" : " desktop"));
            BackupHubScreen* hub = openHub(lang, phone);
            ASSERT_TRUE(hub);
            // These pointers are used again after the window is resized, so the hub must keep the
            // same card and tab when it changes layout.
            auto* card = hub->findChild<MikrotikBackupCard*>();
            auto* tab = hub->findChild<SettingsBackupTab*>();
            if (!phone) {
                EXPECT_TRUE(hub->currentLayout().wide);
                expectTilesFollowEachOther(tab->archiveList());
                shoot(QStringLiteral("backup_hub_wide"), lang, phone);
                app->resize(1000, 720);
                settle();
                EXPECT_FALSE(hub->currentLayout().wide);
                shoot(QStringLiteral("backup_hub_narrow_kiv"), lang, phone);
                hub->setCurrentTab(1);
                shoot(QStringLiteral("backup_hub_narrow_router"), lang, phone);
                // Back to the full width, so that the dialogs below open over the wide layout
                // again.
                app->resize(1280, 720);
            } else {
                EXPECT_EQ(hub->currentLayout().selector, BackupHubSelector::slicer);
                // The page fits the phone's screen: its end is not cut off.
                EXPECT_EQ(hub->width(), 412);
                EXPECT_LE(hub->minimumSizeHint().width(), 412);
                expectTilesFollowEachOther(tab->archiveList());
                shoot(QStringLiteral("backup_hub_phone_kiv"), lang, phone);
                hub->setCurrentTab(1);
                shoot(QStringLiteral("backup_hub_phone_router"), lang, phone);
                hub->setCurrentTab(0);
                tab->setView(true);
                // Waits for the Drive list, so that the picture shows loaded files.
                sync(tab->refreshCloudList());
                shoot(QStringLiteral("backup_hub_phone_cloud"), lang, phone);
                tab->setView(false);
            }
            shootDialog("drive_connection_dialog", QStringLiteral("backup_drive_dialog"), lang, phone,
                        [&] { return hub->openDriveConnection(); });
            shootDialog("backup_name_dialog", QStringLiteral("backup_name_dialog"), lang, phone,
                        [&] { return card->createFlow(); });
            // One id serves both the restore and the delete dialog, which works because each flow
            // is cancelled.
            const std::int64_t firstId =
                app->tree().read<MikrotikBackupProvider>().localBackups().front().id;
            shootDialog("backup_confirm_dialog", QStringLiteral("backup_router_restore_confirm"), lang, phone,
                        [&] { return card->restoreFlow(firstId); });
            shootDialog("backup_delete_dialog", QStringLiteral("backup_router_delete_confirm"), lang, phone,
                        [&] { return card->deleteFlow(firstId); });
            const QString archive = tab->archives().front().filePath;
            shootDialog("backup_confirm_dialog", QStringLiteral("backup_database_restore_confirm"), lang, phone,
                        [&] { return tab->restoreArchive(archive); });
        }
    }
}

TEST_F(BackupScreenshots, RebootAndRestartBanners)
{
    if (!SshdPeer::available())
        GTEST_SKIP() << "sshd or the cwrap wrappers are missing";
    // The router model's flash and the SSH user's home are the same folder, so a file sent over
    // SFTP is there for the model to find. Declared before the server, the folder is removed after
    // it.
    QTemporaryDir flash;
    model->setFlashFolder(flash.path());
    SshdPeer::Options options;
    options.user = kUser;
    options.password = kPassword;
    options.home = flash.path();
    SshdPeer sshd(options);
    ASSERT_TRUE(sshd.start()) << sshd.error().toStdString();
    // A function because it is needed twice: the port is known only once sshd has started, and the
    // adapter factory holding the timings is replaced with the container at the end of each round.
    const auto aimTransfers = [&] {
        MikrotikBackupAdapterFactory::Timings timings;
        timings.v6.transfer.sftpPort = sshd.port();
        timings.v7.beforeLookup = std::chrono::milliseconds(10);
        timings.v7.load = std::chrono::milliseconds(500);
        getIt().getShared<MikrotikBackupAdapterFactory>()->setTimings(timings);
    };
    aimTransfers();
    for (const bool phone : {false, true}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(lang.toStdString() + (phone ? " phone" : " desktop"));
            // The restart flag is static and outlives the app and the container; left from the
            // round before, it would put the restart banner into the reboot picture.
            BackupEngine::resetRestartRequiredForTests();
            BackupHubScreen* hub = openHub(lang, phone);
            ASSERT_TRUE(hub);
            MikrotikBackupProvider& backups = app->tree().read<MikrotikBackupProvider>();
            hub->setCurrentTab(1);
            // A copy, so it stays valid if the provider reloads its list during the restore.
            const RouterBackupRecord row = backups.localBackups().front();
            sync(backups.restoreBackup(
                RouterBackupConnection{QStringLiteral("127.0.0.1"), restPeer->tlsPort(), kUser, kPassword, 7}, row.id));
            EXPECT_TRUE(backups.isRebooting());
            shoot(QStringLiteral("backup_router_rebooting"), lang, phone);
            sync(backups.deleteLocalBackup(-1));  // the next operation lifts the lock
            EXPECT_FALSE(backups.isRebooting());

            // A database restore: the lasting restart banner naming the kept copy.
            hub->setCurrentTab(0);
            auto* tab = hub->findChild<SettingsBackupTab*>();
            // The monthly archives are copies of the first, so restoring one brings back the same
            // router rows the next round counts.
            auto task = tab->restoreArchive(tab->archives().back().filePath);
            QDialog* confirm = visibleDialog<QDialog>("backup_confirm_dialog");
            ASSERT_TRUE(confirm);
            // Accepted here, unlike in shootDialog(), because the restore has to go through for
            // the banner to appear.
            confirm->accept();
            sync(std::move(task));
            EXPECT_TRUE(hub->isRestartBannerShown());
            shoot(QStringLiteral("backup_restart_banner"), lang, phone);
            // Opened again before the restart, the hub asks for it as soon as its tab is there.
            app->navigator().pop();
            settle();
            auto* again = app->navigator().currentWidget()->findChild<QAbstractButton*>(QStringLiteral("hub_card_backup_center"));
            ASSERT_TRUE(again);
            again->click();
            settle();
            // The popped screen must not be used any more, so the pointer is taken anew.
            hub = qobject_cast<BackupHubScreen*>(app->navigator().currentWidget());
            ASSERT_TRUE(hub);
            ASSERT_TRUE(waitUntil([&] { return hub->isBuilt(); }));
            // This is a new screen, so the need to restart must be kept outside the hub widget.
            EXPECT_TRUE(hub->isRestartBannerShown());
            // The next round is a new start of the program, on the restored database.
            app.reset();
            getIt().reset();
            registerDependencies(getIt());
            getIt().registerSingleton<SecureStorageService>(storage);
            getIt().registerSingleton<TofuCertificateStore>(pins);
            aimTransfers();
        }
    }
}

}  // namespace
}  // namespace kiv::test
