// The router backup card over the real holder: what each role may press, idle, busy and while
// the router reboots; its texts; its dialogs; the push and sync messages (Drive peer).

#include "router_backup_fixture.h"
#include "visible_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/platform/file_picker.h"
#include "core/security/rbac_session.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/accounts/screens/approvals_dialog.h"
#include "features/backups/models/backup_tile_model.h"
#include "features/backups/utils/router_backup_texts.h"
#include "core/theme/app_colors.h"
#include "features/backups/widgets/backup_confirm_dialog.h"
#include "features/backups/widgets/mikrotik_backup_card.h"
#include "features/backups/widgets/router_backup_dialogs.h"
#include "shell/shell_fixture.h"
#include "support/focus_chain.h"
#include "support/screen_helpers.h"
#include "widgets/kiv_segmented_slicer.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

using namespace kiv;
using namespace kiv::test;

namespace {

// The card's texts are compared with the English table, which presumes that the fixture's
// LocaleProvider yields English too.
const AppStrings cardTestEn{QStringLiteral("en")};

SystemUser readOnlyUser() { return makeUser(QStringLiteral("p1"), QStringLiteral("Partner"), SystemRole::kPartnerId); }

// Answers the card's file picker with a path the test names.
class PathPicker : public FilePicker {
public:
    // Gives the same path on each call until the test changes it; an unset path counts as a
    // cancel. The extensions are kept so that a test can check which file types the card asked
    // for.
    QCoro::Task<std::optional<QString>> pickFile(QStringList extensions) override
    {
        asked = extensions;
        co_return path;
    }
    std::optional<QString> path;
    QStringList asked;
};

// Adds the card, a role and the captured messages to the router fixture. A test first stores
// backups or changes the router, then calls makeCard, and drives the card through its buttons or
// its flow methods.
class RouterBackupCard : public RouterBackupFixture {
protected:
    void SetUp() override
    {
        RouterBackupFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to stop by
        // itself before it builds on things that may not be set up.
        if (IsSkipped())
            return;
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
        rbac = std::make_unique<RbacProvider>();
        rbac->setActiveUser(ownerUser());
    }
    void TearDown() override
    {
        // The card refers to the provider, so it is destroyed before the base class takes its own
        // things down. After a skipped SetUp the pointer is empty and the reset does nothing.
        card.reset();
        FloatingMessages::setPresenter({});
        RouterBackupFixture::TearDown();
    }

    void makeCard()
    {
        // The router is handed over as a function that reads the fixture's field, so a changed
        // value reaches the card at its next refresh.
        MikrotikBackupCard::Services services{*provider, *rbac, ApprovalService::instance(), locale, picker,
                                              [this] { return router; }, nullptr};
        card = std::make_unique<MikrotikBackupCard>(services);
        card->resize(520, 720);
        card->show();
        // With a router, the wait lasts until the provider has taken over its address and the
        // model shows as many rows as are stored for that host. Without one there is nothing to
        // load and the wait ends at once.
        ASSERT_TRUE(waitUntil([&] {
            return !router || (provider->currentRouterIp() == router->host &&
                               card->model()->rowCount() == int(rows(router->host).size()));
        }));
    }
    template <typename T>
    T* dialog(const char* name)
    {
        // EXPECT is used because the ASSERT macros need a void function. The result can be null
        // after a failure, so callers assert it before clicking.
        T* found = visibleDialog<T>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    // The card re-reads the router only when told (the router holder's changed()).
    void setRouter(std::optional<RouterBackupConnection> next)
    {
        // The field is changed before the refresh, because the refresh reads it through the
        // function given to the card.
        router = std::move(next);
        card->refresh();
    }
    QStringList actionsOf(int row) const
    {
        // Yields action names in button order, with ":off" added to a disabled one. Position 1 is
        // the push for an owner, whose list begins with the restore.
        return card->model()->index(row, 0).data(BackupTileModel::ActionsRole).toStringList();
    }
    QStringList messageTexts() const { return messageTextsOf(messages); }
    template <typename T = QWidget>
    T* key(const char* name) const
    {
        return findByKey<T>(card.get(), QString::fromLatin1(name));
    }
    // In Qt a widget counts as visible only if its parents are shown too, so this answer is
    // meaningful because makeCard shows the card.
    bool visible(const char* name) const { return key(name)->isVisible(); }

    LocaleProvider locale;
    std::unique_ptr<RbacProvider> rbac;
    std::shared_ptr<PathPicker> picker = std::make_shared<PathPicker>();
    // Connected by default. The test for the disconnected state clears this before makeCard, so
    // that the card starts without a router.
    std::optional<RouterBackupConnection> router = v7();
    std::unique_ptr<MikrotikBackupCard> card;
    std::vector<FloatingMessage> messages;
};

}  // namespace

TEST(RouterBackupCardTexts, SizesNamesAndTypes)
{
    // The unit changes at exactly 1,048,576 bytes. One byte less is still written in KB and rounds
    // to "1024.0 KB", and 5,505,024 / 1,048,576 gives "5.25 MB".
    const struct {
        qint64 bytes;
        const char* text;
    } sizes[] = {{0, "0.0 KB"}, {1536, "1.5 KB"}, {1'048'575, "1024.0 KB"}, {1'048'576, "1.00 MB"}, {5'505'024, "5.25 MB"}};
    for (const auto& c : sizes)
        EXPECT_EQ(backupSizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    EXPECT_EQ(kilobyteText(1536), QStringLiteral("1.5 KB"));

    const QDateTime at(QDate(2026, 9, 1), QTime(14, 30));
    // Dots of the address become dashes, and the time follows as year, month, day, a dash, then
    // hour and minute.
    EXPECT_EQ(defaultBackupName(QStringLiteral("192.168.88.1"), at), QStringLiteral("AP-192-168-88-1_20260901-1430"));
    // An empty optional means that the name is accepted. Outer spaces do not count, so " AP-1 "
    // passes while three spaces are reported as empty, and a name of dots alone is accepted too.
    const struct {
        QString name;
        std::optional<QString> error;
    } names[] = {
        {defaultBackupName(QStringLiteral("fe80::1"), at), cardTestEn.bkmNameInvalid()},  // the IPv6 default keeps ":"
        {QStringLiteral("   "), cardTestEn.bkmNameEmpty()},
        {QString(), cardTestEn.bkmNameEmpty()},
        {QStringLiteral(" AP-1 "), std::nullopt},
        {QStringLiteral("a|b"), cardTestEn.bkmNameInvalid()},
        {QStringLiteral("..."), std::nullopt},
    };
    for (const auto& c : names)
        EXPECT_EQ(backupNameError(c.name, cardTestEn), c.error) << c.name.toStdString();
    // The type follows from the ending without regard to case, so "RSC" is a script just as "rsc"
    // would be.
    EXPECT_EQ(pickedFileTypeText(QStringLiteral("backup.RSC"), cardTestEn), cardTestEn.bkmTypeScript());
    EXPECT_EQ(pickedFileTypeText(QStringLiteral("x.backup"), cardTestEn), cardTestEn.bkmTypeBinary());
    // A picked Windows path is cut to its last part and the space becomes an underscore, while the
    // upper-case ending is kept.
    EXPECT_EQ(MikrotikBackupProvider::sanitizedPickedName(QStringLiteral("C:\\Users\\me\\Config Backup.BACKUP")),
              QStringLiteral("Config_Backup.BACKUP"));

    // Without a known total, the label gives the amount received so far (2048 / 1024 = 2.0 KB) in
    // place of an "x / y" pair.
    BackupProgressDownloading noTotal{QStringLiteral("r"), 2048, std::nullopt};
    EXPECT_EQ(backupProgressLabel(noTotal, cardTestEn), QStringLiteral("Downloading… 2.0 KB received"));
    EXPECT_EQ(backupProgressLabel(BackupProgressUploading{QStringLiteral("r"), 1'048'576, 2'097'152}, cardTestEn),
              QStringLiteral("Uploading… 1.00 MB / 2.00 MB"));
    // An accepted restore has no progress text, so the label is an empty optional, not an empty
    // string.
    EXPECT_FALSE(backupProgressLabel(BackupProgressRestoreApplied{QStringLiteral("r")}, cardTestEn));
}

TEST(RouterBackupCardTexts, TileControlsPerRoleAndLock)
{
    RouterBackupRecord local;
    local.id = 1;
    local.filename = QStringLiteral("a.backup");
    local.fileType = QStringLiteral("binary");
    local.capturedAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6));
    local.routerOsVersion = 7;
    // The copy differs in id, type and Drive file id. The Drive id puts it into the cloud list,
    // and the id makes the state function below answer "success" for it.
    RouterBackupRecord onDrive = local;
    onDrive.id = 2;
    onDrive.fileType = QStringLiteral("script");
    onDrive.cloudFileId = QStringLiteral("d1");
    const auto state = [](std::int64_t id) { return id == 2 ? DriveUploadState::success : DriveUploadState::idle; };
    // In the controls the first flag allows the restore and the last one is the lock. A missing
    // right removes restore and delete from the tile, whereas the push stays as a disabled button;
    // the lock keeps all three and disables them.
    const struct {
        const char* who;
        RouterTileControls controls;
        QStringList actions;  // of the local row
    } cases[] = {
        {"owner", {true, true, true, false}, {"restore", "push", "delete"}},
        {"owner, locked", {true, true, true, true}, {"restore:off", "push:off", "delete:off"}},
        {"delegate", {false, true, true, false}, {"push", "delete"}},
        {"read-only", {false, false, false, false}, {"push:off"}},
    };
    for (const auto& c : cases) {
        // The second argument selects the view: false gives both records in the order passed in,
        // so tile 0 is the local one.
        const std::vector<BackupTile> tiles = routerBackupTiles({local, onDrive}, false, state, c.controls, cardTestEn);
        ASSERT_EQ(tiles.size(), 2u) << c.who;
        QStringList actions;
        for (const BackupTileButton& b : tiles[0].buttons)
            actions << b.action + (b.enabled ? QString() : QStringLiteral(":off"));
        EXPECT_EQ(actions, c.actions) << c.who;
        for (const BackupTileButton& b : tiles[0].buttons)
            EXPECT_EQ(b.tooltip.isEmpty(), !b.enabled) << c.who;  // disabled: grey, no tooltip
    }
    // In the cloud view only the record with a Drive file id remains, so the first tile is now
    // record 2.
    const std::vector<BackupTile> cloud = routerBackupTiles({local, onDrive}, true, state, {true, true, true, false}, cardTestEn);
    ASSERT_EQ(cloud.size(), 1u);
    EXPECT_EQ(cloud[0].id, QStringLiteral("2"));
    EXPECT_EQ(cloud[0].icon, QStringLiteral("code"));
    EXPECT_EQ(cloud[0].chip, QStringLiteral("ROS v7"));
    EXPECT_EQ(cloud[0].subtitle, QStringLiteral("04 Mar 26 · 05:06"));
    // The push button keeps its place at index 1 but changes its action once the upload has
    // succeeded.
    EXPECT_EQ(cloud[0].buttons[1].action, QStringLiteral("uploaded"));
}

TEST_F(RouterBackupCard, NotConnectedShowsOnlyTheNotice)
{
    // Must happen before makeCard, so that the card is seen in its disconnected state from the
    // start.
    router.reset();
    makeCard();
    EXPECT_TRUE(visible("mt_backup_title"));
    EXPECT_TRUE(visible("mt_backup_not_connected"));
    for (const char* hidden : {"mt_backup_view_switch", "mt_backup_frequency", "mt_backup_list", "mt_backup_empty",
                               "mt_backup_create", "mt_backup_sync"})
        EXPECT_FALSE(visible(hidden)) << hidden;
    // A connect loads the router's list; a new address loads again.
    setRouter(v7());
    // The address is the host that v7() carries. Loading is asynchronous, so the test waits for
    // the provider to take it over before it looks at the empty list.
    EXPECT_TRUE(waitUntil([&] { return provider->currentRouterIp() == QStringLiteral("127.0.0.1"); }));
    EXPECT_TRUE(visible("mt_backup_empty"));
    EXPECT_EQ(key<QLabel>("mt_backup_empty")->text(), cardTestEn.bkmEmpty());
    RouterBackupConnection other = v7();
    other.host = QStringLiteral("localhost");
    setRouter(other);
    EXPECT_TRUE(waitUntil([&] { return provider->currentRouterIp() == QStringLiteral("localhost"); }));
}

TEST_F(RouterBackupCard, ControlsPerRoleIdleBusyAndRebooting)
{
    startSshd();
    // Stored before the card is built so that the first load already gives the one row whose
    // actions are compared.
    storeBackup(QStringLiteral("AP-1.backup"), randomBytes(3000));
    makeCard();
    ASSERT_EQ(card->model()->rowCount(), 1);
    const struct {
        const char* who;
        SystemUser user;
        bool create, restoreFile;
        QStringList actions;
    } roles[] = {
        {"owner", ownerUser(), true, true, {"restore", "push", "delete"}},
        {"delegate", userWith({SystemPermission::canCreateBackups, SystemPermission::canDeleteBackups}), true, false,
         {"push", "delete"}},
        {"read-only", readOnlyUser(), false, false, {"push:off"}},
    };
    for (const auto& r : roles) {
        // The card stays open while the role changes, and the buttons are read directly
        // afterwards, so the card has to follow the active user without a reload.
        rbac->setActiveUser(r.user);
        EXPECT_EQ(key<QPushButton>("mt_backup_create")->isEnabled(), r.create) << r.who;
        EXPECT_EQ(key<QPushButton>("mt_backup_restore_file")->isEnabled(), r.restoreFile) << r.who;
        EXPECT_EQ(actionsOf(0), r.actions) << r.who;
    }

    // Busy: everything that acts is off; the switch, the frequency and the dismiss still work.
    rbac->setActiveUser(ownerUser());
    // The operation is aimed at a port where nothing listens. It begins like a normal backup but
    // is bound to fail, which serves both the busy state and the error banner.
    RouterBackupConnection closed = v6();
    closed.port = closedPort();
    // The task runs up to its first wait as soon as it is created, so the provider is already busy
    // here. It is kept unfinished while the locked controls are checked.
    auto running = provider->createBackup(closed, QStringLiteral("x"), BackupFileType::binary);
    ASSERT_TRUE(provider->isBusy());
    EXPECT_FALSE(key<QPushButton>("mt_backup_create")->isEnabled());
    EXPECT_FALSE(key<QPushButton>("mt_backup_restore_file")->isEnabled());
    EXPECT_EQ(actionsOf(0), (QStringList{"restore:off", "push:off", "delete:off"}));
    EXPECT_TRUE(key("mt_backup_frequency")->isEnabled());
    EXPECT_TRUE(key("mt_backup_view_switch")->isEnabled());
    // Only now may the backup go on to its failure; the provider then has an error message and the
    // banner can be shown.
    sync(std::move(running));
    ASSERT_TRUE(provider->errorMessage());
    ASSERT_TRUE(visible("mt_backup_error_banner")) << provider->errorMessage()->toStdString() << " hidden=" << key("mt_backup_error_banner")->isHidden() << " card=" << card->isVisible() << " busy=" << provider->isBusy() << " reboot=" << provider->isRebooting();
    // Dismissing clears the message in the provider, not just the banner, so a later refresh has
    // nothing to show again.
    QTest::mouseClick(key<QToolButton>("mt_backup_error_dismiss"), Qt::LeftButton);
    EXPECT_FALSE(provider->errorMessage());
    EXPECT_FALSE(visible("mt_backup_error_banner"));

    // A restore the router accepted: the reboot banner, no error banner, locked until the next
    // operation begins.
    const std::int64_t id = provider->localBackups().front().id;
    // The flow waits at its confirmation, which has to be answered before sync is called. It uses
    // the card's own router again, not the closed port from before.
    auto restore = card->restoreFlow(id);
    auto* confirm = dialog<BackupConfirmDialog>("backup_confirm_dialog");
    ASSERT_TRUE(confirm);
    // Row 0 of the confirmation is the file name and row 3 the type, here binary as the ".backup"
    // ending implies.
    EXPECT_EQ(findByKey<QLabel>(confirm, QStringLiteral("backup_confirm_value_0"))->text(), QStringLiteral("AP-1.backup"));
    EXPECT_EQ(findByKey<QLabel>(confirm, QStringLiteral("backup_confirm_value_3"))->text(), cardTestEn.bkmTypeBinary());
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    sync(std::move(restore));
    // The provider reports the reboot after the flow has ended. That state locks the card in the
    // same way as a running operation, although nothing is in progress any more.
    EXPECT_TRUE(provider->isRebooting());
    EXPECT_TRUE(visible("mt_backup_reboot_banner"));
    EXPECT_FALSE(visible("mt_backup_error_banner"));
    EXPECT_FALSE(key<QPushButton>("mt_backup_create")->isEnabled());
    EXPECT_EQ(actionsOf(0), (QStringList{"restore:off", "push:off", "delete:off"}));
    // A locked card ignores a flow started anyway.
    sync(card->createFlow());
    // The windows are searched by hand because dialog() reports a failure when it finds nothing,
    // and here finding nothing is the right result.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->objectName() == QLatin1String("backup_name_dialog") && top->isVisible());
}

TEST_F(RouterBackupCard, CreateThroughTheNameDialog)
{
    startSshd();
    makeCard();
    auto create = card->createFlow();
    auto* named = dialog<BackupNameDialog>("backup_name_dialog");
    ASSERT_TRUE(named);
    EXPECT_TRUE(named->nameField()->text().startsWith(QStringLiteral("AP-127-0-0-1_")));
    named->nameField()->setText(QStringLiteral("a/b"));
    // A refused name leaves the dialog open with the reason shown, and the flow goes on waiting.
    // The same dialog can therefore be corrected and confirmed below.
    QTest::mouseClick(findByKey<QPushButton>(named, QStringLiteral("backup_name_start")), Qt::LeftButton);
    EXPECT_EQ(named->errorLabel()->text(), cardTestEn.bkmNameInvalid());
    EXPECT_TRUE(named->isVisible());
    named->nameField()->setText(QStringLiteral(" AP-1 "));
    // Enter in the field does the same as the start button. The name is trimmed and gets the
    // ending of its type, so " AP-1 " is stored as "AP-1.backup".
    QTest::keyClick(named->nameField(), Qt::Key_Return);
    sync(std::move(create));
    ASSERT_EQ(provider->localBackups().size(), 1u);
    EXPECT_EQ(provider->localBackups().front().filename, QStringLiteral("AP-1.backup"));

    // Cancel creates nothing.
    auto cancelled = card->createFlow();
    // The first dialog has finished, so the pointer has to be fetched again for the new one.
    named = dialog<BackupNameDialog>("backup_name_dialog");
    QTest::mouseClick(findByKey<QPushButton>(named, QStringLiteral("backup_name_cancel")), Qt::LeftButton);
    sync(std::move(cancelled));
    EXPECT_EQ(provider->localBackups().size(), 1u);
}

TEST_F(RouterBackupCard, RestoreFromAPickedFile)
{
    startSshd();
    makeCard();
    QTemporaryDir dir;
    // An unreadable pick is told and goes no further.
    picker->path = dir.filePath(QStringLiteral("missing.backup"));
    // No dialog needs an answer here: the file cannot be read, so the flow shows its message and
    // ends by itself.
    sync(card->restoreFromFileFlow());
    EXPECT_EQ(messageTexts(), QStringList{cardTestEn.bkmCouldNotRead()});
    picker->path = dir.filePath(QStringLiteral("backup.RSC"));
    // A size of 1536 bytes makes the confirmation show "1.5 KB", and the upper-case ending checks
    // that the type is still recognised as a script.
    writeBytes(*picker->path, QByteArray(1536, 'x'));
    auto flow = card->restoreFromFileFlow();
    auto* confirm = dialog<BackupConfirmDialog>("backup_confirm_dialog");
    ASSERT_TRUE(confirm);
    // The picker is asked for both kinds of router file, with the endings given without a dot.
    EXPECT_EQ(picker->asked, (QStringList{QStringLiteral("backup"), QStringLiteral("rsc")}));
    EXPECT_EQ(findByKey<QLabel>(confirm, QStringLiteral("backup_confirm_value_1"))->text(), QStringLiteral("1.5 KB"));
    EXPECT_EQ(findByKey<QLabel>(confirm, QStringLiteral("backup_confirm_value_2"))->text(), cardTestEn.bkmTypeScript());
    EXPECT_TRUE(findByKey<QLabel>(confirm, QStringLiteral("backup_confirm_note"))->text().contains(QLatin1String("RouterOS v7")));
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    sync(std::move(flow));
    // The content must arrive unchanged under the picked name, with the ending still in upper
    // case.
    EXPECT_EQ(fileBytes(QStringLiteral("backup.RSC")), QByteArray(1536, 'x'));

}

TEST_F(RouterBackupCard, PushAndSyncMessages)
{
    const RouterBackupRecord row = storeBackup(QStringLiteral("AP-1.backup"), randomBytes(1000));
    // This is the router's own folder on Drive. Files added to it below are what a sync for this
    // router is expected to find.
    const QString folder = routerDriveFolder();
    makeCard();
    // Not configured: the amber message and a grey Drive button.
    sync(card->pushFlow(row.id));
    // Messages pile up over the whole test, so the last one is compared. For an empty list
    // value(-1) gives an empty text and the comparison fails cleanly.
    EXPECT_EQ(messageTexts().value(messageTexts().size() - 1), cardTestEn.bkmNotConfigured());
    EXPECT_EQ(messages.back().colour, AppColors::backupAmber);
    // The push button stays in its place but is disabled under another action name, which tells a
    // missing Drive set-up apart from a missing right.
    EXPECT_EQ(actionsOf(0).value(1), QStringLiteral("notConfigured:off"));

    drive->configure();
    sync(card->pushFlow(row.id));
    EXPECT_EQ(messageTexts().value(messageTexts().size() - 1), cardTestEn.bkmPushed());
    // Nothing new on Drive: the grey message.
    sync(card->syncFlow());
    EXPECT_EQ(messageTexts().value(messageTexts().size() - 1), cardTestEn.bkmNoNew());
    // One, then two recovered.
    drive->peer->addFile(QStringLiteral("b.backup"), folder, "b", QStringLiteral("application/octet-stream"));
    sync(card->syncFlow());
    EXPECT_EQ(messageTexts().value(messageTexts().size() - 1), QStringLiteral("✓ Recovered 1 backup from Google Drive."));
    // The file recovered before is known by now, so these two alone are counted and the text
    // changes to the plural.
    drive->peer->addFile(QStringLiteral("c.backup"), folder, "c", QStringLiteral("application/octet-stream"));
    drive->peer->addFile(QStringLiteral("d.rsc"), folder, "d", QStringLiteral("text/plain"));
    sync(card->syncFlow());
    EXPECT_EQ(messageTexts().value(messageTexts().size() - 1), QStringLiteral("✓ Recovered 2 backups from Google Drive."));
    // The cloud view lists only the rows on Drive.
    auto* viewSwitch = key<KivSegmentedSlicer>("mt_backup_view_switch");
    // The switch is one widget that draws its segments itself, so the click has to be placed in
    // the middle of segment 1, the cloud view.
    QTest::mouseClick(viewSwitch, Qt::LeftButton, {}, viewSwitch->segmentRect(1).center().toPoint());
    EXPECT_TRUE(card->isCloudView());
    // One pushed backup and 1 + 2 recovered ones make 4 rows, all with a copy on Drive.
    EXPECT_EQ(card->model()->rowCount(), 4);
    EXPECT_TRUE(visible("mt_backup_sync"));
    EXPECT_FALSE(visible("mt_backup_frequency"));
}

TEST_F(RouterBackupCard, ADelegatesDeleteApprovedInTheApprovalsDialogRemovesRowAndFile)
{
    const RouterBackupRecord row = storeBackup(QStringLiteral("AP-2.backup"), randomBytes(500));
    // This user may delete but is not the owner, so a confirmed delete becomes a request.
    rbac->setActiveUser(userWith({SystemPermission::canDeleteBackups}));
    makeCard();
    auto flow = card->deleteFlow(row.id);
    auto* ask = dialog<QDialog>("backup_delete_dialog");
    ASSERT_TRUE(ask);
    QTest::mouseClick(findByKey<QPushButton>(ask, QStringLiteral("confirm_dialog_confirm")), Qt::LeftButton);
    sync(std::move(flow));
    // One request is filed and the file is still on disk: nothing is removed before the approval.
    ASSERT_EQ(ApprovalService::instance().requests().size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(row.localFilePath));

    // The owner approves it from the bell, which names no targets: the executor finds the holder.
    rbac->setActiveUser(ownerUser());
    // This local name hides the fixture's dialog() helper for the rest of the test.
    ApprovalsDialog dialog(locale, ApprovalService::instance(), ApprovalsDialogOptions{});
    dialog.show();
    dialog.approveRequest(ApprovalService::instance().requests().front().id);
    // Approving starts the removal but does not wait for it, so file and row are waited for
    // separately. The card was not told to refresh; it has to follow the provider by itself.
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(row.localFilePath); }));
    ASSERT_TRUE(waitUntil([&] { return card->model()->rowCount() == 0; }));
    EXPECT_TRUE(rows().empty());
}

// The card's dialogs by keyboard alone, in both languages: Tab in reading order, the name field
// focused first with Enter starting the backup, and in the confirmations the safe answer under
// Enter until the user Tabs to the other.
TEST(RouterBackupCardKeyboard, DialogsAreFilledByKeyboardAlone)
{
    // Both languages run the same steps with the same keys, so the Tab order must follow the
    // reading order in a right-to-left layout as well.
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        const AppStrings s{QString::fromLatin1(language)};
        QWidget host;
        // Set on the parent because Qt passes the layout direction on to child widgets, dialogs
        // included.
        host.setLayoutDirection(QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        host.resize(600, 500);
        host.show();

        // The dialog's window active with `key` focused, as after a user's click into it.
        const auto focusIn = [](QWidget* dialog, const QString& key) {
            // Focus works only in the active window, and it may arrive later, hence the wait.
            // Without this step the key presses could reach no widget.
            dialog->activateWindow();
            QApplication::setActiveWindow(dialog);
            QWidget* widget = findByKey<QWidget>(dialog, key);
            // With this reason a QLineEdit does not select its text, as it would when entered by
            // Tab. The keys typed below are added to "AP-1" instead of replacing it.
            widget->setFocus(Qt::OtherFocusReason);
            return waitUntil([&] { return QApplication::focusWidget() == widget; });
        };
        auto named = showBackupNameDialog(&host, s, QStringLiteral("AP-1"));
        auto* name = visibleDialog<BackupNameDialog>("backup_name_dialog");
        ASSERT_TRUE(name);
        // Read from the dialog itself, which remembers its focus widget even while its window is
        // not active, so the check can come before focusIn.
        EXPECT_EQ(name->focusWidget(), name->nameField());  // the field takes the first key
        expectFocusChain(name, {"backup_name_field", "backup_name_cancel", "backup_name_start"});
        ASSERT_TRUE(focusIn(name, QStringLiteral("backup_name_field")));
        QTest::keyClicks(name->nameField(), QStringLiteral("-b"));
        QTest::keyClick(name->nameField(), Qt::Key_Return);
        EXPECT_EQ(sync(std::move(named)), std::optional<QString>(QStringLiteral("AP-1-b")));

        RouterBackupRecord row;
        row.filename = QStringLiteral("AP-1.backup");
        row.capturedAt = QDateTime::currentDateTimeUtc();
        row.routerOsVersion = 7;
        row.fileType = QStringLiteral("binary");
        // Keeps a function that opens the dialog instead of the dialog itself, because each
        // confirmation is opened twice, once per answer.
        struct Confirmation {
            const char* name;
            QStringList keys;
            std::function<QCoro::Task<bool>()> open;
        };
        const Confirmation confirmations[] = {
            {"backup_confirm_dialog", {"backup_confirm_cancel", "backup_confirm_confirm"},
             [&] { return showRouterRestoreConfirmDialog(&host, s, row); }},
            {"backup_confirm_dialog", {"backup_confirm_cancel", "backup_confirm_confirm"},
             [&] { return showRouterFileRestoreConfirmDialog(&host, s, QStringLiteral("x.rsc"), 1536, 7); }},
            {"backup_delete_dialog", {"confirm_dialog_cancel", "confirm_dialog_confirm"},
             [&] { return showRouterDeleteConfirmDialog(&host, s, row.filename); }},
        };
        for (const Confirmation& c : confirmations) {
            SCOPED_TRACE(c.keys.back().toStdString());
            // In the first round Enter falls on the focused cancel button and the answer is false.
            // In the second a Tab moves to the confirm button first and the answer is true, so the
            // expected result equals the loop variable.
            for (const bool tabToConfirm : {false, true}) {
                auto answer = c.open();
                QDialog* dialog = visibleDialog<QDialog>(c.name);
                ASSERT_TRUE(dialog);
                if (!tabToConfirm)
                    expectFocusChain(dialog, c.keys);
                // Puts the focus on the cancel button explicitly, since the chain check before it
                // may have moved it.
                ASSERT_TRUE(focusIn(dialog, c.keys.front()));
                if (tabToConfirm)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                // The task finishes only after the key press has closed the dialog, so it is
                // awaited last.
                EXPECT_EQ(sync(std::move(answer)), tabToConfirm);
            }
        }
    }
}
