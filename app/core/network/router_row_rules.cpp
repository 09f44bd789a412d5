/*
 * Filters, merges and joins router rows and builds two texts from them, an error message and a
 * restart script. The functions share no state, and the ones that return rows keep the order of
 * their input. Clients are matched by normalized MAC address and interfaces by exact name; in both
 * cases the first row with a key wins.
 */
#include "router_row_rules.h"

#include "core/network/router_os_text.h"

#include <QHash>
#include <QSet>

#include <stdexcept>

namespace kiv {

QString RouterRowRules::idOf(const RouterRow& row)
{
    // A ".id" that is present decides even when its text is empty; "id" is then not looked at.
    if (row.contains(".id"))
        return rowText(row, ".id");
    return rowText(row, "id");
}

// Unlike idOf, this does not fall back to "id".
QString RouterRowRules::firstItemId(const RouterRows& rows)
{
    return rows.empty() ? QString() : rowText(rows.front(), ".id");
}

bool RouterRowRules::isFailedLoginEntry(const RouterRow& row)
{
    return rowText(row, "topics").toLower().contains(QLatin1String("hotspot")) &&
           rowText(row, "message").toLower().contains(QLatin1String("login"));
}

// Takes the rows by value, so the kept ones can be moved out instead of copied.
RouterRows RouterRowRules::filterFailedLogins(RouterRows rows)
{
    RouterRows kept;
    for (RouterRow& row : rows)
        if (isFailedLoginEntry(row))
            kept.push_back(std::move(row));
    return kept;
}

RouterRows RouterRowRules::mergeWirelessClients(const std::vector<std::pair<QString, RouterRows>>& sources)
{
    RouterRows merged;
    // Lives across all sources, so the order of sources is their priority: a client listed under
    // both "wifi" and "capsman" keeps the "wifi" row if that source comes first.
    QSet<QString> seen;
    for (const auto& [source, rows] : sources) {
        for (const RouterRow& row : rows) {
            const QString mac = RouterOsText::normalizeMac(rowText(row, "mac-address"));
            if (mac.isEmpty() || seen.contains(mac))
                continue;
            seen.insert(mac);
            RouterRow copy = row;
            copy["_source"] = source.toStdString();
            // A "signal" the row already has is not overwritten, and "rx-signal" stays beside the
            // copy.
            if (source == QLatin1String("capsman") && !copy.contains("signal") && copy.contains("rx-signal"))
                copy["signal"] = copy["rx-signal"];
            merged.push_back(std::move(copy));
        }
    }
    return merged;
}

RouterRows RouterRowRules::joinBroadcastCounters(const RouterRows& interfaces, const RouterRows& ethernetStats)
{
    // Holds just the counter value per name, so that each interface needs one lookup and not a
    // pass over the statistics.
    QHash<QString, RouterRow> counterByName;
    for (const RouterRow& row : ethernetStats) {
        const auto it = row.find("rx-broadcast");
        const QString name = rowText(row, "name");
        if (it != row.end() && !name.isEmpty() && !counterByName.contains(name))
            counterByName.insert(name, *it);
    }
    RouterRows joined;
    joined.reserve(interfaces.size());
    for (const RouterRow& row : interfaces) {
        RouterRow copy = row;
        const auto counter = counterByName.constFind(rowText(row, "name"));
        // A counter found here replaces one the interface row may already carry; rows without a
        // match go through unchanged.
        if (counter != counterByName.constEnd())
            copy["rx-broadcast"] = *counter;
        joined.push_back(std::move(copy));
    }
    return joined;
}

QString RouterRowRules::unblockFailedMessage(const QString& mac, const QStringList& failures,
                                             const QStringList& removed)
{
    // With two failures and nothing removed the text ends "first; second. Removed: none."
    return QStringLiteral("Could not remove every blocked binding of ") + RouterOsText::normalizeMac(mac) +
           QStringLiteral(": ") + failures.join(QStringLiteral("; ")) + QStringLiteral(". Removed: ") +
           (removed.isEmpty() ? QStringLiteral("none") : removed.join(QStringLiteral(", "))) + QLatin1Char('.');
}

QString RouterRowRules::interfaceRestartScript(const QString& itemId)
{
    // Must come before the id is joined into the script, since the text below is built without
    // quoting.
    if (!RouterOsText::isItemId(itemId))
        throw std::invalid_argument("not a router item id: " + itemId.toStdString());
    // Disable and enable travel in one script, so bringing the interface back needs no second
    // request over a link that the first step may have cut.
    return QStringLiteral("/interface disable ") + itemId + QStringLiteral("; :delay 4s; /interface enable ") +
           itemId;
}

}  // namespace kiv
