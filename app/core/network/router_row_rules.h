#pragma once
// Rules over router rows that both router clients apply the same way: item ids, the failed-login
// filter of the log, the merge of wireless registration tables, the join of broadcast counters
// to interfaces, and the script that restarts an interface.

#include "core/network/gateway_result.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace kiv {

class RouterRowRules {
public:
    // ".id", else "id"; empty when neither is there.
    static QString idOf(const RouterRow& row);
    // The ".id" of the first row; empty when there is no row or it has none.
    static QString firstItemId(const RouterRows& rows);

    // A log entry about a hotspot login: "topics" contains "hotspot" and "message" contains
    // "login", both without regard to case (a missing value is empty).
    static bool isFailedLoginEntry(const RouterRow& row);
    // The entries that pass, in the log's order.
    static RouterRows filterFailedLogins(RouterRows rows);

    // The registration tables of the poll sources ("wifi", "wlan", "capsman"), in the order
    // given, merged to one row per client MAC address: rows without a MAC address, and MAC
    // addresses seen before from any source (compared trimmed, without regard to case), are left
    // out; each kept row gets "_source". A capsman row with "rx-signal" and no "signal" also gets
    // "signal".
    static RouterRows mergeWirelessClients(const std::vector<std::pair<QString, RouterRows>>& sources);

    // The interface rows, each given the "rx-broadcast" counter of the ethernet row of the same
    // name when there is one (the counter lives in the ethernet statistics, not the interface list).
    static RouterRows joinBroadcastCounters(const RouterRows& interfaces, const RouterRows& ethernetStats);

    // The failure text of an unblock that could not remove every blocked binding of a device:
    // the bindings that stayed (each with its reason) and those already gone.
    static QString unblockFailedMessage(const QString& mac, const QStringList& failures, const QStringList& removed);

    // The router script that disables the interface with this item id, waits 4 s on the router and
    // enables it again. The id must pass RouterOsText::isItemId: no outside text enters the script.
    static QString interfaceRestartScript(const QString& itemId);
};

}  // namespace kiv
