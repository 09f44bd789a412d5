// Pictures of the settings screen's router cleaner and router tabs inside the root view over the
// shared business seed, English and Arabic, on the desktop window and in the phone preview: the
// cleaner tab with a count, its delete and 0-day dialogs, the clean slate as owner and delegate,
// both reset dialogs, the router tab, and the router tab over a v6 router. Saved only when
// KIV_SCREENSHOT_DIR names a folder; the checks hold either way.

#include "console/root_view_fixture.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/domain/accounts/system_role.h"
#include "core/locale/locale_provider.h"
#include "core/repositories/i_clients_repository.h"
#include "core/routing/app_routes.h"
#include "core/utils/detach.h"
#include "features/system_management/screens/clean_slate_panel.h"
#include "features/system_management/screens/cleaner_dialogs.h"
#include "features/system_management/screens/settings_cleaner_tab.h"
#include "features/system_management/screens/settings_router_tab.h"
#include "features/system_management/screens/settings_screen.h"
#include "support/seeded_business.h"
#include "support/test_helpers.h"
#include "widgets/kiv_segmented_slicer.h"
#include "widgets/navigator.h"

#include <QDialog>
#include <QStackedWidget>

namespace kiv::test {
namespace {

// Each call of openSettings starts the app again, while the seed is written once per test and
// serves the later passes.
class RouterCleanerScreenshots : public RootViewFixture {
protected:
    void SetUp() override
    {
        RootViewFixture::SetUp();
        // The switch is static and outlives this fixture, so TearDown turns it back on for the
        // tests that follow in the same process.
        KivSegmentedSlicer::setAnimationsEnabled(false);
    }
    void TearDown() override
    {
        KivSegmentedSlicer::setAnimationsEnabled(true);
        RootViewFixture::TearDown();
    }
    static SystemUser owner()
    {
        SystemUser u;
        u.id = QStringLiteral("owner_1");
        u.displayName = QStringLiteral("Ali");
        u.role = SystemRole::owner();
        return u;
    }
    static SystemUser delegate()
    {
        // Starts as a copy of the owner, then swaps the role and empties its permissions. What
        // remains are the two additional ones, which open the cleaner and alerts tabs but not the
        // router tab.
        SystemUser u = owner();
        u.id = QStringLiteral("u_inv");
        u.displayName = QStringLiteral("Sara");
        u.role = SystemRole::fromId(QStringLiteral("partner"));
        u.role.permissions = PermissionSet{};
        u.additionalPermissions.insert(SystemPermission::canModifySystemSettings);
        u.additionalPermissions.insert(SystemPermission::canDeleteInventory);
        return u;
    }
    SettingsScreen* openSettings(const QString& lang, bool phone, const SystemUser& user)
    {
        // The user is set before the app starts, so the settings screen is built with that user's
        // tabs.
        RbacSession::setActiveUser(user);
        startApp(lang, phone);
        if (!seeded) {
            // Seeding comes after startApp because the database and the clients repository are
            // looked up here.
            seedBusiness(getIt().get<AppDatabase>(), getIt().get<IClientsRepository>(), Preferences::instance(),
                         QDateTime::currentDateTime());
            seeded = true;
        }
        app->navigator().pushNamed(routes::systemSettings);
        // Null when the top page is not a settings screen. A later openSettings call starts the
        // app afresh, so the pointer is not to be used past it.
        return qobject_cast<SettingsScreen*>(app->navigator().currentWidget());
    }
    void showPage(SettingsScreen* settings, int index)
    {
        // The index counts the pages the user has: for the owner 0 is the router and 1 the
        // cleaner, while for the delegate, who lacks the router tab, 0 is the cleaner.
        findByKey<QStackedWidget>(settings, QStringLiteral("settings_pages"))->setCurrentIndex(index);
        settle();
    }
    void shoot(const QString& name, const QString& lang, bool phone, QWidget* what = nullptr)
    {
        settle();
        // Without a widget the whole app is pictured. The width passed along is 412 for the phone
        // and 1280 for the desktop.
        saveScreenshot(what ? what : app.get(), name, lang, phone ? 412 : 1280);
    }
    template <typename Show>
    void shootDialog(const QString& key, const QString& name, const QString& lang, bool phone, Show show)
    {
        // The dialog's task ends when the dialog closes, so waiting for it here would block before
        // the picture is taken. It is detached, and the dialog is then found by its object name
        // among the top-level widgets.
        detach(show());
        settle();
        QDialog* dialog = nullptr;
        waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == key && w->isVisible())
                    dialog = qobject_cast<QDialog*>(w);
            return dialog != nullptr;
        });
        ASSERT_TRUE(dialog) << key.toStdString();
        shoot(name, lang, phone, dialog);
        // Rejecting ends the detached task, and settling lets it finish before the next dialog
        // opens, so two dialogs do not overlap and what the task refers to is still alive.
        dialog->reject();
        settle();
    }
    // Google Test builds a new fixture object for each test, so this covers the passes of one test
    // and not the whole suite.
    bool seeded = false;
};

TEST_F(RouterCleanerScreenshots, TheCleanerAndRouterTabsInBothLanguagesAndDevices)
{
    // Two devices by two languages give four passes. Each opens the settings twice, first as the
    // owner and then as the delegate.
    for (const bool phone : {false, true}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(lang.toStdString() + (phone ? " phone" : " desktop"));
            SettingsScreen* settings = openSettings(lang, phone, owner());
            ASSERT_TRUE(settings);
            ASSERT_EQ(settings->tabNames().size(), 3);
            LocaleProvider& locale = app->tree().read<LocaleProvider>();

            showPage(settings, 1);
            auto* cleaner = settings->findChild<SettingsCleanerTab*>();
            ASSERT_TRUE(cleaner);
            ASSERT_TRUE(waitUntil([&] { return !cleaner->state().isLoading(); }));
            ASSERT_FALSE(cleaner->state().profileNames().isEmpty());
            // Picking a profile gives the tab a filter, so the picture shows the cleaner with a
            // count of matching cards.
            cleaner->state().selectProfile(cleaner->state().profileNames().front());
            ASSERT_TRUE(waitUntil([&] { return !cleaner->state().isLoading() && cleaner->state().previewCount() > 0; }));
            shoot(QStringLiteral("settings_cleaner"), lang, phone);
            shoot(QStringLiteral("settings_cleaner_content"), lang, phone, cleaner->scroll()->widget());
            // The tab's own count goes to the dialog, so the two pictures agree on the number.
            const int count = int(cleaner->state().previewCount());
            // The dialogs are opened directly and not through the state's delete or the reset
            // button. Their answers go nowhere, so the seeded cards survive for the later passes.
            shootDialog(QStringLiteral("cleaner_delete_dialog"), QStringLiteral("cleaner_delete_dialog"), lang, phone,
                        [&] { return showDeleteConfirmDialog(cleaner, locale, count); });
            shootDialog(QStringLiteral("cleaner_zero_day_dialog"), QStringLiteral("cleaner_zero_day_dialog"), lang, phone,
                        [&] { return showZeroDayRetentionDialog(cleaner, locale); });
            shoot(QStringLiteral("clean_slate_owner"), lang, phone, cleaner->cleanSlate());
            shootDialog(QStringLiteral("clean_slate_nuclear_dialog"), QStringLiteral("clean_slate_nuclear_dialog"), lang,
                        phone, [&] { return showNuclearResetDialog(cleaner, locale); });
            shootDialog(QStringLiteral("clean_slate_final_dialog"), QStringLiteral("clean_slate_final_dialog"), lang, phone,
                        [&] { return showResetConfirmDialog(cleaner, locale); });
            // Nothing is cut at the end of the line.
            EXPECT_LE(cleaner->scroll()->widget()->minimumSizeHint().width(), cleaner->scroll()->viewport()->width() + 1);

            showPage(settings, 0);
            auto* routerTab = settings->findChild<SettingsRouterTab*>();
            ASSERT_TRUE(routerTab);
            // The tab must have taken the layout of the device asked for, or the phone picture
            // would show the desktop form.
            EXPECT_EQ(routerTab->isPhone(), phone);
            shoot(QStringLiteral("settings_router"), lang, phone);

            // The delegate's clean slate: the owner-only note, the button off.
            SettingsScreen* forDelegate = openSettings(lang, phone, delegate());
            // From here on the owner's settings, cleaner and locale are no longer touched, as they
            // came from the app before this start.
            ASSERT_TRUE(forDelegate);
            ASSERT_EQ(forDelegate->tabNames(), (QStringList{"Router Cleaner", "Alerts"}));
            showPage(forDelegate, 0);
            auto* delegateTab = forDelegate->findChild<SettingsCleanerTab*>();
            ASSERT_TRUE(delegateTab);
            // Having the permission to delete inventory is not enough for the reset: the delegate
            // holds it and still finds the button off.
            EXPECT_TRUE(delegateTab->cleanSlate()->ownerNoteShown());
            EXPECT_FALSE(delegateTab->cleanSlate()->resetButton()->isEnabled());
            shoot(QStringLiteral("clean_slate_delegate"), lang, phone, delegateTab->cleanSlate());
        }
    }
}

TEST_F(RouterCleanerScreenshots, TheRouterTabOverAV6Router)
{
    // The peer is switched before the connection is made, since the tab learns the version from
    // the router it is connected to.
    useV6Router();
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
        SettingsScreen* settings = openSettings(lang, false, owner());
        ASSERT_TRUE(settings);
        RouterConfigProvider& router = app->tree().read<RouterConfigProvider>();
        // The router tab is on page 0 for the owner, which the delegate does not have, so this
        // test uses the owner alone.
        ASSERT_TRUE(sync(router.connectToRouter(routerConfig(false))));
        showPage(settings, 0);
        auto* routerTab = settings->findChild<SettingsRouterTab*>();
        ASSERT_TRUE(routerTab);
        // The version may become known after the connection call returns, so the picture waits for
        // it.
        ASSERT_TRUE(waitUntil([&] { return routerTab->engine()->isV6Router(); }));
        shoot(QStringLiteral("settings_router_v6"), lang, false);
        // Ends this pass's link before the next language starts the app again.
        router.disconnectRouter(true);
    }
}

}  // namespace
}  // namespace kiv::test
