// The delegate sign-in dialog over stored accounts: the lock message, trimming, the change of a
// temporary password, the reset step and the phone preview's remembered sign-in.

#include "access_fixture.h"
#include "support/focus_chain.h"

#include "core/preview/device_preview.h"
#include "core/security/credential_vault.h"
#include "features/accounts/screens/delegate_sign_in_dialog.h"
#include "features/accounts/services/delegate_saved_login.h"
#include "features/accounts/utils/access_form_rules.h"
#include "support/smtp/smtp_sink.h"

#include <QCheckBox>

using namespace kiv;
using namespace kiv::test;
using namespace std::chrono_literals;

namespace {

// open() runs the real showDelegateSignInDialog() in the background and stores its result in
// `answer`, while the test drives the dialog from outside. A test therefore tells "still open"
// from "closed" by whether `answer` has a value, and a finished sign-in from a cancelled one by
// that value.
class SignInDialog : public AccessTest {
protected:
    // Opens the dialog over `parent` and keeps what it answers.
    DelegateSignInDialog* open(QWidget* parent = nullptr, std::optional<QString> email = std::nullopt)
    {
        // Clears the result of an earlier dialog, which would otherwise end the next wait for an
        // answer at once.
        answer.reset();
        // Everything the coroutine needs is passed as a parameter and nothing is captured.
        // Parameters are copied into the coroutine's frame, while captures would live in the
        // lambda, a temporary that is gone when this statement ends and long before the dialog
        // closes.
        detach([](SignInDialog* t, QWidget* p, std::optional<QString> e) -> QCoro::Task<void> {
            t->answer = co_await showDelegateSignInDialog(p, *t->rbac, t->locale, e);
        }(this, parent ? parent : host.get(), email));
        DelegateSignInDialog* dialog = nullptr;
        // The dialog is found by polling, as it is created inside the coroutine. After a timeout
        // the failure is recorded and a null pointer is returned.
        EXPECT_TRUE(waitUntil([&] { return (dialog = openDialog<DelegateSignInDialog>(parent)) != nullptr; }));
        return dialog;
    }
    // Returns when the attempt is over, either way; the caller checks which. For the busy state in
    // between, a test types and clicks by itself.
    void signIn(DelegateSignInDialog* d, const QString& email, const QString& password)
    {
        type(d, QStringLiteral("signin_email"), email);
        type(d, QStringLiteral("signin_password"), password);
        click(d, QStringLiteral("signin_primary"));
        // `answer` is asked first on purpose: once it has a value the dialog is closed and `d` may
        // no longer exist, so isBusy() must not be reached. The ASSERT leaves this helper only,
        // not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return answer.has_value() || !d->isBusy(); }));
    }
    // Empty while the dialog is open, true after a sign-in, false when it was closed without one.
    std::optional<bool> answer;
};

}  // namespace

TEST(SignInRules, LockMinutesRoundUpBetweenOneAndSixty)
{
    // 61 s rounds up to 2 minutes while 60 s stays 1. 0 s is raised to 1, 3601 s would round up to
    // 61 and is held at 60, and an unknown rest is given as 5.
    const std::pair<std::optional<std::chrono::milliseconds>, int> cases[] = {
        {61s, 2}, {30s, 1}, {std::nullopt, 5}, {0s, 1}, {60s, 1}, {3601s, 60}, {2h, 60},
    };
    for (const auto& [remaining, minutes] : cases)
        EXPECT_EQ(lockedMinutes(remaining), minutes) << (remaining ? remaining->count() : -1);
}

TEST_F(SignInDialog, TrimsTheAddressSignsInAndLocksAfterTooManyFailures)
{
    // Written before start(), so the limit of two attempts is in place when the fixture sets up
    // its provider.
    Preferences::instance().setString(RbacProvider::kLegacySettingsKey, QStringLiteral(R"({"maxLoginAttempts":2})"));
    start({owner()}, {viewer(QStringLiteral("Sara"))});
    DelegateSignInDialog* d = open();
    EXPECT_FALSE(findByKey<QCheckBox>(d, QStringLiteral("signin_remember"))->isVisible());

    // An empty form is refused without counting as an attempt. If it did count, the first wrong
    // password below would already be the second failure and bring the lock message.
    click(d, QStringLiteral("signin_primary"));
    EXPECT_EQ(d->errorText(), QStringLiteral("Enter your email and password."));
    signIn(d, QStringLiteral("sara@kiv.test"), QStringLiteral("wrong-1"));
    EXPECT_EQ(d->errorText(), QStringLiteral("Invalid email or password."));
    signIn(d, QStringLiteral("sara@kiv.test"), QStringLiteral("wrong-2"));
    EXPECT_EQ(d->errorText(), QStringLiteral("Too many failed attempts. Try again in 5 minutes."));
    // A refusal, and even the lock, keeps the dialog open, so no answer has been given.
    EXPECT_FALSE(answer.has_value());
}

TEST_F(SignInDialog, AnAddressWithBlanksSignsInAndClosesWithTrue)
{
    start({owner()}, {viewer(QStringLiteral("Sara"))});
    DelegateSignInDialog* d = open();
    // Typed and clicked by hand, because signIn() would only return after the busy state was over.
    // The blanks and the capital letter must not keep the account from being found.
    type(d, QStringLiteral("signin_email"), QStringLiteral("  Sara@kiv.test  "));
    type(d, QStringLiteral("signin_password"), QStringLiteral("Passw0rd1"));
    click(d, QStringLiteral("signin_primary"));
    // While the check runs: the fields and both actions off, a circle in place of "Sign In".
    EXPECT_TRUE(d->isBusy());
    EXPECT_FALSE(findByKey<QLineEdit>(d, QStringLiteral("signin_email"))->isEnabled());
    EXPECT_FALSE(findByKey<QWidget>(d, QStringLiteral("signin_second"))->isEnabled());
    EXPECT_TRUE(showsBusyCircle(d, QStringLiteral("signin_primary")));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(RbacSession::delegateUsername(), std::optional<QString>(QStringLiteral("Sara")));
}

TEST_F(SignInDialog, ClosedWhileTheCheckRunsItStartsNoSession)
{
    start({owner()}, {viewer(QStringLiteral("Sara"))});
    DelegateSignInDialog* d = open();
    // Noted before the click, so that the end of the password check can be recognised later by a
    // higher count.
    const std::int64_t derivations = PasswordHash::derivationCount();
    type(d, QStringLiteral("signin_email"), QStringLiteral("sara@kiv.test"));
    type(d, QStringLiteral("signin_password"), QStringLiteral("Passw0rd1"));
    click(d, QStringLiteral("signin_primary"));
    ASSERT_TRUE(d->isBusy());
    // Closes the dialog while the password is being checked. The caller gets its false right away
    // and does not wait for the check.
    d->reject();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    // The right password's check ends after the close: its result is dropped.
    ASSERT_TRUE(waitUntil([&] { return PasswordHash::derivationCount() > derivations; }));
    // The check has ended by now; this gives its late result the chance to arrive. Without both
    // waits the session checks below would pass merely because they came too early.
    settle();
    EXPECT_EQ(RbacSession::delegateUsername(), std::nullopt);
    EXPECT_EQ(RbacSession::activeUser().id, RbacSession::kGuestId);
}

TEST_F(SignInDialog, ATemporaryPasswordLeadsToTheChangeStepWhoseRulesAreShown)
{
    DelegatedAccount sara = viewer(QStringLiteral("Sara"));
    // viewer() supplies the pillar access, and the account is then built again with the temporary
    // password. The flag has to be set before start(), which receives a copy of the account.
    sara = account(QStringLiteral("Sara"), QStringLiteral("sara@kiv.test"), sara.pillarAccess, std::nullopt,
                   QStringLiteral("Temp12345"));
    sara.mustChangePassword = true;
    start({owner()}, {sara});
    DelegateSignInDialog* d = open();
    signIn(d, QStringLiteral("sara@kiv.test"), QStringLiteral("Temp12345"));
    // The right password alone does not close the dialog: signIn() came back because the dialog
    // was idle, not because there was an answer.
    ASSERT_EQ(d->step(), DelegateSignInDialog::Step::change);
    EXPECT_EQ(d->infoText(), QStringLiteral("Welcome, Sara. Choose your own password to continue."));
    EXPECT_EQ(textOf(d, QStringLiteral("signin_title")), QStringLiteral("Set Your Password"));

    struct Case {
        const char* chosen;
        const char* confirmation;
        const char* error;
    };
    // Each row breaks one rule. The pair in the first differs in its last digit, "Temp12345" would
    // meet length, letter and digit but is the current password, and "abc1234" has seven
    // characters, one too few.
    const Case cases[] = {
        {"NewPass123", "NewPass124", "The two passwords do not match."},
        {"Temp12345", "Temp12345", "New password must be different from the current one."},
        {"abc1234", "abc1234", "New password must be at least 8 characters and contain a letter and a number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        type(d, QStringLiteral("signin_new_password"), QString::fromLatin1(c.chosen));
        type(d, QStringLiteral("signin_confirm"), QString::fromLatin1(c.confirmation));
        click(d, QStringLiteral("signin_primary"));
        ASSERT_TRUE(waitUntil([&] { return !d->isBusy(); }));
        EXPECT_EQ(d->errorText(), QString::fromLatin1(c.error));
        EXPECT_EQ(d->step(), DelegateSignInDialog::Step::change);
    }
    type(d, QStringLiteral("signin_new_password"), QStringLiteral("NewPass123"));
    type(d, QStringLiteral("signin_confirm"), QStringLiteral("NewPass123"));
    click(d, QStringLiteral("signin_primary"));
    // The change of password completes the sign-in: the dialog answers true without asking for the
    // new password again.
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(RbacSession::delegateUsername(), std::optional<QString>(QStringLiteral("Sara")));
}

TEST_F(SignInDialog, ForgotThenBackReturnsWithTheTextsClearedAndTheAddressKept)
{
    start({owner()}, {viewer(QStringLiteral("Sara"))});
    // Opens with the address given by the caller, so the field is filled before the first key is
    // pressed.
    DelegateSignInDialog* d = open(nullptr, QStringLiteral("sara@kiv.test"));
    click(d, QStringLiteral("signin_forgot"));
    ASSERT_EQ(d->step(), DelegateSignInDialog::Step::forgot);
    EXPECT_EQ(textOf(d, QStringLiteral("signin_title")), QStringLiteral("Reset Password"));
    EXPECT_EQ(textOf(d, QStringLiteral("signin_second")), QStringLiteral("Back"));
    type(d, QStringLiteral("signin_email"), QStringLiteral("not an address"));
    click(d, QStringLiteral("signin_primary"));
    EXPECT_EQ(d->errorText(), QStringLiteral("Enter the email address of your account."));
    // The sign-in and reset steps use the same address field, which is why a correction made here
    // is still there after going back, while the error text is cleared.
    type(d, QStringLiteral("signin_email"), QStringLiteral("sara@kiv.test"));
    click(d, QStringLiteral("signin_second"));
    EXPECT_EQ(d->step(), DelegateSignInDialog::Step::signIn);
    EXPECT_TRUE(d->errorText().isEmpty());
    EXPECT_TRUE(d->infoText().isEmpty());
    EXPECT_EQ(findByKey<QLineEdit>(d, QStringLiteral("signin_email"))->text(), QStringLiteral("sara@kiv.test"));
    EXPECT_FALSE(answer.has_value());
}

TEST_F(SignInDialog, ARequestedResetIsRefusedWithoutMailSettingsThenSentThenThrottled)
{
    SmtpSink sink(SmtpSink::Mode::plain);
    start({owner()}, {viewer(QStringLiteral("Sara"))});
    DelegateSignInDialog* d = open();
    // Left in the sign-in step on purpose, to see that a finished reset request empties it.
    type(d, QStringLiteral("signin_password"), QStringLiteral("typed-before"));
    // Starts at the sign-in step, since it first clicks the link to the reset step. It waits for
    // the end of the request and leaves the outcome to the caller.
    auto request = [&] {
        click(d, QStringLiteral("signin_forgot"));
        type(d, QStringLiteral("signin_email"), QStringLiteral(" nobody@kiv.test "));
        click(d, QStringLiteral("signin_primary"));
        EXPECT_TRUE(waitUntil([&] { return !d->isBusy(); }));
    };
    request();
    EXPECT_EQ(d->errorText(), QStringLiteral("Password reset by email is not available on this system yet. Please "
                                             "contact the business owner."));
    EXPECT_EQ(d->step(), DelegateSignInDialog::Step::forgot);

    mailThrough(sink.port());
    // Only the button is pressed, as the refusal left the dialog at the reset step with the
    // address still typed. That this goes through also shows that the refused request did not
    // start the waiting time.
    click(d, QStringLiteral("signin_primary"));
    ASSERT_TRUE(waitUntil([&] { return !d->isBusy(); }));
    // The same answer as for an account's address: back at sign-in, the password emptied.
    EXPECT_EQ(d->step(), DelegateSignInDialog::Step::signIn);
    EXPECT_EQ(d->infoText(), QStringLiteral("If this email is registered, a new temporary password has been sent to it. "
                                            "Check your inbox."));
    EXPECT_TRUE(findByKey<QLineEdit>(d, QStringLiteral("signin_password"))->text().isEmpty());

    // The waiting time applies to an address without an account as well, so the second answer
    // gives away no more than the first.
    request();
    EXPECT_EQ(d->errorText(), QStringLiteral("A reset was just requested. Please wait a minute before trying again."));
    // No account has this address, so nothing was mailed although the dialog said that a password
    // is sent if the email is registered.
    EXPECT_TRUE(sink.messages().empty());
    EXPECT_FALSE(answer.has_value());
}

TEST_F(SignInDialog, OnlyThePhonePreviewRemembersOrForgetsTheSignIn)
{
    // The vault is registered before the first save, as the saved sign-in is written and read
    // through it.
    getIt().registerSingleton<CredentialVault>(std::make_shared<CredentialVault>());
    start({owner()}, {viewer(QStringLiteral("Sara"))});
    // A saved sign-in of another address: the desktop window must leave it alone, and the phone
    // must replace it.
    sync(DelegateSavedLogin::save(QStringLiteral("old@kiv.test"), QStringLiteral("OldPass1")));

    // The PC window: no box, the saved sign-in untouched.
    DelegateSignInDialog* d = open();
    signIn(d, QStringLiteral("sara@kiv.test"), QStringLiteral("Passw0rd1"));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // Lets a late write come through, so that the unchanged address below means something.
    settle();
    EXPECT_EQ(sync(DelegateSavedLogin::read())->email, QStringLiteral("old@kiv.test"));

    // Switched only now, because the part above needs the desktop behaviour.
    DevicePreview::configure({QStringLiteral("--device=phone")});
    QWidget phone;
    phone.resize(412, 915);
    phone.show();
    // Remembering comes first, so the second pass has a saved sign-in to forget. The box starts
    // unticked in both passes, even with one saved.
    for (const bool remember : {true, false}) {
        SCOPED_TRACE(remember);
        d = open(&phone);
        auto* box = findByKey<QCheckBox>(d, QStringLiteral("signin_remember"));
        EXPECT_TRUE(box->isVisible());
        if (remember)  // a tap on its text switches the box too
            QTest::mouseClick(findByKey<QLabel>(d, QStringLiteral("signin_remember_label")), Qt::LeftButton);
        EXPECT_EQ(box->isChecked(), remember);
        signIn(d, QStringLiteral("sara@kiv.test"), QStringLiteral("Passw0rd1"));
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        // The dialog may answer before the vault is written, so the store is polled. In the first
        // pass it can still hold the older address, and the wait ends only when that one has been
        // replaced.
        const std::optional<DelegateSavedCredentials> saved = [] {
            std::optional<DelegateSavedCredentials> out;
            waitUntil([&] {
                out = sync(DelegateSavedLogin::read());
                return !out || out->email == QStringLiteral("sara@kiv.test");
            });
            return out;
        }();
        if (remember) {
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->email, QStringLiteral("sara@kiv.test"));
            EXPECT_EQ(saved->password, QStringLiteral("Passw0rd1"));
        } else {
            // Signing in with the box left unticked does more than not save: it removes what the
            // pass before had stored.
            EXPECT_FALSE(saved);
        }
    }
}

TEST_F(SignInDialog, TabWalksTheFieldsToSignInAndEnterSignsIn)
{
    // There are no delegate accounts, so the sign-in below is bound to be refused and the dialog
    // stays open for the rest of the pass.
    start({owner()});
    for (const char* lang : {"en", "ar"}) {
        SCOPED_TRACE(lang);
        AppLook look;
        AppLook::use(locale, QString::fromLatin1(lang));
        DelegateSignInDialog* d = open();
        ASSERT_TRUE(d);
        expectFocusChain(d, {QStringLiteral("signin_email"), QStringLiteral("signin_password"), QStringLiteral("signin_primary")});
        // Enter in the password field runs the sign-in: an unknown account is refused in place.
        type(d, QStringLiteral("signin_email"), QStringLiteral("nobody@kiv.test"));
        type(d, QStringLiteral("signin_password"), QStringLiteral("wrong-pass"));
        auto* password = findByKey<QLineEdit>(d, QStringLiteral("signin_password"));
        password->setFocus();
        QTest::keyClick(password, Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return !d->isBusy() && !answer.has_value(); }));
        // Closing ends the coroutine started by open(). Its answer is awaited before the next
        // pass, since an answer arriving late would be taken for that of the next dialog.
        d->reject();
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        settle();
    }
}
