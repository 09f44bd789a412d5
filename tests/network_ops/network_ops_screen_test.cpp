// The users activity tab offscreen on real holders, the router holder connected to the REST
// peer: sessions from the peer's active list, Kick, Block & Kick and Unblock changing the router
// and the kick log, refusals, missing MACs and rights, a view closed mid-action, the RAM alert,
// the jump, the failed logins, paging, the watchdog log and the dialogs.

#include "network_ops_screen_fixture.h"

#include "core/services/router_status.h"
#include "core/theme/app_colors.h"
#include "core/utils/detach.h"
#include "features/network_analytics/screens/card_type_filter_dialog.h"
#include "features/system_management/models/watchdog_log_model.h"
#include "features/system_management/screens/network_ops_detail_dialogs.h"
#include "features/system_management/widgets/network_ops_buttons.h"
#include "features/system_management/widgets/watchdog_log_panel.h"
#include "widgets/toast.h"

#include <QApplication>
#include <QCheckBox>

#include <atomic>
#include <thread>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QHeaderView>
#include <QStackedWidget>

namespace kiv::test {
namespace {

using NetworkOpsScreen = NetworkOpsScreenFixture;

// Qt's own debug lines while it lives (the view's debug output goes there).
class QtLogCapture {
public:
    // Qt takes a plain function as its handler, so the lines and the previous handler are static,
    // and two captures must not overlap.
    QtLogCapture() { s_previous = qInstallMessageHandler(&QtLogCapture::handle); }
    ~QtLogCapture() { qInstallMessageHandler(s_previous); }
    static QStringList lines() { return s_lines; }

private:
    // Lines are kept and not passed on to the previous handler.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) { s_lines << text; }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
};

// A session as the API service would report it, for tests that emit a list themselves. Pass
// std::nullopt for a device whose MAC is unknown.
ActiveSession liveSession(int n, const QString& user, std::optional<QString> mac = QStringLiteral("AA:BB:CC:00:00:01"))
{
    ActiveSession s;
    // The number is written in hexadecimal: 17 gives *11 and 30 gives *1e.
    s.id = QStringLiteral("*%1").arg(n, 0, 16);
    s.username = user;
    s.ipAddress = QStringLiteral("10.5.50.%1").arg(n % 250);
    s.macAddress = std::move(mac);
    s.profile = QStringLiteral("Gold");
    s.uptime = std::chrono::seconds(60);
    return s;
}

// Follows two cards through the mouse path: 48001 is only kicked, 48002 is blocked and then
// unblocked from the log. The peer's tables are checked beside the view, so a row that merely
// vanished on screen would not pass.
TEST_F(NetworkOpsScreen, KickBlockAndUnblockChangeTheRouterAndTheLog)
{
    ASSERT_TRUE(openOnTwoCardsAndAGuest());
    ASSERT_TRUE(row(QStringLiteral("48001")));
    EXPECT_EQ(row(QStringLiteral("48001"))->serial, std::optional<std::int64_t>(1));
    EXPECT_TRUE(row(QStringLiteral("48001"))->matched);
    EXPECT_FALSE(row(QStringLiteral("guest7"))->matched);

    // Kick from the table's own button.
    const int kickRow = body->sessionModel().sessionAt(0)->username == QStringLiteral("48001") ? 0 : 1;
    ASSERT_TRUE(clickAction(kickRow, CellAction::Kind::kick));
    ASSERT_TRUE(answer(true));
    // The test clock is not moved here, so the row has to go as a result of the kick without
    // waiting for more test time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row(QStringLiteral("48001")); }, 5000));
    EXPECT_TRUE(model->rows("ip/hotspot/active", {{"user", "48001"}}).empty());
    EXPECT_TRUE(messageTexts().contains(QStringLiteral("✅  48001 disconnected from Gold")));

    // Started without waiting for its end: the block needs the confirmation that the next line
    // answers, so a blocking call would never get there.
    detach(body->blockMac(*row(QStringLiteral("48002"))));
    ASSERT_TRUE(answer(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row(QStringLiteral("48002")); }, 5000));
    // A block is a binding on the router; the active session is removed separately.
    const RouterModel::Rows bindings = model->rows("ip/hotspot/ip-binding");
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0]["server"], "all");
    EXPECT_EQ(bindings[0]["comment"], "Kiv Blocked · 48002 · 2025-03-19T15:30");
    // One entry after two actions: the plain kick of 48001 was not logged, the block was.
    ASSERT_EQ(watchdog().kickLog().size(), 1);
    EXPECT_EQ(watchdog().kickLog().front()->reason, WatchdogKick::kBlock);
    EXPECT_TRUE(messageTexts().contains(
        QStringLiteral("🚫  AA:BB:CC:00:00:02 blocked and disconnected. Rule visible in Hotspot Access Control.")));
    // The tab's counter follows the log although its page has not been opened yet.
    EXPECT_EQ(findByKey<InnerTabBtn>(body.get(), QStringLiteral("nops_tab_log"))->count(), 1);

    // Unblock from the watchdog log's button.
    body->setInnerTab(1);
    // The log page needs its layout before visualRect can give the place of the button.
    settle();
    QTableView* log = body->watchdogPanel()->table();
    const QModelIndex action = log->model()->index(0, WatchdogLogModel::action);
    auto* delegate = qobject_cast<WatchdogLogDelegate*>(log->itemDelegate());
    // Row 0 is the entry just made. A blocked entry offers one button, the Unblock pressed below.
    const std::vector<CellAction> buttons = delegate->actionsOf(action, log->visualRect(action));
    ASSERT_EQ(buttons.size(), 1u);
    QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, buttons[0].rect.center());
    ASSERT_TRUE(answer(true));
    // The unblock shows on the same first entry as a changed reason; the router's binding has to
    // be gone as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watchdog().kickLog().front()->reason == WatchdogKick::kUnblocked; }, 5000));
    EXPECT_EQ(model->count("ip/hotspot/ip-binding"), 0u);
    EXPECT_TRUE(delegate->actionsOf(action, log->visualRect(action)).empty());  // no Unblock on an unblocked entry
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return messageTexts().contains(QStringLiteral("✅  AA:BB:CC:00:00:02 unblocked. Device can now reconnect to the hotspot.")); },
        3000));
}

// The row actions by keyboard alone: Tab from the search box reaches the first button, the arrows
// move between rows and buttons (mirrored in Arabic), Space and Enter press, Tab leaves.
TEST_F(NetworkOpsScreen, RowActionsAnswerTheKeyboard)
{
    ASSERT_TRUE(openOnTwoCardsAndAGuest());
    auto* table = qobject_cast<RowActionTableView*>(body->sessionTable());
    ASSERT_TRUE(table);
    // Looks the row up by user instead of assuming an order, and has to be asked again after a
    // kick since the rows move up. Gives -1 when the user is not listed.
    const auto rowOf = [&](const QString& user) {
        for (int r = 0; r < 3; ++r)
            if (const NetworkOpsSession* s = body->sessionModel().sessionAt(r); s && s->username == user)
                return r;
        return -1;
    };
    using Focus = RowActionTableView::Focus;
    // The view's window is active again once a dialog closed, as for a user.
    const auto activate = [&](QWidget* focus) {
        // A widget reports focus only while its window is active, so setting the focus alone would
        // not be enough after a dialog.
        body->activateWindow();
        QApplication::setActiveWindow(body.get());
        focus->setFocus(Qt::OtherFocusReason);
        return QTest::qWaitFor([&] { return focus->hasFocus(); }, 3000);
    };
    ASSERT_TRUE(activate(body->searchBox()));
    QTest::keyClick(body->searchBox(), Qt::Key_Tab);
    ASSERT_TRUE(table->hasFocus());
    // The pair is the row and the button's index in it, both from zero.
    EXPECT_EQ(table->focusedAction(), (Focus{0, 0}));

    // The unknown session's Status, two rows down and two buttons along (Kick, Block, Status).
    const int guest = rowOf(QStringLiteral("guest7"));
    // Focus starts on row 0, so as many Down presses as the guest's row number reach it.
    for (int r = 0; r < guest; ++r)
        QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Right);
    QTest::keyClick(table, Qt::Key_Right);
    QTest::keyClick(table, Qt::Key_Right);  // stays on the last button
    EXPECT_EQ(table->focusedAction(), (Focus{guest, 2}));
    QTest::keyClick(table, Qt::Key_Space);
    QDialog* status = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (status = body->findChild<UnknownSessionDialog*>()) && status->isVisible(); }, 3000));
    status->reject();
    // The closing dialog has to be gone before the view's window is made active again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !body->findChild<UnknownSessionDialog*>(); }, 3000));

    // Kick on 48001 with Enter.
    ASSERT_TRUE(activate(table));
    ASSERT_TRUE(table->focusedAction());
    const int kick = rowOf(QStringLiteral("48001"));
    // Focus may be on any row after the dialog, so it is walked from where it is; at most one of
    // these two loops runs.
    while (table->focusedAction()->row > kick)
        QTest::keyClick(table, Qt::Key_Up);
    while (table->focusedAction()->row < kick)
        QTest::keyClick(table, Qt::Key_Down);
    // Home goes to the row's first button, which is Kick, whichever button had the focus before.
    QTest::keyClick(table, Qt::Key_Home);
    EXPECT_EQ(table->focusedAction(), (Focus{kick, 0}));
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(answer(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row(QStringLiteral("48001")); }, 5000));
    EXPECT_TRUE(model->rows("ip/hotspot/active", {{"user", "48001"}}).empty());

    // Block & Kick on 48002: in Arabic the next button is to the left.
    locale.setLocale(QStringLiteral("ar"));
    // The new language has to reach the table before its arrow keys are tried in the mirrored
    // layout.
    settle();
    ASSERT_TRUE(activate(table));
    ASSERT_TRUE(table->focusedAction());
    const int block = rowOf(QStringLiteral("48002"));
    while (table->focusedAction()->row != block)
        QTest::keyClick(table, table->focusedAction()->row > block ? Qt::Key_Up : Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Home);
    // From button 0, Left leads to button 1 here; in a left-to-right layout Right did the same.
    QTest::keyClick(table, Qt::Key_Left);
    EXPECT_EQ(table->focusedAction(), (Focus{block, 1}));
    QTest::keyClick(table, Qt::Key_Enter);
    ASSERT_TRUE(answer(true));
    // The log holds the block alone, since the kick on 48001 above leaves no entry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watchdog().kickLog().size() == 1; }, 5000));
    EXPECT_EQ(model->count("ip/hotspot/ip-binding"), 1u);
    ASSERT_TRUE(activate(table));
    // Tab goes out of the table at once instead of stepping through the remaining buttons.
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_FALSE(table->hasFocus());

    // Unblock from the watchdog log, also by keyboard.
    body->setInnerTab(1);
    settle();
    auto* log = qobject_cast<RowActionTableView*>(body->watchdogPanel()->table());
    ASSERT_TRUE(log);
    ASSERT_TRUE(activate(log));
    // Focus given without Tab also lands on the first button of the first row.
    EXPECT_EQ(log->focusedAction(), (Focus{0, 0}));
    QTest::keyClick(log, Qt::Key_Space);
    ASSERT_TRUE(answer(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watchdog().kickLog().front()->reason == WatchdogKick::kUnblocked; }, 5000));
    EXPECT_EQ(model->count("ip/hotspot/ip-binding"), 0u);
}

// A new selection fades in while the old one fades out; a click on the selected pill keeps it.
TEST(NetworkOpsPills, APillsPictureFollowsEachChangeOfWhatItShows)
{
    // After each change, the pill looks as a new pill made in that state: the picture it keeps
    // of its shapes is never an earlier one's.
    const auto made = [](const std::function<void(StatusPill&)>& state) {
        // Builds a pill with the same start, Active and 7, applies the given state and sizes it to
        // its hint, so two pills in the same state can be compared pixel by pixel.
        auto pill = std::make_unique<StatusPill>(AppColors::nopsPillActive);
        pill->setText(QStringLiteral("Active"));
        pill->setCount(7);
        state(*pill);
        pill->resize(pill->sizeHint());
        return pill;
    };
    const std::unique_ptr<StatusPill> pill = made([](StatusPill&) {});
    StatusPill& kept = *pill;
    const std::vector<std::pair<const char*, std::function<void(StatusPill&)>>> changes{
        {"count", [](StatusPill& p) { p.setCount(12); }},
        {"text", [](StatusPill& p) { p.setText(QStringLiteral("Unknown")); }},
        {"selected", [](StatusPill& p) { p.setChecked(true); }},
        {"no count", [](StatusPill& p) { p.setCount(std::nullopt); }},
        {"right to left", [](StatusPill& p) { p.setLayoutDirection(Qt::RightToLeft); }},
    };
    // The changes add up on the kept pill, so each fresh one replays all of them so far: the third
    // is compared with count 12, the text Unknown and checked.
    std::vector<std::function<void(StatusPill&)>> sofar;
    QImage before = kept.grab().toImage();
    for (const auto& [what, change] : changes) {
        change(kept);
        // The size hint depends on the text and count. Without this the pictures could differ in
        // size alone.
        kept.resize(kept.sizeHint());
        sofar.push_back(change);
        const std::unique_ptr<StatusPill> fresh = made([&](StatusPill& p) {
            for (const auto& step : sofar)
                step(p);
        });
        const QImage now = kept.grab().toImage();
        // Guards the next check: a change that altered nothing on screen would make equal pictures
        // prove nothing.
        EXPECT_NE(now, before) << what;
        EXPECT_EQ(now, fresh->grab().toImage()) << what;
        before = now;
    }
}

// Selectedness runs from 0.0, not selected, to 1.0, selected. The checks straight after a click
// catch the fade under way, the waits catch its end.
TEST_F(NetworkOpsScreen, PillsAndInnerTabsFadeBetweenSelections)
{
    open();
    auto* all = findByKey<StatusPill>(body.get(), QStringLiteral("nops_pill_all"));
    auto* active = findByKey<StatusPill>(body.get(), QStringLiteral("nops_pill_active"));
    ASSERT_TRUE(all && active);
    EXPECT_EQ(all->selectedness(), 1.0);
    QTest::mouseClick(active, Qt::LeftButton);
    // An instant switch would fail here: the new pill is not yet at 1.0 and the old one not yet at
    // 0.0.
    EXPECT_LT(active->selectedness(), 1.0);
    EXPECT_GT(all->selectedness(), 0.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return active->selectedness() == 1.0 && all->selectedness() == 0.0; }, 3000));
    // A click on the pill already selected neither unchecks it nor starts another fade.
    QTest::mouseClick(active, Qt::LeftButton);
    EXPECT_TRUE(active->isChecked());
    EXPECT_EQ(active->selectedness(), 1.0);

    auto* monitor = findByKey<InnerTabBtn>(body.get(), QStringLiteral("nops_tab_monitor"));
    auto* log = findByKey<InnerTabBtn>(body.get(), QStringLiteral("nops_tab_log"));
    QTest::mouseClick(log, Qt::LeftButton);
    // The page changes at once; only the look of the tabs takes time.
    EXPECT_EQ(body->innerTab(), 1);
    EXPECT_LT(log->selectedness(), 1.0);
    EXPECT_GT(monitor->selectedness(), 0.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return log->selectedness() == 1.0 && monitor->selectedness() == 0.0; }, 3000));
}

// Two partial failures. A block that is written but cannot disconnect the device is logged and
// reported as an error, and an unblock the router refuses leaves the log entry as it was.
TEST_F(NetworkOpsScreen, ABlockWhoseDisconnectFailsKeepsTheRowAndARefusedUnblockKeepsTheEntry)
{
    const std::string id = addSession("48003", "AA:BB:CC:00:00:04");
    connectRouter();
    open();
    ASSERT_TRUE(advanceUntil([&] { return body->sessions().size() == 1; }));
    // The view still lists the session, so the block goes ahead with an id the router no longer
    // knows and the disconnect fails.
    model->remove("ip/hotspot/active", id);  // gone on the router before the kick
    detach(body->blockMac(body->sessions().front()));
    ASSERT_TRUE(answer(true));
    // Logged all the same, because the binding was written before the disconnect failed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watchdog().kickLog().size() == 1; }, 5000));
    EXPECT_EQ(model->count("ip/hotspot/ip-binding"), 1u);
    EXPECT_TRUE(row(QStringLiteral("48003")));  // the row stays until the router lets it go
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, 3000));
    // Only the start is compared, as the reason for the failure follows it.
    EXPECT_TRUE(messages.back().text.startsWith(
        QStringLiteral("🚫  AA:BB:CC:00:00:04 is blocked, but the device is still connected: ")));
    EXPECT_EQ(messages.back().colour, Toast::errorColor());

    // From here the peer refuses to remove any binding, so the unblock reaches the router and
    // fails there.
    model->setCommand("ip/hotspot/ip-binding", "remove", [](RouterModel&, const RouterModel::Row&) {
        return RouterModel::Outcome::failure("failure: item is in use");
    });
    // Kept to compare with after the failure; it is also what tells the unblock which entry it
    // belongs to.
    const WatchdogKickRef entry = watchdog().kickLog().front();
    messages.clear();
    detach(body->unblockMac(entry->macAddress, entry));
    ASSERT_TRUE(answer(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, 5000));
    EXPECT_TRUE(messages.back().text.startsWith(QStringLiteral("Unblock failed: "))) << messages.back().text.toStdString();
    // Still the same entry at the front: a refused unblock must not mark it as unblocked.
    EXPECT_EQ(watchdog().kickLog().front(), entry);
}

// Covers two reasons for not acting: a missing MAC, which is explained in a message, and a missing
// right, which ends the action without a word. In neither case may a confirmation open.
TEST_F(NetworkOpsScreen, MissingMacsAndMissingRightsAskNothing)
{
    connectRouter();
    open();
    NetworkOpsSession noMac;
    noMac.sessionId = QStringLiteral("*9");
    noMac.username = QStringLiteral("48004");
    // Waiting for the end works here because no dialog opens; one that did would have nobody to
    // answer it.
    sync(body->blockMac(noMac));
    sync(body->unblockMac({}, nullptr));
    // Comparing the whole list also shows that each call gave exactly one message, in this order.
    EXPECT_EQ(messageTexts(), (QStringList{QStringLiteral("Cannot block: MAC address is unknown for this session."),
                                           QStringLiteral("Cannot unblock: MAC address is missing from this log entry.")}));
    EXPECT_EQ(messages[0].colour, Toast::warningColor());
    EXPECT_FALSE(body->findChild<ConfirmDialog*>());

    // A user without the right: no Kick or Block, and the actions do nothing when reached.
    emit router->apiService()->sessionsUpdated({liveSession(1, QStringLiteral("48005")), liveSession(2, QStringLiteral("x"), std::nullopt)});
    // The list was emitted straight from the API service, with a MAC in the first session and none
    // in the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return body->sessions().size() == 2; }, 5000));
    QTableView* table = body->sessionTable();
    auto* delegate = qobject_cast<SessionRowDelegate*>(table->itemDelegate());
    const QModelIndex noMacRow = table->model()->index(1, NetworkOpsSessionModel::action);
    std::vector<CellAction> owner = delegate->actionsOf(noMacRow, table->visualRect(noMacRow));
    // The two lines below index the first two buttons, so a shorter list has to stop the test
    // here.
    ASSERT_GE(owner.size(), 2u);
    EXPECT_FALSE(owner[1].enabled);  // Block without a MAC is inert; Kick still acts
    EXPECT_TRUE(owner[0].enabled);
    // Only the signed-in role changes; the session list stays, so any difference in the buttons
    // comes from the rights.
    signIn(SystemRole::fromId(QStringLiteral("sales")));
    for (const CellAction& a : delegate->actionsOf(noMacRow, table->visualRect(noMacRow)))
        EXPECT_EQ(a.kind, CellAction::Kind::status);
    messages.clear();
    // Calls the actions directly, past the hidden buttons: the right has to be checked inside the
    // actions too.
    sync(body->kickUser(body->sessions().front()));
    sync(body->blockMac(body->sessions().front()));
    EXPECT_FALSE(body->findChild<ConfirmDialog*>());
    EXPECT_TRUE(messages.empty());
}

// Closes the view between the written block and the finished kick. The router's work must run to
// its end, while the view adds no message and no log entry, and the card's number appears in
// neither log.
TEST_F(NetworkOpsScreen, AViewClosedMidActionSaysNothingAndNoPinReachesTheLog)
{
    addSession("48006", "AA:BB:CC:00:00:06");
    // The router holds the kick until the test lets it go.
    auto entered = std::make_shared<std::atomic<bool>>(false);
    // Atomic because the peer's handler uses them on another thread, and shared because that
    // handler may outlive the test body.
    auto release = std::make_shared<std::atomic<bool>>(false);
    model->setCommand("ip/hotspot/active", "remove", [entered, release](RouterModel& m, const RouterModel::Row& args) {
        *entered = true;
        // Gives up after about five seconds, so a test that fails before the release does not hold
        // the peer for good.
        for (int i = 0; i < 5000 && !*release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Then does the ordinary removal, so the kick succeeds, only late.
        return m.remove("ip/hotspot/active", args.value("numbers", std::string()));
    });
    connectRouter();
    // Both captures start before the view opens and so cover its whole life, one for Qt's messages
    // and one for the application's log.
    QtLogCapture qtLog;
    LogCapture log;
    open();
    ASSERT_TRUE(advanceUntil([&] { return body->sessions().size() == 1; }));
    detach(body->blockMac(body->sessions().front()));
    ASSERT_TRUE(answer(true));
    // Without this wait the view might close before the kick is asked for, and the case under test
    // would not arise.
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered->load(); }, 5000));
    body.reset();  // closed while the router is asked to kick
    *release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->count("ip/hotspot/active") == 0; }, 5000));
    // Lets whatever the closed view left waiting run, so the silence checked below is not just a
    // matter of looking too early.
    settle();
    // Closing the view does not take the block back.
    EXPECT_EQ(model->count("ip/hotspot/ip-binding"), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(watchdog().kickLog().isEmpty());
    for (const QString& line : log.lines() + qtLog.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("48006"))) << line.toStdString();
}

// The alert has memory: it opens a dialog when the share passes 85 percent, is ready again only
// after a drop below, and stays quiet once the banner was dismissed.
TEST_F(NetworkOpsScreen, RamPressureWarnsOncePerClimb)
{
    open();
    int dialogs = 0;
    const auto sample = [&](int percent) {
        RouterStatus s;
        // With a total of 100 the share is exact: percent 88 leaves 12 free and reads as 88.0%.
        s.totalMemory = 100;
        s.freeMemory = 100 - percent;
        emit router->apiService()->statusSampled(s);
        settle();
        // Each dialog is counted and closed at once, so one left open is not counted again with
        // the next sample.
        if (auto* d = body->findChild<ConfirmDialog*>(QStringLiteral("nops_ram_dialog")); d && d->isVisible()) {
            ++dialogs;
            d->cancelButton()->click();  // Acknowledge
            settle();
        }
    };
    // Subscriptions start after the first frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { sample(0); return true; }, 100));
    // 84 is below the limit, 86 opens the first dialog, 90 is the same climb, 80 ends it and 88
    // opens the second: two in all.
    for (int percent : {84, 86, 90, 80, 88})
        sample(percent);
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(body->ramAlertActive());
    auto* banner = body->findChild<QWidget*>(QStringLiteral("nops_ram_banner"));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(body->findChild<QLabel*>(QStringLiteral("nops_ram_banner_text"))->text(),
              QStringLiteral("Router RAM at 88.0% — above 85% threshold. API timeouts may disrupt quota enforcement."));
    QTest::mouseClick(body->findChild<QPushButton*>(QStringLiteral("nops_ram_banner_dismiss")), Qt::LeftButton);
    EXPECT_FALSE(banner->isVisible());
    // 50 and then 95 would be a third climb, but after the dismissal neither the dialog nor the
    // banner comes back.
    sample(50);
    sample(95);
    EXPECT_EQ(dialogs, 2);
    EXPECT_FALSE(banner->isVisible());
}

// A jump waits in its holder until the view is first shown; after that the view takes each new one
// as it arrives. Taking it empties the holder, so the same jump is not carried out twice.
TEST_F(NetworkOpsScreen, TheJumpBeforeAndAfterTheFirstShow)
{
    jumpTarget.setValue(QStringLiteral("48007"));
    open(false);
    EXPECT_EQ(jumpTarget.value(), std::optional<QString>(QStringLiteral("48007")));  // not taken while never shown
    body->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !jumpTarget.value(); }, 3000));
    EXPECT_EQ(body->query(), QStringLiteral("48007"));
    // The jump taken at the first show filters the list but leaves the box empty, unlike the later
    // one below, which fills it too.
    EXPECT_TRUE(body->searchBox()->text().isEmpty());

    jumpTarget.setValue(QStringLiteral(" 48008"));
    settle();
    EXPECT_FALSE(jumpTarget.value());
    EXPECT_EQ(body->query(), QStringLiteral(" 48008"));  // untrimmed
    EXPECT_EQ(body->searchBox()->text(), QStringLiteral(" 48008"));
}

TEST_F(NetworkOpsScreen, FailedLoginsShowAndClearWithinThirtySecondsOfADisconnect)
{
    // Two minutes before the test clock's present, in the date format of the log lines.
    const QString at = clock.now().addSecs(-120).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (int i = 0; i < 3; ++i)
        model->add("log", {{"time", at.toStdString()}, {"topics", "hotspot,info,debug"},
                           {"message", "48009 login failed: invalid password via hs-lobby"}});
    connectRouter();
    open();
    ASSERT_TRUE(advanceUntil([&] { return !body->failedAuths().empty(); }));
    // Three equal lines become one entry with three attempts, and its modem is the name after
    // "via" in the message.
    EXPECT_EQ(body->failedAuths().front().attempts, 3);
    EXPECT_EQ(body->failedAuths().front().modem, QStringLiteral("hs-lobby"));
    // The pill counts entries, not attempts, so it shows 1 and not 3.
    EXPECT_EQ(findByKey<StatusPill>(body.get(), QStringLiteral("nops_pill_failed"))->count(), std::optional<int>(1));

    router->disconnectRouter(true);
    // Thirty seconds is the longest the old entries may stay; the clock is moved in one step
    // instead of waiting for real.
    clock.advanceMs(30'000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return body->failedAuths().empty(); }, 3000));
    EXPECT_EQ(body->ramPercent(), 0.0);
}

// Walks 17 sessions through pages of eight (8, 8 and 1), shrinks the list while the last page is
// open, then tries what the search box accepts and which text an empty table shows.
TEST_F(NetworkOpsScreen, PagesFiltersAndTheSearchBox)
{
    open();
    std::vector<ActiveSession> list;
    for (int i = 1; i <= 17; ++i)
        list.push_back(liveSession(i, QStringLiteral("4800%1").arg(i), QStringLiteral("AA:BB:CC:00:01:%1").arg(i, 2, 10, QLatin1Char('0'))));
    // The view starts listening after its first frame, so a list emitted earlier would be lost.
    settle();
    emit router->apiService()->sessionsUpdated(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return body->sessions().size() == 17; }, 5000));
    auto* range = body->findChild<QLabel*>(QStringLiteral("nops_page_range"));
    EXPECT_EQ(range->text(), QStringLiteral("1–8 of 17"));
    EXPECT_EQ(body->sessionModel().sessionRows(), 8);
    QTest::mouseClick(body->findChild<QPushButton*>(QStringLiteral("nops_page_next")), Qt::LeftButton);
    EXPECT_EQ(range->text(), QStringLiteral("9–16 of 17"));
    QTest::mouseClick(body->findChild<QPushButton*>(QStringLiteral("nops_page_3")), Qt::LeftButton);
    EXPECT_EQ(range->text(), QStringLiteral("17–17 of 17"));
    // The button for a fourth page exists but is hidden, so it is found and its visibility
    // checked.
    EXPECT_FALSE(body->findChild<QPushButton*>(QStringLiteral("nops_page_4"))->isVisible());
    // The label counts the rows on the open page, here the last one with a single session, not all
    // 17.
    EXPECT_EQ(body->findChild<QLabel*>(QStringLiteral("nops_active_label"))->text(), QStringLiteral("Active Sessions (1)"));

    list.resize(8);
    emit router->apiService()->sessionsUpdated(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return body->sessions().size() == 8; }, 5000));
    // Page 3 no longer exists with eight sessions, so the view returns to the first page, and one
    // full page needs no pager.
    EXPECT_EQ(body->pageIndex(), 0);
    EXPECT_FALSE(body->findChild<QWidget*>(QStringLiteral("nops_pager"))->isVisible());

    // A pasted login link searches its user name; blanks around a typed text do not count.
    QLineEdit* search = body->searchBox();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("http://10.5.50.1/login?username=48003&password=1"));
    // The query is right at once, while the box swaps the link for the name a little later, hence
    // the wait below.
    EXPECT_EQ(body->query(), QStringLiteral("48003"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->text() == QStringLiteral("48003"); }, 2000));
    EXPECT_EQ(body->sessionModel().sessionRows(), 1);
    search->clear();
    QTest::keyClicks(search, QStringLiteral("  48005 "));
    // The blanks of typed text are dropped for the query, whereas a jump's text is kept as it
    // came.
    EXPECT_EQ(body->query(), QStringLiteral("48005"));
    EXPECT_EQ(body->sessionModel().sessionRows(), 1);

    body->setFilter(QStringLiteral("pending"));
    // With a search active the empty table blames the search. A lone blank, typed below, counts as
    // no search, so the filter's own text appears.
    EXPECT_EQ(body->findChild<QLabel*>(QStringLiteral("nops_empty"))->text(), QStringLiteral("No results match your search."));
    search->clear();
    QTest::keyClicks(search, QStringLiteral(" "));
    EXPECT_TRUE(body->findChild<QLabel*>(QStringLiteral("nops_empty"))->text().startsWith(QStringLiteral("No pending authentications.")));
    // The pill keeps the full count of eight although the filter shows no row.
    EXPECT_EQ(findByKey<StatusPill>(body.get(), QStringLiteral("nops_pill_all"))->count(), std::optional<int>(8));
}

// Counts paints to tell needed updates from wasted ones: a new list has to repaint the pill, while
// a key that leaves the counts alone may not touch the pills or tabs.
TEST_F(NetworkOpsScreen, PillCountsFollowEachListAndAKeyTypedLeavesThePillsAlone)
{
    open();
    auto* all = findByKey<StatusPill>(body.get(), QStringLiteral("nops_pill_all"));
    auto* logTab = findByKey<InnerTabBtn>(body.get(), QStringLiteral("nops_tab_log"));
    PaintCounter pillPaints(all);
    PaintCounter tabPaints(logTab);
    std::vector<ActiveSession> list;
    // 9, then 10 sessions: one more digit, so the pill must grow to show it; then back to 9.
    for (const int count : {9, 10, 9}) {
        list.clear();
        for (int i = 1; i <= count; ++i)
            list.push_back(liveSession(i, QStringLiteral("4800%1").arg(i)));
        const int paintsBefore = pillPaints.count;
        emit router->apiService()->sessionsUpdated(list);
        ASSERT_TRUE(QTest::qWaitFor([&] { return int(body->sessions().size()) == count; }, 5000)) << count;
        settle();
        EXPECT_EQ(all->count(), std::optional<int>(count));
        // A pill that kept its old width would cut off the second digit of 10, or stay too wide on
        // the way back to 9.
        EXPECT_EQ(all->width(), all->sizeHint().width()) << count;
        EXPECT_GT(pillPaints.count, paintsBefore) << count;
    }
    // A search changes the rows shown, not the counts: a key that keeps the page (every user
    // name holds a 4) leaves the pills and the log tab as painted.
    const int pillsBefore = pillPaints.count;
    const int tabBefore = tabPaints.count;
    body->searchBox()->setFocus();
    QTest::keyClick(body->searchBox(), Qt::Key_4);
    settle();
    EXPECT_EQ(body->query(), QStringLiteral("4"));
    // All nine names match "4", so the first page still holds its eight rows.
    EXPECT_EQ(body->sessionModel().sessionRows(), 8);
    EXPECT_EQ(pillPaints.count, pillsBefore);
    EXPECT_EQ(tabPaints.count, tabBefore);
    QTest::keyClicks(body->searchBox(), QStringLiteral("8003"));
    settle();
    // "48003" matches one row, yet the pill below still says 9 because counts ignore the search.
    EXPECT_EQ(body->sessionModel().sessionRows(), 1);
    EXPECT_EQ(all->count(), std::optional<int>(9));

    // A list that comes in during a search is searched whole, not within the rows kept before it;
    // and a key more after it narrows the new rows.
    list.push_back(liveSession(30, QStringLiteral("480030")));
    emit router->apiService()->sessionsUpdated(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return body->sessions().size() == 10; }, 5000));
    settle();
    // The old search had kept 48003 alone. Narrowing from those rows would miss 480030, which also
    // contains the text.
    EXPECT_EQ(body->sessionModel().sessionRows(), 2);  // 48003 and 480030
    // "480030" is no longer part of 48003, so only the new session is left.
    QTest::keyClick(body->searchBox(), Qt::Key_0);
    EXPECT_EQ(body->sessionModel().sessionRows(), 1);
    EXPECT_EQ(body->sessionModel().sessionAt(0)->username, QStringLiteral("480030"));
}

// The table has no empty space below its rows and hides none: its height is the header, the scroll
// bar's room and the sum of the rows, and it must follow each filter both ways.
TEST_F(NetworkOpsScreen, TheTableIsAsTallAsItsRowsAcrossFilters)
{
    ASSERT_TRUE(openOnTwoCardsAndAGuest());
    QTableView* table = body->sessionTable();
    const int chrome = table->horizontalHeader()->sizeHint().height() + table->horizontalScrollBar()->sizeHint().height() + 2;
    // Each row as tall as its tallest cell: 80 for a card with a validity, 64 for the guest.
    const auto expectRowsAsMeasured = [&](int total) {
        int sum = 0;
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            // QTableView makes sizeHintForRow protected while its base class has it public;
            // through the base the table's own version still runs.
            const int measured = static_cast<QAbstractItemView*>(table)->sizeHintForRow(r);
            EXPECT_EQ(table->rowHeight(r), measured) << r;
            EXPECT_EQ(measured, body->sessionModel().sessionAt(r)->matched ? 80 : 64) << r;
            sum += table->rowHeight(r);
        }
        EXPECT_EQ(sum, total);
        EXPECT_EQ(table->height(), chrome + total);
    };
    // Two cards and the guest: 80 + 80 + 64 = 224.
    expectRowsAsMeasured(80 + 80 + 64);
    body->setFilter(QStringLiteral("unknown"));
    settle();
    ASSERT_EQ(table->model()->rowCount(), 1);
    expectRowsAsMeasured(64);
    body->setFilter(QStringLiteral("all"));
    settle();
    // Going back to all rows must bring back both heights; rows left at the guest's 64 would fail
    // here.
    expectRowsAsMeasured(80 + 80 + 64);
}

TEST_F(NetworkOpsScreen, AKeyThatBringsRowsOfOtherHeightsLaysThePageOutAtOnceAndPaintsTheRowsOnce)
{
    ASSERT_TRUE(openOnTwoCardsAndAGuest());
    // Short enough that the page of three rows scrolls and the page of one does not.
    body->resize(1280, 480);
    settle();
    QTableView* table = body->sessionTable();
    // The page shown in the stack is the scroll area whose bar comes and goes with the table's
    // height.
    auto* page = qobject_cast<QScrollArea*>(body->findChild<QStackedWidget*>(QStringLiteral("nops_inner_pages"))->currentWidget());
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->verticalScrollBar()->isVisible());
    const int chrome = table->horizontalHeader()->sizeHint().height() + table->horizontalScrollBar()->sizeHint().height() + 2;
    // The rows are painted on the viewport, so that is the widget to count, not the table around
    // it.
    PaintCounter rowPaints(table->viewport());
    // Everything that could still shift after a key: the table's height, the page's size and its
    // scroll bar. The page's width counts because a bar that appears takes room from it.
    struct Shown {
        int table, page, pageWidth;
        bool scrolls;
        bool operator==(const Shown&) const = default;
    };
    const auto shownNow = [&] {
        return Shown{table->height(), page->widget()->height(), page->widget()->width(), page->verticalScrollBar()->isVisible()};
    };
    body->searchBox()->setFocus();
    struct Step {
        QString typed;
        int rows;
        bool scrolls;
    };
    // The guest's row alone (64), both cards (80 each), all three again by their MACs.
    for (const Step& step : {Step{QStringLiteral("guest"), 64, false}, Step{QStringLiteral("4800"), 160, false},
                             Step{QStringLiteral("aa:bb"), 224, true}}) {
        // Clearing brings back all three rows, so each step starts from the same list, whatever
        // the one before had left.
        body->searchBox()->clear();
        QTest::keyClicks(body->searchBox(), step.typed);
        // Before any turn of the event loop, the table, the page and its scroll bar are final.
        EXPECT_EQ(table->height(), chrome + step.rows) << step.typed.toStdString();
        EXPECT_EQ(page->verticalScrollBar()->isVisible(), step.scrolls) << step.typed.toStdString();
        // Taken before the event loop turns; an equal picture afterwards means no second layout
        // moved anything.
        const Shown before = shownNow();
        rowPaints.count = 0;
        settle();
        EXPECT_EQ(shownNow(), before) << step.typed.toStdString();
        // Clearing and each key changed the query, but the rows are painted once, in their final
        // places.
        EXPECT_EQ(rowPaints.count, 1) << step.typed.toStdString();
    }
}

// Fills the log past its limit to check the cap, the filter and the texts, then starts the manual
// check twice in a row to show that the second start is ignored while the first one runs.
TEST_F(NetworkOpsScreen, TheWatchdogLogKeepsFiveHundredFiltersAndRunsOnePassAtATime)
{
    open();
    // u0 to u500, where even numbers are unblocked entries and odd ones time kicks; none is a data
    // kick, so that filter comes up empty.
    for (int i = 0; i < 501; ++i)
        watchdog().pushKick({QStringLiteral("u%1").arg(i), QStringLiteral("AA:BB:CC:00:00:01"),
                             i % 2 ? WatchdogKick::kTime : WatchdogKick::kUnblocked, QStringLiteral("t"), clock.now()});
    WatchdogLogPanel* panel = body->watchdogPanel();
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("nops_wd_subtitle"))->text(),
              QStringLiteral("Auto-activity, quota violations and abuse protection  ·  500 total events"));
    // The newest entry is at the front, so the one dropped past 500 is the oldest.
    EXPECT_EQ(watchdog().kickLog().back()->username, QStringLiteral("u1"));  // u0 went
    panel->setKindFilter(QStringLiteral("data"));
    EXPECT_EQ(panel->model().rowCount(), 0);
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("nops_wd_shown"))->text(), QStringLiteral("0 events shown"));
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("nops_wd_empty_text"))->text(),
              QStringLiteral("No events match the current filter."));
    panel->setKindFilter(QStringLiteral("time"));
    // Of u1 to u500 the odd half is left, which makes 250.
    EXPECT_EQ(panel->model().rowCount(), 250);

    // A session over its data limit, and two quick taps: one pass, one message. The holder's own
    // pass on every list is left out here.
    getIt().unregister<QuotaWatchdogService>();
    connectRouter();
    const std::string id = addSession("48001", "AA:BB:CC:00:00:01");
    ActiveSession over = liveSession(1, QStringLiteral("48001"));
    // The pass kicks by session id, so the emitted session carries the id that the peer gave its
    // own.
    over.id = QString::fromStdString(id);
    // 6 GiB, which no 32-bit int can hold; the LL suffix makes the product 64-bit.
    over.bytesIn = 6LL * 1024 * 1024 * 1024;
    emit router->apiService()->sessionsUpdated({over});
    ASSERT_TRUE(QTest::qWaitFor([&] { return body->sessions().size() == 1; }, 5000));
    messages.clear();
    auto* run = panel->findChild<QPushButton*>(QStringLiteral("nops_wd_run"));
    body->setInnerTab(1);
    settle();
    // Returns while the pass is still running, so its busy state can be checked on the very next
    // lines.
    panel->runWatchdogNow();
    EXPECT_TRUE(panel->isRunning());
    EXPECT_FALSE(run->isEnabled());
    EXPECT_EQ(run->text(), QStringLiteral("Checking…"));
    // Called directly, since the disabled button would not take a second click.
    panel->runWatchdogNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isRunning(); }, 10000));
    settle();
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("⚡  Watchdog ran — kicked 1 user for exceeding quota.")});
    // The entries pushed above hold no data kick, so this one comes from the pass.
    EXPECT_EQ(watchdog().kickLog().front()->reason, WatchdogKick::kData);
}

// An empty selection means all card types, which is why unchecking the last box checks "All Cards"
// again. The dialog works on its own copy; the view gets the result only through Apply.
TEST_F(NetworkOpsScreen, CardTypeFilterDialogEditsACopy)
{
    const QStringList names{QStringLiteral("Day"), QStringLiteral("Gold")};
    {
        CardTypeFilterDialog d(names, {QStringLiteral("Gold")}, locale);
        EXPECT_FALSE(d.allCardsBox()->isChecked());
        d.boxOf(QStringLiteral("Gold"))->click();  // the last one unchecked: all card types
        EXPECT_TRUE(d.allCardsBox()->isChecked());
        EXPECT_TRUE(d.selection().isEmpty());
        d.boxOf(QStringLiteral("Day"))->click();
        d.boxOf(QStringLiteral("Gold"))->click();  // every name, one by one
        // Checking every name singly stays a list of names and does not turn into "All Cards".
        EXPECT_FALSE(d.allCardsBox()->isChecked());
        EXPECT_EQ(d.selection(), names);
    }
    {
        CardTypeFilterDialog d(names, {}, locale);
        d.allCardsBox()->click();  // unchecked: every name at once
        EXPECT_EQ(d.selection(), names);
        EXPECT_TRUE(d.boxOf(QStringLiteral("Day"))->isChecked());
    }
    {
        CardTypeFilterDialog d({}, {QStringLiteral("Gone")}, locale);
        // With no names to offer, "All Cards" is the only box, and a selected type that is gone
        // gets none of its own.
        EXPECT_EQ(d.findChildren<QCheckBox*>().size(), 1);
        EXPECT_EQ(d.selection(), QStringList{QStringLiteral("Gone")});  // kept until "All Cards"
        d.allCardsBox()->click();
        EXPECT_TRUE(d.selection().isEmpty());
    }
    // Through the view: Apply hands the selection over, the chip names it.
    open();
    // The dialog offers the types in stock, so the inventory is loaded before it opens.
    sync(vouchers->refreshInventoryFromDb());
    body->openCardTypeFilter();
    CardTypeFilterDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = body->findChild<CardTypeFilterDialog*>()) != nullptr; }, 3000));
    ASSERT_TRUE(dialog->boxOf(QStringLiteral("Gold")));
    EXPECT_FALSE(dialog->boxOf(QStringLiteral("Day")));  // no Day cards in stock
    dialog->boxOf(QStringLiteral("Gold"))->click();
    dialog->findChild<QPushButton*>(QStringLiteral("ctf_apply"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return body->findChild<QAbstractButton*>(QStringLiteral("nops_card_chip"))->isChecked(); }, 3000));
    EXPECT_TRUE(body->findChild<QAbstractButton*>(QStringLiteral("nops_card_chip"))->text().startsWith(QStringLiteral("Gold")));
}

// The list takes the room of its boxes (it collapsed to a sliver once), scrolling only past 360 px
// and never sideways.
TEST_F(NetworkOpsScreen, CardTypeFilterDialogShowsItsWholeList)
{
    // Three boxes are meant to fit and forty to go past the limit, so both sides of the 360 px cap
    // are tried.
    for (const int count : {3, 40}) {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QStringLiteral("Profile %1 with a long name").arg(i);
        CardTypeFilterDialog d(names, {}, locale);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        auto* scroll = d.findChild<QScrollArea*>();
        // The height is measured rather than written down, as a box's height depends on the style
        // and font.
        const int listHeight = scroll->widget()->sizeHint().height();
        SCOPED_TRACE(count);
        EXPECT_EQ(scroll->viewport()->height(), std::min(listHeight, 360));
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), listHeight > 360);
        const QCheckBox* last = d.boxOf(names.back());
        // The long name must fit the width left beside the vertical bar, since nothing scrolls
        // sideways.
        EXPECT_LE(last->width(), scroll->viewport()->width());
    }
}

TEST_F(NetworkOpsScreen, DetailDialogsNameWhatIsMissing)
{
    // Reads a value by its row number in the dialog, so a new row in between shifts the numbers
    // used below.
    const auto value = [](QDialog& d, int row) {
        return d.findChild<QLabel*>(QStringLiteral("nops_dialog_value_%1").arg(row))->text();
    };
    // Four and five attempts are the two sides of the limit: the note on many attempts is there
    // only from five on.
    for (int attempts : {4, 5}) {
        FailedAuthDialog d({QString(), QStringLiteral("hs-lobby"), clock.now().addSecs(-300), attempts}, locale);
        EXPECT_EQ(value(d, 0), QStringLiteral("Unknown"));
        // 300 seconds before the test clock's present make five minutes.
        EXPECT_EQ(value(d, 2), QStringLiteral("5m ago"));
        EXPECT_EQ(value(d, 3), QString::number(attempts) + QStringLiteral("×"));
        EXPECT_EQ(d.findChild<QWidget*>(QStringLiteral("nops_fa_high_attempts")) != nullptr, attempts == 5);
    }
    NetworkOpsSession s;
    // 90,000 seconds are 25 hours exactly. The text stays in hours and does not turn into days.
    s.uptimeSeconds = 90'000;
    UnknownSessionDialog d(s, locale);
    EXPECT_EQ(value(d, 0), QStringLiteral("(empty)"));
    EXPECT_EQ(value(d, 2), QStringLiteral("Not captured"));
    EXPECT_EQ(value(d, 3), QString());
    EXPECT_EQ(value(d, 4), QStringLiteral("25h 0m"));
    EXPECT_EQ(value(d, 5), QStringLiteral("(none)"));
}

}  // namespace
}  // namespace kiv::test
