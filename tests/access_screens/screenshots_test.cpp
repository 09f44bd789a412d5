// Pictures of the access screens and dialogs in English and Arabic, at the desktop window and
// the phone preview: set-up, unlock, the delegated accounts screen with a mixed and a legacy
// account, and each dialog once. Saved only when KIV_SCREENSHOT_DIR names a folder; the layout
// checks hold either way.

#include "access_fixture.h"

#include "core/locale/language_switch.h"
#include "core/routing/app_routes.h"
#include "core/theme/app_theme.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/screens/create_account_dialog.h"
#include "features/accounts/screens/delegate_sign_in_dialog.h"
#include "features/accounts/screens/initial_setup_screen.h"
#include "features/accounts/screens/owner_reset_dialog.h"
#include "features/accounts/screens/owner_unlock_screen.h"
#include "features/accounts/screens/uad_adjust_dialog.h"
#include "features/accounts/screens/uad_credentials_dialog.h"
#include "features/accounts/screens/uad_screen.h"
#include "features/mail/screens/email_settings_dialog.h"
#include "widgets/navigator.h"

#include <QGraphicsOpacityEffect>

using namespace kiv;
using namespace kiv::test;

namespace {

// One window to take pictures in. `phone` picks the phone look in window(), `size` is both the
// window's size and the limit for the layout checks, and `name` becomes part of the picture's
// name.
struct Shot {
    bool phone;
    QSize size;
    const char* name;
};

// A test loops over kShots and both languages, builds a window with window(), places a page in it
// with put() and saves the picture. Dialogs go through shootDialog() instead, which takes them
// without the window behind. The layout checks are made on the same widgets, so they run even when
// no picture is saved.
class Screenshots : public AccessTest {
protected:
    // The look is built on top of the running fixture, so the base class comes first here and last
    // in TearDown().
    void SetUp() override
    {
        AccessTest::SetUp();
        look.emplace();
    }
    void TearDown() override
    {
        look.reset();
        AccessTest::TearDown();
    }

    // A window of the shot's size in the language, holding the page.
    std::unique_ptr<QWidget> window(const Shot& shot, const QString& lang)
    {
        // The look is set before the window is made, so the window and the page put in it start
        // out in the right language and form.
        AppLook::use(locale, lang, shot.phone ? "phone" : nullptr);
        auto w = std::make_unique<QWidget>();
        w->resize(shot.size);
        w->show();
        return w;
    }
    // The window takes ownership of the page here, so a page made with a bare `new` is deleted
    // with it. setParent() hides a widget, which is why show() has to follow. The size is copied
    // once, as the window has no layout to pass on later changes.
    static void put(QWidget* window, QWidget* page)
    {
        page->setParent(window);
        page->resize(window->size());
        page->show();
        settle();
    }
    // Every look a widget asks for by its "role" or "variant" is one the stylesheet has.
    static void expectStyledRoles(const QWidget* root, const QString& name)
    {
        const QString sheet = AppTheme::styleSheet();
        // findChildren() returns the descendants but not `root` itself, so a role set on the page
        // or dialog widget is not looked at.
        for (const QWidget* w : root->findChildren<QWidget*>())
            for (const char* property : {"role", "variant"}) {
                // A property that was never set reads as an empty string and is skipped. A role
                // "title" is looked up as the text [role="title"], so the stylesheet has to spell
                // its selector in exactly that form.
                const QString value = w->property(property).toString();
                if (!value.isEmpty())
                    EXPECT_TRUE(sheet.contains(QStringLiteral("[%1=\"%2\"]").arg(QLatin1String(property), value)))
                        << name.toStdString() << ": " << w->objectName().toStdString() << " " << property << "="
                        << value.toStdString();
            }
    }
    // The dialog alone, at most as large as the window.
    static void shootDialog(QWidget* dialog, const QString& name, const QString& lang, const Shot& shot)
    {
        expectStyledRoles(dialog, name);
        dialog->show();
        settle();
        // Leaves 16 pixels of the window free in each direction: on the 412 x 915 phone a dialog
        // gets at most 396 x 899. The dialog is shown first so that it has its natural size by
        // now; std::min then only shrinks it and never stretches a small one.
        const QSize room = shot.size - QSize(16, 16);
        dialog->resize(std::min(dialog->width(), room.width()), std::min(dialog->height(), room.height()));
        settle();
        // resize() can't go below a dialog's minimum, so a dialog that needs more than the
        // window's width would be cut off on a real screen. The limit is the full width, 412 on
        // the phone, not the reduced room.
        EXPECT_LE(dialog->minimumSizeHint().width(), shot.size.width()) << name.toStdString() << " " << lang.toStdString();
        saveScreenshot(dialog, name + QLatin1Char('_') + QString::fromLatin1(shot.name), lang, shot.size.width());
    }

    // The look the root view gives every page.
    std::optional<AppLook> look;
};

// With two languages this gives four passes per test, each with its own window and a fresh
// start().
const Shot kShots[] = {{false, {1280, 720}, "desktop"}, {true, {412, 915}, "phone"}};

}  // namespace

TEST_F(Screenshots, SetUpAndUnlockInBothLanguages)
{
    LanguageSwitch languageSwitch(locale);
    for (const Shot& shot : kShots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(std::string(shot.name) + " " + lang.toStdString());
            // Set-up belongs to an empty user list; the unlock page further down needs an owner,
            // hence the second start() in the same pass.
            start({});
            auto w = window(shot, lang);
            auto* setup = new InitialSetupScreen(*rbac, locale);
            put(w.get(), setup);
            expectStyledRoles(setup, QStringLiteral("initial_setup"));
            EXPECT_EQ(setup->layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            EXPECT_LE(setup->minimumSizeHint().width(), shot.size.width());
            // The fade-in ends by dropping its effect.
            EXPECT_TRUE(waitUntil([&] { return setup->findChildren<QGraphicsOpacityEffect*>().isEmpty(); }));
            saveScreenshot(w.get(), QStringLiteral("initial_setup_") + QString::fromLatin1(shot.name), lang,
                           shot.size.width());
            // With every validation text shown, the launch button keeps its whole label.
            click(setup, QStringLiteral("setup_submit"));
            // The click on the empty form brings up the error texts, and the layout has to take
            // them in before the button is measured.
            settle();
            auto* submit = findByKey<QAbstractButton>(setup, QStringLiteral("setup_submit"));
            EXPECT_GE(submit->height(), submit->sizeHint().height());
            EXPECT_GE(submit->width(), submit->sizeHint().width());
            saveScreenshot(w.get(), QStringLiteral("initial_setup_errors_") + QString::fromLatin1(shot.name), lang,
                           shot.size.width());
            // The page was built on the *rbac of the first start(), so it goes before the fixture
            // is started again. It also clears the window for the unlock page.
            delete setup;

            start({owner()});
            auto* unlock = new OwnerUnlockScreen(*rbac, locale);
            put(w.get(), unlock);
            expectStyledRoles(unlock, QStringLiteral("owner_unlock"));
            EXPECT_LE(unlock->minimumSizeHint().width(), shot.size.width());
            saveScreenshot(w.get(), QStringLiteral("owner_unlock_") + QString::fromLatin1(shot.name), lang,
                           shot.size.width());

            // These dialogs live on the stack although they have a parent. That works because they
            // are declared after `w` and so destroyed before it; a window that went first would
            // try to delete them itself.
            DelegateSignInDialog signIn(*rbac, locale, QStringLiteral("sara@kiv.test"), shot.phone, w.get());
            shootDialog(&signIn, QStringLiteral("delegate_sign_in"), lang, shot);
            OwnerResetDialog reset(locale, owner().email, w.get());
            shootDialog(&reset, QStringLiteral("owner_reset"), lang, shot);
        }
    }
}

TEST_F(Screenshots, DelegatedAccountsAndTheirDialogsInBothLanguages)
{
    LanguageSwitch languageSwitch(locale);
    // Two pillars with different account types, and a password still to be changed, so one card
    // shows several states at once.
    DelegatedAccount mixed = account(QStringLiteral("Huda Saleh"), QStringLiteral("huda@kiv.test"),
                                     {{Pillar::system, AccountType::editor}, {Pillar::clients, AccountType::viewer}});
    mixed.mustChangePassword = true;
    // The legacy account has no email address and neither of the optional values.
    const DelegatedAccount legacy = account(QStringLiteral("Omar"), QString(), {{Pillar::finance, AccountType::viewer}},
                                            std::nullopt, std::nullopt);
    for (const Shot& shot : kShots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(std::string(shot.name) + " " + lang.toStdString());
            start({owner()}, {mixed, legacy});
            // The screen is for the owner; the showsAccessDenied() check below makes sure the
            // pictures don't show a refusal instead.
            RbacSession::setActiveUser(owner());
            auto w = window(shot, lang);
            Navigator nav;
            auto* uad = new UadScreen(*rbac, ApprovalService::instance(), locale, nav);
            put(w.get(), uad);
            // The window's width changed the layout class: the cards are built again for it.
            ASSERT_TRUE(waitUntil([&] { return !uad->isRebuildPending(); }));
            settle();
            EXPECT_FALSE(uad->showsAccessDenied());
            EXPECT_LE(uad->minimumSizeHint().width(), shot.size.width());
            expectStyledRoles(uad, QStringLiteral("uad"));
            // The count's line is shown whole (the Arabic one was once cut).
            auto* created = findByKey<QLabel>(uad, QStringLiteral("uad_accounts_created"));
            // Compares the label's width with the width its text needs in its own font, so a cut
            // text fails in either language.
            EXPECT_GE(created->width(), created->fontMetrics().horizontalAdvance(created->text()));
            saveScreenshot(w.get(), QStringLiteral("uad_") + QString::fromLatin1(shot.name), lang, shot.size.width());

            CreateAccountDialog create(*rbac, locale, {}, w.get());
            // Chooses a pillar first, so the picture shows the dialog with a choice made instead
            // of its opening state.
            create.choosePillar(Pillar::system);
            shootDialog(&create, QStringLiteral("uad_create"), lang, shot);
            AdjustAuthorityDialog adjust(*rbac, locale, mixed, w.get());
            shootDialog(&adjust, QStringLiteral("uad_adjust"), lang, shot);
            EmailSettingsDialog mail(*rbac, locale, w.get());
            // The settings are loaded after construction; without the wait the picture could show
            // the dialog still loading.
            ASSERT_TRUE(waitUntil([&] { return !mail.isLoading(); }));
            shootDialog(&mail, QStringLiteral("uad_mail_settings"), lang, shot);
            // A copy, because `mixed` is shared by all passes and is stored again by the next
            // start(). The display password is wanted in this dialog only.
            DelegatedAccount issued = mixed;
            issued.displayPassword = QStringLiteral("Abc23456xy");
            // A failed dispatch, so the picture shows the dialog with the password and the reason
            // the mail did not go out.
            UadCredentialsDialog credentials(locale, issued, MailDispatchResult::failure(QStringLiteral("Connection refused")),
                                             w.get());
            shootDialog(&credentials, QStringLiteral("uad_credentials"), lang, shot);
        }
    }
}
