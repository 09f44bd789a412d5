/*
 * Prepares the account provider for a test in a fixed order: SetUp installs the fake clock,
 * start() writes the owner, the accounts and the attempt limit to the preferences and only then
 * creates the provider, which loads them. A test then picks its session with actAsOwner and, if it
 * needs delivery, calls mailThrough, which works on the provider's mailer and so must follow
 * start(). The remaining helpers read results back from the audit trail and from the peer's
 * messages.
 */
#pragma once
// A started RbacProvider over stored delegated accounts with known passwords, on a fake clock,
// with its mailer pointed at a loopback peer when a test asks for one.

#include "core/config/preferences.h"
#include "core/security/password_hash.h"
#include "core/security/rbac_session.h"
#include "core/utils/clock.h"
#include "core/utils/json_fields.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/mail/services/smtp_delegate_mailer.h"
#include "support/smtp/scripted_smtp_peer.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QRegularExpression>
#include <QTest>

namespace kiv::test {

class DelegateFixture : public ::testing::Test {
protected:
    void SetUp() override { setClock(&fakeClock); }

    // An account whose password is `password` (none: no hash at all).
    static DelegatedAccount account(const QString& email, const std::optional<QString>& password,
                                    PillarAccess access = {{Pillar::system, AccountType::editor}})
    {
        // Accounts with the same password therefore share hash and salt.
        static QHash<QString, PasswordHashPair> hashes;  // one derivation per password per run
        DelegatedAccount a;
        a.username = email.section(QLatin1Char('@'), 0, 0);
        a.email = email;
        if (password) {
            if (!hashes.contains(*password))
                hashes.insert(*password, PasswordHash::hash(*password));
            a.passwordHash = hashes.value(*password).hash;
            a.passwordSalt = hashes.value(*password).salt;
        }
        a.pillarAccess = std::move(access);
        // Given whatever the access is; a test that needs other keys sets them before start().
        a.grantedPermissions = {QStringLiteral("sys_view_logs")};
        a.createdBy = QStringLiteral("owner");
        return a;
    }

    static SystemUser owner()
    {
        SystemUser u;
        u.id = QStringLiteral("owner_1700000000000");
        u.displayName = QStringLiteral("Ali");
        u.email = QStringLiteral("ali@kiv.test");
        u.role = SystemRole::owner();
        return u;
    }

    // Writes the preferences only and does not touch a provider that is already running.
    static void storeAccounts(const std::vector<DelegatedAccount>& accounts)
    {
        Preferences::instance().setString(RbacProvider::kAccountsKey, JsonFields::writeList(accounts));
    }

    // Signs nobody in. A fatal failure in here ends start() but not the calling test, which is a
    // rule of the test framework.
    void start(const std::vector<DelegatedAccount>& accounts, int maxLoginAttempts = 3)
    {
        Preferences::instance().setAll({
            {RbacProvider::kUsersKey, JsonFields::writeList(std::vector{owner()})},
            {RbacProvider::kAccountsKey, JsonFields::writeList(accounts)},
            {RbacProvider::kLegacySettingsKey, QStringLiteral(R"({"maxLoginAttempts":%1})").arg(maxLoginAttempts)},
        });
        provider = std::make_unique<RbacProvider>();
        // Loading goes on after the constructor returns, so the event loop has to run before the
        // accounts can be read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !provider->isLoading(); }, 10000));
        // Limits each wait on the peer to 3 s, so a mail exchange that stalls ends the test early.
        provider->mailer().setStepTimeout(std::chrono::milliseconds(3000));
    }

    // Uses the same owner that start() stored, so id and address agree with the provider's user
    // list.
    void actAsOwner() { RbacSession::setActiveUser(owner()); }

    // Mail through the peer, plain and without a login.
    void mailThrough(const ScriptedSmtpPeer& peer)
    {
        SmtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = peer.port();
        s.security = SmtpSecurity::none;
        s.fromAddress = QStringLiteral("noreply@kiv.test");
        sync(provider->mailer().saveSettings(s, std::nullopt));
    }

    // The temporary password of the peer's last message.
    static QString mailedPassword(const ScriptedSmtpPeer& peer)
    {
        static const QRegularExpression kLine(QStringLiteral("Temporary password : ([A-Za-z0-9]{10})"));
        // Needs at least one message, since last() on an empty list is not allowed. Text without
        // the line gives an empty string.
        const QRegularExpressionMatch m = kLine.match(QString::fromUtf8(peer.messages.last()));
        return m.hasMatch() ? m.captured(1) : QString();
    }

    QStringList actions() const
    {
        QStringList out;
        for (const AuditLogEntry& e : provider->auditTrail())
            out << e.action;
        return out;
    }
    // The trail must not be empty.
    AuditLogEntry lastAudit() const { return provider->auditTrail().back(); }

    DelegateAuthStatus signIn(const QString& email, const QString& password)
    {
        return sync(provider->authenticateDelegate(email, password)).status;
    }

    // Declared before the provider and so destroyed after it: the clock is there for as long as
    // the provider is.
    FakeClock fakeClock;
    std::unique_ptr<RbacProvider> provider;
};

}  // namespace kiv::test
