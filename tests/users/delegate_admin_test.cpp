// The owner's administration of delegated accounts: creation with its checks and credential
// mail, re-issue, authority changes and deletion.

#include "delegate_fixture.h"

#include "core/utils/state_error.h"

using namespace kiv;
using namespace kiv::test;

namespace {

class DelegateAdmin : public DelegateFixture {
protected:
    // Returns a copy, so later changes in the provider do not show in it; call again after each
    // change. An unknown address fails the test but still returns an empty account, so the lines
    // after it keep running.
    DelegatedAccount find(const QString& email) const
    {
        for (const DelegatedAccount& a : provider->delegatedAccounts())
            if (a.email == email)
                return a;
        ADD_FAILURE() << "no account " << email.toStdString();
        return {};
    }
};

// Single-pillar access maps that compare equal to an account's pillarAccess, used both to set
// accounts up and to state what is expected.
const PillarAccess kSystemEditor{{Pillar::system, AccountType::editor}};
const PillarAccess kSystemViewer{{Pillar::system, AccountType::viewer}};
// One password for nearly all accounts, since account() derives a hash once for each distinct
// password.
const QString kPw = QStringLiteral("Passw0rd!");

}  // namespace

// Runs each refusal against the same full set of accounts and compares the whole list after it, so
// a call that changes something before it throws is caught in its own case.
TEST_F(DelegateAdmin, EveryRefusalLeavesAccountsAndTrailUnchanged)
{
    // An account without an address still takes a viewer slot. With v1 and v2 it makes three
    // viewers beside three editors, so both types are at their limit of 3.
    DelegatedAccount legacy = account(QString(), kPw, kSystemViewer);
    start({account(QStringLiteral("e1@kiv.test"), kPw, kSystemEditor), account(QStringLiteral("e2@kiv.test"), kPw, kSystemEditor),
           account(QStringLiteral("e3@kiv.test"), kPw, kSystemEditor), account(QStringLiteral("v1@kiv.test"), kPw, kSystemViewer),
           account(QStringLiteral("v2@kiv.test"), kPw, kSystemViewer), legacy});
    const QString e1 = find(QStringLiteral("e1@kiv.test")).id;
    const QString v1 = find(QStringLiteral("v1@kiv.test")).id;
    const QStringList viewKeys{QStringLiteral("sys_view_logs")};
    // Builds the call now and runs it later in the loop. The inner lambda copies the arguments,
    // because create's own parameters are gone by then.
    auto create = [&](QString email, AccountType type, QString name = QStringLiteral("Nadia")) {
        return [=, this] { sync(provider->createDelegatedAccount(email, viewKeys, Pillar::system, type, name)); };
    };

    struct Case {
        const char* name;
        std::function<void()> call;
        QString want;
        // False runs the case with nobody signed in, a state the role check reports as "Partner".
        bool asOwner = true;
    };
    const Case cases[] = {
        {"fourth editor", create(QStringLiteral("e4@kiv.test"), AccountType::editor),
         QStringLiteral("Maximum 3 editor accounts reached.")},
        {"fourth viewer", create(QStringLiteral("v4@kiv.test"), AccountType::viewer),
         QStringLiteral("Maximum 3 viewer accounts reached.")},
        {"owner's address", create(QStringLiteral("  ALI@Kiv.Test "), AccountType::viewer),
         QStringLiteral("This email belongs to the Owner account and cannot be delegated.")},
        {"a delegate's address in capitals", create(QStringLiteral("E1@KIV.TEST"), AccountType::editor),
         QStringLiteral("A delegated account with this email already exists.")},
        {"name before address", create(QStringLiteral("nope"), AccountType::viewer, QStringLiteral("  ")),
         QStringLiteral("Name is required.")},
        {"invalid address", create(QStringLiteral("x@kiv.t"), AccountType::viewer), QStringLiteral("Enter a valid email address.")},
        {"create as a guest", create(QStringLiteral("g@kiv.test"), AccountType::viewer),
         QStringLiteral("createDelegatedAccount requires Owner role. Current role: Partner"), false},
        {"resend unknown", [&] { sync(provider->resendDelegateCredentials(QStringLiteral("nope"))); },
         QStringLiteral("Account not found")},
        {"resend legacy", [&] { sync(provider->resendDelegateCredentials(legacy.id)); },
         QStringLiteral("This legacy account has no email address. Delete it and delegate it again with an email.")},
        {"resend as a guest", [&] { sync(provider->resendDelegateCredentials(e1)); },
         QStringLiteral("resendDelegateCredentials requires Owner role. Current role: Partner"), false},
        {"adjust unknown", [&] { provider->updateAccountAuthority(QStringLiteral("nope"), viewKeys, kSystemViewer); },
         QStringLiteral("Account not found: nope")},
        {"adjust to all only", [&] { provider->updateAccountAuthority(e1, viewKeys, {{Pillar::all, AccountType::viewer}}); },
         QStringLiteral("Grant access to at least one pillar.")},
        {"adjust keeps no key",
         [&] { provider->updateAccountAuthority(e1, {QStringLiteral("sys_generate_vouchers")}, kSystemViewer); },
         QStringLiteral("Select at least one permission.")},
        {"viewer to a fourth editor", [&] { provider->updateAccountAuthority(v1, viewKeys, kSystemEditor); },
         QStringLiteral("Maximum 3 editor accounts reached.")},
        {"editor to a fourth viewer", [&] { provider->updateAccountAuthority(e1, viewKeys, kSystemViewer); },
         QStringLiteral("Maximum 3 viewer accounts reached.")},
        {"adjust as a guest", [&] { provider->updateAccountAuthority(e1, viewKeys, kSystemEditor); },
         QStringLiteral("updateAccountAuthority requires Owner role. Current role: Partner"), false},
        {"delete unknown", [&] { provider->deleteDelegatedAccount(QStringLiteral("nope")); }, QStringLiteral("Account not found")},
        {"delete as a guest", [&] { provider->deleteDelegatedAccount(e1); },
         QStringLiteral("deleteDelegatedAccount requires Owner role. Current role: Partner"), false},
    };
    // The stored text is compared once more after the last case, which covers a refusal that left
    // memory alone but wrote to the preferences.
    const QString storedBefore = *Preferences::instance().getString(RbacProvider::kAccountsKey);
    const QString accountsBefore = JsonFields::writeList(provider->delegatedAccounts());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The session is set for each case, since a guest case leaves nobody signed in for the
        // next one.
        if (c.asOwner)
            actAsOwner();
        else
            RbacSession::logout();
        // Stays in place when the call does not throw, so a missing refusal fails the comparison
        // below with a readable text.
        QString error = QStringLiteral("<no error>");
        try {
            c.call();
        } catch (const StateError& e) {
            error = e.message();
        }
        EXPECT_EQ(error, c.want);
        EXPECT_EQ(JsonFields::writeList(provider->delegatedAccounts()), accountsBefore);
        // A refusal leaves no audit entry either, so the trail is still empty after the last case.
        EXPECT_TRUE(provider->auditTrail().empty());
    }
    EXPECT_EQ(*Preferences::instance().getString(RbacProvider::kAccountsKey), storedBefore);
}

// All three editor slots are taken, yet a viewer can be created: each type is counted by itself.
TEST_F(DelegateAdmin, CreationIssuesAndMailsATemporaryPassword)
{
    ScriptedSmtpPeer peer;
    start({account(QStringLiteral("e1@kiv.test"), kPw, kSystemEditor), account(QStringLiteral("e2@kiv.test"), kPw, kSystemEditor),
           account(QStringLiteral("e3@kiv.test"), kPw, kSystemEditor)});
    mailThrough(peer);
    actAsOwner();
    // Padding, capitals and a repeated key are given on purpose. The address is stored trimmed and
    // in lower case, the name trimmed, and the key once.
    const DelegateIssueResult r = sync(provider->createDelegatedAccount(
        QStringLiteral(" Sara@Kiv.Test "), {QStringLiteral("fin_view_financials"), QStringLiteral("fin_view_financials")},
        Pillar::finance, AccountType::viewer, QStringLiteral("  Sara  ")));
    EXPECT_TRUE(r.mail.ok) << r.mail.message.toStdString();
    // Refers into r, the result of the call, so the password stays readable here even after the
    // provider reloads its own list.
    const DelegatedAccount& a = r.account;
    EXPECT_EQ(a.email, QStringLiteral("sara@kiv.test"));
    EXPECT_EQ(a.username, QStringLiteral("Sara"));
    EXPECT_TRUE(a.mustChangePassword);
    EXPECT_TRUE(a.isActive);
    EXPECT_EQ(a.createdBy, QStringLiteral("owner"));
    EXPECT_TRUE(a.isPasswordVisible());
    // mailedPassword looks for exactly ten letters or digits, so a change of length here has to be
    // made there too.
    EXPECT_EQ(a.displayPassword.size(), 10);
    EXPECT_EQ(a.grantedPermissions, QStringList{QStringLiteral("fin_view_financials")});
    EXPECT_EQ(a.pillarAccess, (PillarAccess{{Pillar::finance, AccountType::viewer}}));
    EXPECT_EQ(mailedPassword(peer), a.displayPassword);
    // The creation is audited before the mail is tried, so the trail holds the account whatever
    // the delivery does.
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("DELEGATE_CREATED"), QStringLiteral("DELEGATE_EMAIL_SENT")}));
    EXPECT_EQ(provider->auditTrail()[0].details,
              QStringLiteral("Account created: \"Sara\" <sara@kiv.test> (Viewer / Financial Center)"));
    EXPECT_EQ(provider->auditTrail()[0].user, QStringLiteral("Owner"));
    EXPECT_EQ(provider->auditTrail()[1].details, QStringLiteral("Email (credentials) delivered to sara@kiv.test"));
    // The temporary password is accepted but does not complete the sign-in: the status asks for a
    // new password first.
    EXPECT_EQ(signIn(QStringLiteral("sara@kiv.test"), a.displayPassword), DelegateAuthStatus::mustChangePassword);

    // "all" makes a viewer of every pillar whatever the type given; the slot test used the type given.
    const DelegateIssueResult all = sync(provider->createDelegatedAccount(
        QStringLiteral("omar@kiv.test"), {QStringLiteral("sys_view_logs")}, Pillar::all, AccountType::viewer,
        QStringLiteral("Omar")));
    EXPECT_EQ(all.account.accountType(), AccountType::viewer);
    EXPECT_EQ(all.account.pillarAccess.size(), 3u);

    // The readable password is not among what the preferences hold. After the reload the account
    // is still there, but its password can no longer be shown.
    sync(provider->reloadFromPrefs());
    EXPECT_FALSE(find(QStringLiteral("sara@kiv.test")).isPasswordVisible());
}

// No mail settings are saved, so delivery fails before any connection. The failure comes back in
// r.mail instead of as an exception, and the account is not rolled back; the owner can send new
// credentials later.
TEST_F(DelegateAdmin, AFailedMailKeepsTheAccountAndIsAudited)
{
    start({});
    actAsOwner();
    const DelegateIssueResult r = sync(provider->createDelegatedAccount(
        QStringLiteral("sara@kiv.test"), {QStringLiteral("sys_print_cards")}, Pillar::system, AccountType::editor,
        QStringLiteral("Sara")));
    EXPECT_FALSE(r.mail.ok);
    EXPECT_EQ(provider->delegatedAccounts().size(), 1u);
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("DELEGATE_CREATED"), QStringLiteral("DELEGATE_EMAIL_FAILED")}));
    EXPECT_EQ(lastAudit().details, QStringLiteral("Email (credentials) NOT delivered to sara@kiv.test: Email delivery is "
                                                  "not configured. Open Email Settings first."));
    // The mail entry is written in the name of the system, while the creation itself is written in
    // the owner's.
    EXPECT_EQ(lastAudit().user, QStringLiteral("System"));
}

TEST_F(DelegateAdmin, ResendReplacesThePasswordAndClearsTheThrottle)
{
    ScriptedSmtpPeer peer;
    start({account(QStringLiteral("sara@kiv.test"), kPw)});
    mailThrough(peer);
    // Two failures stay below the fixture's limit of 3 and leave a throttle record for the resend
    // to remove.
    signIn(QStringLiteral("sara@kiv.test"), QStringLiteral("wrong"));
    signIn(QStringLiteral("sara@kiv.test"), QStringLiteral("wrong"));
    actAsOwner();
    const DelegateIssueResult r = sync(provider->resendDelegateCredentials(find(QStringLiteral("sara@kiv.test")).id));
    EXPECT_TRUE(r.mail.ok);
    EXPECT_FALSE(provider->throttleOf(QStringLiteral("sara@kiv.test")));
    EXPECT_EQ(mailedPassword(peer), r.account.displayPassword);
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("DELEGATE_SIGN_IN_FAILED"), QStringLiteral("DELEGATE_SIGN_IN_FAILED"),
                                      QStringLiteral("DELEGATE_CREDENTIALS_REISSUED"), QStringLiteral("DELEGATE_EMAIL_SENT")}));
    // Entries 0 and 1 are the failed sign-ins, so the new password is entry 2 and its mail entry
    // 3.
    EXPECT_EQ(provider->auditTrail()[2].details, QStringLiteral("New temporary password issued for \"sara\" <sara@kiv.test>"));
    // The old password stops working as soon as the new one is issued. This attempt counts as one
    // new failure, too few to block the next sign-in.
    EXPECT_EQ(signIn(QStringLiteral("sara@kiv.test"), kPw), DelegateAuthStatus::invalidCredentials);
    EXPECT_EQ(signIn(QStringLiteral("sara@kiv.test"), r.account.displayPassword), DelegateAuthStatus::mustChangePassword);
}

TEST_F(DelegateAdmin, AdjustingKeepsOnlyAllowedKeysAndCountsTheChange)
{
    // Changed before start, which stores a copy; the local one then serves as the state before the
    // adjustment.
    DelegatedAccount sara = account(QStringLiteral("sara@kiv.test"), kPw, kSystemEditor);
    sara.grantedPermissions = {QStringLiteral("sys_generate_vouchers"), QStringLiteral("sys_view_logs")};
    sara.mustChangePassword = true;
    start({sara});
    actAsOwner();
    // The request names both keys, but the account becomes a viewer, so sys_generate_vouchers is
    // dropped: two keys before, one after, none new, hence +0 and -1. The Pillar::all entry is
    // discarded and only the system pillar remains.
    provider->updateAccountAuthority(sara.id, {QStringLiteral("sys_generate_vouchers"), QStringLiteral("sys_view_logs")},
                                     {{Pillar::all, AccountType::editor}, {Pillar::system, AccountType::viewer}});
    const DelegatedAccount after = find(sara.email);
    EXPECT_EQ(after.grantedPermissions, QStringList{QStringLiteral("sys_view_logs")});
    EXPECT_EQ(after.pillarAccess, kSystemViewer);
    // Changing authority touches neither the password nor the duty to replace it.
    EXPECT_EQ(after.passwordHash, sara.passwordHash);
    EXPECT_TRUE(after.mustChangePassword);
    EXPECT_EQ(lastAudit().action, QStringLiteral("DELEGATE_AUTHORITY_ADJUSTED"));
    EXPECT_EQ(lastAudit().details, QStringLiteral("\"sara\": System Management=Viewer (+0 granted, -1 revoked)"));

    // Asking for what is already in force is not refused; it is audited with +0 and -0.
    provider->updateAccountAuthority(sara.id, {QStringLiteral("sys_view_logs")}, kSystemViewer);
    EXPECT_EQ(lastAudit().details, QStringLiteral("\"sara\": System Management=Viewer (+0 granted, -0 revoked)"));
    // sys_view_logs was already held, so only fin_view_analytics counts as granted.
    provider->updateAccountAuthority(sara.id, {QStringLiteral("sys_view_logs"), QStringLiteral("fin_view_analytics")},
                                     {{Pillar::system, AccountType::viewer}, {Pillar::finance, AccountType::viewer}});
    EXPECT_EQ(lastAudit().details,
              QStringLiteral("\"sara\": System Management=Viewer, Financial Center=Viewer (+1 granted, -0 revoked)"));
    EXPECT_TRUE(Preferences::instance().getString(RbacProvider::kAccountsKey)->contains(QStringLiteral("fin_view_analytics")));
}

// Throttle and reset time are looked up by address, not by account id, so without this cleanup
// they would pass to a new account created for the same address.
TEST_F(DelegateAdmin, DeletingForgetsTheThrottleAndTheResetTime)
{
    ScriptedSmtpPeer peer;
    const DelegatedAccount sara = account(QStringLiteral("sara@kiv.test"), kPw, kSystemEditor);
    start({sara});
    mailThrough(peer);
    // One failed sign-in and one reset request create the two records whose removal is checked
    // after the deletion.
    signIn(sara.email, QStringLiteral("wrong"));
    EXPECT_EQ(sync(provider->requestPasswordReset(sara.email)), PasswordResetOutcome::submitted);
    ASSERT_TRUE(provider->lastResetRequestMs(sara.email));

    actAsOwner();
    provider->deleteDelegatedAccount(sara.id);
    EXPECT_TRUE(provider->delegatedAccounts().empty());
    EXPECT_EQ(lastAudit().action, QStringLiteral("DELEGATE_DELETED"));
    EXPECT_EQ(lastAudit().details, QStringLiteral("Account removed: \"sara\" (Editor / System Management)"));
    EXPECT_FALSE(provider->throttleOf(sara.email));
    EXPECT_FALSE(provider->lastResetRequestMs(sara.email));
    // The caller gets the same answer for an address without an account as for a real one, so the
    // result does not tell which addresses exist. Only the audit trail shows that the request was
    // ignored.
    EXPECT_EQ(sync(provider->requestPasswordReset(sara.email)), PasswordResetOutcome::submitted);
    EXPECT_EQ(lastAudit().action, QStringLiteral("DELEGATE_RESET_IGNORED"));
    // Deleting the last account stores an empty list instead of leaving the old text in place.
    EXPECT_EQ(Preferences::instance().getString(RbacProvider::kAccountsKey), QStringLiteral("[]"));
}

TEST_F(DelegateAdmin, NoLogLineHoldsASecret)
{
    const QString smtpUser = QStringLiteral("relay@kiv.test");
    const QString smtpPassword = QStringLiteral("Relay-Pa55word");
    ScriptedSmtpPeer peer;
    start({});
    // Written out instead of using mailThrough, because a user name and password are needed for
    // the mailer to log in and so have something to keep out of the log.
    SmtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = peer.port();
    s.security = SmtpSecurity::none;
    s.username = smtpUser;
    s.fromAddress = QStringLiteral("noreply@kiv.test");
    sync(provider->mailer().saveSettings(s, smtpPassword));

    LogCapture log;
    actAsOwner();
    QStringList temporaries;
    const DelegateIssueResult created = sync(provider->createDelegatedAccount(
        QStringLiteral("sara@kiv.test"), {QStringLiteral("sys_view_logs")}, Pillar::system, AccountType::viewer,
        QStringLiteral("Sara")));
    temporaries << created.account.displayPassword;
    temporaries << sync(provider->resendDelegateCredentials(created.account.id)).account.displayPassword;
    EXPECT_EQ(sync(provider->requestPasswordReset(QStringLiteral("sara@kiv.test"))), PasswordResetOutcome::submitted);
    // The reset returns only an outcome, so its password is read from the mail. This has to come
    // before sendTest, since mailedPassword looks at the last message.
    temporaries << mailedPassword(peer);
    EXPECT_TRUE(sync(provider->mailer().sendTest(QStringLiteral("owner@kiv.test"))).ok);
    // A refused login: the server's reply reaches the log, the credentials must not.
    peer.respond = [](const QByteArray& line) -> std::optional<QByteArray> {
        if (line.startsWith("AUTH"))
            return QByteArrayLiteral("535 5.7.8 rejected\r\n");
        return std::nullopt;
    };
    EXPECT_FALSE(sync(provider->mailer().sendTest(QStringLiteral("owner@kiv.test"))).ok);

    // Creation, resend, reset and the first test mail make four; the refused login delivered none.
    // Three of them carried a temporary password.
    ASSERT_EQ(peer.messages.size(), 4);
    ASSERT_EQ(temporaries.size(), 3);
    QStringList secrets = temporaries;
    // SMTP sends credentials in base64, so the plain password is not enough to look for. The
    // second form is the password alone, as in AUTH LOGIN; the third joins user and password with
    // zero bytes, as in AUTH PLAIN.
    secrets << smtpPassword << QString::fromLatin1(smtpPassword.toUtf8().toBase64())
            << QString::fromLatin1((QByteArray(1, '\0') + smtpUser.toUtf8() + '\0' + smtpPassword.toUtf8()).toBase64());
    // With no lines captured, the loop below would pass without checking anything.
    EXPECT_FALSE(log.lines().isEmpty());
    for (const QString& line : log.lines()) {
        for (const QString& secret : secrets)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        // This label stands before the password in the mail, so finding it would mean that the
        // message body was logged.
        EXPECT_FALSE(line.contains(QStringLiteral("Temporary password"))) << line.toStdString();
    }
}
