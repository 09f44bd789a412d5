// The owner unlock screen: the owner password, a delegate signing in instead, and the forgotten
// password exchange with the cloud peer.

#include "access_fixture.h"
#include "support/focus_chain.h"

#include "features/accounts/screens/delegate_sign_in_dialog.h"
#include "features/accounts/screens/owner_reset_dialog.h"
#include "features/accounts/screens/owner_unlock_screen.h"
#include "support/cloud/cloud_service_peer.h"

#include <QPushButton>

using namespace kiv;
using namespace kiv::test;

namespace {

// Checks the ways out of OwnerUnlockScreen: the owner password, a delegate's sign-in and a reset
// through the cloud peer. SetUp() stores "owner-pass" and locks the session; a test then seeds its
// users with start() and calls open(). The outcome is read from two shared states, the unlocked
// flag in OwnerAuthService and the active user in RbacSession, because an unlocked session does
// not by itself say who is signed in.
class UnlockScreen : public AccessTest {
protected:
    void SetUp() override
    {
        AccessTest::SetUp();
        sync(OwnerAuthService::setOwnerPassword(QStringLiteral("owner-pass")));
        // Locking comes last, so every test starts locked whatever storing the password did to the
        // session.
        OwnerAuthService::lock();
    }
    void open()
    {
        screen = new OwnerUnlockScreen(*rbac, locale, host.get());
        screen->resize(host->size());
        screen->show();
        settle();
    }
    // Returns an empty string while the box is hidden, so text left over in a hidden box is not
    // taken for a current error.
    QString error() const
    {
        auto* box = findByKey<QLabel>(screen, QStringLiteral("unlock_error"));
        return box->isVisible() ? box->text() : QString();
    }
    OwnerUnlockScreen* screen = nullptr;
};

}  // namespace

TEST_F(UnlockScreen, EmptyAndWrongPasswordsShowTheirErrorsAndTheRightOneUnlocksAsTheOwner)
{
    start({owner()});
    open();
    EXPECT_EQ(textOf(screen, QStringLiteral("unlock_owner")), QStringLiteral("Ali (ali@kiv.test)"));

    // The counter is read before the click; finding it unchanged afterwards proves that an empty
    // password is turned away without any hashing.
    const std::int64_t derivations = PasswordHash::derivationCount();
    click(screen, QStringLiteral("unlock_owner_button"));
    EXPECT_EQ(error(), QStringLiteral("Please enter the Owner password."));
    EXPECT_EQ(PasswordHash::derivationCount(), derivations);

    // Differs from the stored password only in the case of its last letter.
    type(screen, QStringLiteral("unlock_password"), QStringLiteral("owner-pasS"));
    click(screen, QStringLiteral("unlock_owner_button"));
    // Read straight after the click, with no waiting in between: the check is still running, and
    // the delegate button must stay disabled until it ends.
    EXPECT_TRUE(screen->isBusy());
    EXPECT_FALSE(findByKey<QPushButton>(screen, QStringLiteral("unlock_delegate_button"))->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    EXPECT_EQ(error(), QStringLiteral("Incorrect Owner password."));
    EXPECT_EQ(findByKey<QLineEdit>(screen, QStringLiteral("unlock_password"))->text(), QStringLiteral("owner-pasS"));
    EXPECT_TRUE(findByKey<QPushButton>(screen, QStringLiteral("unlock_delegate_button"))->isEnabled());
    EXPECT_FALSE(OwnerAuthService::sessionUnlocked());

    type(screen, QStringLiteral("unlock_password"), QStringLiteral("owner-pass"));
    // Return in the field has to do the same as the unlock button.
    QTest::keyClick(findByKey<QLineEdit>(screen, QStringLiteral("unlock_password")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return OwnerAuthService::sessionUnlocked(); }));
    EXPECT_EQ(RbacSession::activeUser().id, owner().id);
}

TEST_F(UnlockScreen, WithoutAnOwnerTheFirstUserIsNamedAndMadeActive)
{
    // Starts as a copy of the owner and gets another id and the engineer role, so the seeded list
    // holds no owner. The owner password still unlocks, and the session goes to u_sara, the first
    // user.
    SystemUser sara = owner(QStringLiteral("Sara"), QStringLiteral("sara@kiv.test"));
    sara.id = QStringLiteral("u_sara");
    sara.role = SystemRole::fromId(QStringLiteral("engineer"));
    start({sara});
    open();
    EXPECT_EQ(textOf(screen, QStringLiteral("unlock_owner")), QStringLiteral("Sara (sara@kiv.test)"));
    type(screen, QStringLiteral("unlock_password"), QStringLiteral("owner-pass"));
    click(screen, QStringLiteral("unlock_owner_button"));
    ASSERT_TRUE(waitUntil([] { return OwnerAuthService::sessionUnlocked(); }));
    EXPECT_EQ(RbacSession::activeUser().id, QStringLiteral("u_sara"));
}

TEST_F(UnlockScreen, ADelegateSignInUnlocksForTheDelegateAndACancelledOneLeavesTheConsoleLocked)
{
    start({owner()}, {viewer(QStringLiteral("Sara"))});
    open();
    // Used twice, for the cancelled and the completed sign-in; each call waits for a dialog and
    // returns null if none opens.
    auto openSignIn = [&] {
        click(screen, QStringLiteral("unlock_delegate_button"));
        DelegateSignInDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = openDialog<DelegateSignInDialog>(screen)) != nullptr; }));
        return dialog;
    };
    DelegateSignInDialog* dialog = openSignIn();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(findByKey<QLineEdit>(dialog, QStringLiteral("signin_email"))->text().isEmpty());
    click(dialog, QStringLiteral("signin_second"));
    settle();
    EXPECT_EQ(openDialog<DelegateSignInDialog>(screen), nullptr);
    EXPECT_FALSE(OwnerAuthService::sessionUnlocked());
    // Cancelling must leave both states alone: the session locked and the guest active.
    EXPECT_EQ(RbacSession::activeUser().id, RbacSession::kGuestId);

    dialog = openSignIn();
    ASSERT_TRUE(dialog);
    type(dialog, QStringLiteral("signin_email"), QStringLiteral("sara@kiv.test"));
    type(dialog, QStringLiteral("signin_password"), QStringLiteral("Passw0rd1"));
    click(dialog, QStringLiteral("signin_primary"));
    ASSERT_TRUE(waitUntil([] { return OwnerAuthService::sessionUnlocked(); }));
    EXPECT_EQ(RbacSession::delegateUsername(), std::optional<QString>(QStringLiteral("Sara")));
    // The unlocked flag is the same one the owner password sets, so the active user must be
    // checked too.
    EXPECT_NE(RbacSession::activeUser().id, owner().id);
}

TEST_F(UnlockScreen, TheForgotDialogAsksTheCloudForACodeAndSetsANewPassword)
{
    CloudServicePeer cloud;
    start({owner()});
    open();
    click(screen, QStringLiteral("unlock_forgot"));
    OwnerResetDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = openDialog<OwnerResetDialog>(screen)) != nullptr; }));
    auto* email = findByKey<QLineEdit>(dialog, QStringLiteral("reset_email"));
    EXPECT_EQ(email->text(), QStringLiteral("ali@kiv.test"));
    EXPECT_TRUE(email->isReadOnly());
    auto* message = findByKey<QLabel>(dialog, QStringLiteral("reset_message"));

    // A refusal in red keeps the first step.
    cloud.script("/api/v1/auth/owner-reset-request", {429, R"({"ok":false,"error":"Slow down"})"});
    click(dialog, QStringLiteral("reset_main"));
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && message->isVisible(); }));
    EXPECT_EQ(message->text(), QStringLiteral("Slow down"));
    EXPECT_EQ(message->property("role").toString(), QStringLiteral("errorBox"));
    EXPECT_EQ(textOf(dialog, QStringLiteral("reset_main")), QStringLiteral("Send 6-Digit Code"));
    EXPECT_FALSE(findByKey<QWidget>(dialog, QStringLiteral("reset_code"))->isVisible());

    // A code sent: the service's message in blue, the code and password fields shown.
    cloud.script("/api/v1/auth/owner-reset-request", {200, R"({"ok":true,"message":"Code on its way"})"});
    click(dialog, QStringLiteral("reset_main"));
    // Waits on codeSent() because the message box is already visible from the refusal and would
    // end a wait on visibility too early.
    ASSERT_TRUE(waitUntil([&] { return dialog->codeSent(); }));
    EXPECT_EQ(message->text(), QStringLiteral("Code on its way"));
    EXPECT_EQ(message->property("role").toString(), QStringLiteral("infoBox"));
    EXPECT_TRUE(findByKey<QWidget>(dialog, QStringLiteral("reset_code"))->isVisible());
    EXPECT_EQ(textOf(dialog, QStringLiteral("reset_main")), QStringLiteral("Save & Unlock"));

    // Five characters: refused here, nothing sent.
    const qsizetype sent = cloud.requests().size();
    type(dialog, QStringLiteral("reset_code"), QStringLiteral("123456"));
    type(dialog, QStringLiteral("reset_new_password"), QStringLiteral("12345"));
    click(dialog, QStringLiteral("reset_main"));
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(message->text(), QStringLiteral("Password must be at least 6 characters."));
    EXPECT_EQ(cloud.requests().size(), sent);

    cloud.script("/api/v1/auth/owner-reset-verify", {200, R"({"ok":true})"});
    type(dialog, QStringLiteral("reset_new_password"), QStringLiteral("fresh-pass"));
    click(dialog, QStringLiteral("reset_main"));
    ASSERT_TRUE(waitUntil([] { return OwnerAuthService::sessionUnlocked(); }));
    // A second wait, as the active user may change later than the unlocked flag.
    ASSERT_TRUE(waitUntil([&] { return RbacSession::activeUser().id == owner().id; }));
    // Locks again so that the next line tests the newly stored password, not the session that the
    // reset has just opened.
    OwnerAuthService::lock();
    EXPECT_TRUE(sync(OwnerAuthService::verifyAndUnlock(QStringLiteral("fresh-pass"))));
}

TEST_F(UnlockScreen, TabWalksFromThePasswordToTheButtonsAndEnterUnlocks)
{
    start({owner()});
    open();
    // Typing at once goes to the password.
    EXPECT_EQ(screen->focusWidget(), findByKey<QLineEdit>(screen, QStringLiteral("unlock_password")));
    expectFocusChain(screen, {QStringLiteral("unlock_password"), QStringLiteral("unlock_owner_button")});
    type(screen, QStringLiteral("unlock_password"), QStringLiteral("owner-pass"));
    auto* password = findByKey<QLineEdit>(screen, QStringLiteral("unlock_password"));
    // The focus check may leave the focus elsewhere, so it is put back before Return is sent.
    password->setFocus();
    QTest::keyClick(password, Qt::Key_Return);
    // isOwner() covers more than an unlocked session: the owner must be the active user as well.
    EXPECT_TRUE(waitUntil([&] { return RbacSession::isOwner(); }, 15000));
}
