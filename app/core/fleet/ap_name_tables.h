#pragma once
// The fleet's tables that turn a hotspot session, a server or an interface name into its access
// point's key and shown name: the operator's aliases and the indexes built from the router's
// lists. A plain value: the fleet keeps one and updates it; a copy is cheap (the hashes stay
// shared until one side writes) and can name sessions on another thread.

#include "core/domain/fleet/modem_alias.h"
#include "core/models/active_session.h"
#include "core/utils/indexed_map.h"

#include <QHash>
#include <QString>

namespace kiv {

struct ApNameTables {
    IndexedMap<ModemAlias> aliases;
    // Wireless client MAC (upper case) -> interface, from the latest registration table.
    QHash<QString, QString> clientMacToIface;
    // From the User Manager sessions: client MAC (upper case) -> AP, user name -> AP.
    QHash<QString, QString> umMacToAp;
    QHash<QString, QString> umUserToAp;
    // Lower-case hotspot server -> its interface.
    QHash<QString, QString> serverToIfaceLower;
    // Lower-case interface name -> the router's own spelling.
    QHash<QString, QString> canonicalIfaceByLower;
    // Interface MAC (upper case, ":") -> interface.
    QHash<QString, QString> macToIface;

    // The name a session's traffic comes under before it is made canonical: its User Manager
    // AP, its wireless interface, its port, its server, its profile, else "hotspot".
    QString rawApOf(const ActiveSession& session) const;
    QString computeCanonicalApKey(const QString& name) const;
    QString lookupServerBoundInterface(const QString& name) const;
    QString lookupCanonicalInterfaceName(const QString& name) const;
    // The key a session's traffic counts for: through the umbrella redirect (lower-case key ->
    // target) when the fleet has no wireless data, else its wireless interface when known.
    QString effectiveKeyOf(const ActiveSession& session, const QString& resolvedKey,
                           const QHash<QString, QString>* umbrellaRedirect) const;
    QString displayNameOf(const QString& apKey) const;

    // Six pairs of hexadecimal digits joined by ":" or "-" ("AA:bb-CC:dd:EE:ff"), nothing else.
    static bool isMacAddress(const QString& text);
    // "lan" -> "LAN", "wlan2-guest" -> "WLAN 2 guest", "hs-lobby" -> "hs lobby".
    static QString humanize(const QString& name);
};

}  // namespace kiv
