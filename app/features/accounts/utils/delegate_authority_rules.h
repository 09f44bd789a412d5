#pragma once
// What the delegation screens compute from an account and the permission catalogue: the group a
// permission key is shown in, the one-line authority summary of an account card, the state of
// an account-type tile of the create form, and the text of a refusal as it is shown.

#include "core/domain/accounts/delegated_account.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace kiv {

enum class PermissionGroup { operate, critical, viewOnly };

// The keys whose action a delegate may only request: they take effect after the owner approves.
const QStringList& ownerApprovalKeys();
// A key with "view" in it is view only, else an owner-approval key is critical, else operate.
PermissionGroup permissionGroupOf(const QString& key);
// The keys of each group, each group in the order the keys were given.
struct GroupedKeys {
    QStringList operate, critical, viewOnly;
};
GroupedKeys groupPermissionKeys(const QStringList& keys);

struct AuthoritySummary {
    enum class Kind { custom, fullEdit, fullView, fullMixed };
    Kind kind = Kind::custom;
    int granted = 0;  // granted keys that the account's pillars offer
    int total = 0;    // keys the account's pillars offer
};
AuthoritySummary authoritySummaryOf(const DelegatedAccount& account);

// One account-type tile of the create form.
struct AccountTypeTile {
    int remaining = 0;
    bool disabled = false;  // no slot left, or editor over all pillars
};
AccountTypeTile accountTypeTile(AccountType type, std::optional<Pillar> pillar, int editorCount, int viewerCount);
static constexpr int kSlotsPerType = 3;

// A refusal's text as a screen shows it: its first "Exception: " removed.
QString shownErrorText(const std::exception& error);
QString shownErrorText(std::exception_ptr error);

}  // namespace kiv
