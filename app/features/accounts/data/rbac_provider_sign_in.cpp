/*
 * Checks a password, and separately opens a session: authenticateDelegate() only reports a status,
 * and startDelegateSession() then makes the account the active user. changeDelegatePassword()
 * proves the current password through the same check, so its wrong guesses count towards the same
 * lock. Throttles and reset times are kept in memory under the normalised address, whether or not
 * an account has it. Hashing and mailing suspend these methods while other calls may change the
 * list, so accounts are looked up again before they are used or replaced.
 */
#include "rbac_provider.h"

#include "core/observability/debug_log.h"
#include "core/security/rbac_session.h"
#include "core/utils/clock.h"
#include "core/utils/state_error.h"
#include "features/accounts/services/owner_auth_service.h"
#include "features/mail/services/smtp_delegate_mailer.h"

#include <QPointer>

// RbacProvider: a delegate's sign-in check with its per-address throttle, the delegate session,
// the delegate's own password change and the self-service reset by mail.

namespace kiv {

namespace {
const QString kSystemId = QStringLiteral("system");
const QString kSystemName = QStringLiteral("System");

QString signInQuoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }
// Account "42" acts as "delegate_42". refreshActiveDelegateSession() compares this with the active
// user's id, so it must stay equal to the id that toSystemUser() gives.
QString delegateId(const DelegatedAccount& account) { return QStringLiteral("delegate_") + account.id; }

DelegateAuthResult lockedFor(std::int64_t ms)
{
    DelegateAuthResult r;
    r.status = DelegateAuthStatus::locked;
    r.lockRemaining = std::chrono::milliseconds(ms);
    return r;
}

// At least 8 characters, an ASCII letter and a digit.
bool isAcceptablePassword(const QString& password)
{
    bool letter = false, digit = false;
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        letter = letter || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        digit = digit || (u >= '0' && u <= '9');
    }
    // size() counts UTF-16 units, so a character outside the basic plane counts as two. Other
    // characters are allowed and add to the length only.
    return password.size() >= 8 && letter && digit;
}
}  // namespace

// A missing or non-numeric setting gives 3, and a fraction is cut off, so 4.9 gives 4. With 1 or
// less, the first failure locks the address.
int RbacProvider::maxLoginAttempts() const
{
    const auto it = m_legacySettings.find("maxLoginAttempts");
    if (it == m_legacySettings.end() || !it->is_number())
        return 3;
    return it->is_number_integer() ? it->get<int>() : int(it->get<double>());
}

// Reports the entry as it stands: a lock that has run out still shows here until the next sign-in
// attempt, for whatever address, clears it away.
std::optional<RbacProvider::LoginThrottle> RbacProvider::throttleOf(const QString& email) const
{
    const auto it = m_throttles.constFind(DelegatedAccount::normalizeEmail(email));
    return it == m_throttles.constEnd() ? std::nullopt : std::optional<LoginThrottle>(*it);
}

std::optional<std::int64_t> RbacProvider::lastResetRequestMs(const QString& email) const
{
    const auto it = m_resetRequests.constFind(DelegatedAccount::normalizeEmail(email));
    return it == m_resetRequests.constEnd() ? std::nullopt : std::optional<std::int64_t>(*it);
}

QCoro::Task<DelegateAuthResult> RbacProvider::authenticateDelegate(QString email, QString password)
{
    QPointer<RbacProvider> self(this);
    const QString key = DelegatedAccount::normalizeEmail(email);
    const std::int64_t now = clock().nowMs();
    // Drops expired locks of all addresses, which keeps the map from holding them for good.
    // Entries with failures but no lock stay, so failures do not expire with time.
    for (auto it = m_throttles.begin(); it != m_throttles.end();) {
        if (it->lockedUntilMs && *it->lockedUntilMs < now)
            it = m_throttles.erase(it);
        else
            ++it;
    }
    // An attempt during a lock is turned away before the password is looked at, and neither counts
    // as a failure nor extends the lock. With a lock until 400,000 and now at 150,000, 250,000 ms
    // remain.
    if (const auto it = m_throttles.constFind(key); it != m_throttles.constEnd() && it->lockedUntilMs &&
                                                    *it->lockedUntilMs > now)
        co_return lockedFor(*it->lockedUntilMs - now);

    const std::optional<DelegatedAccount> account = findByEmail(key);
    // An unknown address, an inactive account, a missing hash and an empty password all skip the
    // check and count as a failure below, with the same result as a wrong password.
    if (account && account->isActive && !account->passwordHash.isEmpty() && !password.isEmpty()) {
        const std::uint64_t revision = revisionOf(account->id);
        bool matches = false;
        try {
            matches = co_await DelegatedAccount::verifyPassword(password, account->passwordHash, account->passwordSalt);
        } catch (const std::exception&) {
            matches = false;  // a check that fails counts as a wrong password
        }
        if (!self)
            co_return DelegateAuthResult{};
        // Only the account that was checked: not one replaced or re-keyed meanwhile.
        const std::optional<DelegatedAccount> again = findByEmail(key);
        // If the change number was 7 before the wait and the owner re-issued the password
        // meanwhile, it is now higher, and the old password is refused although it matched. That
        // too counts as a failure.
        if (matches && again && again->id == account->id && revisionOf(again->id) == revision) {
            m_throttles.remove(key);
            DelegateAuthResult r;
            r.status = again->mustChangePassword ? DelegateAuthStatus::mustChangePassword : DelegateAuthStatus::ok;
            r.account = *again;
            co_return r;
        }
    }

    // Creates the entry with no failures if there is none. The reference is used without a wait in
    // between, as another insertion into the hash could move the entry.
    LoginThrottle& throttle = m_throttles[key];
    ++throttle.failures;
    const int limit = maxLoginAttempts();
    // With a limit of 3, the first and second failures end here and the third goes on to lock the
    // address.
    if (throttle.failures < limit) {
        logAudit(kSystemId, kSystemName, QStringLiteral("DELEGATE_SIGN_IN_FAILED"),
                 QStringLiteral("Failed delegate sign-in for ") + key, std::nullopt, SystemModule::auth,
                 LogSeverity::warning);
        co_return DelegateAuthResult{};
    }
    // The clock is read again because the check may have taken a while, so the lock runs its full
    // five minutes from now. The count restarts at 0, which gives the address a full set of
    // attempts after the lock.
    throttle.lockedUntilMs = clock().nowMs() + kLockMs;
    throttle.failures = 0;
    logAudit(kSystemId, kSystemName, QStringLiteral("DELEGATE_LOCKED"),
             QStringLiteral("Sign-in locked for %1 after %2 failed attempts").arg(key).arg(limit), std::nullopt,
             SystemModule::auth, LogSeverity::critical);
    co_return lockedFor(kLockMs);
}

// Checks no password, so it belongs after an authenticateDelegate() that returned ok. The account
// is read afresh from the list, so an outdated copy from the caller cannot bring back old rights
// or a deactivated account.
void RbacProvider::startDelegateSession(const DelegatedAccount& account)
{
    const std::optional<DelegatedAccount> found = findByEmail(account.email);
    if (!found || !found->isActive || found->mustChangePassword)
        throw StateError(QStringLiteral("This account cannot sign in."));
    RbacSession::setActiveUser(found->toSystemUser());
    RbacSession::setDelegateUsername(found->username);
    logAudit(delegateId(*found), found->username, QStringLiteral("DELEGATE_SIGNED_IN"),
             QStringLiteral("Delegate signed in: ") + signInQuoted(found->username) + QStringLiteral(" <") + found->email +
                 QLatin1Char('>'),
             std::nullopt, SystemModule::auth, LogSeverity::info);
}

void RbacProvider::endDelegateSession()
{
    if (!RbacSession::delegateUsername())
        return;
    // Copied before the logout, because the audit entry has to name the delegate who is leaving.
    // Without a delegate session the method has returned already, so an owner's session is not
    // locked by it.
    const SystemUser active = RbacSession::activeUser();
    logAudit(active.id, active.displayName, QStringLiteral("DELEGATE_SIGNED_OUT"),
             QStringLiteral("Delegate signed out: ") + signInQuoted(active.displayName), std::nullopt, SystemModule::auth,
             LogSeverity::info);
    RbacSession::logout();
    OwnerAuthService::lock();
    Q_EMIT changed();
}

// Carries a changed account over into the running session. When the account is gone or inactive,
// the loop finds no match and the session is ended.
void RbacProvider::refreshActiveDelegateSession()
{
    if (!RbacSession::delegateUsername())
        return;
    const QString activeId = RbacSession::activeUser().id;
    for (const DelegatedAccount& a : m_delegatedAccounts) {
        if (delegateId(a) == activeId && a.isActive) {
            RbacSession::setActiveUser(a.toSystemUser());
            RbacSession::setDelegateUsername(a.username);
            return;
        }
    }
    endDelegateSession();
}

QCoro::Task<void> RbacProvider::changeDelegatePassword(QString currentPassword, QString email, QString newPassword)
{
    // Both tests of the new password come before the sign-in check, so a refused new password
    // costs no attempt.
    if (!isAcceptablePassword(newPassword))
        throw StateError(QStringLiteral("New password must be at least 8 characters and contain a letter and a number."));
    if (newPassword == currentPassword)
        throw StateError(QStringLiteral("New password must be different from the current one."));

    QPointer<RbacProvider> self(this);
    const DelegateAuthResult check = co_await authenticateDelegate(email, currentPassword);
    if (check.status == DelegateAuthStatus::locked)
        throw StateError(QStringLiteral("Too many attempts. Try again later."));
    // The account is set for mustChangePassword as well as for ok, which lets a delegate replace a
    // temporary password here before the first session.
    if (!check.account)
        throw StateError(QStringLiteral("Current password is incorrect."));

    const PasswordHashPair pair = co_await DelegatedAccount::hashPassword(newPassword);
    const int index = self ? indexOfId(check.account->id) : -1;
    if (index < 0)
        throw StateError(QStringLiteral("Account no longer exists."));
    DelegatedAccount& account = m_delegatedAccounts[std::size_t(index)];
    // Clears the duty to change the password and the kept temporary one, after which
    // startDelegateSession() accepts the account.
    account = account.withNewPassword(pair.hash, false, std::nullopt, pair.salt);
    touch(account.id);
    logAudit(delegateId(account), account.username, QStringLiteral("DELEGATE_PASSWORD_CHANGED"),
             QStringLiteral("Password changed by ") + signInQuoted(account.username) + QStringLiteral(" <") + account.email +
                 QLatin1Char('>'),
             std::nullopt, SystemModule::auth, LogSeverity::info);
    saveToPrefs();
    Q_EMIT changed();
}

// An invalid address, an unknown one and a failed mail all answer `submitted`, so the caller
// cannot tell from the outcome whether an account exists. The differences go to the audit trail
// instead.
QCoro::Task<PasswordResetOutcome> RbacProvider::requestPasswordReset(QString email)
{
    QPointer<RbacProvider> self(this);
    const QString key = DelegatedAccount::normalizeEmail(email);
    if (!DelegatedAccount::isValidEmail(key))
        co_return PasswordResetOutcome::submitted;

    const std::shared_ptr<SmtpDelegateMailer> mailer = m_mailer;
    const bool configured = co_await mailer->isConfigured();
    if (!self)
        co_return PasswordResetOutcome::submitted;
    // Comes before the request time is noted, so a request made without mail set-up uses up no
    // interval.
    if (!configured)
        co_return PasswordResetOutcome::emailNotConfigured;
    const std::int64_t now = clock().nowMs();
    // After a request at 100,000, one at 159,999 is refused and one at 160,000 goes through.
    if (const auto it = m_resetRequests.constFind(key); it != m_resetRequests.constEnd() && now - *it < kResetIntervalMs)
        co_return PasswordResetOutcome::rateLimited;
    // Noted before the account is looked up, so known and unknown addresses are limited alike, and
    // before the next wait, so a second request cannot start while the first is being hashed or
    // mailed. A failed mail uses up the interval too.
    m_resetRequests[key] = now;

    const std::optional<DelegatedAccount> account = findByEmail(key);
    if (!account || !account->isActive) {
        logAudit(kSystemId, kSystemName, QStringLiteral("DELEGATE_RESET_IGNORED"),
                 QStringLiteral("Password reset requested for unregistered email ") + key, std::nullopt,
                 SystemModule::auth, LogSeverity::info);
        co_return PasswordResetOutcome::submitted;
    }

    const QString temporary = DelegatedAccount::generatePassword();
    const PasswordHashPair pair = co_await DelegatedAccount::hashPassword(temporary);
    // Uses only locals, so it may run before the provider is tested again. Until this mail
    // succeeds the old password stays valid.
    const MailDispatchResult mail = co_await mailer->sendCredentials(account->username, true, temporary, key);
    if (!self)
        co_return PasswordResetOutcome::submitted;
    if (!mail.ok) {
        auditMailOutcome(*account, mail, QStringLiteral("password reset"));
        co_return PasswordResetOutcome::submitted;
    }
    // The new password counts only once its mail is out, and only for the account it was made for.
    const int index = indexOfId(account->id);
    // When the account was deleted during the mailing, the new password is dropped and nothing is
    // stored.
    if (index >= 0) {
        DelegatedAccount& current = m_delegatedAccounts[std::size_t(index)];
        // Unlike a re-issue by the owner, no readable copy is kept with the account: the temporary
        // password is in the mail alone.
        current = current.withNewPassword(pair.hash, true, std::nullopt, pair.salt);
        touch(current.id);
        // Ends a lock caused by the forgotten password, so the mailed one works at once.
        m_throttles.remove(key);
        logAudit(delegateId(current), current.username, QStringLiteral("DELEGATE_PASSWORD_RESET"),
                 QStringLiteral("Self-service password reset emailed to ") + key, std::nullopt, SystemModule::auth,
                 LogSeverity::warning);
        saveToPrefs();
        Q_EMIT changed();
    }
    co_return PasswordResetOutcome::submitted;
}

}  // namespace kiv
