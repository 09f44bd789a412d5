#pragma once
// The holder of the system users, the delegated accounts, five legacy settings and the in-memory
// audit trail, one per process. Users, accounts and settings live in the preference store as
// three texts written together; every audit event goes to the trail (at most 1,000 entries) and,
// without waiting, to the audit_logs table. It answers the first-run question and runs the
// owner's clean slate. It registers itself in the service locator so that services without a
// view reach the same instance.

#include "features/system_management/models/audit_log_entry.h"
#include "features/system_management/models/delegated_account.h"
#include "features/system_management/models/system_user.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <deque>
#include <optional>
#include <vector>

namespace kiv {

class ResettableInventory;

class RbacProvider : public QObject {
    Q_OBJECT
public:
    static inline const QString kUsersKey = QStringLiteral("kiv_sys_users");
    static inline const QString kAccountsKey = QStringLiteral("kiv_delegated_accs");
    static inline const QString kLegacySettingsKey = QStringLiteral("kiv_legacy_settings");
    static constexpr std::size_t kAuditTrailLimit = 1000;

    // Registers itself in the locator unless a provider is registered already, and starts
    // loading from the preference store.
    explicit RbacProvider(QObject* parent = nullptr);
    ~RbacProvider() override;

    // True until the first load has ended, whether it succeeded or not.
    bool isLoading() const { return m_isLoading; }
    bool requiresFirstRunSetup() const { return m_users.empty(); }

    std::vector<SystemUser> systemUsers() const { return m_users; }
    std::vector<DelegatedAccount> delegatedAccounts() const { return m_delegatedAccounts; }
    // Oldest first.
    std::vector<AuditLogEntry> auditTrail() const { return {m_auditLog.begin(), m_auditLog.end()}; }
    // allowManualOverrides, backupFrequency, maintenanceMode, themeMode, maxLoginAttempts.
    const nlohmann::ordered_json& legacySettings() const { return m_legacySettings; }
    static nlohmann::ordered_json defaultLegacySettings();
    int editorCount() const;
    int viewerCount() const;

    // The first system user; throws StateError when one exists already.
    void registerOwner(SystemUser user);

    // Reads the three stored texts again (after LAN sync or another copy of the console wrote them).
    QCoro::Task<void> reloadFromPrefs();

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

    std::vector<SystemUser> m_users;
    std::vector<DelegatedAccount> m_delegatedAccounts;
    nlohmann::ordered_json m_legacySettings = defaultLegacySettings();
    std::deque<AuditLogEntry> m_auditLog;
    bool m_isLoading = true;
    // Stored texts that could not be read, with what the list in memory held then: a save leaves
    // such a text alone until the list is changed, so that a damaged entry is not erased.
    struct Unreadable {
        QString key;
        QString keptList;
    };
    std::vector<Unreadable> m_unreadable;
};

}  // namespace kiv
