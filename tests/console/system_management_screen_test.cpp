// The system management hub in the root view: its cards open the built pages and stand-ins by
// their rules, the band and the cards stand by the width, and every page has its ways back
// (Escape, Alt+arrow mirrored in Arabic, the mouse's back button) through the navigator.

#include "shell/shell_fixture.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/routing/app_routes.h"
#include "core/security/rbac_session.h"
#include "features/backups/screens/backup_hub_screen.h"
#include "features/system_management/screens/system_management_screen.h"
#include "features/system_management/widgets/hub_module_card.h"
#include "features/vending/screens/online_vending_screen.h"
#include "providers/provider_tree.h"
#include "screens/my_app.h"
#include "support/fake_connectivity_monitor.h"
#include "support/focus_chain.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/live_metric_tile.h"
#include "widgets/navigator.h"
#include "widgets/stand_in_page.h"

#include <QDialog>
#include <QScrollArea>

using namespace kiv;
using namespace kiv::test;

namespace {

// Runs the whole app in a 1280 by 720 window with the owner signed in, and drives it through the
// navigator as a user would. The helpers that open, tap or press settle afterwards, so a test can
// check the result on its next line.
class SystemHub : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        MyApp::Options options;
        // Replaces the real monitor, so the outcome does not depend on the network of the machine
        // running the tests.
        options.connectivity = std::make_unique<FakeConnectivityMonitor>(false);
        app = std::make_unique<MyApp>(processAppServices(), std::move(options));
        app->resize(1280, 720);
        // Signed in before the window shows. A test that needs another user sets one before it
        // opens the hub.
        RbacSession::setActiveUser(ownerUser());
        app->show();
        settle();
    }
    void TearDown() override
    {
        // The app goes first, so none of its screens is still alive when the session is cleared
        // under it.
        app.reset();
        RbacSession::resetForTests();
        settle();
    }
    Navigator& nav() const { return app->navigator(); }
    // Returns null when the page on top is not the hub, so callers that use the pointer assert it
    // first.
    SystemManagementScreen* openHub()
    {
        nav().pushNamed(routes::systemManagement);
        settle();
        return qobject_cast<SystemManagementScreen*>(nav().currentWidget());
    }
    // Searches only the page on top, so a test has to go back to the hub before it looks for the
    // next card.
    HubModuleCard* card(const QString& key) const
    {
        return findByKey<HubModuleCard>(nav().currentWidget(), QStringLiteral("hub_card_") + key);
    }
    void tap(const QString& key)
    {
        HubModuleCard* c = card(key);
        // Leaves only this helper when it fails; the calling test runs on, and its next check then
        // fails as well.
        ASSERT_TRUE(c);
        QTest::mouseClick(c, Qt::LeftButton);
        settle();
    }
    // The key goes to whatever has the focus in the window, as a person's would.
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : nav().currentWidget();
        QTest::keyClick(target, key, mods);
        settle();
    }

    std::unique_ptr<MyApp> app;
};

}  // namespace

TEST_F(SystemHub, CardsOpenTheBuiltPagesAndStandInsForTheOwner)
{
    SystemManagementScreen* hub = openHub();
    ASSERT_TRUE(hub);
    QStringList titles;
    for (HubModuleCard* c : hub->findChildren<HubModuleCard*>())
        titles << c->title();
    // Pins the number of cards and their order as children of the hub, so adding or moving a
    // module means updating this list.
    EXPECT_EQ(titles, (QStringList{"Network Analytics", "Cards Production Hub", "Network Settings", "UAD", "SSH Console",
                                   "Backup Center", "Online Vending"}));
    EXPECT_TRUE(card(QStringLiteral("uad"))->badge().isEmpty());
    EXPECT_EQ(findByKey<LiveMetricTile>(hub, QStringLiteral("hub_tile_cpu_load"))->data().value, QStringLiteral("N/A"));

    const std::vector<std::pair<QString, QString>> opens = {{QStringLiteral("cards_hub"), routes::userManager},
                                                            {QStringLiteral("uad"), routes::uad},
                                                            {QStringLiteral("network_settings"), routes::systemSettings},
                                                            {QStringLiteral("ssh"), routes::sshConsole},
                                                            {QStringLiteral("network_analytics"), routes::networkDashboard}};
    for (const auto& [key, route] : opens) {
        tap(key);
        EXPECT_EQ(nav().currentName(), route) << key.toStdString();
        // Back to the hub, since the next tap looks for its card on the current page.
        nav().pop();
        settle();
    }
    // The two modules without a route: the backup centre and the online vending page, each with
    // the rail.
    tap(QStringLiteral("backup_center"));
    // There is no route name to compare for this page, so its type tells whether the right one
    // opened.
    auto* backups = qobject_cast<BackupHubScreen*>(nav().currentWidget());
    ASSERT_TRUE(backups);
    EXPECT_TRUE(backups->findChild<GlassNavBar*>());
    nav().pop();
    settle();
    tap(QStringLiteral("online_vending"));
    auto* vending = qobject_cast<OnlineVendingScreen*>(nav().currentWidget());
    ASSERT_TRUE(vending);
    EXPECT_TRUE(vending->findChild<GlassNavBar*>());
    nav().pop();
    settle();
    EXPECT_EQ(nav().currentName(), routes::systemManagement);
}

TEST_F(SystemHub, ADelegateMeetsTheOwnerOnlyRules)
{
    SystemUser delegate = userWith({SystemPermission::canViewSystem, SystemPermission::canGenerateVouchers,
                                    SystemPermission::canManageUsers});
    // Replaces the owner from SetUp. The permissions include managing users, yet the cards in the
    // loop below must still refuse.
    RbacSession::setActiveUser(delegate);
    RbacSession::setDelegateUsername(QStringLiteral("sara"));
    openHub();
    EXPECT_EQ(card(QStringLiteral("uad"))->badge(), QStringLiteral("Owner Only"));
    for (const QString& key : {QStringLiteral("uad"), QStringLiteral("online_vending"), QStringLiteral("backup_center"),
                               QStringLiteral("ssh")}) {
        tap(key);
        // A refusal is a page of its own on the stack, so it needs a pop like any other before the
        // next card.
        EXPECT_EQ(nav().currentName(), routes::accessDenied) << key.toStdString();
        nav().pop();
        settle();
    }
    // The refusals must leave the hub usable: a card open to delegates still leads to its page.
    tap(QStringLiteral("cards_hub"));
    EXPECT_EQ(nav().currentName(), routes::userManager);
}

TEST_F(SystemHub, OnlyTheCardGridScrollsFromElevenHundredPixelsOfContent)
{
    SystemManagementScreen* hub = openHub();
    ASSERT_TRUE(hub);
    auto* scroll = findByKey<QScrollArea>(hub, QStringLiteral("hub_scroll"));
    auto* band = findByKey<QWidget>(hub, QStringLiteral("hub_live_band"));
    auto* rail = findByKey<GlassNavBar>(hub, QStringLiteral("hub_nav_rail"));
    // Widths of the content beside the rail, on both sides of the 1100 limit. Their order crosses
    // the limit three times, so the band has to move into the scrolled content, and back out at
    // 1200.
    for (const auto& [content, bandScrolls] : std::vector<std::pair<int, bool>>{{1100, false}, {1099, true}, {700, true}, {1200, false}}) {
        // The rail takes its share of the window, so its width is added to give the content
        // exactly the width under test.
        app->resize(content + rail->railWidth(), 720);
        settle();
        // The band scrolls only if it sits inside the scroll area's content widget, so this checks
        // the real widget tree; the next line checks that the reported arrangement agrees.
        EXPECT_EQ(scroll->widget()->isAncestorOf(band), bandScrolls) << content;
        EXPECT_EQ(hub->cardArrangement().onlyGridScrolls, !bandScrolls) << content;
    }
    app->resize(1280, 720);
    settle();
    EXPECT_EQ(hub->tileArrangement().columns, 8);
}

TEST_F(SystemHub, EveryPageGoesBackByKeysAndTheMouseButNotPastTheRoot)
{
    LocaleProvider& locale = app->tree().read<LocaleProvider>();
    press(Qt::Key_Escape);
    EXPECT_EQ(nav().depth(), 1) << "nothing to go back to at the root";

    openHub();
    tap(QStringLiteral("cards_hub"));
    ASSERT_EQ(nav().currentName(), routes::userManager);
    press(Qt::Key_Escape);
    EXPECT_EQ(nav().currentName(), routes::systemManagement);
    tap(QStringLiteral("uad"));
    press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(nav().currentName(), routes::systemManagement);
    tap(QStringLiteral("backup_center"));
    // The third way back, after Escape and Alt+Left, each tried from a different page.
    QTest::mouseClick(nav().currentWidget(), Qt::BackButton);
    settle();
    EXPECT_EQ(nav().currentName(), routes::systemManagement);

    // An open dialog keeps Escape for itself.
    tap(QStringLiteral("network_settings"));
    // A child of the page, so if Escape also reached the navigator, the page under the dialog
    // would be popped too.
    auto* dialog = new QDialog(nav().currentWidget());
    dialog->open();
    settle();
    // Sent straight to the dialog, because press() picks its target from the focus, which need not
    // be inside the dialog.
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle();
    EXPECT_EQ(nav().currentName(), routes::systemSettings);
    EXPECT_FALSE(dialog->isVisible());
    // Closing only hides a QDialog, and this one would otherwise stay a child of the page for the
    // steps that follow.
    delete dialog;

    // Right to left the backward arrow is the right one.
    locale.setLocale(QStringLiteral("ar"));
    settle();
    // The arrow that went back in English must do nothing in Arabic, so the page stays until
    // Alt+Right. Escape is not mirrored.
    press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(nav().currentName(), routes::systemSettings);
    press(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(nav().currentName(), routes::systemManagement);
    press(Qt::Key_Escape);
    EXPECT_EQ(nav().depth(), 1);
    press(Qt::Key_Escape);
    EXPECT_EQ(nav().depth(), 1);
}

TEST_F(SystemHub, StandInsSpeakTheLanguageAndCarryTheRail)
{
    LocaleProvider& locale = app->tree().read<LocaleProvider>();
    // Set before the page is pushed, so it is built in Arabic from the start.
    locale.setLocale(QStringLiteral("ar"));
    // Every named route is built now: a page of the hub's that stands in.
    nav().push(new StandInPage(QStringLiteral("BackupHubScreen"), {}, nav(), locale, &AppStrings::bkTitle, NavPillar::clients));
    settle();
    auto* standIn = qobject_cast<StandInPage*>(nav().currentWidget());
    ASSERT_TRUE(standIn);
    EXPECT_EQ(findByKey<QLabel>(standIn, QStringLiteral("stand_in_title"))->text(), AppStrings::of(locale).bkTitle());
    EXPECT_EQ(findByKey<QLabel>(standIn, QStringLiteral("stand_in_not_built"))->text(), QStringLiteral("هذه الصفحة لم تُبنَ بعد"));
    auto* rail = standIn->findChild<GlassNavBar*>();
    ASSERT_TRUE(rail);
    // The rail takes its accent from the pillar given to the page's constructor.
    EXPECT_EQ(rail->accent(), NavPillar::clients);
    // The page was pushed straight onto the root without opening the hub, so one step back leaves
    // a depth of 1.
    QTest::mouseClick(findByKey<QWidget>(rail, QStringLiteral("nav_back_button")), Qt::LeftButton);
    settle();
    EXPECT_EQ(nav().depth(), 1);
}

TEST_F(SystemHub, TabWalksTheCardsInReadingOrderAndEnterOpensOne)
{
    // The expected key order is the same in both languages: focus follows reading order, which
    // starts from the right in Arabic.
    for (const char* lang : {"en", "ar"}) {
        SCOPED_TRACE(lang);
        app->tree().read<LocaleProvider>().setLocale(QString::fromLatin1(lang));
        settle();
        SystemManagementScreen* hub = openHub();
        ASSERT_TRUE(hub);
        expectFocusChain(hub, {QStringLiteral("hub_card_network_analytics"), QStringLiteral("hub_card_cards_hub"),
                               QStringLiteral("hub_card_network_settings"), QStringLiteral("hub_card_uad"), QStringLiteral("hub_card_ssh"),
                               QStringLiteral("hub_card_backup_center"), QStringLiteral("hub_card_online_vending")});
        HubModuleCard* cards = card(QStringLiteral("cards_hub"));
        // Focus is set by hand because the check above may leave it on another card.
        cards->setFocus();
        QTest::keyClick(cards, Qt::Key_Return);
        settle();
        EXPECT_EQ(nav().currentName(), routes::userManager);
        // Clears the stack, so the second language opens its hub over a fresh home page and not
        // over the first one's pages.
        nav().pushNamedAndRemoveAll(routes::home);
        settle();
    }
}
