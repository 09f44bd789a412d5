// The fleet's input side: the update operations that the state loop calls with router rows, the
// indexes rebuilt from them, and the two row builders behind getStats. Bad router data falls
// back (0, "unknown", no time) and never throws.

#include "modem_fleet_service.h"

#include "core/data/local/analytics_database.h"
#include "core/data/local/app_database.h"
#include "core/network/router_os_text.h"
#include "core/utils/clock.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>
#include <string_view>

namespace kiv {

namespace {

// A row's value as trimmed text; the fallback when missing.
QString field(const RouterRow& row, const char* key, const QString& fallback = {})
{
    // The fallback is trimmed as well. With no fallback a missing key gives an empty text, so
    // callers test isEmpty() for both a missing and a blank value.
    return rowText(row, key, fallback).trimmed();
}

// A row's value as UTF-8 text (a number or flag in its JSON form), the fallback when missing.
// The registration table has a row per client: its numbers are read without QString copies.
std::string rowUtf8(const RouterRow& row, const char* key, const char* fallback = "")
{
    const auto it = row.find(key);
    // A JSON null counts as missing. Otherwise dump() below would hand the text "null" to the
    // number readers.
    if (it == row.end() || it->is_null())
        return fallback;
    return it->is_string() ? it->get_ref<const std::string&>() : it->dump();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A whole text as a 64-bit integer with an optional sign; none when anything else is in it.
std::optional<std::int64_t> parseInteger(std::string_view text)
{
    // std::from_chars takes a minus sign but no plus. The plus goes only when a digit follows, so
    // "+5" reads as 5 while "+-5" stays unreadable.
    if (text.size() > 1 && text[0] == '+' && isDigit(text[1]))
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The error code covers an empty text and a value beyond 64 bits; the end check covers
    // trailing characters such as "12ab", where from_chars alone would report success with 12.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The digits and minus signs of a text as an integer, 0 when unreadable ("38dB" -> 38).
std::int64_t strippedInteger(const std::string& text)
{
    std::string digits;
    // A minus that ends up between digits makes the collected text unreadable: "-40dB" gives -40,
    // but "40-45" keeps all its characters, fails in parseInteger and gives 0.
    for (const char c : text)
        if (isDigit(c) || c == '-')
            digits += c;
    return parseInteger(digits).value_or(0);
}

// Signal strength in dBm ("-67", "-67dBm@6Mbps": its first number) as a signal-to-noise estimate
// over a -95 dBm floor, 1..60; 0 when there is no reading.
std::int64_t snrFromSignal(const std::string& text)
{
    std::size_t start = 0;
    // Stops at the first digit, or at a minus directly before a digit, so a lone dash in front of
    // the reading is passed over. "-67dBm@6Mbps" starts at 0 and ends at 3, which leaves "-67" and
    // drops the rate.
    while (start < text.size() && !isDigit(text[start]) &&
           !(text[start] == '-' && start + 1 < text.size() && isDigit(text[start + 1])))
        ++start;
    if (start == text.size())
        return 0;
    std::size_t end = start + 1;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    const std::int64_t g = parseInteger(std::string_view(text).substr(start, end - start)).value_or(0);
    // Zero, positive values and anything at or below the floor count as no reading. This also
    // catches the 0 that stands for an unreadable number.
    if (g >= 0 || g <= -95)
        return 0;
    // -67 gives 28 and -94 gives 1; -20 would give 75 and is capped at 60.
    return std::clamp<std::int64_t>(g + 95, 1, 60);
}

// A byte count as text in units of kBytesPerGb, 0 when unreadable. Blanks are cut first because
// parseInteger refuses them, so both halves of "100, 200" can be read.
double gbOf(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return static_cast<double>(parseInteger(text).value_or(0)) / ModemFleetService::kBytesPerGb;
}

bool isGatewayAddress(const QString& address) { return address.endsWith(QLatin1String(".1")); }

}  // namespace

// Gives no value for a text that cannot be read as a date; updateInterfaceDetails then stores no
// link-up time for that interface.
std::optional<QDateTime> ModemFleetService::parseMikroTikTimestamp(const QString& text)
{
    return RouterOsText::tryParseDate(text);
}

// ---- update operations ----

void ModemFleetService::updateRealWirelessClients(const RouterRows& rows)
{
    // Must be read before the clear below: the end of the method compares it with the new state to
    // detect that wireless data has come back.
    const bool hadHardware = !m_hardware.empty();
    m_names.clientMacToIface.clear();
    m_names.clientMacToIface.reserve(static_cast<qsizetype>(rows.size()));
    // Only the current figures start over. m_hardwareSeen keeps the last figures of interfaces
    // absent from these rows, and buildFromHardwareData shows them with their older time.
    m_hardware.clear();
    for (const RouterRow& row : rows) {
        // The upper-case, trimmed MAC is the look-up key. buildFromHardwareData brings session
        // MACs to the same form, so a change here has to be made there too.
        const QString mac = rowText(row, "mac-address").toUpper().trimmed();
        if (mac.isEmpty())
            continue;
        const QString iface = rowText(row, "interface", QStringLiteral("unknown"));
        // When a MAC comes twice, the later row decides its interface here, while both rows still
        // add to the hardware figures below.
        m_names.clientMacToIface.insert(mac, iface);

        std::int64_t snr = strippedInteger(rowUtf8(row, "signal-to-noise", "0"));
        // 0 means missing, unreadable or really zero; in each case the estimate from the signal
        // strength takes its place.
        if (snr == 0) {
            // The presence test has to come first, because operator[] on a constant JSON object
            // requires an existing key. "signal" is preferred, and "signal-strength" is read only
            // when it is missing or null.
            const bool hasSignal = row.contains("signal") && !row["signal"].is_null();
            snr = snrFromSignal(hasSignal ? rowUtf8(row, "signal") : rowUtf8(row, "signal-strength"));
        }
        const std::int64_t ccq = strippedInteger(rowUtf8(row, "tx-ccq", "0"));
        double firstGb = 0.0;
        double secondGb = 0.0;
        const std::string bytes = rowUtf8(row, "bytes");
        const std::size_t comma = bytes.find(',');
        // Exactly one comma is accepted: "1000,2000" is split into two counts, while "1000" or
        // "1,2,3" leaves both at 0.
        if (comma != std::string::npos && bytes.find(',', comma + 1) == std::string::npos) {
            firstGb = gbOf(std::string_view(bytes).substr(0, comma));
            secondGb = gbOf(std::string_view(bytes).substr(comma + 1));
        }
        ApHardwareStats& stats = m_hardware.slot(iface);
        stats.interfaceName = iface;
        // Quality and traffic figures alternate in the argument list. All are numbers that convert
        // into one another, so a swapped pair would still compile.
        stats.addClient(ccq, firstGb, snr, secondGb);
    }
    // Set before the loop, which stamps the interfaces with it.
    m_lastUpdate = clock().now();
    for (const auto& [iface, stats] : m_hardware) {
        // The first-seen time is written once and then kept, since it can serve as a row's link-up
        // time; the record in m_hardwareSeen is replaced on each update.
        if (!m_firstSeen.contains(iface))
            m_firstSeen.set(iface, m_lastUpdate);
        m_hardwareSeen.set(iface, HardwareSeen{stats, m_lastUpdate});
    }
    // Wireless data after a time without it: the next tick writes at once.
    if (!hadHardware && !m_hardware.empty())
        m_lastSnapshotAt.reset();
    dropDerivedCaches();
}

void ModemFleetService::updateArpTable(const RouterRows& rows)
{
    // The two ARP maps mirror the current rows only. m_apMacRegistry is not cleared, so an
    // interface that leaves the ARP table still has a known MAC.
    m_ifaceIp.clear();
    m_ifaceArpMac.clear();
    // Each interface keeps the first address that reaches it, except that an address ending in
    // ".1" (the gateway) gives way to the first later one that does not. The winner's MAC is the
    // AP's: a gateway row that lost does not leave its MAC behind.
    struct Winner {
        QString address;
        QString mac;
    };
    IndexedMap<Winner> winners;
    for (const RouterRow& row : rows) {
        const QString iface = field(row, "interface");
        const QString address = field(row, "address");
        if (iface.isEmpty() || address.isEmpty() || address == QLatin1String("0.0.0.0"))
            continue;
        const Winner* current = winners.find(iface);
        if (current && !(isGatewayAddress(current->address) && !isGatewayAddress(address)))
            continue;
        winners.set(iface, Winner{address, field(row, "mac-address").toUpper()});
    }
    OrderedMap<QString, QString> changed;
    for (const auto& [iface, winner] : winners) {
        // The address is kept even when the winning row has no MAC; only the MAC steps below are
        // skipped then.
        m_ifaceIp.set(iface, winner.address);
        if (winner.mac.isEmpty())
            continue;
        m_ifaceArpMac.set(iface, winner.mac);
        // Only MACs that differ from the registry are collected, so an unchanged ARP table causes
        // no database write.
        if (m_apMacRegistry.value(iface) != winner.mac) {
            m_apMacRegistry.set(iface, winner.mac);
            changed.set(iface, winner.mac);
        }
    }
    // Without a database the registry is still updated in memory; only the upsert is left out.
    if (!changed.empty() && m_db)
        startJob(AnalyticsDatabase(*m_db).upsertApMacs(std::move(changed)));
    // Needed even when no MAC changed in the registry, because the ARP map was rebuilt. It drops
    // the derived caches too.
    rebuildMacToIfaceIndex();
}

void ModemFleetService::updateInterfaceDetails(const RouterRows& rows)
{
    m_ifaceMac.clear();
    m_ifaceType.clear();
    m_ifaceLinkUp.clear();
    // The same link-up texts come every cycle, and reading a local time costs a time-zone look-up.
    QHash<QString, std::optional<QDateTime>> readTexts;
    for (const RouterRow& row : rows) {
        const QString name = field(row, "name");
        if (name.isEmpty())
            continue;
        const QString type = field(row, "type").toLower();
        if (!type.isEmpty())
            m_ifaceType.set(name, type);
        const QString mac = field(row, "mac-address").toUpper();
        if (!mac.isEmpty())
            m_ifaceMac.set(name, mac);
        const QString linkUpText = field(row, "last-link-up-time");
        // This skips the rest of the row, so type and MAC have to be stored before it.
        if (linkUpText.isEmpty())
            continue;
        // Texts read in the previous cycle are reused. An unreadable text is remembered as well,
        // as an entry without a value, and is not parsed again.
        const auto known = m_linkUpTexts.constFind(linkUpText);
        const std::optional<QDateTime> linkUp =
            known != m_linkUpTexts.cend() ? *known : parseMikroTikTimestamp(linkUpText);
        readTexts.insert(linkUpText, linkUp);
        if (linkUp)
            m_ifaceLinkUp.set(name, *linkUp);
    }
    // The cache is replaced, not extended: it holds just the texts of this cycle and does not grow
    // as link-up times change.
    m_linkUpTexts = std::move(readTexts);
    rebuildTopologyIndexes();
}

void ModemFleetService::updateKnownHotspotServers(const RouterRows& rows)
{
    // Nothing is cleared first, so a server missing from later rows stays known. The list keeps
    // the order of arrival and the set guards against duplicates.
    for (const RouterRow& row : rows) {
        const QString name = field(row, "name");
        if (name.isEmpty())
            continue;
        if (!m_knownServerSet.contains(name)) {
            m_knownServerSet.insert(name);
            m_knownServers << name;
        }
        const QString iface = field(row, "interface");
        if (iface.isEmpty())
            continue;
        m_serverToIface.set(name, iface);
        m_names.serverToIfaceLower.insert(name.toLower(), iface);
        const QString lower = iface.toLower();
        // Here the first spelling stays. rebuildTopologyIndexes later lets the router's own
        // interface names replace spellings that came from servers.
        if (!m_names.canonicalIfaceByLower.contains(lower))
            m_names.canonicalIfaceByLower.insert(lower, iface);
    }
    dropDerivedCaches();
}

void ModemFleetService::updateUserToApMapping(QHash<QString, QString> macToAp, QHash<QString, QString> userToAp)
{
    m_names.umMacToAp = std::move(macToAp);
    m_names.umUserToAp = std::move(userToAp);
    dropDerivedCaches();
}

void ModemFleetService::updateRealSessions(std::vector<ActiveSession> sessions)
{
    // A new constant list replaces the old one instead of changing it, so a holder of the earlier
    // pointer keeps an unchanged list.
    m_liveSessions = std::make_shared<const std::vector<ActiveSession>>(std::move(sessions));
    // Comes after the new list is in place and before the steps below, so that they do not meet
    // results derived from the previous sessions.
    dropDerivedCaches();
    processSessionDeltas();
    // Set after the deltas: on entry to processSessionDeltas, m_lastUpdate still holds the time of
    // the update before.
    m_lastUpdate = clock().now();
    ++m_updateCount;
    tickRingBuffer(false);
    seedActiveSessionsToday();
    trackDailyUsers();
}

// ---- indexes ----

void ModemFleetService::rebuildTopologyIndexes()
{
    m_names.canonicalIfaceByLower.clear();
    m_ifaceTypeByLower.clear();
    // Server rows go in first and fill gaps only; the interface names below overwrite them. If a
    // server refers to "WLAN1" and the router lists "wlan1", the canonical spelling ends up as
    // "wlan1".
    for (const auto& [server, iface] : m_serverToIface) {
        if (iface.isEmpty())
            continue;
        const QString lower = iface.toLower();
        if (!m_names.canonicalIfaceByLower.contains(lower))
            m_names.canonicalIfaceByLower.insert(lower, iface);
    }
    for (const auto& [name, mac] : m_ifaceMac)
        m_names.canonicalIfaceByLower.insert(name.toLower(), name);
    // Names are taken from the types as well as the MACs, since an interface may have only one of
    // the two.
    for (const auto& [name, type] : m_ifaceType) {
        m_names.canonicalIfaceByLower.insert(name.toLower(), name);
        m_ifaceTypeByLower.insert(name.toLower(), type);
    }
    rebuildMacToIfaceIndex();
}

void ModemFleetService::rebuildMacToIfaceIndex()
{
    // An ARP MAC wins over the registry, the registry over an interface's own MAC.
    m_names.macToIface.clear();
    // The order of this list is the priority: the first source to claim a MAC keeps it, as later
    // ones are inserted only when the key is absent.
    for (const IndexedMap<QString>* source : {&m_ifaceArpMac, &m_apMacRegistry, &m_ifaceMac}) {
        for (const auto& [iface, mac] : *source) {
            // "aa-bb-cc-dd-ee-ff" and "AA:BB:CC:DD:EE:FF" become the same key.
            const QString normalised = mac.toUpper().replace(QLatin1Char('-'), QLatin1Char(':'));
            if (!normalised.isEmpty() && !m_names.macToIface.contains(normalised))
                m_names.macToIface.insert(normalised, iface);
        }
    }
    dropDerivedCaches();
}

// ---- rows ----

QDateTime ModemFleetService::firstSeenCi(const QString& key)
{
    // Looks the key up without regard to case and records m_lastUpdate when there is none, so
    // later calls give the same time.
    if (const QDateTime* seen = m_firstSeen.findCi(key))
        return *seen;
    m_firstSeen.set(key, m_lastUpdate);
    return m_lastUpdate;
}

// Fills what server and wireless rows share. The link-up time and the signal averages are left to
// the callers. alias may be null; the name then comes from humanize() and the zone from
// defaultZone.
ModemFleetStat ModemFleetService::baseRow(const QString& key, bool ignoreCase, const ModemAlias* alias,
                                          const QString& defaultZone, const SrvAccum& sums, std::int64_t users,
                                          const QDateTime& lastSeen) const
{
    // Server keys come from session and server names, whose case may differ from the interface's,
    // so serverRow asks for a look-up without case; wirelessRow uses the exact name.
    const auto entry = [&](const IndexedMap<QString>& map) -> const QString* {
        return ignoreCase ? map.findCi(key) : map.find(key);
    };
    ModemFleetStat row;
    const QString* arpMac = entry(m_ifaceArpMac);
    const QString* registryMac = entry(m_apMacRegistry);
    if (arpMac && !arpMac->isEmpty())
        row.macAddress = *arpMac;
    else if (registryMac && !registryMac->isEmpty())
        row.macAddress = *registryMac;
    else
        row.macAddress = key;
    const QString* ip = entry(m_ifaceIp);
    row.ipAddress = ip ? *ip : key;
    row.apKey = key;
    row.displayName = alias ? alias->friendlyName : humanize(key);
    row.zone = alias ? alias->zone : defaultZone;
    row.detailedAddress = alias ? alias->detailedAddress : QString();
    // The directions cross over here: the sessions' outgoing bytes become the row's rx and the
    // incoming ones its tx.
    row.rxGb = sums.outGb;
    row.txGb = sums.inGb;
    row.users = users;
    row.lastSeen = lastSeen;
    return row;
}

ModemFleetStat ModemFleetService::serverRow(const QString& key, const std::optional<ModemAlias>& alias,
                                            const SrvAccum& sums, std::int64_t users,
                                            const std::optional<QDateTime>& earliestLogin)
{
    ModemFleetStat row = baseRow(key, true, alias ? &*alias : nullptr, QStringLiteral("Hotspot Server"), sums, users,
                                 m_lastUpdate);
    // The interface's reported link-up time comes first, then the earliest login among the row's
    // sessions, then the time the key was first seen. The last step may add an entry to
    // m_firstSeen.
    if (const QDateTime* linkUp = m_ifaceLinkUp.findCi(key))
        row.linkUpSince = *linkUp;
    else if (earliestLogin)
        row.linkUpSince = *earliestLogin;
    else
        row.linkUpSince = firstSeenCi(key);
    return row;
}

ModemFleetStat ModemFleetService::wirelessRow(const QString& iface, const ApHardwareStats& hw, const SrvAccum& sums,
                                              std::int64_t users, const QDateTime& lastSeen)
{
    ModemFleetStat row = baseRow(iface, false, m_names.aliases.find(iface), iface, sums, users, lastSeen);
    // The averages are taken over all clients, including those whose reading was 0. The test
    // avoids a division by zero.
    row.avgSnr = hw.clients == 0 ? 0 : hw.snrSum / hw.clients;
    row.avgCcq = hw.clients == 0 ? 0 : hw.ccqSum / hw.clients;
    if (const QDateTime* linkUp = m_ifaceLinkUp.find(iface)) {
        row.linkUpSince = *linkUp;
    } else if (const QDateTime* seen = m_firstSeen.find(iface)) {
        // There is no step for login times here, unlike in serverRow: an interface without a
        // link-up time goes straight to its first-seen time.
        row.linkUpSince = *seen;
    } else {
        m_firstSeen.set(iface, m_lastUpdate);
        row.linkUpSince = m_lastUpdate;
    }
    return row;
}

std::vector<ModemFleetStat> ModemFleetService::buildFromSessionServer(const QString& search)
{
    const std::vector<ActiveSession>& sessions = *m_liveSessions;
    // Runs parallel to the sessions: keys[i] belongs to sessions[i], and the grouping below relies
    // on that.
    const std::vector<QString>& keys = sessionKeys();

    // Lower-case key -> key as first registered, in order.
    QStringList indexOrder;
    QHash<QString, QString> index;
    QHash<QString, QString> canonicalOf;  // one canonicalisation per distinct name
    const auto registerName = [&](const QString& name) {
        auto known = canonicalOf.constFind(name);
        if (known == canonicalOf.cend())
            known = canonicalOf.insert(name, canonicalApKey(name));
        const QString& key = *known;
        if (key.isEmpty())
            return;
        const QString lower = key.toLower();
        if (!index.contains(lower)) {
            index.insert(lower, key);
            indexOrder << key;
        }
    };
    // Session keys are registered before the known servers, so the order and spelling of the
    // sessions win; a server without sessions still gets an entry after them.
    for (const QString& k : keys)
        registerName(k);
    for (const QString& server : m_knownServers)
        registerName(server);
    if (index.isEmpty())
        return {};

    const UmbrellaDeduplication umbrella = computeUmbrellaDeduplication(indexOrder, keys);
    IndexedMap<std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const QString& k = keys[i];
        // A key with no redirect stays as it is. The target is then turned into its registered
        // spelling, so that sessions differing only in case share one group; a target that is not
        // in the index keeps its own spelling.
        const QString target = umbrella.redirect.value(k.toLower(), k);
        groups.slot(index.value(target.toLower(), target)).push_back(i);
    }

    QStringList rowKeys;
    QSet<QString> taken;
    for (const QString& key : indexOrder) {
        const std::vector<std::size_t>* group = groups.find(key);
        // A hidden umbrella key loses its row only when no session is left in its group, so no
        // users vanish from the list.
        if (umbrella.hidden.contains(key.toLower()) && (!group || group->empty()))
            continue;
        taken.insert(key);
        rowKeys << key;
    }
    // Picks up groups whose key is not among the registered ones, so their sessions are still
    // counted.
    for (const auto& [key, group] : groups) {
        if (!taken.contains(key)) {
            taken.insert(key);
            rowKeys << key;
        }
    }

    std::vector<ModemFleetStat> rows;
    rows.reserve(static_cast<std::size_t>(rowKeys.size()));
    for (const QString& key : rowKeys) {
        SrvAccum sums;
        std::int64_t users = 0;
        std::optional<QDateTime> earliestLogin;
        // A key without a group still gets a row, with zero users and zero traffic.
        if (const std::vector<std::size_t>* group = groups.find(key)) {
            users = static_cast<std::int64_t>(group->size());
            std::int64_t bytesIn = 0;
            std::int64_t bytesOut = 0;
            for (std::size_t i : *group) {
                const ActiveSession& s = sessions[i];
                bytesIn += s.bytesIn;
                bytesOut += s.bytesOut;
                if (s.loginTime && (!earliestLogin || *s.loginTime < *earliestLogin))
                    earliestLogin = s.loginTime;
            }
            // Bytes are added as integers and converted once, which keeps rounding out of the sum.
            sums.inGb = static_cast<double>(bytesIn) / kBytesPerGb;
            sums.outGb = static_cast<double>(bytesOut) / kBytesPerGb;
        }
        rows.push_back(serverRow(key, lookupAlias(key), sums, users, earliestLogin));
    }
    applyFilters(rows, search);
    return rows;
}

std::vector<ModemFleetStat> ModemFleetService::buildFromHardwareData(const QString& search)
{
    m_clientMacToIfaceSnapshot = m_names.clientMacToIface;
    const std::vector<ActiveSession>& sessions = *m_liveSessions;
    const std::vector<QString>& keys = sessionKeys();

    QHash<QString, std::int64_t> serverCounts;  // lower-case session key
    QHash<QString, SrvAccum> serverData;
    QHash<QString, std::int64_t> macCounts;  // wireless interface
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const ActiveSession& s = sessions[i];
        const QString k = keys[i].toLower();
        ++serverCounts[k];
        SrvAccum& sums = serverData[k];
        sums.inGb += static_cast<double>(s.bytesIn) / kBytesPerGb;
        sums.outGb += static_cast<double>(s.bytesOut) / kBytesPerGb;
        // A session without a MAC gives an empty text and is left out of the count by interface,
        // but it has already been counted under its session key.
        const QString mac = s.macAddress.value_or(QString()).toUpper().trimmed();
        const auto iface = m_names.clientMacToIface.constFind(mac);
        if (!mac.isEmpty() && iface != m_names.clientMacToIface.cend())
            ++macCounts[*iface];
    }
    // The alias key first, else the interface key.
    const auto liveCount = [&](const QString& ifaceKey, const QString& aliasKey) -> std::int64_t {
        // The counts are not added together: if sessions exist under both the alias and the
        // interface name, only those of the alias are taken.
        if (!aliasKey.isEmpty() && serverCounts.contains(aliasKey))
            return serverCounts.value(aliasKey);
        return serverCounts.value(ifaceKey, 0);
    };
    const auto dataOf = [&](const QString& ifaceKey, const QString& aliasKey) -> SrvAccum {
        if (!aliasKey.isEmpty() && serverData.contains(aliasKey))
            return serverData.value(aliasKey);
        return serverData.value(ifaceKey);
    };

    QSet<QString> seen;
    std::vector<ModemFleetStat> rows;
    const auto addWireless = [&](const QString& iface, const ApHardwareStats& hw, const QDateTime& lastSeen,
                                 bool current) {
        const QString ifaceKey = iface.trimmed().toLower();
        const ModemAlias* alias = m_names.aliases.find(iface);
        const QString aliasKey = alias ? alias->friendlyName.trimmed().toLower() : QString();
        // Only remembered interfaces are skipped when their name is taken, for example by the
        // alias of a current one. Interfaces with live hardware data get their row regardless.
        if (!current && seen.contains(ifaceKey))
            return;
        // Sessions matched by client MAC are the first choice, and the session key is used when
        // that gives 0. A remembered interface has no current clients and goes straight to the
        // key.
        std::int64_t users = current ? macCounts.value(iface, 0) : 0;
        if (users == 0)
            users = liveCount(ifaceKey, aliasKey);
        seen.insert(ifaceKey);
        // The alias is marked as well, so that a hotspot server bearing the same name does not add
        // a second row below.
        if (!aliasKey.isEmpty())
            seen.insert(aliasKey);
        rows.push_back(wirelessRow(iface, hw, dataOf(ifaceKey, aliasKey), users, lastSeen));
    };
    // Current interfaces have to go before the remembered ones, whose check depends on the names
    // marked here.
    for (const auto& [iface, hw] : m_hardware)
        addWireless(iface, hw, m_lastUpdate, true);
    for (const auto& [iface, record] : m_hardwareSeen)
        if (!m_hardware.contains(iface))
            addWireless(iface, record.hw, record.lastSeen, false);

    for (const QString& name : m_knownServers) {
        const QString key = canonicalApKey(name);
        if (key.isEmpty())
            continue;
        const QString nameKey = name.trimmed().toLower();
        const QString lowerKey = key.toLower();
        // Either form is enough to skip the server: its own name or the canonical key, which may
        // be the interface already shown as a wireless row.
        if (seen.contains(nameKey) || seen.contains(lowerKey))
            continue;
        std::int64_t users = serverCounts.value(lowerKey, 0);
        if (users == 0)
            users = serverCounts.value(nameKey, 0);
        // An umbrella server or bridge without users adds no row of its own beside real APs.
        if (!rows.empty() && users == 0 && (isGenericHotspotServerName(key) || isBridgeInterface(key)))
            continue;
        std::optional<ModemAlias> alias = lookupAlias(key);
        if (!alias)
            alias = lookupAlias(name);
        // Chosen by the presence of data, not by the user count: the canonical key wins if
        // sessions exist under it, else the server's own name is tried, which gives zero sums when
        // absent.
        const SrvAccum sums = serverData.contains(lowerKey) ? serverData.value(lowerKey) : serverData.value(nameKey);
        seen.insert(nameKey);
        seen.insert(lowerKey);
        // No earliest login is passed, so without a reported link-up time the row shows when the
        // key was first seen.
        rows.push_back(serverRow(key, alias, sums, users, std::nullopt));
    }
    applyFilters(rows, search);
    return rows;
}

}  // namespace kiv
