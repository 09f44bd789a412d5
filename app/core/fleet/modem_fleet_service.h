#pragma once
// The access-point fleet as the connected router shows it: one row per access point (a router
// interface, a hotspot server or an AP's MAC address), built from the hotspot sessions, the
// wireless registration table, the interfaces, the ARP table and the hotspot servers that the
// router session's state loop hands over each cycle; the operator's names for the access points;
// and the usage history written from it (snapshots, bytes per access point and hour, the users
// of each day, estimates for sessions already running).
//
// Everything runs on the UI thread. Database work is started without waiting; a failed write
// loses that row only. Until init() attaches a database nothing is read or written.

#include "core/domain/fleet/modem_alias.h"
#include "core/fleet/ap_name_tables.h"
#include "core/domain/fleet/modem_fleet_stat.h"
#include "core/models/active_session.h"
#include "core/network/gateway_result.h"
#include "core/utils/indexed_map.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kiv {

class AppDatabase;

// The sums of one wireless interface's registration rows.
struct ApHardwareStats {
    QString interfaceName;
    std::int64_t clients = 0;
    std::int64_t snrSum = 0;  // dB
    std::int64_t ccqSum = 0;  // percent
    double bytes0Gb = 0.0;    // first number of the rows' "bytes"
    double bytes1Gb = 0.0;    // second number

    void addClient(std::int64_t ccq, double firstGb, std::int64_t snr, double secondGb);
};

// Which access-point keys fold into another one, and which are not shown as rows of their own
// unless sessions remain under them. Both are keyed by lower-case key.
struct UmbrellaDeduplication {
    QHash<QString, QString> redirect;  // lower-case key -> target key as first written
    QSet<QString> hidden;
};

class ModemFleetService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    static constexpr double kBytesPerGb = 1073741824.0;

    static ModemFleetService& instance();
    // Drops the instance; the next instance() builds a fresh one. Background work of the old one
    // finishes without touching it.
    static void resetForTests();

    ModemFleetService();
    ~ModemFleetService() override;

    // Attaches the database (after every connect, and when the analytics screen opens): prunes
    // snapshots older than a year, merges the stored aliases and AP MAC registry, and writes
    // snapshots at once when there is live data. Sessions, indexes and aliases stay.
    void init(AppDatabase& database);

    // One row per access point, largest traffic first (rows of equal traffic keep the order they
    // were built in); a search keeps the rows whose MAC, name or zone contains it, ignoring case.
    std::vector<ModemFleetStat> getStats(const QString& search = {});
    std::vector<ActiveSession> liveSessions() const;
    std::vector<ActiveSession> getSessionsForStat(const ModemFleetStat& stat) const;
    // Wireless client MAC -> interface, from the latest registration table.
    QHash<QString, QString> macToInterface() const { return m_names.clientMacToIface; }
    QString resolveApKeyForSession(const ActiveSession& session) const;
    QString resolveApNameForSession(const ActiveSession& session) const;
    // Names sessions as resolveApNameForSession does, from a copy of the tables as they are now:
    // taken on this thread, the returned function may run on a worker (one thread at a time
    // per copy; it keeps the names it made for the sessions of the same access point).
    std::function<QString(const ActiveSession& session)> apNamer() const;

    void updateAlias(const QString& apKey, const QString& friendlyName, const QString& zone,
                     const QString& detailedAddress);
    // Empties the aliases in memory (the stored row is the caller's to delete).
    void clearAliases();
    void forceRefreshAfterInit();
    int revision() const { return m_revision; }

    // ---- ingestion, in the state loop's order ----
    void updateKnownHotspotServers(const RouterRows& rows);
    void updateInterfaceDetails(const RouterRows& rows);
    void updateArpTable(const RouterRows& rows);
    void updateRealWirelessClients(const RouterRows& rows);
    // Client MAC (upper case) -> AP and user name -> AP, from the User Manager sessions.
    void updateUserToApMapping(QHash<QString, QString> macToAp, QHash<QString, QString> userToAp);
    void updateRealSessions(std::vector<ActiveSession> sessions);

    // A RouterOS date-time ("2024-01-05 10:20:30", "2024/01/05 10:20:30", "jan/5/2024 10:20:30").
    static std::optional<QDateTime> parseMikroTikTimestamp(const QString& text);

    // ---- helpers of the history queries and the backfill ----
    // Six pairs of hexadecimal digits joined by ":" or "-" ("AA:bb-CC:dd:EE:ff"), nothing else.
    static bool isMacAddress(const QString& text) { return ApNameTables::isMacAddress(text); }
    QString canonicalApKey(const QString& name) const;
    // The alias under exactly that key, else the first (in insertion order) under the key
    // ignoring case.
    std::optional<ModemAlias> lookupAlias(const QString& apKey) const;
    // "lan" -> "LAN", "wlan2-guest" -> "WLAN 2 guest", "hs-lobby" -> "hs lobby".
    static QString humanize(const QString& name) { return ApNameTables::humanize(name); }
    bool isBridgeInterface(const QString& name) const;
    bool isGenericHotspotServerName(const QString& name) const;
    // The key a session's traffic counts for (after the umbrella redirect, or its wireless
    // interface while wireless data exists).
    QString effectiveSessionStatKey(const ActiveSession& session) const;
    // (effective key, display name).
    std::pair<QString, QString> resolveApIdentity(const ActiveSession& session) const;
    // The redirect map over the live sessions and the known servers (cached until an update).
    const QHash<QString, QString>& getUmbrellaDeduplication() const;
    UmbrellaDeduplication computeUmbrellaDeduplication(const QStringList& candidates,
                                                       const std::vector<QString>& sessionKeys) const;

    AppDatabase* database() const;
    const IndexedMap<ModemAlias>& aliases() const { return m_names.aliases; }
    const IndexedMap<QString>& apMacRegistry() const { return m_apMacRegistry; }
    const IndexedMap<QString>& serverToIface() const { return m_serverToIface; }

    // Database jobs started and not finished yet (writes, and the loads of init).
    int pendingJobs() const { return m_pendingJobs; }

signals:
    void revisionChanged(int revision);

private:
    struct HardwareSeen {
        ApHardwareStats hw;
        QDateTime lastSeen;
    };
    struct SessionState {
        QString username;
        std::int64_t lastBytesIn = 0;
        std::int64_t lastBytesOut = 0;
        std::uint64_t seenInPoll = 0;
    };
    struct SrvAccum {
        double inGb = 0.0;
        double outGb = 0.0;
    };
    using SessionList = std::shared_ptr<const std::vector<ActiveSession>>;

    // ---- lookups ----
    QString displayNameOf(const QString& apKey) const;
    // effectiveSessionStatKey from the session's resolved key.
    QString effectiveKeyOf(const ActiveSession& session, const QString& resolvedKey) const;
    // resolveApKeyForSession of every live session, in list order (cached until an update).
    const std::vector<QString>& sessionKeys() const;
    void dropDerivedCaches();

    // ---- aliases ----
    void persistAliases();
    QString aliasesJson() const;
    QCoro::Task<void> loadAliases(QPointer<AppDatabase> db, int token);
    QCoro::Task<void> loadApMacRegistry(QPointer<AppDatabase> db);

    // ---- indexes ----
    void rebuildTopologyIndexes();
    void rebuildMacToIfaceIndex();

    // ---- rows ----
    std::vector<ModemFleetStat> buildFromSessionServer(const QString& search);
    std::vector<ModemFleetStat> buildFromHardwareData(const QString& search);
    // The fields that server and wireless rows share; look-ups by the exact key or ignoring case.
    ModemFleetStat baseRow(const QString& key, bool ignoreCase, const ModemAlias* alias, const QString& defaultZone,
                           const SrvAccum& sums, std::int64_t users, const QDateTime& lastSeen) const;
    ModemFleetStat serverRow(const QString& key, const std::optional<ModemAlias>& alias, const SrvAccum& sums,
                             std::int64_t users, const std::optional<QDateTime>& earliestLogin);
    ModemFleetStat wirelessRow(const QString& iface, const ApHardwareStats& hw, const SrvAccum& sums,
                               std::int64_t users, const QDateTime& lastSeen);
    QDateTime firstSeenCi(const QString& key);
    static void applyFilters(std::vector<ModemFleetStat>& rows, const QString& search);

    // ---- accounting ----
    void tickRingBuffer(bool force);
    // Over the live list.
    void processSessionDeltas();
    void trackDailyUsers();
    QCoro::Task<void> writeDailyUsers(QPointer<AppDatabase> db, QString date, QStringList names);
    void seedActiveSessionsToday();
    // Counts a database job until it ends; its failure is logged and loses that job only.
    void startJob(QCoro::Task<void>&& job);
    template <typename T>
    void startJob(QCoro::Task<T>&& job)
    {
        startJob([](QCoro::Task<T> t) -> QCoro::Task<void> { co_await std::move(t); }(std::move(job)));
    }
    void jobFinished();
    static QCoro::Task<void> countedJob(QPointer<ModemFleetService> self, QCoro::Task<void> job);

    // ---- state ----
    // The aliases and the name indexes (server, interface and MAC look-ups).
    ApNameTables m_names;
    SessionList m_liveSessions;
    QHash<QString, QString> m_clientMacToIfaceSnapshot;
    IndexedMap<ApHardwareStats> m_hardware;
    IndexedMap<HardwareSeen> m_hardwareSeen;
    IndexedMap<QDateTime> m_firstSeen;
    QDateTime m_lastUpdate;
    QHash<QString, SessionState> m_sessionStates;
    std::uint64_t m_deltaPolls = 0;
    QStringList m_knownServers;
    QSet<QString> m_knownServerSet;
    IndexedMap<QString> m_serverToIface;
    IndexedMap<QString> m_ifaceMac;
    IndexedMap<QString> m_ifaceType;
    IndexedMap<QDateTime> m_ifaceLinkUp;
    QHash<QString, std::optional<QDateTime>> m_linkUpTexts;  // the latest list's texts, read
    IndexedMap<QString> m_ifaceIp;
    IndexedMap<QString> m_ifaceArpMac;
    IndexedMap<QString> m_apMacRegistry;
    QHash<QString, QString> m_ifaceTypeByLower;
    mutable std::optional<UmbrellaDeduplication> m_umbrellaCache;
    mutable std::optional<std::vector<QString>> m_sessionKeysCache;
    // canonicalApKey by name: sessions share a few hundred names.
    mutable QHash<QString, QString> m_canonicalCache;

    QDate m_ringDate;
    std::optional<QDateTime> m_lastSnapshotAt;
    int m_updateCount = 0;
    std::optional<int> m_lastSeedHour;
    QPointer<AppDatabase> m_db;
    int m_revision = 0;

    // The day's user names already handed to the database.
    QString m_dailyUsersDate;
    QSet<QString> m_dailyUsersWritten;

    // The alias load of the latest init: until it has merged the stored aliases, a save waits
    // for it, so that it never writes a partial list over the stored one. A later init or
    // clearAliases() makes a load in flight drop what it read.
    int m_aliasLoadToken = 0;
    bool m_aliasLoadPending = false;
    bool m_aliasSaveWaiting = false;

    int m_pendingJobs = 0;
};

}  // namespace kiv
