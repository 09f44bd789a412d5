// The fleet model: the instance, init, the look-ups from names and sessions to access points,
// the umbrella folding and the operator's aliases.

#include "modem_fleet_service.h"

#include "core/data/local/analytics_database.h"
#include "core/data/local/app_database.h"
#include "core/observability/debug_log.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"

#include <QRegularExpression>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace kiv {

namespace {

const QString kFleetServiceTag = QStringLiteral("ModemFleetService");

// Holds the one service in a function-local static, created on first use. The pointer starts null
// and is null again after resetForTests(), and instance() takes that as the sign to build a
// service.
std::unique_ptr<ModemFleetService>& global()
{
    static std::unique_ptr<ModemFleetService> service;
    return service;
}

// Meant for names already trimmed and lower-cased: "bridge1" and "bridge-lan" match, "bridgehead"
// does not. The bare word "bridge" does not match either, so isBridgeInterface() compares it
// separately.
const QRegularExpression kBridgePrefixRe(QStringLiteral("^bridge[-_0-9]"));
// "hotspot" and "hotspot12" match; "hotspot-lobby" does not, because only digits may follow.
const QRegularExpression kGenericHotspotRe(QStringLiteral("^hotspot[0-9]*$"));

// A missing member and one that is not a string both give an empty string, so a damaged alias
// entry loses that field instead of throwing.
QString jsonText(const nlohmann::ordered_json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get_ref<const std::string&>());
}

}  // namespace

// Integers and doubles alternate in the parameter list and convert into each other silently, so
// swapped arguments would still compile. The fields are running sums; an average needs a division
// by clients, which is 0 until the first call.
void ApHardwareStats::addClient(std::int64_t ccq, double firstGb, std::int64_t snr, double secondGb)
{
    ++clients;
    ccqSum += ccq;
    bytes0Gb += firstGb;
    snrSum += snr;
    bytes1Gb += secondGb;
}

// The check and the creation take no lock, which relies on the callers staying on the UI thread.
ModemFleetService& ModemFleetService::instance()
{
    if (!global())
        global() = std::make_unique<ModemFleetService>();
    return *global();
}

// References obtained from instance() earlier dangle after this call.
void ModemFleetService::resetForTests() { global().reset(); }

// The live list starts as an empty vector, not a null pointer, because the methods dereference it
// without a check. The 1970 ring date makes the first tickRingBuffer() see a change of day.
ModemFleetService::ModemFleetService()
    : m_liveSessions(std::make_shared<const std::vector<ActiveSession>>()),
      m_lastUpdate(clock().now()),
      m_ringDate(1970, 1, 1)
{
}

ModemFleetService::~ModemFleetService() = default;

void ModemFleetService::init(AppDatabase& database)
{
    m_db = &database;
    // seedActiveSessionsToday() does nothing while this count is 1 or less, so going back to 0
    // holds the estimates off again after each attach. Clearing the seed hour lets the current
    // hour be seeded for the new database.
    m_updateCount = 0;
    m_lastSeedHour.reset();
    // Another database may have been attached: the names written today are the old file's.
    m_dailyUsersDate.clear();
    m_dailyUsersWritten.clear();

    const QPointer<AppDatabase> db(&database);
    startJob(AnalyticsDatabase(database).pruneOldSnapshots(clock().now().addSecs(-31'536'000)));
    // Set before loadAliases() is called, since the coroutine may run to its end before the call
    // returns and clears the flag there. Set afterwards, the flag could stay on and hold back
    // later saves. The raised token makes an older load drop its result.
    m_aliasLoadPending = true;
    startJob(loadAliases(db, ++m_aliasLoadToken));
    startJob(loadApMacRegistry(db));
    if (!m_liveSessions->empty() || !m_hardware.empty())
        tickRingBuffer(true);
}

std::vector<ModemFleetStat> ModemFleetService::getStats(const QString& search)
{
    return m_hardware.empty() ? buildFromSessionServer(search) : buildFromHardwareData(search);
}

// Null before init(), and null again once the attached database object has been destroyed.
AppDatabase* ModemFleetService::database() const { return m_db.data(); }

std::vector<ActiveSession> ModemFleetService::liveSessions() const { return *m_liveSessions; }

// Changes no data: the higher revision and its signal only make listeners read the rows again.
void ModemFleetService::forceRefreshAfterInit()
{
    ++m_revision;
    emit revisionChanged(m_revision);
}

// ---- names to access points ----

QString ModemFleetService::canonicalApKey(const QString& name) const
{
    // A cached key holds only for the name tables it was computed from; dropDerivedCaches() must
    // run when those change.
    const auto cached = m_canonicalCache.constFind(name);
    if (cached != m_canonicalCache.cend())
        return *cached;
    QString key = m_names.computeCanonicalApKey(name);
    m_canonicalCache.insert(name, key);
    return key;
}

QString ModemFleetService::resolveApKeyForSession(const ActiveSession& session) const
{
    return canonicalApKey(m_names.rawApOf(session));
}

// Entry i belongs to session i of the live list, and the accounting loops index both with the same
// number. The returned reference lasts until dropDerivedCaches().
const std::vector<QString>& ModemFleetService::sessionKeys() const
{
    if (!m_sessionKeysCache) {
        std::vector<QString> keys;
        keys.reserve(m_liveSessions->size());
        for (const ActiveSession& s : *m_liveSessions)
            keys.push_back(resolveApKeyForSession(s));
        m_sessionKeysCache = std::move(keys);
    }
    return *m_sessionKeysCache;
}

// The three caches build on each other: canonical keys feed the session keys, and those feed the
// umbrella map. They are dropped together, since one left behind would bring old keys into the
// next results.
void ModemFleetService::dropDerivedCaches()
{
    m_umbrellaCache.reset();
    m_sessionKeysCache.reset();
    m_canonicalCache.clear();
}

QString ModemFleetService::effectiveSessionStatKey(const ActiveSession& session) const
{
    return effectiveKeyOf(session, resolveApKeyForSession(session));
}

QString ModemFleetService::effectiveKeyOf(const ActiveSession& session, const QString& key) const
{
    // The redirect map applies only while there is no wireless data; otherwise null is passed. The
    // map is built from the resolved keys and not from effective ones, so asking for it here
    // cannot lead back into this method.
    return m_names.effectiveKeyOf(session, key, m_hardware.empty() ? &getUmbrellaDeduplication() : nullptr);
}

QString ModemFleetService::displayNameOf(const QString& apKey) const { return m_names.displayNameOf(apKey); }

std::pair<QString, QString> ModemFleetService::resolveApIdentity(const ActiveSession& session) const
{
    // The display name is made from the key before the key is moved into the pair; the other order
    // would look up an emptied string.
    QString key = effectiveSessionStatKey(session);
    QString name = displayNameOf(key);
    return {std::move(key), std::move(name)};
}

QString ModemFleetService::resolveApNameForSession(const ActiveSession& session) const
{
    return resolveApIdentity(session).second;
}

std::function<QString(const ActiveSession&)> ModemFleetService::apNamer() const
{
    // The canonical keys already made are valid for these tables: the copy starts with them.
    std::optional<QHash<QString, QString>> redirect;
    // Copied out of the cache, because the reference returned would not survive
    // dropDerivedCaches().
    if (m_hardware.empty())
        redirect = getUmbrellaDeduplication();
    // Everything is captured by value and nothing refers to the service, so the function may
    // outlive it. The inserts below go to the function's own hashes and leave the service's cache
    // untouched.
    return [tables = m_names, redirect = std::move(redirect), canonical = m_canonicalCache,
            names = QHash<QString, QString>()](const ActiveSession& session) mutable {
        const QString raw = tables.rawApOf(session);
        auto known = canonical.constFind(raw);
        if (known == canonical.cend())
            known = canonical.insert(raw, tables.computeCanonicalApKey(raw));
        const QString key = tables.effectiveKeyOf(session, *known, redirect ? &*redirect : nullptr);
        auto name = names.constFind(key);
        if (name == names.cend())
            name = names.insert(key, tables.displayNameOf(key));
        return *name;
    };
}

std::optional<ModemAlias> ModemFleetService::lookupAlias(const QString& apKey) const
{
    // The alias is handed out as a copy, so the result stays valid when the table changes
    // afterwards.
    if (const ModemAlias* alias = m_names.aliases.findCi(apKey))
        return *alias;
    return std::nullopt;
}

bool ModemFleetService::isBridgeInterface(const QString& name) const
{
    const QString lower = name.toLower().trimmed();
    if (lower.isEmpty())
        return false;
    // A known interface type overrules the name: "lan" of type "bridge" is a bridge, while
    // "bridge-lan" of type "vlan" is not. The name decides only when no type is known.
    const auto type = m_ifaceTypeByLower.constFind(lower);
    if (type != m_ifaceTypeByLower.cend())
        return *type == QLatin1String("bridge");
    return lower == QLatin1String("bridge") || kBridgePrefixRe.match(lower).hasMatch();
}

bool ModemFleetService::isGenericHotspotServerName(const QString& name) const
{
    const QString lower = name.toLower().trimmed();
    // A generic-looking name that belongs to a known interface is a real access point and must not
    // be folded away.
    if (!kGenericHotspotRe.match(lower).hasMatch() || m_ifaceTypeByLower.contains(lower))
        return false;
    const auto canonical = m_names.canonicalIfaceByLower.constFind(lower);
    if (canonical == m_names.canonicalIfaceByLower.cend())
        return true;
    // The type and MAC tables are asked with the canonical spelling of the name. An entry in
    // either one is enough to make it a real interface.
    return !m_ifaceType.contains(*canonical) && !m_ifaceMac.contains(*canonical);
}

// ---- umbrella folding ----

UmbrellaDeduplication ModemFleetService::computeUmbrellaDeduplication(const QStringList& candidates,
                                                                      const std::vector<QString>& sessionKeys) const
{
    // Lower-case key -> first written form, in order.
    QStringList order;
    QHash<QString, QString> written;
    for (const QString& c : candidates) {
        if (c.isEmpty())
            continue;
        // Keys that differ only in case count as one and keep the spelling met first: "LAN"
        // followed by "lan" leaves one entry, written "LAN".
        const QString lower = c.toLower();
        if (!written.contains(lower)) {
            written.insert(lower, c);
            order << lower;
        }
    }
    UmbrellaDeduplication result;
    // A single key has nothing to fold into, so it stays visible even when its name is generic.
    if (order.size() < 2)
        return result;

    QSet<QString> withSessions;
    for (const QString& k : sessionKeys)
        if (!k.isEmpty())
            withSessions.insert(k.toLower());

    QStringList generic, bridges, others;
    for (const QString& lower : order) {
        // Tested before the bridge check, so that a generic server name is not counted among the
        // non-generic keys that decide the target below.
        if (isGenericHotspotServerName(lower))
            generic << lower;
        else if (isBridgeInterface(lower))
            bridges << lower;
        else
            others << lower;
    }

    const qsizetype nonGeneric = bridges.size() + others.size();
    if (!generic.isEmpty() && nonGeneric > 0) {
        // Only a single non-generic key can be a target. "hotspot1" beside "bridge-lan" is
        // redirected there; with "wlan1" present as well the choice is open, so "hotspot1" is
        // hidden without a redirect. With one non-generic key either bridges or others is empty,
        // the next block is skipped, and a target is never redirected itself.
        const QString target = nonGeneric == 1 ? written.value(bridges.isEmpty() ? others[0] : bridges[0]) : QString();
        for (const QString& g : generic) {
            result.hidden.insert(g);
            if (!target.isEmpty())
                result.redirect.insert(g, target);
        }
    }
    if (!bridges.isEmpty() && !others.isEmpty()) {
        // One other key that has sessions takes over the bridges: with "bridge-lan" and "ether2",
        // sessions of the bridge then count for "ether2".
        if (others.size() == 1 && withSessions.contains(others[0])) {
            for (const QString& b : bridges) {
                result.hidden.insert(b);
                result.redirect.insert(b, written.value(others[0]));
            }
        } else if (others.size() == 1) {
            // The only other key has no sessions, so a bridge that has some remains visible and
            // keeps them; idle bridges are hidden.
            for (const QString& b : bridges)
                if (!withSessions.contains(b))
                    result.hidden.insert(b);
        } else {
            // With several other keys nothing tells which one a bridge's sessions belong to, so no
            // redirect is made.
            for (const QString& b : bridges)
                result.hidden.insert(b);
        }
    }
    return result;
}

const QHash<QString, QString>& ModemFleetService::getUmbrellaDeduplication() const
{
    if (!m_umbrellaCache) {
        const std::vector<QString>& keys = sessionKeys();
        // Session keys come before the known servers, so where both name the same access point the
        // session's spelling becomes the target key. Servers without sessions still take part in
        // the choice.
        QStringList candidates;
        candidates.reserve(static_cast<qsizetype>(keys.size()) + m_knownServers.size());
        for (const QString& k : keys)
            candidates << k;
        for (const QString& server : m_knownServers)
            candidates << canonicalApKey(server);
        m_umbrellaCache = computeUmbrellaDeduplication(candidates, keys);
    }
    return m_umbrellaCache->redirect;
}

// ---- sessions of one row ----

std::vector<ActiveSession> ModemFleetService::getSessionsForStat(const ModemFleetStat& stat) const
{
    std::vector<ActiveSession> result;
    const QString key = stat.apKey.toLower().trimmed();
    // A row without a key has no sessions. Empty candidates are refused as well, so a session
    // lacking a server or port cannot match by accident.
    if (key.isEmpty())
        return result;
    const auto matches = [&key](const QString& candidate) {
        return !candidate.isEmpty() && candidate.toLower().trimmed() == key;
    };
    for (const ActiveSession& s : *m_liveSessions) {
        // Any one of the routes is enough: effective key, server, port, or the client's wireless
        // interface below. A session is added once per call, but the lists of two different rows
        // can overlap and should not be added up.
        if (matches(effectiveSessionStatKey(s)) || matches(canonicalApKey(s.server.value_or(QString()))) ||
            matches(canonicalApKey(s.nasPortId.value_or(QString())))) {
            result.push_back(s);
            continue;
        }
        const QString mac = s.macAddress.value_or(QString()).toUpper().trimmed();
        if (mac.isEmpty())
            continue;
        QString iface = m_names.clientMacToIface.value(mac);
        // The snapshot is asked only when the current registration table does not know the
        // client's MAC.
        if (iface.isEmpty())
            iface = m_clientMacToIfaceSnapshot.value(mac);
        if (matches(iface))
            result.push_back(s);
    }
    return result;
}

void ModemFleetService::applyFilters(std::vector<ModemFleetStat>& rows, const QString& search)
{
    std::stable_sort(rows.begin(), rows.end(), [](const ModemFleetStat& a, const ModemFleetStat& b) {
        return a.rxGb + a.txGb > b.rxGb + b.txGb;
    });
    if (search.isEmpty())
        return;
    // The search text is not trimmed, so a blank in it has to occur in the MAC, name or zone too.
    const QString needle = search.toLower();
    std::erase_if(rows, [&needle](const ModemFleetStat& row) {
        return !row.macAddress.toLower().contains(needle) && !row.displayName.toLower().contains(needle) &&
               !row.zone.toLower().contains(needle);
    });
}

// ---- aliases ----

void ModemFleetService::updateAlias(const QString& apKey, const QString& friendlyName, const QString& zone,
                                    const QString& detailedAddress)
{
    // Memory changes first, so the alias takes effect even without a database or when the save is
    // put off. No revision is announced here.
    m_names.aliases.set(apKey, ModemAlias{friendlyName, zone, detailedAddress});
    persistAliases();
}

void ModemFleetService::clearAliases()
{
    m_names.aliases.clear();
    // A load in flight read what the caller has just deleted.
    ++m_aliasLoadToken;
    // The dropped load returns early and never clears this flag itself, so it has to be cleared
    // here or later saves would go on waiting.
    m_aliasLoadPending = false;
    m_aliasSaveWaiting = false;
}

QString ModemFleetService::aliasesJson() const
{
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    for (const auto& [key, alias] : m_names.aliases) {
        nlohmann::ordered_json member = nlohmann::ordered_json::object();
        member["friendlyName"] = alias.friendlyName.toStdString();
        member["zone"] = alias.zone.toStdString();
        member["detailedAddress"] = alias.detailedAddress.toStdString();
        root[key.toStdString()] = std::move(member);
    }
    // Bytes that are not valid UTF-8 are replaced instead of making dump() throw. The member names
    // must stay the ones loadAliases() reads.
    return QString::fromStdString(root.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void ModemFleetService::persistAliases()
{
    // An empty list is not written, so emptying the aliases in memory leaves the stored row as it
    // is.
    if (!m_db || m_names.aliases.empty())
        return;
    // The save is only noted; loadAliases() calls this method again after its merge, and the
    // complete list is written then.
    if (m_aliasLoadPending) {
        m_aliasSaveWaiting = true;
        return;
    }
    startJob(AnalyticsDatabase(*m_db).saveApAliases(aliasesJson()));
}

QCoro::Task<void> ModemFleetService::loadAliases(QPointer<AppDatabase> db, int token)
{
    const QPointer<ModemFleetService> self(this);
    std::optional<QString> stored;
    std::exception_ptr error;
    try {
        if (db)
            stored = co_await AnalyticsDatabase(*db).loadApAliasesJson();
    } catch (...) {
        // Kept for later so that the token is checked first: a load that has been replaced ends
        // silently, whether it failed or not.
        error = std::current_exception();
    }
    // The service may have been destroyed during the wait, so no member is touched before this
    // check. An outdated load also leaves the pending flag alone, as it now belongs to a newer
    // load or was cleared.
    if (!self || token != m_aliasLoadToken)
        co_return;
    try {
        if (error)
            std::rethrow_exception(error);
        if (stored && !stored->isEmpty()) {
            // The whole text is parsed before the first alias is taken, so invalid JSON throws
            // into the handler below with nothing merged.
            const auto root = nlohmann::ordered_json::parse(stored->toStdString());
            if (root.is_object()) {
                for (const auto& [name, value] : root.items()) {
                    if (name.empty() || !value.is_object())
                        continue;
                    const QString key = QString::fromStdString(name);
                    if (m_names.aliases.contains(key))
                        continue;  // set while the load ran: the newer one stays
                    QString friendlyName = jsonText(value, "friendlyName");
                    if (friendlyName.isEmpty())
                        friendlyName = key;
                    m_names.aliases.set(key, ModemAlias{friendlyName, jsonText(value, "zone"),
                                                  jsonText(value, "detailedAddress")});
                }
            }
        }
    } catch (...) {
        logLine(kFleetServiceTag, QStringLiteral("_loadAliasesFromDb failed: ") + exceptionText(std::current_exception()));
    }
    m_aliasLoadPending = false;
    if (m_aliasSaveWaiting) {
        // The pending flag is already off here; with it still set, persistAliases() would only put
        // the save off once more.
        m_aliasSaveWaiting = false;
        persistAliases();
    }
}

QCoro::Task<void> ModemFleetService::loadApMacRegistry(QPointer<AppDatabase> db)
{
    const QPointer<ModemFleetService> self(this);
    if (!db)
        co_return;
    // A failure is not caught here; it reaches countedJob(), which logs it.
    const OrderedMap<QString, QString> stored = co_await AnalyticsDatabase(*db).loadApMacRegistry();
    if (!self)
        co_return;
    // Merges: interfaces missing from the stored list keep their entry. Unlike the alias load,
    // this sets each stored entry without asking whether memory already has one.
    for (const auto& [iface, mac] : stored)
        m_apMacRegistry.set(iface, mac);
    rebuildMacToIfaceIndex();
}

}  // namespace kiv
