// The home page over the real users holder, the locator's vault and preference store, and a
// scripted router link: the owner's bell, the pillars' and the phone header's widths, the
// banner's lifetime, the automatic connect of a pillar tap, the remembered delegate login and
// the router status dot.

#include "scripted_router_link.h"
#include "users/delegate_fixture.h"

#include "core/di/configure_dependencies.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_preview.h"
#include "core/repositories/i_clients_repository.h"
#include "core/routing/app_routes.h"
#include "core/utils/detach.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/services/delegate_saved_login.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/models/pending_adjustments_model.h"
#include "features/clients_registry/widgets/pending_adjustments_queue.h"
#include "providers/app_services.h"
#include "screens/approval_bell_button.h"
#include "screens/home_screen.h"
#include "screens/router_connect_banner.h"
#include "screens/router_status_dot.h"
#include "support/screen_helpers.h"
#include "widgets/floating_message.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

using namespace kiv;
using namespace kiv::test;

namespace {

// Both delegate accounts share the password kRight, so a test picks success or failure by the
// password it passes or saves. The session name expected later, vera, is the part of the address
// before the @.
const QString kSara = QStringLiteral("sara@kiv.test");
const QString kViewer = QStringLiteral("vera@kiv.test");
const QString kRight = QStringLiteral("Right-Pass-1");

// Builds one undecided request in the stored JSON form. The index keeps entries apart: 2 gives the
// id r2 and the zone 2.
nlohmann::ordered_json pendingRequest(int i)
{
    return {{"id", "r" + std::to_string(i)}, {"action_key", "clients.delete_zone"}, {"title", "Delete zone"}, {"details", "zone"},
            {"payload", {{"zone", i}}}, {"requested_by", "sara"}, {"requested_at", "2025-01-01T10:00:00.000"}, {"status", "pending"},
            {"decided_at", nullptr}};
}

// Starts each test with the owner acting and two delegates on file. A test prepares router, hooks
// and clients first and then calls open(), because the home page is built from them at that
// moment. Pages follow later changes of user through provider->changed().
class HomeScreenTest : public DelegateFixture {
protected:
    // The accounts are finished before start() receives them, since the braced list copies them
    // and a permission added afterwards would not reach those copies. Both get sys_access_router,
    // which the banner test relies on when a delegate takes over from the owner.
    void SetUp() override
    {
        DelegateFixture::SetUp();
        registerDependencies(getIt());
        ApprovalService::resetForTests();
        DelegatedAccount sara = account(kSara, kRight);
        DelegatedAccount vera = account(kViewer, kRight, {{Pillar::system, AccountType::viewer}});
        for (DelegatedAccount* a : {&sara, &vera})
            a->grantedPermissions << QStringLiteral("sys_access_router");
        start({sara, vera});
        actAsOwner();
        // The presenter captures this, so TearDown has to put the earlier one back before the
        // fixture is destroyed.
        previous = FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages << m.text; });
    }
    // Destroys the window here, while the fixture's holders that the page was built with still
    // exist.
    void TearDown() override
    {
        FloatingMessages::setPresenter(previous);
        DevicePreview::resetForTests();
        window.reset();
    }

    // The window with the navigator on the home page.
    HomeScreen* open(QSize size = {1280, 800})
    {
        // Replacing the window deletes the previous one with its navigator and pages. Pointers
        // taken from an earlier open() must not be used afterwards.
        window = std::make_unique<QWidget>();
        navigator = new Navigator;
        QHash<QString, Navigator::PageFactory> routes{
            {routes::home, [this] {
                 // Runs when the home route is pushed and not when the routes are set, so the page
                 // sees the fixture's fields as they are then.
                 const AppServices services = processAppServices();
                 return new HomeScreen(locale, *provider, services.approvals, router, services.credentialVault, clients,
                                       *navigator, hooks);
             }}};
        // The other destinations are blank widgets, so tests check the navigator's current name
        // and not page content. accessDenied is among them because the route guard can redirect
        // there.
        for (const QString& r : {routes::systemManagement, routes::clientsRegistry, routes::financialCenter,
                                 routes::routerConnection, routes::accessDenied})
            routes.insert(r, [] { return new QWidget; });
        navigator->setRoutes(routes);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        // The navigator was created without a parent; adding it to the window's layout hands it to
        // the window.
        column->addWidget(navigator);
        window->resize(size);
        navigator->pushNamed(routes::home);
        window->show();
        settle();
        return home();
    }
    // Asks the navigator anew on each call, so it follows a reopened window. The home page is the
    // first one pushed and stays at index 0 under the pages above it.
    HomeScreen* home() const { return qobject_cast<HomeScreen*>(navigator->widget(0)); }
    // Signs the delegate in as the sign-in dialog would.
    void signInAs(const QString& email)
    {
        // Needs at least one account, because begin() is dereferenced. An unknown e-mail falls
        // back to that first account, so a mistyped address would sign in somebody else without a
        // failure.
        DelegatedAccount a = *provider->delegatedAccounts().begin();
        for (const DelegatedAccount& candidate : provider->delegatedAccounts())
            if (candidate.email == email)
                a = candidate;
        // No password is involved. Tests that need the open page to notice the new user emit
        // provider->changed() themselves.
        provider->startDelegateSession(a);
    }
    // The preview is switched before the page is built. open()'s result is dropped here, so
    // callers reach the page through home().
    void openAsPhone(QSize size = {412, 915})
    {
        DevicePreview::configure({QStringLiteral("--device=phone")});
        open(size);
    }

    LocaleProvider locale;
    std::shared_ptr<ScriptedRouterLink> router = std::make_shared<ScriptedRouterLink>();
    HomeScreenHooks hooks;
    // Null leaves the page without the registry, and the bell then counts approval requests alone.
    // Tests that set it point it at a local ClientsProvider and must destroy the window before
    // that local goes out of scope.
    ClientsProvider* clients = nullptr;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    // Texts of the floating messages in the order shown, so last() is the newest.
    QStringList messages;
    FloatingMessages::Presenter previous;
};

}  // namespace

// The badge is capped while the tooltip keeps the exact number: 100 gives 99+ but (100). Zero
// empties the badge and drops the parentheses, and 99 is the last count shown in full.
TEST(HomeScreenBell, BadgeAndTooltipByCount)
{
    struct Case {
        int count;
        const char* badge;
        const char* tooltip;
    };
    for (const Case& c : {Case{0, "", "Approval Requests"}, Case{99, "99", "Approval Requests (99)"},
                          Case{100, "99+", "Approval Requests (100)"}}) {
        ApprovalBellButton bell(false);
        bell.setCount(c.count, QStringLiteral("Approval Requests"));
        EXPECT_EQ(bell.badgeText(), QString::fromLatin1(c.badge));
        EXPECT_EQ(bell.toolTip(), QString::fromLatin1(c.tooltip));
    }
}

TEST_F(HomeScreenTest, TheOwnersBellCountsPendingRequestsAndOthersHaveNone)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int i = 0; i < 3; ++i)
        list.push_back(pendingRequest(i));
    // The list is stored before the page opens, so the requests are already there when the bell
    // first counts.
    Preferences::instance().setString(ApprovalService::kPreferenceKey, QString::fromStdString(list.dump()));
    HomeScreen* screen = open();
    auto* bell = findByKey<ApprovalBellButton>(screen, QStringLiteral("approval_bell_button"));
    ASSERT_TRUE(bell);
    // The count arrives asynchronously, so the test waits for it instead of reading it once.
    EXPECT_TRUE(waitUntil([&] { return bell->count() == 3; }));
    EXPECT_EQ(bell->toolTip(), QStringLiteral("Approval Requests (3)"));

    signInAs(kSara);
    emit provider->changed();
    // findChild also returns hidden widgets, so this demands that the bell is gone from the page
    // and not just invisible.
    EXPECT_TRUE(waitUntil([&] { return !screen->findChild<ApprovalBellButton*>(); }));
}

TEST_F(HomeScreenTest, TheBellAddsApprovalsLedgerCorrectionsAndShopChanges)
{
    // Two approval requests, one shop whose details wait for the owner, and two of its ledger
    // entries whose corrections wait (a third was decided): 2 + 1 + 2.
    Preferences::instance().setString(ApprovalService::kPreferenceKey,
                                      QString::fromStdString(nlohmann::ordered_json{pendingRequest(0), pendingRequest(1)}.dump()));
    // The registry below is built on this same shared repository, so what is saved here directly
    // reaches it too.
    const auto repository = getIt().getShared<IClientsRepository>();
    const QString shopId = QStringLiteral("S1");
    sync(repository->saveShop(Shop({.id = shopId, .name = QStringLiteral("Corner"), .address = {}, .location = QStringLiteral("North"),
                                    .ownerName = {}, .ownerPhone = {}})));
    const auto entry = [&](const char* id, const char* status) {
        return ShopTransaction({.id = QString::fromLatin1(id), .shopId = shopId, .cardCounts = {}, .totalAmount = 10,
                                .amountReceived = 10, .type = TransactionType::sale, .adjustmentStatus = QString::fromLatin1(status)});
    };
    for (const ShopTransaction& t : {entry("t1", "pending"), entry("t2", "pending"), entry("t3", "approved")})
        sync(repository->saveTransaction(t));
    ClientsProvider registry(repository);
    clients = &registry;
    // The shops load asynchronously, and the correction below refers to one of them by id.
    ASSERT_TRUE(waitUntil([&] { return !registry.shops()->empty(); }));
    // nullopt is the result without an error message, so the correction was accepted.
    ASSERT_EQ(sync(registry.submitShopInfoAdjustment(nlohmann::ordered_json{{"name", "Corner Two"}}, shopId)), std::nullopt);

    HomeScreen* screen = open();
    auto* bell = findByKey<ApprovalBellButton>(screen, QStringLiteral("approval_bell_button"));
    ASSERT_TRUE(bell);
    EXPECT_TRUE(waitUntil([&] { return bell->count() == 5; })) << bell->count();
    EXPECT_EQ(bell->toolTip(), QStringLiteral("Approval Requests (5)"));

    // A correction filed while the page is open counts at once.
    sync(repository->saveTransaction(entry("t3", "pending")));
    EXPECT_TRUE(waitUntil([&] { return bell->count() == 6; })) << bell->count();
    // registry is a local and dies at the end of this body, before TearDown runs. The page refers
    // to it, so the window has to go first.
    window.reset();
}

TEST_F(HomeScreenTest, FromTheBellTheDialogShowsTheRegistryQueueWhichDecides)
{
    const auto repository = getIt().getShared<IClientsRepository>();
    const QString shopId = QStringLiteral("S1");
    sync(repository->saveShop(Shop({.id = shopId, .name = QStringLiteral("Corner"), .address = {}, .location = QStringLiteral("North"),
                                    .ownerName = {}, .ownerPhone = {}})));
    // The pending correction proposes 8 in place of the recorded 10.
    sync(repository->saveTransaction(ShopTransaction({.id = QStringLiteral("t1"), .shopId = shopId, .cardCounts = {}, .totalAmount = 10,
                                                      .amountReceived = 10, .type = TransactionType::sale,
                                                      .proposedTotalAmount = 8.0, .proposedAmountReceived = 8.0,
                                                      .adjustmentStatus = QStringLiteral("pending")})));
    ClientsProvider registry(repository);
    clients = &registry;
    // Waits for the shop and the ledger entry, so both later counts start from a loaded registry.
    ASSERT_TRUE(waitUntil([&] { return !registry.shops()->empty() && registry.pendingAdjustmentsCount() == 1; }));
    ASSERT_EQ(sync(registry.submitShopInfoAdjustment(nlohmann::ordered_json{{"name", "Corner Two"}}, shopId)), std::nullopt);

    HomeScreen* screen = open();
    auto* bell = findByKey<ApprovalBellButton>(screen, QStringLiteral("approval_bell_button"));
    ASSERT_TRUE(bell);
    // One ledger correction and one shop change make 2; this test stores no approval requests.
    ASSERT_TRUE(waitUntil([&] { return bell->count() == 2; })) << bell->count();
    bell->click();
    // The dialog is a window of its own, so it is searched among the application's top-level
    // widgets by object name.
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("approvals_dialog") && top->isVisible())
                dialog = top;
        return dialog != nullptr;
    }));
    // Looks the queue up again on every call and skips hidden ones. It returns null while none is
    // shown, so the waits below test queue() before they use it.
    const auto queue = [&]() -> PendingAdjustmentsQueue* {
        for (auto* q : dialog->findChildren<PendingAdjustmentsQueue*>())
            if (!q->isHidden())
                return q;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return queue() && queue()->model()->rowCount() == 2; }));
    settle();
    EXPECT_TRUE(visibleTexts(dialog).contains(QStringLiteral("Clients Registry adjustments")));
    // Inside the dialog the queue leaves out its own heading, since the section title checked
    // above already names it.
    EXPECT_TRUE(queue()->isEmbedded());
    EXPECT_FALSE(queue()->findChild<QWidget*>(QStringLiteral("queue_heading")));

    // The queue decides; the badge follows the holder.
    queue()->decide(QStringLiteral("tx:t1"), QStringLiteral("approve"));
    ASSERT_TRUE(waitUntil([&] { return bell->count() == 1 && queue() && queue()->model()->rowCount() == 1; })) << bell->count();
    // A rejection settles an item just as an approval does. With the last one decided the badge
    // falls to 0 and the section title leaves the dialog.
    queue()->decide(QStringLiteral("shop:S1"), QStringLiteral("reject"));
    ASSERT_TRUE(waitUntil([&] { return bell->count() == 0; }));
    settle();
    EXPECT_FALSE(visibleTexts(dialog).contains(QStringLiteral("Clients Registry adjustments")));
    // The dialog closes before the window, and the window before the local registry both were
    // working with.
    static_cast<QDialog*>(dialog)->reject();
    settle();
    window.reset();
}

TEST_F(HomeScreenTest, PillarsAndPhoneHeaderFollowTheirWidth)
{
    HomeScreen* screen = open({1200, 800});
    // The breakpoint applies to the content, which need not be as wide as the window, so the
    // difference is measured first. If the content were 1136 px, extra would be 136 and a window
    // of 1064 would give exactly 1000.
    const int extra = screen->contentWidth() - 1000;
    window->resize(1200 - extra, 800);
    settle();
    ASSERT_EQ(screen->contentWidth(), 1000);
    EXPECT_TRUE(screen->pillarsSideBySide());
    // Fetches the cards afresh for each check, so no pointer is kept across a resize.
    const auto cards = [&] { return screen->findChildren<QAbstractButton*>(QRegularExpression(QStringLiteral("^pillar_card_"))); };
    ASSERT_EQ(cards().size(), 3);
    EXPECT_EQ(cards()[0]->y(), cards()[2]->y());
    EXPECT_EQ(cards()[0]->height(), cards()[2]->height());
    // One pixel less, a content width of 999, must stack the cards.
    window->resize(1200 - extra - 1, 800);
    settle();
    EXPECT_FALSE(screen->pillarsSideBySide());
    EXPECT_LT(cards()[0]->y(), cards()[1]->y());
    // The desktop page is destroyed before the preview changes to a phone, so the second half
    // begins with a new page.
    window.reset();

    DevicePreview::configure({QStringLiteral("--device=phone")});
    screen = open({700, 500});
    ASSERT_TRUE(screen->isPhoneLayout());
    // The same measurement for the phone header: 560 px keeps one row, 559 breaks it.
    const int over = screen->contentWidth() - 560;
    window->resize(700 - over, 500);
    settle();
    ASSERT_EQ(screen->contentWidth(), 560);
    auto signIn = [&] { return findByKey<QWidget>(screen, QStringLiteral("delegate_sign_in_button")); };
    auto dot = [&] { return findByKey<RouterStatusDot>(screen, QStringLiteral("router_status_dot")); };
    EXPECT_TRUE(screen->phoneHeaderInOneRow());
    // The two widgets may differ in height, so tops less than 20 px apart count as one row. After
    // the break the button must start more than 20 px below the dot.
    EXPECT_LT(std::abs(signIn()->mapTo(screen, QPoint()).y() - dot()->mapTo(screen, QPoint()).y()), 20);
    window->resize(700 - over - 1, 500);
    settle();
    EXPECT_FALSE(screen->phoneHeaderInOneRow());
    EXPECT_GT(signIn()->mapTo(screen, QPoint()).y(), dot()->mapTo(screen, QPoint()).y() + 20);
}

TEST_F(HomeScreenTest, APillarReachedByTabShowsItsFocusAndEnterOpensIt)
{
    HomeScreen* screen = open();
    // A widget has keyboard focus only while its window is the active one.
    QApplication::setActiveWindow(window.get());
    auto* card = screen->findChildren<QAbstractButton*>(QRegularExpression(QStringLiteral("^pillar_card_"))).at(1);
    // The picture taken before focusing is compared with one taken after, so whatever visible
    // focus mark the card draws will do.
    const QImage before = card->grab().toImage();
    card->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_TRUE(card->hasFocus());
    EXPECT_NE(card->grab().toImage(), before) << "the focused pillar is told apart";
    QTest::keyClick(card, Qt::Key_Return);
    settle();
    EXPECT_EQ(navigator->currentName(), routes::clientsRegistry);
}

TEST_F(HomeScreenTest, TheBannerShowsForRouterUsersAndIsNewWhenTheUserChanges)
{
    // SetUp left the owner acting, so the session is ended to reach the guest.
    RbacSession::logout();
    HomeScreen* screen = open();
    EXPECT_EQ(screen->banner(), nullptr) << "the guest has no router permission";

    actAsOwner();
    emit provider->changed();  // the owner unlocked
    ASSERT_TRUE(waitUntil([&] { return screen->banner(); }));
    // A QPointer becomes null when its widget is destroyed. A raw pointer could not tell that, and
    // a new banner might even reuse the old address.
    QPointer<RouterConnectBanner> ownerBanner = screen->banner();
    // The name ends in true for the owner and false for a delegate, so a changed user is also
    // visible in the banner's name.
    EXPECT_EQ(ownerBanner->objectName(), QStringLiteral("router_banner_true"));
    emit provider->changed();  // a rebuild for the same user keeps it
    settle();
    EXPECT_EQ(screen->banner(), ownerBanner.data());

    signInAs(kSara);
    emit provider->changed();
    ASSERT_TRUE(waitUntil([&] { return !ownerBanner; }));
    ASSERT_TRUE(screen->banner());
    EXPECT_EQ(screen->banner()->objectName(), QStringLiteral("router_banner_false"));
    QPointer<RouterConnectBanner> delegateBanner = screen->banner();
    // Signs out through the real button. The old banner must be destroyed and no new one made,
    // since the guest has no router permission.
    QTest::mouseClick(findByKey<QPushButton>(screen, QStringLiteral("delegate_sign_out_button")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !delegateBanner && !screen->banner(); }));
}

TEST_F(HomeScreenTest, PillarTapsConnectAutomaticallyOnlyForADelegateOrThePhoneOwner)
{
    HomeScreen* screen = open();
    screen->openPillar(routes::systemManagement);
    EXPECT_EQ(router->autoConnects, 0) << "the PC owner connects from the banner";
    EXPECT_EQ(navigator->currentName(), routes::systemManagement);
    // Back to the home page, so that the next tap starts from there as a user's would.
    navigator->pop();

    signInAs(kSara);
    screen->openPillar(routes::systemManagement);
    EXPECT_EQ(router->autoConnects, 1);
    navigator->pop();
    router->direct = true;
    screen->openPillar(routes::financialCenter);
    EXPECT_EQ(router->autoConnects, 1) << "already connected";
    EXPECT_EQ(navigator->currentName(), routes::accessDenied) << "through the route guard";
    window.reset();

    // Sara's session is ended before the owner acts again; otherwise the page would open with a
    // delegate still signed in.
    RbacSession::logout();
    actAsOwner();
    router->direct = false;
    openAsPhone();
    // The counter runs on over both windows: 1 from Sara's first tap, 2 from opening the phone
    // page, 3 from the tap below.
    EXPECT_TRUE(waitUntil([&] { return router->autoConnects == 2; })) << "the phone owner connects after the first frame";
    home()->openPillar(routes::clientsRegistry);
    EXPECT_EQ(router->autoConnects, 3);
}

TEST_F(HomeScreenTest, RememberedLoginsOnThePhoneAndSignOut)
{
    QList<std::optional<QString>> dialogs;
    // Replaces the dialog and records the e-mail it would be filled with. Returning false means
    // that nobody signed in through it, so a session found later came from the remembered login.
    hooks.showDelegateSignInDialog = [&](QWidget*, std::optional<QString> email) -> QCoro::Task<bool> {
        dialogs << email;
        co_return false;
    };
    const auto remembered = [] { return sync(DelegateSavedLogin::read()); };

    // Locked: kept, and the dialog opens with the e-mail.
    for (int i = 0; i < 3; ++i)
        signIn(kSara, QStringLiteral("wrong"));
    // The saved password is the right one, so the lock from the three failed attempts is the sole
    // obstacle. That is why the login is kept here but dropped in the next case.
    sync(DelegateSavedLogin::save(kSara, kRight));
    RbacSession::logout();
    openAsPhone();
    sync(home()->onDelegateSignInPressed());
    EXPECT_EQ(dialogs, (QList<std::optional<QString>>{kSara}));
    ASSERT_TRUE(remembered());
    EXPECT_FALSE(RbacSession::delegateUsername());

    // A wrong password: forgotten, and the dialog opens with the e-mail.
    sync(DelegateSavedLogin::save(kViewer, QStringLiteral("stale")));
    sync(home()->onDelegateSignInPressed());
    EXPECT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs.last(), kViewer);
    EXPECT_FALSE(remembered());

    // The right one signs in without the dialog and connects from the vault; the phone's sign-out
    // forgets the login.
    sync(DelegateSavedLogin::save(kViewer, kRight));
    // The timeout shows that signing in does not depend on the router: the session stands and a
    // message reports the failed connection.
    router->vaultAnswer = RouterAutoConnectResult::timedOut;
    sync(home()->onDelegateSignInPressed());
    EXPECT_EQ(dialogs.size(), 2);
    EXPECT_EQ(RbacSession::delegateUsername(), std::optional<QString>(QStringLiteral("vera")));
    // One vault attempt, with false because it followed a sign-in; a tap on the status dot passes
    // true.
    EXPECT_EQ(router->vaultConnects, QList<bool>{false});
    EXPECT_EQ(messages.last(), QStringLiteral("Connection timed out. Check router availability."));
    ASSERT_TRUE(waitUntil([&] { return home()->findChild<QPushButton*>(QStringLiteral("delegate_sign_out_button")); }));
    QTest::mouseClick(findByKey<QPushButton>(home(), QStringLiteral("delegate_sign_out_button")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !remembered(); }));
    window.reset();

    // On the PC the button opens the dialog at once and sign-out keeps the login.
    DevicePreview::resetForTests();
    sync(DelegateSavedLogin::save(kViewer, kRight));
    open();
    sync(home()->onDelegateSignInPressed());
    // On the PC the dialog gets no e-mail although a login is saved.
    EXPECT_EQ(dialogs.last(), std::nullopt);
    signInAs(kViewer);
    emit provider->changed();
    ASSERT_TRUE(waitUntil([&] { return home()->findChild<QPushButton*>(QStringLiteral("delegate_sign_out_button")); }));
    QTest::mouseClick(findByKey<QPushButton>(home(), QStringLiteral("delegate_sign_out_button")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(RbacSession::delegateUsername());
    EXPECT_TRUE(remembered());
}

TEST_F(HomeScreenTest, APageClosedWhileTheRememberedLoginIsCheckedStartsNoSession)
{
    sync(DelegateSavedLogin::save(kViewer, kRight));
    RbacSession::logout();
    openAsPhone();
    bool finished = false;
    // The coroutine outlives the temporary lambda it was started from, so page and flag are passed
    // as parameters, which live in the coroutine's frame. Captures would die with the lambda.
    detach([](HomeScreen* page, bool& done) -> QCoro::Task<void> {
        co_await page->onDelegateSignInPressed();
        done = true;
    }(home(), finished));
    // Makes sure the check is under way before the page is destroyed; otherwise the case in
    // question would not arise.
    ASSERT_TRUE(waitUntil([&] { return home()->isDelegateBusy(); }));
    window.reset();
    // The coroutine has to run to its end without its page, and then leave neither a session nor a
    // router connection behind.
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    settle();
    EXPECT_FALSE(RbacSession::delegateUsername());
    EXPECT_TRUE(router->vaultConnects.isEmpty());
}

TEST_F(HomeScreenTest, TheStatusDotOnThePhone)
{
    // This account does have the router permission, so it is the viewer role that turns the tap
    // into a message.
    signInAs(kViewer);  // a read-only delegate
    openAsPhone();
    auto* dot = findByKey<RouterStatusDot>(home(), QStringLiteral("router_status_dot"));
    EXPECT_EQ(dot->toolTip(), QStringLiteral("Router not connected"));
    const int before = router->vaultConnects.size();
    QTest::mouseClick(dot, Qt::LeftButton);
    settle();
    EXPECT_EQ(messages.last(), QStringLiteral("Router not connected"));
    EXPECT_EQ(router->vaultConnects.size(), before) << "no attempt";
    window.reset();

    RbacSession::logout();
    actAsOwner();
    // With nothing stored to connect with, the owner's tap leads to the connection page instead of
    // a message.
    router->vaultAnswer = RouterAutoConnectResult::notConfigured;
    openAsPhone();
    sync(home()->onRouterDotTap());
    EXPECT_EQ(router->vaultConnects.last(), true) << "user-initiated";
    EXPECT_EQ(navigator->currentName(), routes::routerConnection);

    router->connected = true;
    // Setting the field alone tells nobody; the signal makes the dot read the link again.
    emit router->changed();
    navigator->pop();
    // The earlier dot was destroyed with its window, so it is looked up in the new one.
    dot = findByKey<RouterStatusDot>(home(), QStringLiteral("router_status_dot"));
    EXPECT_TRUE(dot->showsConnected());
    EXPECT_EQ(dot->toolTip(), QStringLiteral("Router Connected"));
}
