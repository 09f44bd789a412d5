#pragma once
// The three pillars of the console, the two levels of a delegated account, and the catalogue of
// permission keys that the owner can delegate, each with the SystemPermission it grants.

#include "system_permission.h"

#include "core/utils/ordered_map.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

enum class Pillar { all, system, clients, finance };
enum class AccountType { editor, viewer };

QString pillarName(Pillar pillar);  // "all", "system", …
std::optional<Pillar> pillarFromName(const QString& name);
QString pillarLabel(Pillar pillar);  // "All Pillars", "System Management", …
std::uint32_t pillarColor(Pillar pillar);
QString pillarIcon(Pillar pillar);  // a Material Symbols name

QString accountTypeName(AccountType type);  // "editor", "viewer"
std::optional<AccountType> accountTypeFromName(const QString& name);
QString accountTypeLabel(AccountType type);  // "Editor", "Viewer"
std::uint32_t accountTypeColor(AccountType type);
QString accountTypeIcon(AccountType type);

class PillarPermissions {
public:
    struct Key {
        const char* key;
        Pillar pillar;
        bool editorOnly;  // false: a view key
        const char* label;
        SystemPermission grants;
    };
    // The whole catalogue: per pillar its editor keys, then its view keys.
    static const std::vector<Key>& catalogue();

    // Key to label: a viewer gets the pillar's view keys, an editor its editor keys then its view
    // keys; `all` gives the view keys of system, clients and finance whatever the type.
    static OrderedMap<QString, QString> getAvailable(Pillar pillar, AccountType type);
    // Every available key (everything is preselected).
    static QStringList getDefaults(Pillar pillar, AccountType type);
    // The permission a key grants; nothing for a key outside the catalogue.
    static std::optional<SystemPermission> grantOf(const QString& key);
};

}  // namespace kiv
