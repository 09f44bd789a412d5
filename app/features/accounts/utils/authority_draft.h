#pragma once
// The working copy of one delegated account's authority while the owner adjusts it: a level per
// pillar (none, viewer or editor) and the selected permission keys. Nothing is stored until the
// caller saves what it gives; keys the account holds but its access no longer offers are dropped
// when the draft is made and never saved back.

#include "core/domain/accounts/delegated_account.h"

#include <QStringList>

#include <array>
#include <optional>

namespace kiv {

class AuthorityDraft {
public:
    // The three pillars in the order the dialog shows them.
    static constexpr std::array<Pillar, 3> kPillars{Pillar::system, Pillar::clients, Pillar::finance};

    explicit AuthorityDraft(const DelegatedAccount& account);

    std::optional<AccountType> level(Pillar pillar) const;
    // A new level keeps or offers the pillar's keys: from none, or up to editor, every offered key
    // is selected; from editor down to viewer the kept keys that are still offered stay (all of
    // them when none would); to none every key of the pillar goes.
    void setLevel(Pillar pillar, std::optional<AccountType> level);
    // Every key the pillar's level offers, or none of them.
    void selectAll(Pillar pillar);
    void clearAll(Pillar pillar);
    void setSelected(const QString& key, bool on);
    bool isSelected(const QString& key) const { return m_perms.contains(key); }
    // The keys the pillar's level offers (none without a level).
    QStringList offered(Pillar pillar) const;

    // The pillars with a level.
    PillarAccess access() const;
    // The selected keys that some pillar of the access offers, in catalogue order.
    QStringList effectivePerms() const;
    // None without access; editor when any pillar is edited.
    std::optional<AccountType> resultType() const;
    // The result type when the account would change to it and its three slots are taken.
    std::optional<AccountType> slotBlockedType(int editorCount, int viewerCount) const;
    bool canSave(int editorCount, int viewerCount) const;

private:
    static int index(Pillar pillar);
    static QStringList keysOf(Pillar pillar, AccountType level);

    AccountType m_currentType;
    std::array<std::optional<AccountType>, 3> m_level;
    QStringList m_perms;
};

}  // namespace kiv
