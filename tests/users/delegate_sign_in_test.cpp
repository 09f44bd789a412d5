// A delegate's sign-in with its throttle, the delegate session, the password change and the
// self-service reset by mail.

#include "delegate_fixture.h"

#include "core/utils/state_error.h"
#include "features/accounts/services/owner_auth_service.h"

using namespace kiv;
using namespace kiv::test;
using Status = DelegateAuthStatus;

namespace {

// Runs delegate sign-in, session, password change and mail reset against one provider built by the
// fixture, and reads the outcome from returned statuses, the throttle entry for the address and
// the audit trail. Sign-in takes two calls: authenticateDelegate checks the password and hands
// back an account, then startDelegateSession makes that account the active user. Each test seeds
// its accounts with start() first and moves time by advancing fakeClock. The active user and the
// console lock are static state in RbacSession and OwnerAuthService, so the session tests check
// those as well as the provider.
const QString kSara = QStringLiteral("sara@kiv.test");
const QString kRight = QStringLiteral("Right0ne!");
const QString kWrong = QStringLiteral("Wrong0ne!");

class DelegateSignIn : public DelegateFixture {};

// Only StateError is caught, so another exception type escapes and fails the test. The marker text
// returned when nothing was thrown equals none of the expected messages, so a call that wrongly
// succeeds shows up in the comparison.
QString errorOf(auto&& call)
{
    try {
        call();
    } catch (const StateError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

}  // namespace

TEST_F(DelegateSignIn, ThreeFailuresLockForFiveMinutesAndTheCountStartsAfresh)
{
    start({account(kSara, kRight)});
    EXPECT_EQ(signIn(kSara, kWrong), Status::invalidCredentials);
    // Blanks and capitals are normalised away before counting, so this is the second failure of
    // the same address. The audit text carries the normalised form too.
    EXPECT_EQ(signIn(QStringLiteral(" SARA@kiv.test "), kWrong), Status::invalidCredentials);
    EXPECT_EQ(lastAudit().details, QStringLiteral("Failed delegate sign-in for sara@kiv.test"));
    // The third failure itself answers locked with the full 300,000 ms, and writes DELEGATE_LOCKED
    // in place of a third DELEGATE_SIGN_IN_FAILED.
    const DelegateAuthResult locked = sync(provider->authenticateDelegate(kSara, kWrong));
    EXPECT_EQ(locked.status, Status::locked);
    EXPECT_EQ(locked.lockRemaining, std::chrono::milliseconds(300'000));
    EXPECT_FALSE(locked.account);
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("DELEGATE_SIGN_IN_FAILED"), QStringLiteral("DELEGATE_SIGN_IN_FAILED"),
                                      QStringLiteral("DELEGATE_LOCKED")}));
    EXPECT_EQ(lastAudit().details, QStringLiteral("Sign-in locked for sara@kiv.test after 3 failed attempts"));
    EXPECT_EQ(lastAudit().severity, LogSeverity::critical);
    EXPECT_EQ(lastAudit().user, QStringLiteral("System"));

    // 100,000 ms into a lock of 300,000 ms leaves the 200,000 ms expected below. The attempt made
    // now does not extend the lock.
    fakeClock.advanceMs(100'000);
    // Taken before the attempt so that an unchanged count proves the password was never hashed,
    // even though it is the right one.
    const std::int64_t hashesBefore = PasswordHash::derivationCount();
    const DelegateAuthResult during = sync(provider->authenticateDelegate(kSara, kRight));
    EXPECT_EQ(during.status, Status::locked);
    EXPECT_EQ(during.lockRemaining, std::chrono::milliseconds(200'000));
    EXPECT_EQ(PasswordHash::derivationCount(), hashesBefore);  // not even checked
    EXPECT_EQ(actions().size(), 3);

    // Together with the first step this makes 300,001 ms, just past the end of the lock. The next
    // failure counts as 1; had the old count of 3 been kept, it would have locked again at once.
    fakeClock.advanceMs(200'001);
    EXPECT_EQ(signIn(kSara, kWrong), Status::invalidCredentials);
    EXPECT_EQ(provider->throttleOf(kSara)->failures, 1);
    const DelegateAuthResult ok = sync(provider->authenticateDelegate(kSara, kRight));
    EXPECT_EQ(ok.status, Status::ok);
    ASSERT_TRUE(ok.account);
    EXPECT_EQ(ok.account->email, kSara);
    // Success removes the whole throttle entry rather than setting its count to zero.
    EXPECT_FALSE(provider->throttleOf(kSara));
    EXPECT_EQ(actions().size(), 4);  // a success is not audited
}

TEST_F(DelegateSignIn, CountsAndLocksByAddress)
{
    struct Case {
        const char* name;
        QString email;
        QStringList passwords;  // tried in order
        int maxAttempts;
        // Holds one status per password. The loop indexes it by attempt, so a shorter list would
        // be read past its end.
        std::vector<Status> want;
    };
    // In the first row the success separates two pairs of failures. If it did not clear the count,
    // the fourth password would be the third failure and return locked. The second row shows that
    // an address without an account gives the same answers as a real one.
    const Case cases[] = {
        {"a success clears the count", kSara, {kWrong, kWrong, kRight, kWrong, kWrong}, 3,
         {Status::invalidCredentials, Status::invalidCredentials, Status::ok, Status::invalidCredentials,
          Status::invalidCredentials}},
        {"an unknown address is throttled alike", QStringLiteral("nobody@kiv.test"), {kRight, kRight, kRight}, 3,
         {Status::invalidCredentials, Status::invalidCredentials, Status::locked}},
        {"one attempt allowed", kSara, {kWrong}, 1, {Status::locked}},
        {"an empty password is a failure", kSara, {QString(), QString(), QString()}, 3,
         {Status::invalidCredentials, Status::invalidCredentials, Status::locked}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows reuse the same address, so start() must leave no count behind: the first row ends
        // with two failures and the third with a lock, yet the last expects two plain failures
        // before locking.
        start({account(kSara, kRight)}, c.maxAttempts);
        for (int i = 0; i < c.passwords.size(); ++i)
            EXPECT_EQ(signIn(c.email, c.passwords[i]), c.want[std::size_t(i)]) << "attempt " << i + 1;
    }
}

// The right password is used throughout, so each refusal comes from the state of the account and
// not from the password.
TEST_F(DelegateSignIn, AccountsThatMayNotSignIn)
{
    DelegatedAccount inactive = account(QStringLiteral("off@kiv.test"), kRight);
    inactive.isActive = false;
    DelegatedAccount mustChange = account(QStringLiteral("new@kiv.test"), kRight);
    mustChange.mustChangePassword = true;
    // An account stored without an email. Signing in with an empty address must not match it, or
    // the password alone would be enough.
    DelegatedAccount legacy = account(QString(), kRight);
    start({inactive, account(QStringLiteral("nohash@kiv.test"), std::nullopt), mustChange, legacy});

    EXPECT_EQ(signIn(QStringLiteral("off@kiv.test"), kRight), Status::invalidCredentials);
    EXPECT_EQ(signIn(QStringLiteral("nohash@kiv.test"), kRight), Status::invalidCredentials);
    EXPECT_EQ(signIn(QString(), kRight), Status::invalidCredentials);
    // This state is told apart from a plain refusal, and the account comes back with it, but that
    // does not entitle the caller to a session.
    const DelegateAuthResult r = sync(provider->authenticateDelegate(QStringLiteral("new@kiv.test"), kRight));
    EXPECT_EQ(r.status, Status::mustChangePassword);
    ASSERT_TRUE(r.account);
    // startDelegateSession checks the account again itself, so a caller that ignores the status
    // still gets no session. The failed calls leave the guest active.
    EXPECT_EQ(errorOf([&] { provider->startDelegateSession(*r.account); }), QStringLiteral("This account cannot sign in."));
    EXPECT_EQ(errorOf([&] { provider->startDelegateSession(inactive); }), QStringLiteral("This account cannot sign in."));
    EXPECT_FALSE(RbacSession::delegateUsername());
    EXPECT_EQ(RbacSession::activeUser().id, RbacSession::kGuestId);
}

TEST_F(DelegateSignIn, AnAccountChangedDuringTheCheckIsRefused)
{
    start({account(kSara, kRight)});
    const QString id = provider->delegatedAccounts().front().id;
    // The result is deliberately not awaited here, so the account can be altered while its
    // password is still being checked.
    auto pending = provider->authenticateDelegate(kSara, kRight);  // now waiting on the worker
    actAsOwner();
    provider->updateAccountAuthority(id, {QStringLiteral("sys_view_dashboard")}, {{Pillar::system, AccountType::viewer}});
    // The password was right, but the account is no longer the one the check began with. A new
    // attempt against the updated account succeeds, so the refusal does not last.
    EXPECT_EQ(sync(std::move(pending)).status, Status::invalidCredentials);
    EXPECT_EQ(signIn(kSara, kRight), Status::ok);
}

TEST_F(DelegateSignIn, SessionStartsEndsAndLocksTheConsole)
{
    start({account(kSara, kRight)});
    const SystemUser before = RbacSession::activeUser();
    provider->endDelegateSession();  // no delegate: nothing happens
    EXPECT_TRUE(provider->auditTrail().empty());
    // Another guest would have the same id, so the creation time is compared to show that the
    // active user was not replaced.
    EXPECT_EQ(RbacSession::activeUser().createdAt, before.createdAt);

    const DelegateAuthResult r = sync(provider->authenticateDelegate(kSara, kRight));
    // Unlocked first, so that the last check of this test proves that ending the session locks the
    // console again.
    OwnerAuthService::unlockForDelegateSession();
    provider->startDelegateSession(*r.account);
    const QString delegateId = QStringLiteral("delegate_") + r.account->id;
    EXPECT_EQ(RbacSession::activeUser().id, delegateId);
    EXPECT_EQ(RbacSession::delegateUsername(), QStringLiteral("sara"));
    EXPECT_EQ(lastAudit().action, QStringLiteral("DELEGATE_SIGNED_IN"));
    EXPECT_EQ(lastAudit().details, QStringLiteral("Delegate signed in: \"sara\" <sara@kiv.test>"));
    // The entry names the delegate as its user, while a lock is recorded under System.
    EXPECT_EQ(lastAudit().user, QStringLiteral("sara"));

    provider->endDelegateSession();
    EXPECT_EQ(lastAudit().action, QStringLiteral("DELEGATE_SIGNED_OUT"));
    EXPECT_EQ(lastAudit().details, QStringLiteral("Delegate signed out: \"sara\""));
    EXPECT_EQ(RbacSession::activeUser().id, RbacSession::kGuestId);
    EXPECT_FALSE(RbacSession::delegateUsername());
    EXPECT_FALSE(OwnerAuthService::sessionUnlocked());
}

TEST_F(DelegateSignIn, AReloadRefreshesOrEndsTheSession)
{
    DelegatedAccount sara = account(kSara, kRight);
    start({sara, account(QStringLiteral("omar@kiv.test"), kRight)});
    provider->startDelegateSession(*sync(provider->authenticateDelegate(kSara, kRight)).account);
    OwnerAuthService::unlockForDelegateSession();
    EXPECT_TRUE(RbacSession::can(SystemPermission::canViewAuditTrail));

    // Only the stored record changes; the running session learns of it through the reload. Its
    // permissions are then replaced, not merged: the new key's permission appears, the old one
    // goes, and the console stays unlocked.
    sara.grantedPermissions = {QStringLiteral("sys_kick_sessions")};
    storeAccounts({sara});
    sync(provider->reloadFromPrefs());
    EXPECT_TRUE(RbacSession::can(SystemPermission::canKickSessions));
    EXPECT_FALSE(RbacSession::can(SystemPermission::canViewAuditTrail));
    EXPECT_TRUE(OwnerAuthService::sessionUnlocked());

    // The signed-in account is now missing from storage, so the reload ends the session just as an
    // explicit sign-out would, audit entry included.
    storeAccounts({account(QStringLiteral("omar@kiv.test"), kRight)});
    sync(provider->reloadFromPrefs());
    EXPECT_EQ(lastAudit().action, QStringLiteral("DELEGATE_SIGNED_OUT"));
    EXPECT_EQ(RbacSession::activeUser().id, RbacSession::kGuestId);
    EXPECT_FALSE(OwnerAuthService::sessionUnlocked());
}

TEST_F(DelegateSignIn, PasswordChangeChecksTheRuleBeforeTheCurrentPassword)
{
    DelegatedAccount sara = account(kSara, kRight);
    sara.mustChangePassword = true;
    start({sara});
    const QString rule = QStringLiteral("New password must be at least 8 characters and contain a letter and a number.");
    // The samples fail in turn for having 7 characters, no digit and no letter. The last has 8
    // characters, four Arabic letters and four digits, and shows that those letters do not satisfy
    // the letter rule.
    for (const QString& bad : {QStringLiteral("abc1234"), QStringLiteral("abcdefgh"), QStringLiteral("12345678"),
                               QStringLiteral("\u0627\u0628\u062a\u062b1234")}) {
        SCOPED_TRACE(bad.toStdString());
        // The current password is wrong too, yet the rule message wins. Because that check comes
        // first, these tries add no failure to the throttle.
        EXPECT_EQ(errorOf([&] { sync(provider->changeDelegatePassword(kWrong, kSara, bad)); }), rule);
    }
    EXPECT_EQ(errorOf([&] { sync(provider->changeDelegatePassword(kRight, kSara, kRight)); }),
              QStringLiteral("New password must be different from the current one."));
    EXPECT_FALSE(provider->throttleOf(kSara));
    EXPECT_TRUE(provider->auditTrail().empty());

    // With an acceptable new password the current one is finally checked, and a wrong one counts
    // in the same throttle as a failed sign-in.
    EXPECT_EQ(errorOf([&] { sync(provider->changeDelegatePassword(kWrong, kSara, QStringLiteral("Newpass12"))); }),
              QStringLiteral("Current password is incorrect."));
    EXPECT_EQ(provider->throttleOf(kSara)->failures, 1);

    sync(provider->changeDelegatePassword(kRight, kSara, QStringLiteral("Newpass12")));
    EXPECT_FALSE(provider->delegatedAccounts().front().mustChangePassword);
    EXPECT_EQ(lastAudit().action, QStringLiteral("DELEGATE_PASSWORD_CHANGED"));
    EXPECT_EQ(lastAudit().details, QStringLiteral("Password changed by \"sara\" <sara@kiv.test>"));
    EXPECT_EQ(signIn(kSara, kRight), Status::invalidCredentials);
    EXPECT_EQ(signIn(kSara, QStringLiteral("Newpass12")), Status::ok);
    // Looks for the new hash in the stored text, so the change has reached the preferences and not
    // just the list in memory.
    EXPECT_TRUE(Preferences::instance().getString(RbacProvider::kAccountsKey)->contains(
        provider->delegatedAccounts().front().passwordHash));

    // Three failed sign-ins lock the address, and the lock also blocks a password change that
    // gives the correct current password.
    signIn(kSara, kWrong);
    signIn(kSara, kWrong);
    signIn(kSara, kWrong);
    EXPECT_EQ(errorOf([&] { sync(provider->changeDelegatePassword(QStringLiteral("Newpass12"), kSara, QStringLiteral("Other123"))); }),
              QStringLiteral("Too many attempts. Try again later."));
}

TEST_F(DelegateSignIn, ResetRequestsAreLimitedPerAddress)
{
    ScriptedSmtpPeer peer;
    start({account(kSara, kRight)});
    const QString stranger = QStringLiteral("stranger@kiv.test");

    // Without mail settings the request is turned down before its time is recorded, so it does not
    // use up the waiting time of this address.
    EXPECT_EQ(sync(provider->requestPasswordReset(stranger)), PasswordResetOutcome::emailNotConfigured);
    EXPECT_FALSE(provider->lastResetRequestMs(stranger));

    mailThrough(peer);
    // A malformed address gets the same answer as a good one and leaves no audit entry.
    EXPECT_EQ(sync(provider->requestPasswordReset(QStringLiteral("not an address"))), PasswordResetOutcome::submitted);
    EXPECT_TRUE(provider->auditTrail().empty());

    EXPECT_EQ(sync(provider->requestPasswordReset(QStringLiteral(" Stranger@KIV.test"))), PasswordResetOutcome::submitted);
    EXPECT_EQ(lastAudit().action, QStringLiteral("DELEGATE_RESET_IGNORED"));
    EXPECT_EQ(lastAudit().details, QStringLiteral("Password reset requested for unregistered email stranger@kiv.test"));
    // 59,999 ms after the accepted request is still too early, and one more millisecond completes
    // the minute. The refused request in between does not restart the wait.
    fakeClock.advanceMs(59'999);
    EXPECT_EQ(sync(provider->requestPasswordReset(stranger)), PasswordResetOutcome::rateLimited);
    fakeClock.advanceMs(1);
    EXPECT_EQ(sync(provider->requestPasswordReset(stranger)), PasswordResetOutcome::submitted);
    EXPECT_EQ(peer.connections, 0);
}

TEST_F(DelegateSignIn, ResetChangesThePasswordOnlyOnceTheMailIsDelivered)
{
    ScriptedSmtpPeer peer;
    // Rejects the recipient and returns nullopt for other lines, which leaves them to the peer's
    // own replies, so delivery fails at exactly this step.
    peer.respond = [](const QByteArray& line) -> std::optional<QByteArray> {
        if (line.startsWith("RCPT TO"))
            return QByteArrayLiteral("550 5.1.1 No such user\r\n");
        return std::nullopt;
    };
    start({account(kSara, kRight)});
    mailThrough(peer);
    signIn(kSara, kWrong);

    // The caller still sees submitted when delivery fails; only the audit trail tells. The old
    // password keeps working because the new one is not applied until the mail is accepted.
    EXPECT_EQ(sync(provider->requestPasswordReset(kSara)), PasswordResetOutcome::submitted);
    EXPECT_EQ(lastAudit().action, QStringLiteral("DELEGATE_EMAIL_FAILED"));
    EXPECT_TRUE(lastAudit().details.startsWith(
        QStringLiteral("Email (password reset) NOT delivered to sara@kiv.test: After sending RCPT TO:<sara@kiv.test>")));
    EXPECT_EQ(signIn(kSara, kRight), Status::ok);

    peer.respond = {};
    // Creates a throttle entry again, since the successful sign-in above removed it. The check
    // further down then shows that a completed reset clears it.
    signIn(kSara, kWrong);
    fakeClock.advanceMs(60'000);
    EXPECT_EQ(sync(provider->requestPasswordReset(kSara)), PasswordResetOutcome::submitted);
    EXPECT_EQ(lastAudit().action, QStringLiteral("DELEGATE_PASSWORD_RESET"));
    EXPECT_EQ(lastAudit().details, QStringLiteral("Self-service password reset emailed to sara@kiv.test"));
    EXPECT_FALSE(provider->throttleOf(kSara));
    const QString temporary = mailedPassword(peer);
    // Asserted rather than expected, as the sign-ins below are meaningless without a real
    // temporary password.
    ASSERT_EQ(temporary.size(), 10);
    EXPECT_EQ(signIn(kSara, kRight), Status::invalidCredentials);
    EXPECT_EQ(signIn(kSara, temporary), Status::mustChangePassword);
    // The temporary password travels in the mail alone and is not kept on the account for display.
    EXPECT_FALSE(provider->delegatedAccounts().front().isPasswordVisible());
}
