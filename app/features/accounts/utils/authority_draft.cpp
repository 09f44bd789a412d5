/*
 * Edits a private copy of an account's pillar levels and permission keys and works out what saving
 * it would give. The constructor fills the levels and keys, the setters change them, and access,
 * effectivePerms and resultType derive the outcome anew on each call. The offered keys come from
 * PillarPermissions. canSave joins the outcome with the slot limit, so it needs the current editor
 * and viewer counts from the caller.
 */
#include "authority_draft.h"

#include "delegate_authority_rules.h"

namespace kiv {

AuthorityDraft::AuthorityDraft(const DelegatedAccount& account) : m_currentType(account.accountType())
{
    for (Pillar p : kPillars)
        m_level[index(p)] = account.pillarAccess.value(p);
    const OrderedMap<QString, QString> available = account.availablePermissions();
    // A key that the account lists twice is taken once.
    for (const QString& key : account.grantedPermissions)
        if (available.contains(key) && !m_perms.contains(key))
            m_perms << key;
}

// Gives the place in m_level, in the order of kPillars. Values other than clients and finance
// share place 0, Pillar::all included, so callers should pass only the pillars of kPillars.
int AuthorityDraft::index(Pillar pillar)
{
    switch (pillar) {
    case Pillar::clients: return 1;
    case Pillar::finance: return 2;
    default: return 0;
    }
}

QStringList AuthorityDraft::keysOf(Pillar pillar, AccountType level)
{
    QStringList out;
    for (const auto& [key, label] : PillarPermissions::getAvailable(pillar, level))
        out << key;
    return out;
}

std::optional<AccountType> AuthorityDraft::level(Pillar pillar) const { return m_level[index(pillar)]; }

void AuthorityDraft::setLevel(Pillar pillar, std::optional<AccountType> newLevel)
{
    const std::optional<AccountType> old = level(pillar);
    if (old == newLevel)
        return;
    // The editor list serves as the pillar's full set of keys, whatever the old level was; this
    // relies on it including the viewer's keys.
    const QStringList pillarKeys = keysOf(pillar, AccountType::editor);
    QStringList kept;
    // Remembered before the removal below, which would leave nothing to carry over to the viewer
    // level.
    for (const QString& key : pillarKeys)
        if (m_perms.contains(key))
            kept << key;
    for (const QString& key : pillarKeys)
        m_perms.removeAll(key);
    if (newLevel) {
        const QStringList offeredKeys = keysOf(pillar, *newLevel);
        QStringList add;
        // Equal levels have returned above, so the else branch is left with editor to viewer. If
        // viewer offers A and B while B and C were selected, only B stays; if only C was selected,
        // nothing is left and both A and B are taken.
        if (!old || *newLevel == AccountType::editor) {
            add = offeredKeys;
        } else {
            for (const QString& key : kept)
                if (offeredKeys.contains(key))
                    add << key;
            if (add.isEmpty())
                add = offeredKeys;
        }
        m_perms << add;
    }
    m_level[index(pillar)] = newLevel;
}

QStringList AuthorityDraft::offered(Pillar pillar) const
{
    const std::optional<AccountType> l = level(pillar);
    return l ? keysOf(pillar, *l) : QStringList{};
}

void AuthorityDraft::selectAll(Pillar pillar)
{
    for (const QString& key : offered(pillar))
        if (!m_perms.contains(key))
            m_perms << key;
}

void AuthorityDraft::clearAll(Pillar pillar)
{
    for (const QString& key : offered(pillar))
        m_perms.removeAll(key);
}

// Takes any key, offered or not; effectivePerms filters out those that no level offers.
void AuthorityDraft::setSelected(const QString& key, bool on)
{
    if (on && !m_perms.contains(key))
        m_perms << key;
    else if (!on)
        m_perms.removeAll(key);
}

PillarAccess AuthorityDraft::access() const
{
    PillarAccess out;
    for (Pillar p : kPillars)
        if (const std::optional<AccountType> l = level(p))
            out.set(p, *l);
    return out;
}

QStringList AuthorityDraft::effectivePerms() const
{
    QStringList out;
    // Walking the offered keys and not m_perms makes the order independent of the order of
    // selection. The second test below keeps a key that two pillars offer from appearing twice.
    for (Pillar p : kPillars)
        for (const QString& key : offered(p))
            if (m_perms.contains(key) && !out.contains(key))
                out << key;
    return out;
}

std::optional<AccountType> AuthorityDraft::resultType() const
{
    const PillarAccess a = access();
    if (a.empty())
        return std::nullopt;
    for (const auto& [pillar, type] : a)
        if (type == AccountType::editor)
            return AccountType::editor;
    return AccountType::viewer;
}

std::optional<AccountType> AuthorityDraft::slotBlockedType(int editorCount, int viewerCount) const
{
    const std::optional<AccountType> result = resultType();
    // An account that keeps its type already has its slot, so full slots do not stop it from being
    // saved.
    if (!result || *result == m_currentType)
        return std::nullopt;
    // The account itself is of the other type, so it never counts here.
    const int taken = *result == AccountType::editor ? editorCount : viewerCount;
    // With all three editor slots taken, a viewer account raised to editor on one pillar gets
    // editor back here; with two taken it gets nothing.
    return taken >= kSlotsPerType ? result : std::nullopt;
}

bool AuthorityDraft::canSave(int editorCount, int viewerCount) const
{
    // Levels alone are not enough: at least one offered key must be selected as well.
    return !access().empty() && !effectivePerms().isEmpty() && !slotBlockedType(editorCount, viewerCount);
}

}  // namespace kiv
