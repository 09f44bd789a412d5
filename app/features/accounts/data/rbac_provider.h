#pragma once
// The holder of the system users, the delegated accounts, five legacy settings and the in-memory
// audit trail, one per process. Users, accounts and settings live in the preference store as
// three texts written together; every audit event goes to the trail (at most 1,000 entries) and,
// without waiting, to the audit_logs table. It answers the first-run question and runs the
// owner's clean slate. It registers itself in the service locator so that services without a
// view reach the same instance.
//
// Delegates sign in here too: a per-address throttle (memory only), the delegate session over
// RbacSession, password change and self-service reset by mail; and the owner administers the
// delegated accounts (create, re-issue, adjust, delete). Times come from kiv::clock().

#include "core/contracts/accounts_holder.h"
#include "core/domain/accounts/audit_log_entry.h"
#include "core/domain/accounts/delegate_auth_result.h"
#include "core/domain/accounts/delegated_account.h"
#include "core/domain/accounts/system_user.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QHash>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class ResettableInventory;
class SmtpDelegateMailer;

class RbacProvider : public QObject, public AccountsHolder {
    Q_OBJECT
public:
    static inline const QString kLegacySettingsKey = QStringLiteral("kiv_legacy_settings");
    static constexpr std::size_t kAuditTrailLimit = 1000;

    // Registers itself in the locator unless a provider is registered already, and starts
    // loading from the preference store.
    explicit RbacProvider(QObject* parent = nullptr);
    ~RbacProvider() override;

    // True until the first load has ended, whether it succeeded or not.
    bool isLoading() const override { return m_isLoading; }
    bool requiresFirstRunSetup() const override { return m_users.empty(); }

    std::vector<SystemUser> systemUsers() const { return m_users; }
    std::vector<DelegatedAccount> delegatedAccounts() const { return m_delegatedAccounts; }
    // Oldest first.
    std::vector<AuditLogEntry> auditTrail() const { return {m_auditLog.begin(), m_auditLog.end()}; }
    // allowManualOverrides, backupFrequency, maintenanceMode, themeMode, maxLoginAttempts.
    const nlohmann::ordered_json& legacySettings() const { return m_legacySettings; }
    static nlohmann::ordered_json defaultLegacySettings();
    int editorCount() const;
    int viewerCount() const;

    // The first system user; throws StateError kFirstRunOnly when one exists already.
    void registerOwner(SystemUser user);
    static inline const QString kFirstRunOnly = QStringLiteral("registerOwner must only be called on first run");

    // Reads the three stored texts again (after LAN sync or another copy of the console wrote them).
    QCoro::Task<void> reloadFromPrefs() override;

    // An audit event of another part of the console (approvals, sales, router set-up).
    void logDelegatedAction(const QString& action, SystemModule module, LogSeverity severity, const QString& details,
                            const QString& actorId, const QString& actorName);
    // A command of the SSH console against `host`, under the active user.
    void logAuditExternal(const QString& host, LogSeverity severity, const QString& details);

    // The owner's clean slate: every business record, six preferences, the card holder's lists,
    // the users and accounts in memory, and the access-point display names. Owner only; an error
    // after the owner test is logged and passed on, with the steps already done left done.
    QCoro::Task<void> resetForTesting(ResettableInventory& inventory);
    // Empties the users and accounts in memory and restores the legacy defaults; stores nothing.
    void clearForReset();

    // --- the session: who the console acts for, as the screens ask it ---
    // The process's session (RbacSession) read through this holder, so that a screen asks the
    // holder it was given instead of a global.
    const SystemUser& activeUser() const;
    const std::optional<QString>& delegateUsername() const;
    bool can(SystemPermission permission) const;
    // Before an action that changes data: the owner always, a read-only role never.
    bool canAct(SystemPermission permission) const;
    bool isOwner() const;
    bool isReadOnly() const;
    QString actorName() const;
    // Makes `user` the active user and notifies: the pages that follow this holder (the home
    // page's bell and banner, the hub's cards) see the new user.
    void setActiveUser(SystemUser user);

    // --- delegate sign-in and sessions ---
    static constexpr std::int64_t kLockMs = 300'000;
    static constexpr std::int64_t kResetIntervalMs = 60'000;

    SmtpDelegateMailer& mailer() { return *m_mailer; }

    // Never throws for a wrong input: the status tells.
    QCoro::Task<DelegateAuthResult> authenticateDelegate(QString email, QString password);
    // Makes the account the active user; StateError "This account cannot sign in." when it may not.
    void startDelegateSession(const DelegatedAccount& account);
    // Ends the delegate session, if any, and locks the console again.
    void endDelegateSession();
    // Throws StateError with the text to show.
    QCoro::Task<void> changeDelegatePassword(QString currentPassword, QString email, QString newPassword);
    QCoro::Task<PasswordResetOutcome> requestPasswordReset(QString email);

    // --- administration, owner only (StateError with the text to show) ---
    QCoro::Task<DelegateIssueResult> createDelegatedAccount(QString email, QStringList permissionKeys, Pillar pillar,
                                                            AccountType type, QString name);
    QCoro::Task<DelegateIssueResult> resendDelegateCredentials(QString accountId);
    void updateAccountAuthority(const QString& accountId, const QStringList& permissionKeys, const PillarAccess& access);
    void deleteDelegatedAccount(const QString& accountId);

    // Failures and lock of an address, for the screens and tests; none when it has no throttle.
    struct LoginThrottle {
        int failures = 0;
        std::optional<std::int64_t> lockedUntilMs;
    };
    std::optional<LoginThrottle> throttleOf(const QString& email) const;
    std::optional<std::int64_t> lastResetRequestMs(const QString& email) const;
    int maxLoginAttempts() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> loadInitial();
    QCoro::Task<void> loadFromPrefs();
    QCoro::Task<void> loadAuditLogsFromDb();
    void logAudit(const QString& actorId, const QString& actorName, const QString& action, const QString& details,
                  const std::optional<QString>& address, SystemModule module, LogSeverity severity);
    void requireOwner(const QString& operation) const;
    std::optional<DelegatedAccount> findByEmail(const QString& email) const;
    void saveToPrefs();
    void auditMailOutcome(const DelegatedAccount& account, const MailDispatchResult& result, const QString& kind);
    void refreshActiveDelegateSession();
    void checkCreation(const QString& email, AccountType type) const;
    // The place of an account, or -1.
    int indexOfId(const QString& id) const;
    // A new change number for an account that was added or replaced, and for every account after a load.
    void touch(const QString& id);
    void touchAll();
    std::uint64_t revisionOf(const QString& id) const;

    std::vector<SystemUser> m_users;
    std::vector<DelegatedAccount> m_delegatedAccounts;
    nlohmann::ordered_json m_legacySettings = defaultLegacySettings();
    std::deque<AuditLogEntry> m_auditLog;
    // Sequence numbers of the trail: new entries count up from the last, restored ones (put
    // before all others) count down from the first.
    std::int64_t m_lastSequence = 0;
    std::int64_t m_firstSequence = 1;
    bool m_isLoading = true;
    // Stored texts that could not be read, with what the list in memory held then: a save leaves
    // such a text alone until the list is changed, so that a damaged entry is not erased.
    struct Unreadable {
        QString key;
        QString keptList;
    };
    std::vector<Unreadable> m_unreadable;

    std::shared_ptr<SmtpDelegateMailer> m_mailer;
    QHash<QString, LoginThrottle> m_throttles;
    QHash<QString, std::int64_t> m_resetRequests;
    // Changes of each account, so that a check that waited on a worker accepts only the account
    // it checked.
    QHash<QString, std::uint64_t> m_revisions;
    std::uint64_t m_revisionCounter = 0;
};

}  // namespace kiv
