// The root view: its holders, the language switch in place, the sync messages, the floating
// messages (one that counts up in place, one with a button, a push of cards no page shows) and
// the offline strip.

#include "shell_fixture.h"

#include "core/contracts/accounts_holder.h"
#include "core/contracts/router_telemetry_source.h"
#include "core/contracts/sync_completion_source.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/routing/app_routes.h"
#include "core/security/rbac_session.h"
#include "core/services/mikrotik_api_service.h"
#include "core/services/card_push_progress.h"
#include "core/services/quota_watchdog_service.h"
#include "features/backups/data/mikrotik_backup_provider.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/screens/tabs/generate_print_tab.h"
#include "core/platform/url_opener.h"
#include "providers/app_holders.h"
#include "providers/inventory_controller.h"
#include "providers/provider_tree.h"
#include "providers/router_config_provider.h"
#include "providers/settings_provider.h"
#include "screens/card_push_toaster.h"
#include "screens/my_app.h"
#include "support/fake_connectivity_monitor.h"
#include "widgets/floating_message.h"
#include "widgets/navigator.h"
#include "widgets/offline_banner_host.h"
#include "widgets/premium_responsive_table.h"
#include "widgets/stand_in_page.h"
#include "widgets/toast.h"

#include <QLabel>
#include <QDir>
#include <QPushButton>

using namespace kiv;
using namespace kiv::test;

namespace {

// Runs the real MyApp on a fake connectivity monitor and checks what the window shows and
// registers. Holders are read from the app's ProviderTree and compared with those getIt() hands
// out. Messages reach one Toast from several sides: the sync source, the static FloatingMessages
// calls and the CardPushProgress instance. The toast shows one message at a time and queues the
// rest, so tests dismiss a message before checking the next. The message presenter, the push
// progress and the application font are shared by the whole process and can carry over from test
// to test.
class RootView : public ShellTest {
protected:
    // The app comes back sized but not shown; tests that check real visibility call show()
    // themselves. The pointer put in monitorOut is not owned and is good only while the app keeps
    // its monitor.
    std::unique_ptr<MyApp> makeApp(bool offline = false, FakeConnectivityMonitor** monitorOut = nullptr)
    {
        auto monitor = std::make_unique<FakeConnectivityMonitor>(offline);
        // Taken before the move below, which leaves the unique_ptr null.
        if (monitorOut)
            *monitorOut = monitor.get();
        MyApp::Options options;
        options.connectivity = std::move(monitor);
        auto app = std::make_unique<MyApp>(processAppServices(), std::move(options));
        app->resize(1280, 720);
        return app;
    }
};

}  // namespace

TEST_F(RootView, HoldersComeInTheirOrder)
{
    auto app = makeApp();
    // The language first; the router backups at once, with the router holder they read; the
    // quota watchdog at once; the settings at once; the users with the home route's guard.
    EXPECT_EQ(app->tree().creationOrder(),
              (QStringList{QStringLiteral("LocaleProvider"), QStringLiteral("RouterConfigProvider"),
                           QStringLiteral("MikrotikBackupProvider"), QStringLiteral("QuotaWatchdogService"),
                           QStringLiteral("SettingsProvider"), QStringLiteral("RbacProvider")}));
    // The locator and the tree have to give the same object; two copies of a holder would drift
    // apart in state.
    EXPECT_EQ(&getIt().get<MikrotikBackupProvider>(), &app->tree().read<MikrotikBackupProvider>());
    EXPECT_EQ(&getIt().get<SettingsProvider>(), &app->tree().read<SettingsProvider>());
    EXPECT_EQ(&getIt().get<RbacProvider>(), &app->tree().read<RbacProvider>());
    EXPECT_EQ(&getIt().get<RouterConfigProvider>(), &app->tree().read<RouterConfigProvider>());
    EXPECT_EQ(&getIt().get<QuotaWatchdogService>(), &app->tree().read<QuotaWatchdogService>());
    EXPECT_EQ(app->tree().read<RouterConfigProvider>().quotaWatchdog(), &app->tree().read<QuotaWatchdogService>());
    // The core reaches the users and the router holders through its contracts.
    EXPECT_EQ(&getIt().get<AccountsHolder>(), static_cast<AccountsHolder*>(&app->tree().read<RbacProvider>()));
    // The cast gives the address of the contract base inside the holder, which can differ from the
    // holder's own address when it has several bases.
    EXPECT_EQ(&getIt().get<RouterTelemetrySource>(),
              static_cast<RouterTelemetrySource*>(&app->tree().read<RouterConfigProvider>()));
    // Destroying the app has to withdraw its registrations, contracts included, so that no later
    // lookup returns a holder that is gone.
    app.reset();
    EXPECT_FALSE(getIt().isRegistered<SettingsProvider>());
    EXPECT_FALSE(getIt().isRegistered<RbacProvider>());
    EXPECT_FALSE(getIt().isRegistered<AccountsHolder>());
    EXPECT_FALSE(getIt().isRegistered<RouterConfigProvider>());
    EXPECT_FALSE(getIt().isRegistered<RouterTelemetrySource>());
    EXPECT_FALSE(getIt().isRegistered<QuotaWatchdogService>());
    EXPECT_FALSE(getIt().isRegistered<MikroTikApiService>());
    EXPECT_FALSE(getIt().isRegistered<MikrotikBackupProvider>());
}

TEST_F(RootView, TheRealHoldersWithNoPageOpened)
{
    // The holder rows alone, built as the root view builds them, before any page reads them.
    ProviderTree tree;
    // The same rows without a window, so a holder found created here was made by build() and not
    // by a page.
    declareAppHolders(tree);
    tree.build();
    ASSERT_TRUE(tree.isCreated<QuotaWatchdogService>());
    EXPECT_EQ(&tree.read<QuotaWatchdogService>(), tree.read<RouterConfigProvider>().quotaWatchdog());
    EXPECT_FALSE(tree.isCreated<InventoryController>());
    // The sales desk holder is made once, over the tree's card holder.
    InventoryController& inventory = tree.read<InventoryController>();
    EXPECT_EQ(inventory.voucherProvider(), &tree.read<VoucherProvider>());
    EXPECT_EQ(&tree.read<InventoryController>(), &inventory);
}

TEST_F(RootView, ArabicTurnsEverythingRightToLeftAndKeepsThePages)
{
    auto app = makeApp();
    app->show();
    LocaleProvider& locale = app->tree().read<LocaleProvider>();
    Navigator& nav = app->navigator();
    auto* table = new PremiumResponsiveTable(locale);
    nav.push(table, QStringLiteral("table"));
    auto* empty = findByKey<QLabel>(table, QStringLiteral("premium_table_empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), QStringLiteral("No data found."));
    // The home page and the table, kept as pointers: if the language switch rebuilt a page, the
    // comparison below would see a different address.
    const QList<QWidget*> pagesBefore = {nav.widget(0), nav.widget(1)};

    locale.setLocale(QStringLiteral("ar"));
    settle();
    EXPECT_EQ(app->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(table->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(QApplication::font().families().value(0), QStringLiteral("Tajawal"));
    // fontInfo() tells which font was really matched, not the one asked for, so this fails if
    // Tajawal is not available to the application.
    EXPECT_EQ(empty->fontInfo().family(), QStringLiteral("Tajawal"));
    EXPECT_EQ(empty->text(), QStringLiteral("لا توجد بيانات."));
    EXPECT_EQ((QList<QWidget*>{nav.widget(0), nav.widget(1)}), pagesBefore);
    EXPECT_EQ(nav.currentWidget(), table);

    // Switching back checks the other direction and also returns the application font, which is
    // process-wide, to Inter.
    locale.setLocale(QStringLiteral("en"));
    settle();
    EXPECT_EQ(app->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(QApplication::font().families().value(0), QStringLiteral("Inter"));
    EXPECT_EQ(empty->text(), QStringLiteral("No data found."));
    EXPECT_EQ((QList<QWidget*>{nav.widget(0), nav.widget(1)}), pagesBefore);
}

TEST_F(RootView, SyncResultsBecomeFloatingMessages)
{
    // Shared between the locator and the test, which emits on it directly. It is registered before
    // the app is made so that the app can find it at start.
    auto source = std::make_shared<SyncCompletionSource>();
    getIt().registerSingleton<SyncCompletionSource>(source);
    auto app = makeApp();
    Toast& toast = app->toast();
    struct Case {
        SyncCompletionEvent event;
        QString text;
        QColor color;
        QString icon;
    };
    // The numbers are succeeded, failed and total. Success needs all of them through: {2, 0, 3}
    // has no failure, yet 2 of 3 still gives the warning in red.
    const Case cases[] = {
        {{3, 0, 3}, QStringLiteral("\u2713 3 offline batch(es) synced to router"), QColor(0x05, 0x96, 0x69), QStringLiteral("cloud_done")},
        {{2, 1, 3}, QStringLiteral("\u26A0 Sync: 2 succeeded, 1 failed"), QColor(0xDC, 0x26, 0x26), QStringLiteral("cloud_off")},
        {{2, 0, 3}, QStringLiteral("\u26A0 Sync: 2 succeeded, 0 failed"), QColor(0xDC, 0x26, 0x26), QStringLiteral("cloud_off")},
    };
    for (const Case& c : cases) {
        emit source->syncCompleted(c.event);
        EXPECT_EQ(toast.currentText(), c.text);
        EXPECT_EQ(toast.currentBackground(), c.color);
        EXPECT_EQ(toast.currentIcon(), c.icon);
        EXPECT_TRUE(toast.isVisible() || !app->isVisible());
        // Without this the next case's message would wait in the queue and currentText() would
        // still be the old one.
        toast.dismiss();
    }
    // With none succeeded and none failed there is nothing to report, even when the total is 5.
    for (int total : {0, 5}) {
        emit source->syncCompleted({0, 0, total});
        EXPECT_TRUE(toast.currentText().isEmpty());
    }

    // Queued in order, one at a time.
    emit source->syncCompleted({1, 0, 1});
    // Arrives while the first message is up, so it waits until that one is dismissed.
    emit source->syncCompleted({0, 1, 1});
    EXPECT_EQ(toast.currentText(), QStringLiteral("\u2713 1 offline batch(es) synced to router"));
    EXPECT_EQ(toast.queuedTexts(), QStringList{QStringLiteral("\u26A0 Sync: 0 succeeded, 1 failed")});
    toast.dismiss();
    EXPECT_EQ(toast.currentText(), QStringLiteral("\u26A0 Sync: 0 succeeded, 1 failed"));
}

TEST_F(RootView, MessagesOfOtherWidgetsFloatOnTheRootWindowWhileItLives)
{
    auto app = makeApp();
    // Sent through the static call, with no reference to the app: the root window has made itself
    // the presenter.
    FloatingMessages::show({QStringLiteral("Shops — CSV export complete"), QColor(0x05, 0x96, 0x69),
                            std::chrono::milliseconds(3000), QStringLiteral("check_circle")});
    EXPECT_EQ(app->toast().currentText(), QStringLiteral("Shops — CSV export complete"));
    EXPECT_EQ(app->toast().currentBackground(), QColor(0x05, 0x96, 0x69));
    app.reset();
    // Gone with the root view: later messages are only logged.
    EXPECT_FALSE(FloatingMessages::setPresenter({}));
    // Nothing is checked after this call; the test passes when it returns although the toast is
    // already destroyed.
    FloatingMessages::show({QStringLiteral("late")});
}

TEST_F(RootView, AKeyedMessageCountsUpInPlaceAndAButtonActs)
{
    auto app = makeApp();
    Toast& toast = app->toast();
    // Messages made here share one key, which is what lets a newer text replace an older one
    // instead of queueing behind it.
    const auto progress = [](const char* text) {
        FloatingMessage m{QString::fromUtf8(text), QColor(0x3B, 0x82, 0xF6), std::chrono::milliseconds(3000), QString()};
        m.key = QStringLiteral("push");
        return m;
    };
    FloatingMessages::show(progress("1 of 3"));
    FloatingMessages::show(progress("2 of 3"));
    EXPECT_EQ(toast.currentText(), QStringLiteral("2 of 3"));
    EXPECT_TRUE(toast.queuedTexts().isEmpty());
    // Behind another message it waits once, and takes its own place while it waits.
    toast.dismiss();
    // Takes the toast first, so the two keyed messages after it have to wait; the second replaces
    // the first in the queue, leaving one entry.
    FloatingMessages::show({QStringLiteral("other")});
    FloatingMessages::show(progress("2 of 3"));
    FloatingMessages::show(progress("3 of 3"));
    EXPECT_EQ(toast.queuedTexts(), QStringList{QStringLiteral("3 of 3")});
    toast.dismiss();
    EXPECT_EQ(toast.currentKey(), QStringLiteral("push"));
    // isVisibleTo() asks whether the button would show if the toast did, so it works although this
    // window is never shown. A message without action text has no button.
    EXPECT_FALSE(toast.actionButton()->isVisibleTo(&toast));
    toast.dismiss();

    int acted = 0;
    FloatingMessage withButton{QStringLiteral("saved"), QColor(0x05, 0x96, 0x69), std::chrono::milliseconds(3000), QString()};
    withButton.actionText = QStringLiteral("Open folder");
    // Captures the counter by reference, so the counter has to outlive the message.
    withButton.action = [&acted] { ++acted; };
    FloatingMessages::show(withButton);
    ASSERT_TRUE(toast.actionButton()->isVisibleTo(&toast));
    EXPECT_EQ(toast.actionButton()->text(), QStringLiteral("Open folder"));
    // One click does two things: it runs the action once and takes the message down.
    toast.actionButton()->click();
    EXPECT_EQ(acted, 1);
    EXPECT_TRUE(toast.currentText().isEmpty());
}

// A push that no page shows floats in the root view, counting up in one message.
TEST_F(RootView, APushOfCardsNoPageShowsFloats)
{
    auto app = makeApp();
    // One instance for the process; the app is made first so that its toaster is there when the
    // push starts.
    CardPushProgress& progress = CardPushProgress::instance();
    progress.started(QStringLiteral("B1"), QStringLiteral("Gold"), 1000);
    progress.advanced(QStringLiteral("B1"), 350);
    EXPECT_EQ(app->toast().currentText(), QStringLiteral("Pushing Gold to the router: 350 of 1,000"));
    EXPECT_EQ(app->toast().currentKey(), CardPushToaster::kKey);
    // 709 of 1000 arrived, so 1000 - 709 = 291 are reported as queued. The result takes the place
    // of the running count, hence the empty queue below.
    progress.finished(QStringLiteral("B1"), 709);
    EXPECT_EQ(app->toast().currentText(), QStringLiteral("709 of 1,000 on the router; 291 queued, retried when the router answers"));
    EXPECT_TRUE(app->toast().queuedTexts().isEmpty());
    app->toast().dismiss();

    // While a page shows it, nothing floats.
    progress.addViewer();
    // With a viewer counted, the start of a push must leave the toast empty.
    progress.started(QStringLiteral("B2"), QStringLiteral("Gold"), 10);
    EXPECT_TRUE(app->toast().currentText().isEmpty());
    // The viewer count lives in the shared instance; left raised, it would keep later pushes from
    // floating.
    progress.removeViewer();
}

// Pictures of the run's messages over the root view: the push cut short, and the sheets saved
// with their button; English and Arabic, at the desktop window and a phone's width.
TEST_F(RootView, ScreenshotsOfTheRunsMessages)
{
    auto app = makeApp();
    LocaleProvider& locale = app->tree().read<LocaleProvider>();
    // A push that stopped at 709 of 1000, the same numbers as in the floating push above.
    const PushReport cut{QStringLiteral("Batch aborted: Router disconnected mid-batch."), QStringLiteral("B"), 709, 1000};
    // Only the paths are needed for the message; the test writes no sheets there.
    const QString folder = QDir::homePath() + QStringLiteral("/Documents/Kiv/Cards");
    const QStringList sheets = {folder + QStringLiteral("/B_Cards_Part1of3.pdf"), folder + QStringLiteral("/B_Cards_Part2of3.pdf"),
                                folder + QStringLiteral("/B_Cards_Part3of3.pdf")};
    for (int width : {1280, 412})
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(lang.toStdString() + " " + std::to_string(width));
            locale.setLocale(lang);
            // The desktop window is 1280 by 720, the phone 412 by 915.
            app->resize(width, width > 600 ? 720 : 915);
            app->show();
            // Fetched anew on each round, after setLocale, so the texts follow the language just
            // set.
            const AppStrings s = AppStrings::of(locale);
            FloatingMessages::show(GeneratePrintTab::messageOf(GeneratePrintTabState::pushResultNotice(s, cut)));
            // Lets pending layout and paint events run before the width is measured and the
            // picture taken.
            QCoreApplication::processEvents();
            // Only the end is compared, because the notice may put other text before the counts;
            // both languages must give 709 and 291.
            EXPECT_TRUE(shown(app->toast().currentText()).endsWith(
                lang == QLatin1String("en") ? QStringLiteral("709 of 1,000 on the router; 291 queued, retried when the router answers")
                                            : QStringLiteral("709 من 1,000 على الراوتر؛ 291 في الانتظار، تُعاد محاولتها عندما يستجيب الراوتر")));
            // The message has to fit the window, which matters most at 412.
            EXPECT_LE(app->toast().width(), width);
            saveScreenshot(app.get(), QStringLiteral("card_push_message"), lang, width);
            // Clears the push message so that the saved notice is shown at once and not queued.
            app->toast().dismiss();
            FloatingMessages::show(GeneratePrintTab::messageOf(GeneratePrintTabState::savedNotice(s, 1000, sheets, UrlOpener::instance())));
            QCoreApplication::processEvents();
            EXPECT_TRUE(app->toast().actionButton()->isVisible());
            saveScreenshot(app.get(), QStringLiteral("card_saved_message"), lang, width);
            app->toast().dismiss();
        }
    // Leaves the process-wide font and language as the other tests expect them.
    locale.setLocale(QStringLiteral("en"));
}

TEST_F(RootView, WithoutTheQueueThereAreNoSyncMessages)
{
    // Unlike the sync test, this one registers no SyncCompletionSource, so the app has to start
    // without one.
    auto app = makeApp();
    EXPECT_TRUE(app->toast().currentText().isEmpty());  // nothing to listen to, nothing fails
}

TEST_F(RootView, OfflineStripFollowsConnectivity)
{
    FakeConnectivityMonitor* monitor = nullptr;
    auto app = makeApp(true, &monitor);
    app->show();
    auto* host = findByKey<OfflineBannerHost>(app.get(), QStringLiteral("offline_banner_host"));
    auto* strip = findByKey<QWidget>(app.get(), QStringLiteral("offline_strip"));
    ASSERT_TRUE(host && strip);
    // The starting state is waited for, since it may arrive after construction; the later
    // emitChange() calls are checked at once.
    ASSERT_TRUE(waitUntil([&] { return host->isOffline(); }));
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->height(), OfflineBannerHost::kStripHeight);
    EXPECT_EQ(findByKey<QLabel>(strip, QStringLiteral("offline_text"))->text(), QStringLiteral("Offline \u2014 Local Mode"));

    // The argument means offline, so false is the return of the connection and hides the strip.
    monitor->emitChange(false);
    EXPECT_FALSE(strip->isVisible());
    monitor->emitChange(true);
    EXPECT_TRUE(strip->isVisible());

    // A platform that cannot tell leaves the strip hidden.
    MyApp::Options options;
    // The first flag is the offline state, as in makeApp; with the second set as well, even an
    // offline start must not show the strip.
    options.connectivity = std::make_unique<FakeConnectivityMonitor>(true, true);
    MyApp quiet(processAppServices(), std::move(options));
    quiet.show();
    settle();
    EXPECT_FALSE(findByKey<QWidget>(&quiet, QStringLiteral("offline_strip"))->isVisible());
}

TEST_F(RootView, EveryRouteHasAPageAndTheHomeRouteShowsTheGuard)
{
    auto app = makeApp();
    Navigator& nav = app->navigator();
    EXPECT_EQ(nav.names(), QStringList{routes::home});
    // The owner may open the guarded routes; as a guest, some pushes would land on the denied page
    // and the name check would fail.
    RbacSession::setActiveUser(ownerUser());
    for (const QString& route : routes::namedRoutes()) {
        EXPECT_TRUE(nav.hasRoute(route)) << route.toStdString();
        // Only the push is skipped: the route must still be registered, which the line above
        // checks.
        if (route == routes::initialSetup)
            continue;  // shut while users load
        nav.pushNamed(route);
        EXPECT_EQ(nav.currentName(), route);
        if (auto* standIn = qobject_cast<StandInPage*>(nav.currentWidget()))
            EXPECT_TRUE(visibleTexts(standIn).join(' ').contains(route));
        nav.pop();
    }
    settle();
    // Each push was matched by a pop, so only the home page may remain.
    EXPECT_EQ(nav.depth(), 1);
}
