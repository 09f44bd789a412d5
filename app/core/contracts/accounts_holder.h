#pragma once
// The users and delegated accounts holder as the core sees it: the route guard asks whether the
// console still waits for its first owner, and the preview copy has it read the accounts again
// after the PC copy changed them. RbacProvider implements it and registers itself in the service
// locator under this key; while none is registered nobody can tell, and nothing is read again.

#include <QCoro/QCoroTask>
#include <QString>

namespace kiv {

class AccountsHolder {
public:
    // The preferences that hold the system users and the delegated accounts.
    static inline const QString kUsersKey = QStringLiteral("kiv_sys_users");
    static inline const QString kAccountsKey = QStringLiteral("kiv_delegated_accs");

    virtual ~AccountsHolder() = default;
    // True until the first load has ended, whether it succeeded or not.
    virtual bool isLoading() const = 0;
    virtual bool requiresFirstRunSetup() const = 0;
    // Reads the stored texts again (after LAN sync or another copy of the console wrote them).
    virtual QCoro::Task<void> reloadFromPrefs() = 0;
};

}  // namespace kiv
