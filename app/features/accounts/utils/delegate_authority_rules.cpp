/*
 * Sorts permission keys into view, critical and operate groups, sums up how much of the offered
 * authority an account holds, and tells whether a type of account can still be created. The fixed
 * list of owner-approval keys decides what is critical, and groupPermissionKeys applies that
 * decision key by key. The two shownErrorText overloads make display text from an exception. Apart
 * from the fixed list nothing is kept between calls.
 */
#include "delegate_authority_rules.h"

#include <QSet>

namespace kiv {

const QStringList& ownerApprovalKeys()
{
    static const QStringList keys{
        QStringLiteral("sys_delete_backups"), QStringLiteral("sys_delete_templates"),
        QStringLiteral("sys_delete_router_settings"), QStringLiteral("cli_delete_zones"),
        QStringLiteral("cli_return_cards"), QStringLiteral("cli_request_adjustments"),
        QStringLiteral("fin_adjust_expenses"),
    };
    return keys;
}

PermissionGroup permissionGroupOf(const QString& key)
{
    // Tested first, so a listed approval key with "view" in its name would land here and not among
    // the critical ones; none of the present ones has it. The match is on any part of the key, so
    // "review" counts too.
    if (key.contains(QLatin1String("view")))
        return PermissionGroup::viewOnly;
    if (ownerApprovalKeys().contains(key))
        return PermissionGroup::critical;
    return PermissionGroup::operate;
}

// Each group keeps the order of the input, and a repeated key stays repeated.
GroupedKeys groupPermissionKeys(const QStringList& keys)
{
    GroupedKeys out;
    for (const QString& key : keys) {
        switch (permissionGroupOf(key)) {
        case PermissionGroup::operate: out.operate << key; break;
        case PermissionGroup::critical: out.critical << key; break;
        case PermissionGroup::viewOnly: out.viewOnly << key; break;
        }
    }
    return out;
}

AuthoritySummary authoritySummaryOf(const DelegatedAccount& account)
{
    AuthoritySummary out;
    const OrderedMap<QString, QString> available = account.availablePermissions();
    out.total = int(available.size());
    // A granted key the account's pillars do not offer does not count.
    const QSet<QString> granted(account.grantedPermissions.begin(), account.grantedPermissions.end());
    for (const auto& [key, label] : available)
        if (granted.contains(key))
            ++out.granted;
    // Holding 3 of 5 offered keys gives custom, whatever the levels of the pillars are.
    if (out.granted < out.total) {
        out.kind = AuthoritySummary::Kind::custom;
        return out;
    }
    bool editor = false, viewer = false;
    for (const auto& [pillar, type] : account.pillarAccess)
        (type == AccountType::editor ? editor : viewer) = true;
    if (editor && viewer)
        out.kind = AuthoritySummary::Kind::fullMixed;
    else
        out.kind = editor ? AuthoritySummary::Kind::fullEdit : AuthoritySummary::Kind::fullView;
    return out;
}

AccountTypeTile accountTypeTile(AccountType type, std::optional<Pillar> pillar, int editorCount, int viewerCount)
{
    AccountTypeTile tile;
    tile.remaining = kSlotsPerType - (type == AccountType::editor ? editorCount : viewerCount);
    // The remaining count turns negative when there are more accounts than slots, hence <= 0. An
    // editor over all pillars is disabled even with free slots, while an unset pillar is not equal
    // to Pillar::all and leaves only the slot test.
    tile.disabled = tile.remaining <= 0 || (type == AccountType::editor && pillar == Pillar::all);
    return tile;
}

QString shownErrorText(const std::exception& error)
{
    QString text = QString::fromUtf8(error.what());
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    // The 11 is the length of the searched text with its space: "Exception: No slot" becomes "No
    // slot". Only the first occurrence goes, wherever it stands.
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

// Rethrowing is how the exception behind the pointer is reached. The pointer must not be null,
// which std::rethrow_exception does not allow.
QString shownErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return shownErrorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace kiv
