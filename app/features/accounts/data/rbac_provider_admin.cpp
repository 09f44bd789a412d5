/*
 * Each public method tests for the owner first and refuses a bad request before anything is
 * changed, so a refused call leaves the list, the trail and the store as they were. A request that
 * passes changes the list in memory, then writes the audit event, saves, and emits changed(), so
 * that listeners read the finished state. An added or replaced account gets a new change number
 * through touch(), by which a sign-in check still waiting on its worker notices the change. Mail
 * goes out last, and its failure does not undo the stored account.
 */
#include "rbac_provider.h"

#include "core/utils/state_error.h"
#include "features/mail/services/smtp_delegate_mailer.h"

#include <QPointer>

#include <algorithm>

// RbacProvider: the owner's administration of delegated accounts. Creation and re-issue wait for
// a hashing worker and the mailer, and repeat the checks that matter after the worker.

namespace kiv {

namespace {
// Audit entries and createdBy carry this fixed id, whatever id the active user has.
const QString kOwnerId = QStringLiteral("owner");
const QString kOwnerName = QStringLiteral("Owner");
// Counted for editors and viewers separately. slotsFull() spells the number out in its texts, so
// the two must change together.
constexpr int kSlotsPerType = 3;

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

QString slotsFull(AccountType type)
{
    return type == AccountType::editor ? QStringLiteral("Maximum 3 editor accounts reached.")
                                       : QStringLiteral("Maximum 3 viewer accounts reached.");
}
}  // namespace

// Expects an address that has been through normalizeEmail(), since the owner test below trims and
// lower-cases only the stored side. createDelegatedAccount runs it twice: before the hash to
// refuse early, and after it for the answer that counts.
void RbacProvider::checkCreation(const QString& email, AccountType type) const
{
    if (findByEmail(email))
        throw StateError(QStringLiteral("A delegated account with this email already exists."));
    for (const SystemUser& user : m_users)
        if (user.email.trimmed().toLower() == email)
            throw StateError(QStringLiteral("This email belongs to the Owner account and cannot be delegated."));
    // With three editors present, 3 >= 3 refuses a fourth, while a viewer may still be added.
    if ((type == AccountType::editor ? editorCount() : viewerCount()) >= kSlotsPerType)
        throw StateError(slotsFull(type));
}

// The arguments are taken by value because the coroutine can outlast those of its caller. QCoro
// hands a StateError thrown in here to whoever awaits the task, so a caller that drops the task
// does not learn of it. The result pairs the account with the mail outcome, and a caller has to
// look at both.
QCoro::Task<DelegateIssueResult> RbacProvider::createDelegatedAccount(QString email, QStringList permissionKeys,
                                                                      Pillar pillar, AccountType type, QString name)
{
    requireOwner(QStringLiteral("createDelegatedAccount"));
    // Becomes null when the provider is destroyed during a wait, so members may be used after a
    // co_await only once this has been tested.
    QPointer<RbacProvider> self(this);
    const QString trimmedName = name.trimmed();
    const QString address = DelegatedAccount::normalizeEmail(email);
    if (trimmedName.isEmpty())
        throw StateError(QStringLiteral("Name is required."));
    if (!DelegatedAccount::isValidEmail(address))
        throw StateError(QStringLiteral("Enter a valid email address."));
    checkCreation(address, type);

    const QString temporary = DelegatedAccount::generatePassword();
    const PasswordHashPair pair = co_await DelegatedAccount::hashPassword(temporary);
    if (!self)
        throw StateError(QStringLiteral("The accounts are no longer available."));
    checkCreation(address, type);  // the accounts may have changed while the hash was computed

    DelegatedAccount account;
    account.email = address;
    permissionKeys.removeDuplicates();
    account.grantedPermissions = permissionKeys;
    // startDelegateSession() refuses the account while this is set; the delegate gets past it
    // through changeDelegatePassword().
    account.mustChangePassword = true;
    account.displayPassword = temporary;
    account.passwordHash = pair.hash;
    account.passwordSalt = pair.salt;
    account.pillarAccess = DelegatedAccount::accessFor(pillar, type);
    account.username = trimmedName;
    account.createdBy = kOwnerId;
    account.createdAt = DartDateTime::now();
    account.isActive = true;
    m_delegatedAccounts.push_back(account);
    touch(account.id);
    logAudit(kOwnerId, kOwnerName, QStringLiteral("DELEGATE_CREATED"),
             QStringLiteral("Account created: ") + quoted(trimmedName) + QStringLiteral(" <") + address +
                 QStringLiteral("> (") + accountTypeLabel(type) + QStringLiteral(" / ") + pillarLabel(pillar) +
                 QLatin1Char(')'),
             std::nullopt, SystemModule::auth, LogSeverity::success);
    saveToPrefs();
    Q_EMIT changed();

    // The local shared pointer keeps the mailer alive should the provider be destroyed while the
    // mail is on its way.
    const std::shared_ptr<SmtpDelegateMailer> mailer = m_mailer;
    const MailDispatchResult mail = co_await mailer->sendCredentials(trimmedName, false, temporary, address);
    if (self)
        auditMailOutcome(account, mail, QStringLiteral("credentials"));
    co_return DelegateIssueResult{account, mail};
}

// The stored hash is replaced before the mail is sent, so the old password stops working even when
// the mail then fails. The caller still gets the temporary password in the returned account.
QCoro::Task<DelegateIssueResult> RbacProvider::resendDelegateCredentials(QString accountId)
{
    requireOwner(QStringLiteral("resendDelegateCredentials"));
    QPointer<RbacProvider> self(this);
    const int found = indexOfId(accountId);
    if (found < 0)
        throw StateError(QStringLiteral("Account not found"));
    if (m_delegatedAccounts[std::size_t(found)].email.isEmpty())
        throw StateError(
            QStringLiteral("This legacy account has no email address. Delete it and delegate it again with an email."));

    const QString temporary = DelegatedAccount::generatePassword();
    const PasswordHashPair pair = co_await DelegatedAccount::hashPassword(temporary);
    // The list may have changed during the wait: if the account was at place 2 and the one at
    // place 0 was deleted, it is now at 1. The place is therefore looked up again, and a destroyed
    // provider is treated like a missing account.
    const int index = self ? indexOfId(accountId) : -1;
    if (index < 0)
        throw StateError(QStringLiteral("Account no longer exists."));
    DelegatedAccount& stored = m_delegatedAccounts[std::size_t(index)];
    stored = stored.withNewPassword(pair.hash, true, temporary, pair.salt);
    touch(stored.id);
    // A copy, because `stored` points into the vector and would dangle if an account were added or
    // deleted during the mail wait.
    const DelegatedAccount account = stored;
    // Lifts a running lock, so that the new password can be used at once.
    m_throttles.remove(account.email);
    logAudit(kOwnerId, kOwnerName, QStringLiteral("DELEGATE_CREDENTIALS_REISSUED"),
             QStringLiteral("New temporary password issued for ") + quoted(account.username) + QStringLiteral(" <") +
                 account.email + QLatin1Char('>'),
             std::nullopt, SystemModule::auth, LogSeverity::warning);
    saveToPrefs();
    Q_EMIT changed();

    const std::shared_ptr<SmtpDelegateMailer> mailer = m_mailer;
    const MailDispatchResult mail = co_await mailer->sendCredentials(account.username, false, temporary, account.email);
    if (self)
        auditMailOutcome(account, mail, QStringLiteral("credentials"));
    co_return DelegateIssueResult{account, mail};
}

// Nothing here waits, so the place found at the start holds to the end. Requested keys that the
// kept pillars do not offer are dropped without an error, unless none is left.
void RbacProvider::updateAccountAuthority(const QString& accountId, const QStringList& permissionKeys,
                                          const PillarAccess& access)
{
    requireOwner(QStringLiteral("updateAccountAuthority"));
    const int index = indexOfId(accountId);
    if (index < 0)
        throw StateError(QStringLiteral("Account not found: ") + accountId);

    // Pillar::all is left out, so access that names nothing else ends in the error below.
    PillarAccess kept;
    for (const auto& [pillar, type] : access)
        if (pillar != Pillar::all)
            kept.set(pillar, type);
    if (kept.empty())
        throw StateError(QStringLiteral("Grant access to at least one pillar."));
    QSet<QString> allowed;
    for (const auto& [pillar, type] : kept)
        for (const auto& [key, label] : PillarPermissions::getAvailable(pillar, type))
            allowed.insert(key);
    // Keeps the requested order and each key once: b, x, a, b with only a and b on offer gives b,
    // a.
    QStringList keys;
    for (const QString& key : permissionKeys)
        if (allowed.contains(key) && !keys.contains(key))
            keys << key;
    if (keys.isEmpty())
        throw StateError(QStringLiteral("Select at least one permission."));

    const DelegatedAccount old = m_delegatedAccounts[std::size_t(index)];
    DelegatedAccount updated = old.withAuthority(keys, kept);
    const AccountType newType = updated.accountType();
    // An account that keeps its type already holds its slot, so only a change of type is counted.
    // Two others of the new type leave the third slot free (2 > 2 is false); three others refuse
    // the change.
    if (newType != old.accountType()) {
        int others = 0;
        for (std::size_t i = 0; i < m_delegatedAccounts.size(); ++i)
            if (int(i) != index && m_delegatedAccounts[i].accountType() == newType)
                ++others;
        if (others > kSlotsPerType - 1)
            throw StateError(slotsFull(newType));
    }

    // Going from keys a, b to b, c counts c as added and a as removed, logged as "(+1 granted, -1
    // revoked)".
    const auto added = std::count_if(keys.begin(), keys.end(),
                                     [&](const QString& k) { return !old.grantedPermissions.contains(k); });
    const auto removed = std::count_if(old.grantedPermissions.begin(), old.grantedPermissions.end(),
                                       [&](const QString& k) { return !keys.contains(k); });
    QStringList summary;
    for (const auto& [pillar, type] : kept)
        summary << pillarLabel(pillar) + QLatin1Char('=') + accountTypeLabel(type);

    m_delegatedAccounts[std::size_t(index)] = updated;
    touch(updated.id);
    logAudit(kOwnerId, kOwnerName, QStringLiteral("DELEGATE_AUTHORITY_ADJUSTED"),
             quoted(updated.username) + QStringLiteral(": ") + summary.join(QStringLiteral(", ")) +
                 QStringLiteral(" (+%1 granted, -%2 revoked)").arg(added).arg(removed),
             std::nullopt, SystemModule::auth, LogSeverity::warning);
    saveToPrefs();
    // Has to follow the replacement in the list, because the session takes its new rights from
    // there.
    refreshActiveDelegateSession();
    Q_EMIT changed();
}

void RbacProvider::deleteDelegatedAccount(const QString& accountId)
{
    requireOwner(QStringLiteral("deleteDelegatedAccount"));
    const int index = indexOfId(accountId);
    if (index < 0)
        throw StateError(QStringLiteral("Account not found"));
    // A copy, because the address is still needed below, after the entry has been erased.
    const DelegatedAccount account = m_delegatedAccounts[std::size_t(index)];
    logAudit(kOwnerId, kOwnerName, QStringLiteral("DELEGATE_DELETED"),
             QStringLiteral("Account removed: ") + quoted(account.username) + QStringLiteral(" (") + account.typeLabel() +
                 QStringLiteral(" / ") + account.pillarLabel() + QLatin1Char(')'),
             std::nullopt, SystemModule::auth, LogSeverity::warning);
    std::erase_if(m_delegatedAccounts, [&](const DelegatedAccount& a) { return a.id == accountId; });
    m_revisions.remove(accountId);
    // Both maps are keyed by address and not by id, so a later account with the same address would
    // otherwise inherit the old failures, lock or reset interval.
    m_throttles.remove(account.email);
    m_resetRequests.remove(account.email);
    saveToPrefs();
    Q_EMIT changed();
}

}  // namespace kiv
