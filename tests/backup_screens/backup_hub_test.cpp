// The backup hub's layout for its size, its Drive status, and the Drive connection dialog over the
// in-memory secure store, the test's preferences and the Drive peer.

#include "backups/backup_test_helpers.h"
#include "visible_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_preview.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/backups/screens/backup_hub_screen.h"
#include "features/backups/screens/drive_connection_dialog.h"
#include "features/backups/widgets/masked_text_edit.h"
#include "shell/shell_fixture.h"
#include "support/focus_chain.h"
#include "support/screen_helpers.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QWheelEvent>

using namespace kiv;
using namespace kiv::test;

namespace {

// Checks how the backup hub arranges itself for a given width and device, when it builds its two
// panels, how its tabs follow swipes, and how the Drive connection dialog loads, stores and tests
// its two values. The fixture wires the hub to a Drive peer, an in-memory vault and the test's
// preferences, and hands out a new form for each dialog. Showing the dialog is a coroutine that
// ends when the dialog closes: a test opens it, waits until it has loaded, works on it, closes it,
// and then runs the task to its end. These expected texts are the English ones.
const AppStrings en{QStringLiteral("en")};

// Shared by the hub and the dialog tests. The owner is signed in from the start, because the
// dialog opens for nobody else.
class HubFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
        rbac.setActiveUser(ownerUser());
    }
    void TearDown() override
    {
        // The hub goes first, while the presenter and the objects it was given still exist.
        hub.reset();
        // The presenter holds a pointer to this fixture and would outlive it if it weren't
        // replaced.
        FloatingMessages::setPresenter({});
    }
    std::shared_ptr<DriveConnectionForm> form()
    {
        // A new form for each dialog, so that an opened dialog shows what is stored at that moment
        // and not what an earlier one held.
        return std::make_shared<DriveConnectionForm>(SecureStore::instance(), Preferences::instance(), drive.service);
    }
    void makeHub()
    {
        // Filled by position, so the order has to match the struct: the last two builders are for
        // the database and the router panel. Plain labels are enough here.
        BackupHubScreen::Services services{locale, rbac, navigator, drive.service, [this] { return form(); },
                                           [] { return new QLabel(QStringLiteral("database")); },
                                           [] { return new QLabel(QStringLiteral("router")); }};
        hub = std::make_unique<BackupHubScreen>(services);
        hub->resize(1300, 760);
        hub->show();
        // The status is an optional that stays empty until the stored values have been read, so
        // waiting for any value makes the later checks reliable.
        ASSERT_TRUE(waitUntil([&] { return hub->driveConfigured().has_value(); }));
    }
    DriveConnectionDialog* openDialog()
    {
        // Kept in a member because the task is still running when this function returns; it ends
        // only when the dialog closes.
        m_open = std::make_unique<QCoro::Task<void>>(
            showDriveConnectionDialog(hub ? hub.get() : nullptr, locale, rbac, form()));
        auto* dialog = visibleDialog<DriveConnectionDialog>("drive_connection_dialog");
        EXPECT_TRUE(dialog);
        // EXPECT_TRUE lets the function go on after a failure, hence the check before the pointer
        // is used.
        if (dialog)
            EXPECT_TRUE(waitUntil([&] { return !dialog->isLoading(); }));
        return dialog;
    }
    void closeDialog(DriveConnectionDialog* dialog)
    {
        QTest::mouseClick(findByKey<QPushButton>(dialog, QStringLiteral("drive_dialog_close")), Qt::LeftButton);
        // Run to its end after the click, so that nothing of this dialog is still pending when the
        // next one opens.
        sync(std::move(*m_open));
    }
    // Gives an empty text both for an absent key and for one stored empty, so a check on it can't
    // tell the two apart.
    QString storedKey() const { return DriveSetup::vault().values().value(GoogleDriveBackupService::kServiceAccountKey); }

    // Members are destroyed in reverse order. The services stand before the hub and the dialog's
    // task, which use them, and therefore outlive both.
    DriveSetup drive;
    LocaleProvider locale;
    RbacProvider rbac;
    Navigator navigator;
    std::unique_ptr<BackupHubScreen> hub;
    std::vector<FloatingMessage> messages;
    std::unique_ptr<QCoro::Task<void>> m_open;
};

// The two empty classes only give the tests their group names; both use the fixture as it is.
class DriveDialog : public HubFixture {};
class BackupHub : public HubFixture {};

// Whether a widget has been painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* w) { w->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Once true it stays true, so it answers whether the widget was ever painted. The event is
        // passed on, since a filter that returned true would swallow it.
        painted = painted || event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }
};

QWidget* fields(const QStringList& keys)
{
    // Made without a parent, as the hub places what a panel builder returns. The named line edits
    // serve as stops for the Tab key.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    for (const QString& key : keys) {
        auto* field = new QLineEdit;
        field->setObjectName(key);
        column->addWidget(field);
    }
    return body;
}

std::string chain(const QStringList& keys) { return keys.join(QStringLiteral(" → ")).toStdString(); }

// The keys among `keys` that Tab (or Shift+Tab) reaches from `start`, in the order reached.
std::string reached(QWidget* start, bool forward, const QStringList& keys)
{
    QStringList out;
    for (const QString& key : walkFocusChain(start, forward))
        if (keys.contains(key) && !out.contains(key))
            out << key;
    return chain(out);
}

}  // namespace

// Tests the pure layout function without building any widget. The rows sit on both sides of the
// limits: 1100 against 1099 for the wide layout, and 780 against 560 for a phone held sideways.
TEST_F(BackupHub, LayoutTable)
{
    using S = BackupHubSelector;
    const struct {
        const char* name;
        double width;
        bool phone, landscape;
        ScreenType screen;
        bool wide, compact, slicerInHeader, stacked, swipe, subtitles;
        S selector;
    } cases[] = {
        {"desktop 1,100 beside the rail", 1100, false, false, ScreenType::desktop, true, false, false, false, true, true, S::tabBar},
        {"desktop 1,099", 1099, false, false, ScreenType::desktop, false, false, false, false, true, true, S::tabBar},
        {"a narrow normal window", 500, false, false, ScreenType::mobile, false, false, false, true, true, true, S::tabBar},
        {"phone portrait", 390, true, false, ScreenType::mobile, false, false, false, true, false, true, S::slicer},
        {"phone landscape 600+", 780, true, true, ScreenType::tablet, false, true, true, false, false, false, S::none},
        {"phone landscape < 600", 560, true, true, ScreenType::mobile, false, false, false, true, false, false, S::slicer},
    };
    for (const auto& c : cases) {
        const BackupHubLayout l = backupHubLayout(c.width, c.phone, c.landscape, c.screen);
        EXPECT_EQ(l.wide, c.wide) << c.name;
        EXPECT_EQ(l.compactHeader, c.compact) << c.name;
        EXPECT_EQ(l.slicerInHeader, c.slicerInHeader) << c.name;
        EXPECT_EQ(l.headerStacked, c.stacked) << c.name;
        EXPECT_EQ(l.swipeable, c.swipe) << c.name;
        EXPECT_EQ(l.showSubtitles, c.subtitles) << c.name;
        // The wide layout shows both panels at once, so there the value of the selector is of no
        // consequence and isn't compared.
        if (!l.wide)
            EXPECT_EQ(l.selector, c.selector) << c.name;
        // The table has no column for the margin because it follows from the orientation alone: 8
        // in landscape, otherwise 16.
        EXPECT_EQ(l.tabMargin, c.landscape ? 8 : 16) << c.name;
    }
}

// The panels' bodies are built in the turns after the hub's frame has been painted, the database
// tab first; Tab still goes from the Drive button through the database tab, then the router card,
// although the window made other widgets meanwhile.
TEST_F(BackupHub, ThePanelsBodiesComeAfterTheFramesFirstPaintInKeyboardOrder)
{
    int turns = 0;
    QTimer ticker;
    // An interval of zero fires once per turn of the event loop, so the counter tells whether two
    // things happened in the same turn.
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start();
    std::unique_ptr<PaintWatch> watch;
    QStringList built;
    std::vector<int> turnAt;
    std::vector<bool> paintedAt;
    // Returns a builder that notes when it ran. The name and the keys are captured by value, since
    // the parameters are gone by the time the hub calls it; the records are captured by reference,
    // so they fill up here.
    const auto building = [&](const QString& name, QStringList keys) {
        return [&, name, keys] {
            built << name;
            turnAt.push_back(turns);
            paintedAt.push_back(watch->painted);
            return fields(keys);
        };
    };
    BackupHubScreen::Services services{locale, rbac, navigator, drive.service, [this] { return form(); },
                                       building(QStringLiteral("database"), {QStringLiteral("db_first"), QStringLiteral("db_second")}),
                                       building(QStringLiteral("router"), {QStringLiteral("router_field")})};
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* page = new BackupHubScreen(services);
    // The watch can only be made once the page exists. That works because the builders, which read
    // it, run after the first paint.
    watch = std::make_unique<PaintWatch>(page);
    column->addWidget(page);
    window.resize(1300, 760);
    window.show();
    // Made after the page but before the panels' fields. Qt's Tab order follows creation by
    // default, so without extra care this field would come ahead of them.
    auto* later = new QLineEdit;
    later->setObjectName(QStringLiteral("made_later"));
    column->addWidget(later);
    // Showing the window must not build a body within the same call; that waits for the event
    // loop.
    EXPECT_TRUE(built.isEmpty());
    EXPECT_FALSE(page->isBuilt());

    ASSERT_TRUE(waitUntil([&] { return page->isBuilt(); }));
    EXPECT_EQ(built, (QStringList{QStringLiteral("database"), QStringLiteral("router")}));
    ASSERT_EQ(turnAt.size(), 2u);
    // Strictly less: the two bodies are built in different turns, which leaves the window a chance
    // to react in between.
    EXPECT_LT(turnAt[0], turnAt[1]);
    EXPECT_EQ(paintedAt, (std::vector<bool>{true, true}));
    EXPECT_TRUE(findByKey(page, QStringLiteral("db_first"))->isVisible());
    EXPECT_TRUE(findByKey(page, QStringLiteral("router_field"))->isVisible());

    ASSERT_TRUE(page->currentLayout().wide);
    const QStringList keys{QStringLiteral("backup_hub_drive_button"), QStringLiteral("db_first"), QStringLiteral("db_second"),
                           QStringLiteral("router_field"), QStringLiteral("made_later")};
    // The walk from the Drive button has to meet the keys in just this order, ending with the
    // field outside the hub.
    EXPECT_EQ(reached(page->driveButton(), true, keys), chain(keys));
    QStringList back = keys;
    std::reverse(back.begin(), back.end());
    // Shift+Tab from the last field must give the same stops in reverse.
    EXPECT_EQ(reached(later, false, keys), chain(back));
    // Narrow, the router card's tab is hidden: Tab leaves the database tab for what follows the hub.
    window.resize(900, 760);
    settle();
    ASSERT_FALSE(page->currentLayout().wide);
    EXPECT_EQ(reached(page->driveButton(), true, keys),
              chain({QStringLiteral("backup_hub_drive_button"), QStringLiteral("db_first"), QStringLiteral("db_second"),
                     QStringLiteral("made_later")}));
}

TEST_F(BackupHub, BreakpointBesideTheRailKeepsTheTab)
{
    makeHub();
    // The limit applies to the room beside the rail, so its width is added below: 1099 + rail
    // leaves 1099 for the panels, one short of the wide layout.
    const int rail = findByKey(hub.get(), QStringLiteral("backup_hub_rail"))->width();
    hub->resize(1099 + rail, 760);
    EXPECT_FALSE(hub->currentLayout().wide);
    EXPECT_TRUE(findByKey(hub.get(), QStringLiteral("backup_hub_tab_bar"))->isVisible());
    // Chosen while the tabs are visible, so that the trip through the wide layout can be shown not
    // to reset it.
    hub->setCurrentTab(1);
    hub->resize(1100 + rail, 760);
    EXPECT_TRUE(hub->currentLayout().wide);
    EXPECT_FALSE(findByKey(hub.get(), QStringLiteral("backup_hub_tab_bar"))->isVisible());
    EXPECT_TRUE(findByKey(hub.get(), QStringLiteral("backup_hub_wide"))->isVisible());
    hub->resize(900, 760);
    EXPECT_EQ(hub->currentTab(), 1);
    // The hub's own value and the tab bar have to agree after the way back.
    EXPECT_EQ(findByKey<QTabBar>(hub.get(), QStringLiteral("backup_hub_tab_bar"))->currentIndex(), 1);
}

// The narrow tab view beside the rail follows a finger's or a trackpad's sideways swipe (mirrored
// right to left); a real mouse drag and a mostly downward touch change nothing.
TEST_F(BackupHub, ANarrowWindowsTabsFollowASwipe)
{
    makeHub();
    hub->resize(900, 760);
    ASSERT_FALSE(hub->currentLayout().wide);
    auto* pages = findByKey<QStackedWidget>(hub.get(), QStringLiteral("backup_hub_tabs"));
    // Static, so the touch device is made once and not again each time the test runs in the same
    // process.
    static QPointingDevice* finger = QTest::createTouchDevice();
    // A press in the middle, a move halfway and a release at the full distance. With 200 across,
    // 10 down still turns the page, while 150 down doesn't.
    const auto touchSwipe = [&](int dx, int dy) {
        const QPoint from = pages->rect().center();
        QTest::touchEvent(pages, finger).press(0, from, pages);
        QTest::touchEvent(pages, finger).move(0, from + QPoint(dx / 2, dy / 2), pages);
        QTest::touchEvent(pages, finger).release(0, from + QPoint(dx, dy), pages);
        settle();
    };
    touchSwipe(-200, 10);
    EXPECT_EQ(hub->currentTab(), 1);
    EXPECT_EQ(findByKey<QTabBar>(hub.get(), QStringLiteral("backup_hub_tab_bar"))->currentIndex(), 1);
    touchSwipe(-200, 0);  // no page past the last
    EXPECT_EQ(hub->currentTab(), 1);
    touchSwipe(200, 150);  // more down than across: a scroll
    EXPECT_EQ(hub->currentTab(), 1);
    touchSwipe(200, 0);
    EXPECT_EQ(hub->currentTab(), 0);

    // The same distance as the first swipe but with a mouse, which must leave the page alone.
    QTest::mousePress(pages, Qt::LeftButton, {}, pages->rect().center());
    QTest::mouseMove(pages, pages->rect().center() - QPoint(200, 0));
    QTest::mouseRelease(pages, Qt::LeftButton, {}, pages->rect().center() - QPoint(200, 0));
    EXPECT_EQ(hub->currentTab(), 0);

    // A trackpad's sideways scroll turns one page per gesture.
    const auto scroll = [&](int dx, Qt::ScrollPhase phase) {
        // Passes the distance both as pixels and as angle, as a trackpad does, together with the
        // phase that marks the beginning and the end of a gesture.
        const QPointF at = pages->rect().center();
        QWheelEvent wheel(at, pages->mapToGlobal(at), QPoint(dx, 0), QPoint(dx, 0), Qt::NoButton, Qt::NoModifier, phase, false);
        QApplication::sendEvent(pages, &wheel);
    };
    scroll(-40, Qt::ScrollBegin);
    scroll(-40, Qt::ScrollUpdate);
    scroll(-40, Qt::ScrollUpdate);
    scroll(-40, Qt::ScrollUpdate);
    // Ends the gesture, so that a later scroll would count as a new one.
    scroll(0, Qt::ScrollEnd);
    EXPECT_EQ(hub->currentTab(), 1);

    // Right to left the first page is on the right: a finger moving left brings it back.
    hub->setLayoutDirection(Qt::RightToLeft);
    touchSwipe(-200, 0);
    EXPECT_EQ(hub->currentTab(), 0);
    // The opposite movement goes on to the second page, so both directions are mirrored and not
    // just one.
    touchSwipe(200, 0);
    EXPECT_EQ(hub->currentTab(), 1);
}

TEST_F(BackupHub, DriveStatusAfterTheDialogCloses)
{
    makeHub();
    // Compared with an optional: this holds only if the status is known and is false. A status not
    // yet read would fail here.
    EXPECT_EQ(hub->driveConfigured(), false);
    EXPECT_EQ(findByKey<QLabel>(hub.get(), QStringLiteral("backup_hub_drive_status"))->text(), en.bkNotConfigured());
    // The task is held until the dialog closes, because the hub reads its status again only after
    // that.
    auto open = hub->openDriveConnection();
    auto* dialog = findByKey<DriveConnectionDialog>(nullptr, QStringLiteral("drive_connection_dialog"));
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading(); }));
    // The key file names the test peer's token address, so it fits the Drive service used here.
    dialog->keyField()->setText(ServiceAccountKey::shared().keyFileJson(DriveSetup::kEmail, drive.peer->tokenUrl()));
    dialog->folderField()->setText(drive.rootId);
    // Saving alone is enough for the status: it says that both values are stored, not that a
    // connection was tried.
    sync(dialog->save());
    QTest::mouseClick(findByKey<QPushButton>(dialog, QStringLiteral("drive_dialog_close")), Qt::LeftButton);
    sync(std::move(open));
    EXPECT_EQ(hub->driveConfigured(), true);
    EXPECT_EQ(findByKey<QLabel>(hub.get(), QStringLiteral("backup_hub_drive_status"))->text(), en.bkConfigured());
}

TEST_F(DriveDialog, EdgeCases)
{
    // Nothing stored: two empty fields, no banner.
    DriveConnectionDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->keyField()->text().isEmpty());
    EXPECT_TRUE(dialog->folderField()->text().isEmpty());
    EXPECT_FALSE(findByKey(dialog, QStringLiteral("drive_dialog_result"))->isVisible());

    // A folder id in blanks is stored without them; the teal saved banner.
    dialog->folderField()->setText(QStringLiteral("  folder-1  "));
    sync(dialog->save());
    EXPECT_EQ(Preferences::instance().getString(GoogleDriveBackupService::kFolderIdKey), QStringLiteral("folder-1"));
    // Only the stored value is trimmed. The field keeps what was typed, so the text doesn't change
    // under the user's hands.
    EXPECT_EQ(dialog->folderField()->text(), QStringLiteral("  folder-1  "));
    ASSERT_TRUE(dialog->result());
    EXPECT_TRUE(dialog->result()->ok);
    EXPECT_EQ(dialog->result()->message, en.bkdSaved());

    // Save & Test with an empty key: stored empty, the red banner.
    auto test = dialog->saveAndTest();
    sync(std::move(test));
    // The test stops at the empty key, and its message replaces the earlier saved banner.
    EXPECT_EQ(dialog->result()->message, QStringLiteral("Service account JSON is missing."));
    EXPECT_FALSE(dialog->result()->ok);
    EXPECT_TRUE(storedKey().isEmpty());
    closeDialog(dialog);

    // A stored key opens masked, one bullet per character.
    DriveSetup::vault().values().insert(GoogleDriveBackupService::kServiceAccountKey, QStringLiteral("{\"a\":1}"));
    dialog = openDialog();
    // text() gives the real key, while toPlainText() gives what is shown. The sample has seven
    // characters, hence seven bullets.
    EXPECT_EQ(dialog->keyField()->text(), QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(dialog->keyField()->toPlainText(), QString(7, QChar(0x2022)));
    closeDialog(dialog);
}

TEST_F(DriveDialog, PastedPrettyKeyIsStoredAsJsonAndTheTestPasses)
{
    DriveConnectionDialog* dialog = openDialog();
    const QString compact = ServiceAccountKey::shared().keyFileJson(DriveSetup::kEmail, drive.peer->tokenUrl());
    // dump(2) spreads the key over several indented lines, the way a downloaded key file looks.
    const QString pretty =
        QString::fromStdString(nlohmann::ordered_json::parse(compact.toStdString()).dump(2));
    QApplication::clipboard()->setText(pretty);
    dialog->keyField()->setFocus();
    dialog->keyField()->paste();
    EXPECT_TRUE(dialog->keyField()->isEdited());
    // No brace may show through: pasted text has to be masked just like typed text.
    EXPECT_FALSE(dialog->keyField()->toPlainText().contains(QLatin1Char('{')));
    dialog->folderField()->setText(drive.rootId);
    // While the test runs nothing can be edited or closed and the earlier banner is gone.
    sync(dialog->save());
    // There must be a banner first, or its absence during the test below would prove nothing.
    ASSERT_TRUE(dialog->result());
    // A QCoro task starts running when it is called and returns at its first wait, so the dialog
    // is already busy on the next line, before sync() lets it finish.
    auto test = dialog->saveAndTest();
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_FALSE(dialog->result());
    EXPECT_FALSE(findByKey(dialog, QStringLiteral("drive_dialog_result"))->isVisible());
    EXPECT_FALSE(dialog->keyField()->isEnabled());
    EXPECT_FALSE(dialog->folderField()->isEnabled());
    EXPECT_FALSE(findByKey<QPushButton>(dialog, QStringLiteral("drive_dialog_close"))->isEnabled());
    EXPECT_FALSE(findByKey(dialog, QStringLiteral("drive_dialog_close_icon"))->isEnabled());
    // Both ways out are tried, the window's close and Escape; the dialog has to ignore them while
    // the test is running.
    dialog->close();
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    sync(std::move(test));
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_TRUE(nlohmann::json::accept(storedKey().toStdString())) << storedKey().toStdString();
    // Parsed before comparing, so that line breaks and the order of the members don't matter, only
    // the content.
    EXPECT_EQ(nlohmann::json::parse(storedKey().toStdString()), nlohmann::json::parse(compact.toStdString()));
    ASSERT_TRUE(dialog->result());
    EXPECT_TRUE(dialog->result()->ok) << dialog->result()->message.toStdString();
    closeDialog(dialog);
}

// If the stored key can't be read, the field opens empty. Saving that emptiness would erase a key
// that may still be good, so the key is written only after the field was edited.
TEST_F(DriveDialog, UnreadableKeyIsKeptUnlessEdited)
{
    DriveSetup::vault().values().insert(GoogleDriveBackupService::kServiceAccountKey, QStringLiteral("{\"kept\":true}"));
    // Only reads of this one key fail; the stored value itself stays in place and is checked
    // below.
    DriveSetup::vault().failReads(true, GoogleDriveBackupService::kServiceAccountKey);
    DriveConnectionDialog* dialog = openDialog();
    // The banner is there as soon as the dialog has loaded, before anything is saved.
    ASSERT_TRUE(dialog->result());
    EXPECT_FALSE(dialog->result()->ok);
    EXPECT_TRUE(findByKey(dialog, QStringLiteral("drive_dialog_result"))->isVisible());
    dialog->folderField()->setText(QStringLiteral("f2"));
    sync(dialog->save());
    // The folder was saved by the same call, so the two values are written independently of each
    // other.
    EXPECT_EQ(storedKey(), QStringLiteral("{\"kept\":true}"));
    EXPECT_EQ(Preferences::instance().getString(GoogleDriveBackupService::kFolderIdKey), QStringLiteral("f2"));
    // Typing a key replaces it.
    dialog->keyField()->setFocus();
    // Typing marks the field as edited, and from then on its text replaces the key that couldn't
    // be read.
    QTest::keyClicks(dialog->keyField(), QStringLiteral("{}"));
    sync(dialog->save());
    EXPECT_EQ(storedKey(), QStringLiteral("{}"));
    closeDialog(dialog);
}

TEST_F(DriveDialog, OnlyTheOwnerOpensIt)
{
    // Holds both backup permissions, to show that even these don't open the dialog.
    rbac.setActiveUser(userWith({SystemPermission::canCreateBackups, SystemPermission::canDeleteBackups}));
    // Returns without waiting for anyone, since no dialog is opened; only the message is left
    // behind.
    sync(showDriveConnectionDialog(nullptr, locale, rbac, form()));
    EXPECT_EQ(messageTextsOf(messages), QStringList{en.aprNoPermission()});
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_NE(top->objectName(), QStringLiteral("drive_connection_dialog"));
}

// Filled by keyboard alone in both languages: the key field first, Tab through the key (never
// into it as a tab character), the folder and the three buttons in reading order; Enter in the
// folder field saves and tests; Escape closes.
TEST_F(DriveDialog, FilledByKeyboardAlone)
{
    for (const char* language : {"en", "ar"}) {
        // Adds the language to the message of any failure in this round.
        SCOPED_TRACE(language);
        locale.setLocale(QString::fromLatin1(language));
        // The key and the folder stored by the English round would otherwise already fill the
        // fields in the Arabic one.
        DriveSetup::vault().values().remove(GoogleDriveBackupService::kServiceAccountKey);
        Preferences::instance().setString(GoogleDriveBackupService::kFolderIdKey, QString());
        DriveConnectionDialog* dialog = openDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->isRightToLeft(), QLatin1String(language) == QLatin1String("ar"));
        // The focus arrives some turns after the dialog is shown, so it is waited for and not
        // checked at once.
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == dialog->keyField(); }));
        // The chain begins at the close icon, although the dialog starts out with the focus in the
        // key field.
        expectFocusChain(dialog, {"drive_dialog_close_icon", "drive_dialog_key", "drive_dialog_folder",
                                  "drive_dialog_close", "drive_dialog_save", "drive_dialog_save_test"});
        dialog->keyField()->setFocus();
        QTest::keyClicks(dialog->keyField(), QStringLiteral("{}"));
        QTest::keyClick(dialog->keyField(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), dialog->folderField());
        // Still just the two braces: Tab moved the focus on and left no tab character in the key.
        EXPECT_EQ(dialog->keyField()->text(), QStringLiteral("{}"));
        QTest::keyClicks(dialog->folderField(), QStringLiteral("folder-9"));
        QTest::keyClick(dialog->folderField(), Qt::Key_Return);
        // Waits for a result and for the end of the busy state, as Escape does nothing while a
        // test is running. The longer limit leaves room for the test itself.
        ASSERT_TRUE(waitUntil([&] { return dialog->result().has_value() && !dialog->isBusy(); }, 15000));
        EXPECT_EQ(Preferences::instance().getString(GoogleDriveBackupService::kFolderIdKey), QStringLiteral("folder-9"));
        EXPECT_EQ(storedKey(), QStringLiteral("{}"));
        EXPECT_FALSE(dialog->result()->ok);  // "{}" is no service account key
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Escape has already closed the dialog, so the task is run to its end here and not through
        // closeDialog(), which would click the button.
        sync(std::move(*m_open));
        EXPECT_FALSE(dialog->isVisible());
    }
}
