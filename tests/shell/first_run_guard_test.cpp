// What the home route shows: loading, set-up, unlock or home, the guest fix-up and the update
// check, over real users in the preference file and the in-memory secure store.

#include "gated_secure_store.h"
#include "shell_fixture.h"

#include "core/demo/demo_mode_service.h"
#include "core/security/rbac_session.h"
#include "features/accounts/services/owner_auth_service.h"
#include "screens/first_run_guard.h"

#include <QLabel>

using kiv::DemoModeService;
using kiv::OwnerAuthService;
using kiv::Preferences;
using kiv::RbacProvider;
using kiv::RbacSession;
using kiv::SecureStore;
using kiv::SystemUser;
using namespace kiv::test;
using Page = kiv::FirstRunGuard::Page;

namespace {

class FirstRunGuard : public ShellTest {
protected:
    // Returns a provider that has finished reading the stored users, so users must be stored
    // before the call.
    std::unique_ptr<RbacProvider> loadedRbac()
    {
        auto rbac = std::make_unique<RbacProvider>();
        EXPECT_TRUE(waitUntil([&] { return !rbac->isLoading(); }));
        return rbac;
    }

    std::unique_ptr<kiv::FirstRunGuard> guard(RbacProvider& rbac)
    {
        auto page = [this](const char* name) {
            return [this, name] {
                ++pagesBuilt;
                auto* label = new QLabel(QString::fromLatin1(name));
                label->setObjectName(QString::fromLatin1(name));
                return static_cast<QWidget*>(label);
            };
        };
        return std::make_unique<kiv::FirstRunGuard>(rbac, OwnerAuthService::instance(),
                                                    kiv::FirstRunGuard::Pages{page("setup"), page("unlock"), page("home")},
                                                    [this] { ++updateChecks; });
    }

    // Waits until the guard has left loading, then lets queued work such as the guest fix-up run.
    // A timeout is not reported here; the page returned is still loading and the caller's
    // comparison fails.
    Page settledPage(kiv::FirstRunGuard& g)
    {
        waitUntil([&] { return g.page() != Page::loading; }, 3000);
        settle();
        return g.page();
    }

    int pagesBuilt = 0;
    int updateChecks = 0;
};

}  // namespace

TEST_F(FirstRunGuard, LoadingUntilThePasswordAnswerAndTheUsersAreIn)
{
    auto store = std::make_shared<GatedSecureStore>();
    // Must be in place before the guard is built, because the guard asks for the stored password
    // from the start.
    SecureStore::setInstance(store);
    auto rbac = loadedRbac();
    auto g = guard(*rbac);
    settle();
    EXPECT_EQ(g->page(), Page::loading);  // the password answer is unknown
    EXPECT_EQ(g->pageWidget()->objectName(), QStringLiteral("first_run_loading"));
    store->gate->open();
    EXPECT_EQ(settledPage(*g), Page::initialSetup);  // no users at all

    // Users stored, but the holder still loading them: loading again.
    storeUsers({ownerUser()});
    auto loading = std::make_unique<RbacProvider>();
    auto g2 = guard(*loading);
    settle();
    // The load may already have ended while settling, so the loading page is expected only if it
    // is still running.
    if (loading->isLoading())
        EXPECT_EQ(g2->page(), Page::loading);
    ASSERT_TRUE(waitUntil([&] { return !loading->isLoading(); }));
    // The gate is open by now and no password is stored, so the loaded owner leads straight home.
    EXPECT_EQ(settledPage(*g2), Page::home);
}

TEST_F(FirstRunGuard, LockedConsoleShowsUnlockUntilUnlocked)
{
    storeUsers({ownerUser()});
    storeOwnerPassword();
    auto rbac = loadedRbac();
    auto g = guard(*rbac);
    EXPECT_EQ(settledPage(*g), Page::ownerUnlock);
    EXPECT_EQ(RbacSession::activeUser().id, RbacSession::kGuestId);  // the guest until someone unlocks
    // The update check belongs to the home page; a locked console has not started it.
    EXPECT_EQ(updateChecks, 0);

    // The guard is not told directly; it has to notice the unlock and change the page by itself.
    OwnerAuthService::unlockForDelegateSession();
    ASSERT_TRUE(waitUntil([&] { return g->page() == Page::home; }));
    settle();
    EXPECT_EQ(g->pageWidget()->objectName(), QStringLiteral("home"));
}

TEST_F(FirstRunGuard, AnUnreadableStoreKeepsTheConsoleLocked)
{
    storeUsers({ownerUser()});
    // A failed read does not say whether a password exists. It must not count as "no password",
    // which would open the home page.
    memoryStore().failReads(true);
    auto rbac = loadedRbac();
    auto g = guard(*rbac);
    EXPECT_EQ(settledPage(*g), Page::ownerUnlock);
}

TEST_F(FirstRunGuard, DemoModeKeepsTheOwnerLock)
{
    Preferences::instance().setBool(DemoModeService::kPreferenceKey, true);
    // The stored preference takes effect only once the service has loaded it.
    kiv::test::sync(DemoModeService::instance().load());
    ASSERT_TRUE(DemoModeService::instance().isEnabled());
    storeUsers({ownerUser()});
    auto rbac = loadedRbac();
    {
        auto g = guard(*rbac);
        EXPECT_EQ(settledPage(*g), Page::home);  // no password stored: straight home
    }
    storeOwnerPassword();
    auto g = guard(*rbac);
    EXPECT_EQ(settledPage(*g), Page::ownerUnlock);
}

TEST_F(FirstRunGuard, GuestFixUpPicksTheOwnerElseTheFirstUser)
{
    const SystemUser sales = makeUser(QStringLiteral("s1"), QStringLiteral("Huda"), QStringLiteral("sales"));
    const SystemUser engineer = makeUser(QStringLiteral("e1"), QStringLiteral("Nabil"), QStringLiteral("engineer"));
    struct Case {
        std::vector<SystemUser> users;
        QString expected;
    };
    // In the first case the owner is picked although listed second; in the second there is no
    // owner, so the engineer, listed first, is taken.
    for (const Case& c : {Case{{sales, ownerUser()}, QStringLiteral("owner_1")}, Case{{engineer, sales}, QStringLiteral("e1")}}) {
        // Back to the guest, since the user set in the previous round would make the guard skip
        // the fix-up.
        RbacSession::logout();
        storeUsers(c.users);
        auto rbac = loadedRbac();
        // The active user each time the holder tells its listeners (the home page's bell and banner).
        QStringList told;
        // Connected before the guard exists, so no announcement is missed. The id is read at the
        // moment of the signal: the new user must be active by the time listeners hear of it.
        QObject::connect(rbac.get(), &RbacProvider::changed, [&] { told << rbac->activeUser().id; });
        auto g = guard(*rbac);
        EXPECT_EQ(settledPage(*g), Page::home);
        EXPECT_TRUE(waitUntil([&] { return RbacSession::activeUser().id == c.expected; }));
        EXPECT_TRUE(told.contains(c.expected)) << "the holder's listeners hear of the new user";
    }
}

TEST_F(FirstRunGuard, GuestFixUpIsSkippedOnceAnotherUserIsActive)
{
    storeUsers({ownerUser()});
    auto rbac = loadedRbac();
    auto g = guard(*rbac);  // no password: reaches home at once and schedules the fix-up
    ASSERT_EQ(g->page(), Page::home);
    // Set before the event loop runs again, so the scheduled fix-up finds another user active and
    // must leave it alone. Settling before this line would let the owner in first.
    RbacSession::setActiveUser(makeUser(QStringLiteral("d1"), QStringLiteral("Delegate"), QStringLiteral("sales")));
    settle();
    EXPECT_EQ(RbacSession::activeUser().id, QStringLiteral("d1"));
}

TEST_F(FirstRunGuard, UpdateCheckStartsOnceWhateverTheRebuilds)
{
    storeUsers({ownerUser()});
    auto rbac = loadedRbac();
    auto g = guard(*rbac);
    EXPECT_EQ(settledPage(*g), Page::home);
    // Each signal makes the guard look at its state again, and so does the unlock below; the check
    // must still have started just once.
    for (int i = 0; i < 5; ++i)
        emit rbac->changed();
    OwnerAuthService::unlockForDelegateSession();
    settle();
    EXPECT_EQ(updateChecks, 1);
}

TEST_F(FirstRunGuard, ALateAnswerToAGoneGuardDoesNothing)
{
    auto store = std::make_shared<GatedSecureStore>();
    SecureStore::setInstance(store);
    storeUsers({ownerUser()});
    auto rbac = loadedRbac();
    auto g = guard(*rbac);
    settle();
    // The guard goes while its password read still waits at the gate. Opening the gate afterwards
    // lets the answer arrive with no guard left to take it.
    g.reset();
    store->gate->open();
    settle();
    // The loading page is the guard's own and not counted here, so zero means that none of the
    // three given pages was made.
    EXPECT_EQ(pagesBuilt, 0);
    EXPECT_EQ(updateChecks, 0);
    EXPECT_EQ(RbacSession::activeUser().id, RbacSession::kGuestId);
}
