// The first-run set-up screen over an empty user list: its checks, the owner it registers and
// the password it stores, and a user who registers while the password is being written.

#include "access_fixture.h"

#include "features/accounts/screens/initial_setup_screen.h"
#include "support/focus_chain.h"

#include <QPushButton>

using namespace kiv;
using namespace kiv::test;

namespace {

// The screen writes the password first and registers the owner after it, and the tests work on the
// gap between the two. They compare the whole store with a snapshot, count hash derivations to see
// whether any work began, and read `messages` for the refusal shown to the user.
class SetupScreen : public AccessTest {
protected:
    // The caller owns the screen, so a test can close it at a chosen moment with reset(). It has
    // to be shown, because shownErrors() goes by isVisible(), which is false for everything inside
    // a hidden window.
    std::unique_ptr<InitialSetupScreen> open()
    {
        auto screen = std::make_unique<InitialSetupScreen>(*rbac, locale);
        screen->resize(900, 800);
        screen->show();
        settle();
        return screen;
    }
    static void fill(QWidget* s, const QString& name, const QString& email, const QString& password,
                     const QString& confirmation)
    {
        type(s, QStringLiteral("setup_name"), name);
        type(s, QStringLiteral("setup_email"), email);
        type(s, QStringLiteral("setup_password"), password);
        type(s, QStringLiteral("setup_confirm"), confirmation);
    }
    // A pair stored before (another copy's owner, who knows "their-pass"), the console locked,
    // and no user yet.
    QHash<QString, QString> storeEarlierPair()
    {
        // Storing a password also unlocks the console, so lock() has to follow to get the locked
        // state these tests begin with. The returned values are the snapshot that must be found
        // again after a failed registration.
        sync(OwnerAuthService::setOwnerPassword(QStringLiteral("their-pass")));
        OwnerAuthService::lock();
        start({});
        return accessStore().values();
    }
    // A form that passes every check: "secret" has exactly the six characters required. What goes
    // wrong afterwards comes from the test and not from the form.
    std::unique_ptr<InitialSetupScreen> openFilled()
    {
        auto screen = open();
        fill(screen.get(), QStringLiteral("Ali"), QStringLiteral("ali@kiv.test"), QStringLiteral("secret"),
             QStringLiteral("secret"));
        return screen;
    }
    // The labels exist all the time and only their visibility changes, so hidden ones are left
    // out. The texts come in the order of the form, which lets a test compare the whole list.
    static QStringList shownErrors(QWidget* s)
    {
        QStringList out;
        for (const char* key : {"setup_name_error", "setup_email_error", "setup_password_error", "setup_confirm_error"}) {
            auto* label = findByKey<QLabel>(s, QString::fromLatin1(key));
            if (label->isVisible())
                out << label->text();
        }
        return out;
    }
};

}  // namespace

TEST_F(SetupScreen, RefusesEachBadFieldUnderItsFieldWithoutStoringAnything)
{
    start({});
    struct Case {
        const char* name;
        const char* email;
        const char* password;
        const char* confirmation;
        QStringList errors;
    };
    // The first rows break one field each, the last one all four. "secre" has five characters, one
    // too few, and in the last row "x" differs from the empty password, so the mismatch is
    // reported along with the length.
    const Case cases[] = {
        {"   ", "ali@kiv.test", "secret", "secret", {"Full name is required"}},
        {"Ali", "  ", "secret", "secret", {"Email is required"}},
        {"Ali", "ali.kiv.test", "secret", "secret", {"Enter a valid email"}},
        {"Ali", "ali@kiv.test", "secre", "secre", {"Password must be ≥ 6 characters"}},
        {"Ali", "ali@kiv.test", "secret", "secreT", {"Passwords do not match"}},
        {"", "", "", "x", {"Full name is required", "Email is required", "Password must be ≥ 6 characters",
                          "Passwords do not match"}},
    };
    // One screen serves all rows, so each row also shows that the errors of the row before are
    // gone: the second expects the email error alone, without the name error of the first.
    auto screen = open();
    // Taken after the screen is open; an unchanged count at the end proves that no refused form
    // got as far as hashing.
    const std::int64_t derivations = PasswordHash::derivationCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(screen.get(), QString::fromUtf8(c.name), QString::fromUtf8(c.email), QString::fromUtf8(c.password),
             QString::fromUtf8(c.confirmation));
        click(screen.get(), QStringLiteral("setup_submit"));
        settle();
        EXPECT_EQ(shownErrors(screen.get()), c.errors);
        EXPECT_FALSE(screen->isBusy());
    }
    EXPECT_EQ(PasswordHash::derivationCount(), derivations);
    EXPECT_TRUE(accessStore().values().isEmpty());
    EXPECT_TRUE(rbac->systemUsers().empty());
}

TEST_F(SetupScreen, RegistersTheOwnerTrimmedAndStoresThePasswordAsTyped)
{
    start({});
    auto screen = open();
    // Six characters with a leading blank: the blank is part of the password.
    fill(screen.get(), QStringLiteral("  Ali Saleh "), QStringLiteral("  Ali@KIV.Test "), QStringLiteral(" abcde"),
         QStringLiteral(" abcde"));
    click(screen.get(), QStringLiteral("setup_submit"));
    EXPECT_TRUE(screen->isBusy());
    // The owner is registered only after the password has been hashed and stored, so the click
    // alone is not enough to go on.
    ASSERT_TRUE(waitUntil([&] { return !rbac->systemUsers().empty(); }));

    const SystemUser stored = rbac->systemUsers().front();
    EXPECT_EQ(stored.displayName, QStringLiteral("Ali Saleh"));
    // The address is trimmed and put in lower case, while the display name is trimmed and keeps
    // its capitals.
    EXPECT_EQ(stored.email, QStringLiteral("ali@kiv.test"));
    EXPECT_EQ(stored.role.id, SystemRole::kOwnerId);
    EXPECT_TRUE(stored.id.startsWith(QStringLiteral("owner_")));
    EXPECT_TRUE(stored.isDeviceBound);
    EXPECT_EQ(RbacSession::activeUser().id, stored.id);
    EXPECT_TRUE(OwnerAuthService::sessionUnlocked());
    EXPECT_EQ(rbac->auditTrail().back().action, QStringLiteral("SYSTEM_INIT"));
    EXPECT_TRUE(screen->isBusy());  // until the guard replaces the page

    // Registering left the session unlocked. It is locked again so that the two checks below
    // depend on the password alone: without its blank it is refused, as typed it opens.
    OwnerAuthService::lock();
    EXPECT_FALSE(sync(OwnerAuthService::verifyAndUnlock(QStringLiteral("abcde"))));
    EXPECT_TRUE(sync(OwnerAuthService::verifyAndUnlock(QStringLiteral(" abcde"))));
}

TEST_F(SetupScreen, AUserWhoArrivedFirstKeepsTheirPasswordAndTheLock)
{
    const QHash<QString, QString> before = storeEarlierPair();
    auto screen = openFilled();
    const QString refusal = QStringLiteral("Failed to create owner account: registerOwner must only be called on first run");

    // Arrived before the submit: refused before any hashing.
    rbac->registerOwner(owner(QStringLiteral("Sara"), QStringLiteral("sara@kiv.test")));
    // Counted after the other user is registered and before the click, so any hashing the submit
    // started would show.
    const std::int64_t derivations = PasswordHash::derivationCount();
    click(screen.get(), QStringLiteral("setup_submit"));
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messageTexts(), QStringList{refusal});
    EXPECT_EQ(PasswordHash::derivationCount(), derivations);
    EXPECT_FALSE(screen->isBusy());
    // The submit is refused before it writes, so the earlier pair is not restored here but was
    // never touched.
    EXPECT_EQ(accessStore().values(), before);
}

TEST_F(SetupScreen, AUserWhoArrivesDuringTheWriteGetsTheOldPairBackAndTheConsoleStaysLocked)
{
    const QHash<QString, QString> before = storeEarlierPair();
    auto screen = openFilled();
    // Someone registers the moment the new pair is stored.
    QObject::connect(&OwnerAuthService::instance(), &OwnerAuthService::sessionUnlockedChanged, rbac.get(),
                     [this](bool unlocked) {
                         // The signal comes with true when the new pair is stored, which is just
                         // before the screen would register its owner. The test for an empty list
                         // keeps the handler to one registration, as verifyAndUnlock() at the end
                         // unlocks once more.
                         if (unlocked && rbac->systemUsers().empty())
                             rbac->registerOwner(owner(QStringLiteral("Sara"), QStringLiteral("sara@kiv.test")));
                     });
    click(screen.get(), QStringLiteral("setup_submit"));
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messageTexts(),
              QStringList{QStringLiteral("Failed to create owner account: registerOwner must only be called on first run")});
    EXPECT_EQ(messages.front().colour, Toast::errorColor());
    EXPECT_FALSE(screen->isBusy());
    // The write had unlocked the console for a password that is being taken back, so the lock must
    // return together with the old pair.
    EXPECT_FALSE(OwnerAuthService::sessionUnlocked());
    EXPECT_EQ(accessStore().values(), before);
    ASSERT_EQ(rbac->systemUsers().size(), 1u);
    EXPECT_EQ(rbac->systemUsers().front().displayName, QStringLiteral("Sara"));
    EXPECT_NE(RbacSession::activeUser().displayName, QStringLiteral("Ali"));
    // Equal values in the store are not the whole proof: the earlier owner must also be able to
    // unlock with the old password.
    EXPECT_TRUE(sync(OwnerAuthService::verifyAndUnlock(QStringLiteral("their-pass"))));
}

TEST_F(SetupScreen, ClosedWhileThePasswordIsWrittenItRegistersNobodyAndPutsTheOldPairBack)
{
    const QHash<QString, QString> before = storeEarlierPair();
    auto screen = openFilled();
    QList<bool> lockChanges;
    QObject::connect(&OwnerAuthService::instance(), &OwnerAuthService::sessionUnlockedChanged, rbac.get(),
                     [&](bool unlocked) { lockChanges << unlocked; });
    click(screen.get(), QStringLiteral("setup_submit"));
    // Destroys the screen while the write is still running. The write and the clean-up after it
    // have to finish without the screen.
    screen.reset();
    // Unlocked by the new pair's write, locked again once nobody registered.
    ASSERT_TRUE(waitUntil([&] { return lockChanges == QList<bool>{true, false}; }, 10000));
    // Waited for separately, because the lock signal does not say that the old pair is already
    // back in the store.
    ASSERT_TRUE(waitUntil([&] { return accessStore().values() == before; }));
    EXPECT_TRUE(rbac->systemUsers().empty());
    EXPECT_FALSE(OwnerAuthService::sessionUnlocked());
    // With its screen gone, the broken-off registration ends without a message.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(sync(OwnerAuthService::verifyAndUnlock(QStringLiteral("their-pass"))));
}

TEST_F(SetupScreen, TabWalksTheFormInReadingOrderAndEnterLaunches)
{
    start({});
    for (const char* lang : {"en", "ar"}) {
        SCOPED_TRACE(lang);
        AppLook look;
        AppLook::use(locale, QString::fromLatin1(lang));
        // Declared after `look`, so the screen is destroyed first and spends its whole life under
        // the same look.
        auto screen = open();
        // Typing at once goes to the first field.
        EXPECT_EQ(screen->focusWidget(), findByKey<QLineEdit>(screen.get(), QStringLiteral("setup_name")));
        expectFocusChain(screen.get(), {QStringLiteral("setup_name"), QStringLiteral("setup_email"), QStringLiteral("setup_password"),
                                        QStringLiteral("setup_confirm"), QStringLiteral("setup_submit")});
        // Enter in the last field runs the checks; the button keeps room for its whole label.
        auto* confirm = findByKey<QLineEdit>(screen.get(), QStringLiteral("setup_confirm"));
        confirm->setFocus();
        QTest::keyClick(confirm, Qt::Key_Return);
        settle();
        // Three errors and not four: the password and its confirmation are both empty and
        // therefore match.
        EXPECT_EQ(shownErrors(screen.get()).size(), 3);
        auto* submit = findByKey<QPushButton>(screen.get(), QStringLiteral("setup_submit"));
        EXPECT_GE(submit->height(), submit->sizeHint().height());
        EXPECT_GE(submit->width(), submit->fontMetrics().horizontalAdvance(submit->text()));
    }
}
