// The database backup tab over the real engine and archive service, a database in the test's
// documents folder, scripted file picks and the Drive peer: who may press what, every restore's
// checks, confirmation and safety copy, and the restart that a replaced database needs.

#include "backups/backup_test_helpers.h"
#include "visible_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/platform/file_picker.h"
#include "core/utils/clock.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/backups/models/backup_tile_model.h"
#include "features/backups/services/archive_backup_service.h"
#include "features/backups/services/backup_engine.h"
#include "features/backups/services/kiv_backup_payload.h"
#include "features/backups/widgets/backup_confirm_dialog.h"
#include "features/backups/widgets/settings_backup_tab.h"
#include "providers/settings_provider.h"
#include "shell/shell_fixture.h"
#include "support/screen_helpers.h"

#include <QListView>
#include <QPushButton>
#include <QSignalSpy>

#include <filesystem>

using namespace kiv;
using namespace kiv::test;

namespace {

using Json = nlohmann::ordered_json;
// Expected messages are built from the English table, so they match as long as the fixture's
// LocaleProvider also yields English. No test here changes its language.
const AppStrings tabTestEn{QStringLiteral("en")};

// Stands in for the system file dialog. One answer is taken per call, in order, and the requested
// extensions are ignored, so a test scripts the picks and not the filters.
class ScriptedPicker : public FilePicker {
public:
    QStringList answers;  // empty text: cancelled
    QCoro::Task<std::optional<QString>> pickFile(QStringList) override
    {
        // An exhausted list gives an empty text and so counts as a cancel. A test that scripts one
        // path therefore gets a declined dialog for a further pick instead of a crash in
        // takeFirst.
        const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
        if (answer.isEmpty())
            co_return std::nullopt;
        co_return answer;
    }
};

// A database of this program with `cards` cards, as another install would have it.
QByteArray programDatabase(int cards, const QString& extraSql = {})
{
    // The folder is deleted when the function returns, which is why the result is the file's
    // content and not its path. Callers write it wherever the test needs it.
    QTemporaryDir dir;
    {
        // The inner scope ends this connection before the file is read as plain bytes. The
        // checkpoint and the close come first because the main file alone must hold all the rows:
        // no journal travels with the returned bytes.
        AppDatabase other(dir.path());
        seedBusinessRows(other, cards, 1000);
        checkpoint(other);
        sync(other.close());
    }
    // Extra SQL runs on the closed file from outside the program, so it can set what AppDatabase
    // would not write itself, such as a user_version of 21.
    const QString path = QDir(dir.path()).filePath(AppDatabase::fileName());
    if (!extraSql.isEmpty())
        sqliteCli(path, extraSql);
    return readBytes(path);
}

// A JSON backup of these tables with its checksum.
QByteArray payloadText(const Json& tables, const Json& counts = Json::object())
{
    // The checksum covers the tables alone. The record counts can therefore state anything and the
    // payload still passes, which a later test uses by stating 1,250 rows for a payload of two.
    Json root = {{"kiv_backup",
                  {{"format_version", 1}, {"record_counts", counts}, {"tables", tables},
                   {"checksum", KivBackupPayload::checksumOf(tables).toStdString()}}}};
    return QByteArray::fromStdString(root.dump());
}

// Holds the services the tab refers to, the scripted picker and the messages shown. The usual
// order is to prepare data and files, call makeTab, then start a flow on the tab and answer its
// dialog.
class DatabaseBackupTab : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The restart flag is static and outlives a test. Left set by one restore, it would lock
        // the buttons of the next test's tab, so it is cleared here and again in TearDown.
        BackupEngine::resetRestartRequiredForTests();
        // The presenter captures this fixture, so TearDown has to replace it before the fixture is
        // destroyed.
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
        FilePicker::setInstance(picker);
        // Three cards are the starting point of the counts below: adding 4 gives the 7 of the
        // archive test, adding 1 the 4 of the failed swap.
        db = registerSeededDatabase(3);
        rbac.setActiveUser(ownerUser());
        // A frequency other than Manual is needed for a failed push to be queued. The push test
        // relies on this value first and then switches to Manual.
        settings.setBackupFrequency(BackupFrequency::daily);
    }
    void TearDown() override
    {
        // The tab goes first, while the services it refers to, the picker and the presenter are
        // still in place.
        tab.reset();
        FilePicker::setInstance(nullptr);
        FloatingMessages::setPresenter({});
        BackupEngine::resetRestartRequiredForTests();
    }
    void makeTab()
    {
        // The database is passed as a function, so the tab asks for the fixture's current one and
        // a test can put a reopened database into db. A test that needs the prepare hook sets it
        // before calling makeTab.
        SettingsBackupTab::Services services{settings, rbac, ApprovalService::instance(), locale, archives,
                                             [this] { return db; }, BackupEngine::defaultDatabaseFile(), prepare};
        tab = std::make_unique<SettingsBackupTab>(services);
        // A new spy comes with each tab, so restart counts begin at zero after a simulated
        // restart.
        restarts = std::make_unique<QSignalSpy>(tab.get(), &SettingsBackupTab::restartRequired);
        tab->resize(520, 700);
        tab->show();
        // The archive list loads asynchronously. Waiting until the model has as many rows as the
        // service lists keeps the tests from reading row 0 or the first archive too early.
        ASSERT_TRUE(waitUntil([&] { return tab->archiveModel()->rowCount() == int(sync(archives.listArchives()).size()); }));
    }
    // The confirmation once the candidate passed its checks; none when nothing opened.
    BackupConfirmDialog* confirmation() { return visibleDialog<BackupConfirmDialog>("backup_confirm_dialog", 3000); }
    QString confirmText(BackupConfirmDialog* d, int row) const
    {
        // The value labels are numbered from 0 in the order shown. For a restore from a file or an
        // archive, 0 is the live data, 1 the source and 2 what the backup holds.
        return findByKey<QLabel>(d, QStringLiteral("backup_confirm_value_%1").arg(row))->text();
    }
    // Runs a restore flow, answering its confirmation; false when none opened.
    bool restoreAnswering(QCoro::Task<void> flow, bool yes = true, QStringList* rows = nullptr)
    {
        // A QCoro task starts running when it is created, so the flow passed in is already under
        // way and may be waiting at its dialog. It has to be answered before sync, which would
        // otherwise wait for a click that does not come.
        BackupConfirmDialog* dialog = confirmation();
        if (dialog) {
            // Texts are copied before the click, while the dialog is surely there. The loop stops
            // at the first missing row: a database restore gives 3 rows, while a JSON payload with
            // stated counts gives a fourth.
            if (rows)
                for (int i = 0; i < 4 && dialog->findChild<QLabel*>(QStringLiteral("backup_confirm_value_%1").arg(i)); ++i)
                    *rows << confirmText(dialog, i);
            QTest::mouseClick(yes ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
        }
        // Runs the flow to its end even when no dialog opened, so that a refusal's message has
        // arrived before the caller looks at lastMessage.
        sync(std::move(flow));
        return dialog != nullptr;
    }
    QString lastMessage() const { return messages.empty() ? QString() : messages.back().text; }
    QStringList archiveNames() const
    {
        QStringList names;
        // The cast is needed because this helper is const while listing goes through a non-const
        // service. It reads names and changes nothing in the fixture.
        for (const ArchiveRecord& r : sync(const_cast<ArchiveBackupService&>(archives).listArchives()))
            names << r.name;
        return names;
    }

    // Shared with the service locator. A simulated restart has to replace both this pointer and
    // the registration, or the two would refer to different connections.
    std::shared_ptr<AppDatabase> db;
    LocaleProvider locale;
    RbacProvider rbac;
    SettingsProvider settings;
    ArchiveBackupService archives;
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
    // Empty except in the failed swap test, which uses it to reach the engine a restore creates
    // and change its rename step.
    std::function<void(BackupEngine&)> prepare;
    std::unique_ptr<SettingsBackupTab> tab;
    std::unique_ptr<QSignalSpy> restarts;
    std::vector<FloatingMessage> messages;
    QTemporaryDir files;
};

}  // namespace

TEST_F(DatabaseBackupTab, WhoMayPressWhat)
{
    // The archive must exist before the tab is built, because the checks read the actions of row 0
    // and the delete takes the first archive.
    ASSERT_TRUE(sync(archives.createArchive()));
    makeTab();
    // An action that is absent from the list is not offered at all, while the ending ":off" marks
    // one that is shown but disabled. The delegate has no restore entry, whereas the read-only
    // user still sees a grey push.
    const struct {
        const char* who;
        SystemUser user;
        bool create, restoreFile;
        QStringList archiveActions;
        bool cloudRestore;
    } cases[] = {
        {"owner", ownerUser(), true, true, {"restore", "push", "delete"}, true},
        {"delegate", userWith({SystemPermission::canCreateBackups, SystemPermission::canDeleteBackups}), true, false,
         {"push", "delete"}, false},
        {"no create", userWith({SystemPermission::canDeleteBackups}), false, false, {"push:off", "delete"}, false},
        {"read-only", makeUser(QStringLiteral("p"), QStringLiteral("P"), SystemRole::kPartnerId), false, false, {"push:off"},
         false},
    };
    for (const auto& c : cases) {
        // The role changes under a tab that is already open and the checks follow without a wait,
        // so the tab has to update its buttons and tiles directly when the active user changes.
        rbac.setActiveUser(c.user);
        EXPECT_EQ(findByKey<QPushButton>(tab.get(), QStringLiteral("backup_tab_create"))->isEnabled(), c.create) << c.who;
        EXPECT_EQ(findByKey<QPushButton>(tab.get(), QStringLiteral("backup_tab_restore_file"))->isEnabled(), c.restoreFile)
            << c.who;
        EXPECT_EQ(findByKey<QPushButton>(tab.get(), QStringLiteral("backup_tab_upload"))->isEnabled(), c.create) << c.who;
        EXPECT_EQ(tab->archiveModel()->index(0, 0).data(BackupTileModel::ActionsRole).toStringList(), c.archiveActions)
            << c.who;
        // The Drive tiles are built straight from a record, so no Drive connection is needed to
        // check the role. Button 0 is the restore, and 1536 / 1024 gives the expected "1.5 KB".
        const auto cloud = driveFileTiles({GDriveFile{QStringLiteral("d1"), QStringLiteral("kiv_backup_x.kivdb"),
                                                      QStringLiteral("2025-01-01T10:00:00Z"), 1536}},
                                          rbac.isOwner(), false, tabTestEn);
        EXPECT_EQ(cloud[0].buttons[0].enabled, c.cloudRestore) << c.who;
        EXPECT_EQ(cloud[0].subtitle, QStringLiteral("2025-01-01 · 1.5 KB"));
    }
    // A delegate's delete files a request; the archive stays.
    rbac.setActiveUser(userWith({SystemPermission::canDeleteBackups}));
    // The flow stops at its question, so the task is kept, the dialog is answered, and only then
    // is the task run to its end.
    auto remove = tab->deleteArchive(tab->archives().front().filePath);
    auto* dialog = findByKey<QDialog>(nullptr, QStringLiteral("backup_tab_delete_dialog"));
    ASSERT_TRUE(dialog);
    QTest::mouseClick(findByKey<QPushButton>(dialog, QStringLiteral("confirm_dialog_confirm")), Qt::LeftButton);
    sync(std::move(remove));
    EXPECT_EQ(archiveNames().size(), 1);
    EXPECT_EQ(ApprovalService::instance().requests().size(), 1u);
}

TEST_F(DatabaseBackupTab, ArchiveRestoreShowsBothSidesKeepsACopyAndAsksForARestart)
{
    // Taken while the database holds 3 cards. The next step adds 4, so the backup and the live
    // data differ and a mix-up of the two sides would show in the confirmation.
    const std::optional<ArchiveRecord> old = sync(archives.createArchive());
    ASSERT_TRUE(old);
    seedBusinessRows(*db, 4, 100);  // now 7 cards
    makeTab();
    QStringList rows;
    ASSERT_TRUE(restoreAnswering(tab->restoreArchive(old->filePath), true, &rows));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].contains(QLatin1String("7 cards"))) << rows[0].toStdString();  // the live data
    EXPECT_TRUE(rows[0].contains(QLatin1String("2 shops")));
    EXPECT_TRUE(rows[1].startsWith(old->name));
    EXPECT_TRUE(rows[2].contains(QLatin1String("3 cards"))) << rows[2].toStdString();  // the backup
    EXPECT_EQ(lastMessage(), tabTestEn.bknRestoredFrom(old->name));
    EXPECT_TRUE(BackupEngine::restartRequired());
    ASSERT_EQ(restarts->size(), 1);
    // The copy taken first is listed, and the restart banner names it.
    const QStringList names = archiveNames();
    const auto safety = std::find_if(names.begin(), names.end(),
                                     [](const QString& n) { return n.endsWith(QLatin1String("_pre_restore.zip")); });
    ASSERT_NE(safety, names.end());
    // The restart signal carries its text as first argument. It has to name the safety copy, since
    // that file is the way back to the replaced data.
    EXPECT_TRUE(restarts->at(0).at(0).toString().contains(*safety));
    // Tiles are looked up by full file path, so the tab must have reloaded its list after the copy
    // was made; otherwise rowOf would give -1.
    EXPECT_NE(tab->archiveModel()->rowOf(QDir(archives.archiveFolder()).filePath(*safety)), -1);
    // Until the restart nothing more changes the database.
    EXPECT_FALSE(findByKey<QPushButton>(tab.get(), QStringLiteral("backup_tab_create"))->isEnabled());
    EXPECT_FALSE(findByKey<QPushButton>(tab.get(), QStringLiteral("backup_tab_upload"))->isEnabled());
    EXPECT_FALSE(findByKey<QPushButton>(tab.get(), QStringLiteral("backup_tab_restore_file"))->isEnabled());
    // value(0) gives an empty text for an empty list, so missing actions make the comparison fail
    // instead of reading out of range.
    EXPECT_EQ(tab->archiveModel()->index(0, 0).data(BackupTileModel::ActionsRole).toStringList().value(0),
              QStringLiteral("restore:off"));

    // After the restart: 3 cards; restoring the safety copy brings the 7 back.
    tab.reset();
    // Imitates a new program start within one process: the tab is gone, the static flag is
    // cleared, and the old database leaves the locator before a new one is opened on the replaced
    // file and registered.
    BackupEngine::resetRestartRequiredForTests();
    getIt().unregister<AppDatabase>();
    db = std::make_shared<AppDatabase>();
    getIt().registerSingleton<AppDatabase>(db);
    EXPECT_EQ(cardCount(*db), 3);
    makeTab();
    ASSERT_TRUE(restoreAnswering(tab->restoreArchive(QDir(archives.archiveFolder()).filePath(*safety))));
    // Opens the file afresh, because db was opened before this second swap and is not the way to
    // see what now lies on disk.
    AppDatabase reopened;
    EXPECT_EQ(cardCount(reopened), 7);
}

TEST_F(DatabaseBackupTab, RefusedCandidatesLeaveTheLiveDatabaseUntouchedAndOpen)
{
    // A credit limit that a payload without shop S1 would leave pointing at nothing.
    runJob(*db, [](DbSession& s) {
        s.customUpdate(QStringLiteral("INSERT INTO shop_credit_limits (shop_id, credit_limit) VALUES ('S1', 100.0)"), {},
                       {QStringLiteral("shop_credit_limits")});
    });
    // Brings the new row into the main file before hashing. Without this, a later checkpoint would
    // change the file and the hash would differ although no restore had touched it.
    checkpoint(*db);
    const QByteArray before = sha256Of(dbPath());
    const QByteArray good = programDatabase(2);
    const QByteArray goodZip = makeZip({{"kiv_core.sqlite.archive_snap", good}});
    const Json shopRow = {{"id", "S9"}, {"name", "New"}};
    const Json otherShop = {{"id", "S2"}, {"name", "Souq"}};
    // The payload is built correctly and then only its checksum is changed, so the refusal can
    // come from nothing but the checksum comparison.
    Json badChecksum = Json::parse(payloadText({{"shops", Json::array({shopRow})}}).toStdString());
    badChecksum["kiv_backup"]["checksum"] = "00";
    // Pages past the schema overwritten: it opens, and only the integrity check finds the damage.
    QByteArray damaged = good;
    // Overwrites bytes 12288 to 16383, the fourth page at a page size of 4096. The length stays
    // the same, so the size of the file does not give the damage away.
    damaged.replace(3 * 4096, 4096, QByteArray(4096, '\xff'));
    // An empty message means the exact text is not compared. The confirmed flag marks the one case
    // that passes the checks before the dialog and fails later, during the write.
    const struct {
        const char* what;
        const char* file;
        QByteArray content;
        QString message;
        bool confirmed;  // the payload breaks only when written
    } cases[] = {
        {"truncated ZIP", "t.zip", goodZip.left(goodZip.size() / 2), QString(), false},
        {"schema 21", "s.sqlite", programDatabase(1, QStringLiteral("PRAGMA user_version = 21;")), tabTestEn.bknInvalidDb(), false},
        {"no vouchers table", "n.sqlite", sqliteFileFrom(QStringLiteral("CREATE TABLE t (x); PRAGMA user_version = 5;")),
         tabTestEn.bknInvalidDb(), false},
        {"damaged pages", "d.sqlite", damaged, tabTestEn.bknInvalidDb(), false},
        {"damaged pages in a ZIP", "d.zip", makeZip({{"kiv_core.sqlite", damaged}}), tabTestEn.bknInvalidDb(), false},
        {"cut short in a ZIP", "h.zip", makeZip({{"kiv_core.sqlite", good.left(good.size() / 2 + 100)}}),
         tabTestEn.bknInvalidDb(), false},
        {"bad checksum", "c.json", QByteArray::fromStdString(badChecksum.dump()), tabTestEn.bknBadChecksum(), false},
        {"a foreign key it breaks", "f.json", payloadText({{"shops", Json::array({otherShop})}}), QString(), true},
    };
    makeTab();
    // All cases run against the same tab and live database, so a case that closed the database or
    // left something behind would also be noticed in the ones after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        const QString path = files.filePath(QString::fromLatin1(c.file));
        writeBytes(path, c.content);
        const bool json = QString::fromLatin1(c.file).endsWith(QLatin1String(".json"));
        // The import asks twice, first for a database or ZIP and then for JSON. A JSON file is
        // therefore scripted as a cancelled first pick followed by its path.
        picker->answers = json ? QStringList{QString(), path} : QStringList{path};
        const bool opened = restoreAnswering(tab->importLocal());
        EXPECT_EQ(opened, c.confirmed);
        if (!c.message.isEmpty())
            EXPECT_EQ(lastMessage(), c.message);
        // This payload holds shop S2 alone while the credit limit refers to S1. Its checksum is
        // right, so the user is asked, and the foreign key stops the write afterwards.
        if (c.confirmed)
            EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Restore failed: "))) << lastMessage().toStdString();
        EXPECT_FALSE(BackupEngine::restartRequired());
        EXPECT_FALSE(db->isClosed());
        // The checkpoint comes before the hash so that a partial write still waiting in the log
        // would reach the file and change its hash.
        checkpoint(*db);
        EXPECT_EQ(sha256Of(dbPath()), before);
    }
    EXPECT_EQ(restarts->size(), 0);
}

TEST_F(DatabaseBackupTab, FileJsonAndDriveRestores)
{
    makeTab();
    // A database file on disk.
    const QString dbFile = files.filePath(QStringLiteral("other.sqlite"));
    writeBytes(dbFile, programDatabase(5));
    picker->answers = {dbFile};
    QStringList rows;
    ASSERT_TRUE(restoreAnswering(tab->importLocal(), true, &rows));
    EXPECT_TRUE(rows.value(1).startsWith(QStringLiteral("other.sqlite")));
    EXPECT_TRUE(rows.value(2).contains(QLatin1String("5 cards")));
    EXPECT_EQ(lastMessage(), tabTestEn.bknDbRestored());
    EXPECT_TRUE(BackupEngine::restartRequired());
    {
        // The scope closes this second connection before the next part reopens the database.
        AppDatabase reopened;
        EXPECT_EQ(cardCount(reopened), 5);
    }

    // A JSON payload (after a restart): rows per table shown, the rows written counted.
    tab.reset();
    BackupEngine::resetRestartRequiredForTests();
    getIt().unregister<AppDatabase>();
    db = std::make_shared<AppDatabase>();
    getIt().registerSingleton<AppDatabase>(db);
    makeTab();
    // The Arabic name checks that text outside ASCII survives the way from JSON bytes into the
    // database; it is read back and compared below.
    const Json tables = {{"shops", Json::array({{{"id", "S1"}, {"name", "سوق المدينة"}}, {{"id", "S2"}, {"name", "B"}}})}};
    const QString jsonFile = files.filePath(QStringLiteral("b.json"));
    // The stated counts are wrong on purpose: 1000 + 250 = 1250 against two rows in the tables.
    // The dialog shows both figures, and the final message must give the 2 rows written.
    writeBytes(jsonFile, payloadText(tables, {{"shops", 1000}, {"vouchers", 250}}));
    picker->answers = {QString(), jsonFile};
    rows.clear();
    ASSERT_TRUE(restoreAnswering(tab->importLocal(), true, &rows));
    EXPECT_EQ(rows.value(2), tabTestEn.bknSumRows(QStringLiteral("shops 2")));
    EXPECT_EQ(rows.value(3), tabTestEn.bknSumStated(1250));
    EXPECT_EQ(lastMessage(), tabTestEn.bknRecordsRestored(2));  // the rows written, not the 1,250 stated
    // A JSON restore writes rows through the open connection and replaces no file, so the program
    // can go on and the same db reads the new name.
    EXPECT_FALSE(BackupEngine::restartRequired());
    EXPECT_EQ(runJob(*db, [](DbSession& s) { return s.selectValue(QStringLiteral("SELECT name FROM shops WHERE id='S1'")).toText(); }),
              QStringLiteral("سوق المدينة"));

    // Drive: a ZIP without a database is not a backup; a JSON copy restores like the file.
    DriveSetup drive;
    drive.configure();
    // The Drive files share the ending and the MIME type whether they hold a ZIP or JSON, so the
    // restore has to tell the kind from the content.
    drive.peer->addFile(QStringLiteral("kiv_backup_zip.kivdb"), drive.rootId, makeZip({{"readme.txt", "hello there"}}),
                        QStringLiteral("application/x-sqlite3"), QStringLiteral("z1"));
    drive.peer->addFile(QStringLiteral("kiv_backup_json.kivdb"), drive.rootId, payloadText(tables),
                        QStringLiteral("application/x-sqlite3"), QStringLiteral("j1"));
    sync(tab->refreshCloudList());
    EXPECT_EQ(tab->cloudModel()->rowCount(), 2);
    EXPECT_FALSE(restoreAnswering(tab->restoreFromCloud(QStringLiteral("z1"))));
    EXPECT_EQ(lastMessage(), tabTestEn.bknUnrecognised());
    ASSERT_TRUE(restoreAnswering(tab->restoreFromCloud(QStringLiteral("j1"))));
    EXPECT_EQ(lastMessage(), tabTestEn.bknRecordsRestored(2));
    // A Drive ZIP holding a database replaces the file.
    drive.peer->addFile(QStringLiteral("kiv_backup_db.kivdb"), drive.rootId,
                        makeZip({{"kiv_core.sqlite.archive_snap", programDatabase(6)}}), QStringLiteral("application/x-sqlite3"),
                        QStringLiteral("d1"));
    sync(tab->refreshCloudList());
    ASSERT_TRUE(restoreAnswering(tab->restoreFromCloud(QStringLiteral("d1"))));
    EXPECT_EQ(lastMessage(), tabTestEn.bknDbRestored());
    AppDatabase reopened;
    EXPECT_EQ(cardCount(reopened), 6);
}

TEST_F(DatabaseBackupTab, AFailedSwapAsksForARestartAndKeepsTheOldFile)
{
    seedBusinessRows(*db, 1, 50);  // 4 cards
    // Only the rename that starts from the restore's temporary file fails. Other renames are
    // carried out, so the live file can still be moved aside and put back. The path is copied into
    // the step, which then does not depend on the engine reference.
    prepare = [](BackupEngine& engine) {
        const QString temp = engine.restoreTempPath();
        engine.setRenameStepForTests([temp](const QString& from, const QString& to) {
            if (from == temp)
                throw std::runtime_error("disk said no");
            std::filesystem::rename(from.toStdString(), to.toStdString());
        });
    };
    makeTab();
    const QString dbFile = files.filePath(QStringLiteral("other.sqlite"));
    writeBytes(dbFile, programDatabase(9));
    picker->answers = {dbFile};
    ASSERT_TRUE(restoreAnswering(tab->importLocal()));
    EXPECT_EQ(lastMessage(), tabTestEn.bknInvalidDb());
    // A restart is asked for although nothing was replaced, and the text says that the restore
    // could not finish. The old file with its 3 + 1 = 4 cards has to be in place when it is opened
    // again.
    ASSERT_EQ(restarts->size(), 1);
    EXPECT_TRUE(restarts->at(0).at(0).toString().startsWith(QStringLiteral("The restore could not finish")));
    AppDatabase reopened;
    EXPECT_EQ(cardCount(reopened), 4);
}

TEST_F(DatabaseBackupTab, NoSafetyCopyNoRestore)
{
    checkpoint(*db);
    const QByteArray before = sha256Of(dbPath());
    makeTab();
    // The archive folder cannot be written.
    QDir(archives.archiveFolder()).removeRecursively();
    // A plain file at the folder's path keeps the folder from being created again, so the safety
    // copy cannot be written there.
    writeBytes(archives.archiveFolder(), "a file where the folder should be");
    const QString dbFile = files.filePath(QStringLiteral("other.sqlite"));
    writeBytes(dbFile, programDatabase(9));
    picker->answers = {dbFile};
    // The candidate itself is good, so the confirmation still opens. The failure comes after the
    // yes and has to stop the flow before the live database is closed or replaced.
    ASSERT_TRUE(restoreAnswering(tab->importLocal()));
    EXPECT_EQ(lastMessage(), tabTestEn.bknSafetyFailed());
    EXPECT_FALSE(BackupEngine::restartRequired());
    EXPECT_FALSE(db->isClosed());
    checkpoint(*db);
    EXPECT_EQ(sha256Of(dbPath()), before);
}

TEST_F(DatabaseBackupTab, AFailedPushSaysWhetherItWillBeRetried)
{
    ASSERT_TRUE(sync(archives.createArchive()));
    makeTab();
    const QString path = tab->archives().front().filePath;
    // Drive not configured: the copy is queued, sent again by the automatic archive…
    sync(tab->pushArchiveToCloud(path));
    EXPECT_EQ(lastMessage(), tabTestEn.bknUploadQueued());
    // …which does not run on Manual.
    settings.setBackupFrequency(BackupFrequency::manual);
    sync(tab->pushArchiveToCloud(path));
    EXPECT_EQ(lastMessage(), tabTestEn.bknCloudUploadFail());
    // Month, day, hour and minute are padded to two digits: 1 January 2025, 09:05 becomes
    // 20250101_0905.
    EXPECT_EQ(SettingsBackupTab::cloudCopyName(QDateTime(QDate(2025, 1, 1), QTime(9, 5))),
              QStringLiteral("kiv_backup_20250101_0905.kivdb"));
}
