#pragma once
// The phone's side of LAN sync. A cycle finds the PC (the known address, the fallback address,
// a UDP broadcast, then a scan of each local /24), reads its status, pushes the phone's changes
// since its baseline, pulls the PC's snapshot when the PC's revision moved, applies it and keeps
// the new baseline. Without a baseline a phone first pushes what only it has (the rescue delta).
//
// The client only runs cycles once started (by the phone program); on the desktop it exists and
// stays idle. At most one cycle runs; requests meanwhile collapse into one rerun. Network
// failures never escape a cycle: they become the states and messages the banner shows. The sync
// key travels in the "x-kiv-sync-key" header and is never logged.

#include "lan_sync_baseline.h"
#include "lan_sync_connection_state.h"
#include "lan_sync_context.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kiv {

class SecureStore;

struct LanSyncClientSettings {
    quint16 port = 8082;
    // Tried when the known address is silent; its /24 is always scanned.
    QString fallbackHost = QStringLiteral("192.168.1.100");
    // Broadcast address of the UDP discovery; each local /24 gets "<prefix>.255" as well.
    QStringList udpTargets = {QStringLiteral("255.255.255.255")};
    // The /24 prefixes to scan ("192.168.1"); none: those of the phone's interfaces.
    std::optional<QStringList> subnetPrefixes;
    int udpWaitMs = 450;
};

class LanSyncClient : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    static inline const QString kCachedHostPreference = QStringLiteral("kiv_lan_cached_host_ip");
    static inline const QString kKeySecureStoreKey = QStringLiteral("lan_sync_key");
    static inline const QString kPendingPushMessage = QStringLiteral("Pending local changes could not be pushed yet.");

    // Probe time-outs by caller.
    static constexpr int kKnownHostProbeMs = 900;
    static constexpr int kCandidateProbeMs = 500;
    static constexpr int kUdpHostProbeMs = 700;
    static constexpr int kScanProbeMs = 350;
    static constexpr int kManualProbeMs = 1500;
    static constexpr int kScanGroupSize = 45;

    // What the phone program plugs in (all optional).
    struct Hooks {
        // The update check with the PC's address, or none (not awaited).
        std::function<void(std::optional<QString> pcAddress)> updateCheck;
        std::function<void()> resetUpdateThrottle;
        // The router telemetry the PC relays: an object or none; cleared when the PC is gone.
        std::function<void(std::optional<Json> telemetry)> applyRelayedTelemetry;
        std::function<void()> clearRelayedTelemetry;
    };

    static LanSyncClient& instance();
    static void resetForTests();

    explicit LanSyncClient(LanSyncClientSettings settings = {}, std::optional<LanSyncContext> context = std::nullopt,
                           QObject* parent = nullptr);
    ~LanSyncClient() override;

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // The phone program's start: only a started client runs cycles on its own.
    void setStarted(bool started);
    bool isStarted() const { return m_started; }
    void setHostAddress(std::optional<QString> address) { m_hostAddress = std::move(address); }
    void setBaseline(std::optional<LanSyncBaseline> baseline);
    // Sets the key without storing it (the program loads it at start).
    void loadSyncKey(const QString& key) { m_syncKey = normalizeKey(key); }

    LanSyncConnectionState state() const { return m_state; }
    std::optional<QString> hostAddress() const { return m_hostAddress; }
    std::optional<QString> hostName() const { return m_hostName; }
    std::int64_t revision() const { return m_revision; }
    std::optional<QString> message() const { return m_message; }
    QString syncKey() const { return m_syncKey; }
    bool hasKeyProblem() const { return m_keyProblem; }
    bool hasBaseline() const { return m_baseline != nullptr; }
    bool isRunning() const { return m_running; }
    // Tried when no address is known (the link sheet's first address).
    QString fallbackHost() const { return m_settings.fallbackHost; }
    quint16 port() const { return m_settings.port; }

    // One cycle when started (a rerun when one runs); nothing otherwise.
    QCoro::Task<void> syncNow();
    // Probes the typed address and, when it answers, runs a cycle; false when blank or silent.
    QCoro::Task<bool> setManualHostIp(QString address);
    QCoro::Task<void> setSyncKey(QString key);
    void didChangeAppLifecycleState(AppLifecycleState state);

    // The phone's /24 prefixes, the fallback's last.
    QStringList localSubnetPrefixes() const;

signals:
    void changed();

private:
    static QString normalizeKey(const QString& key);
    LanSyncContext& context();
    SecureStore& keyStore();

    QCoro::Task<void> runSyncCycle();
    QCoro::Task<void> cycleBody();
    void endCycle();

    struct Discovery {
        std::optional<QString> hostName;
        QString address;
        Json status;
    };
    QCoro::Task<std::optional<Json>> probeHostStatus(QString address, int timeoutMs);
    QCoro::Task<std::optional<Discovery>> discoverDesktopHost();
    QCoro::Task<std::optional<QString>> udpBroadcastDiscover();
    QCoro::Task<std::optional<Discovery>> scanSubnetPrefix(QString prefix);
    QCoro::Task<std::optional<Json>> fetchSnapshot();
    QCoro::Task<std::optional<Json>> postDelta(Json delta);
    // Pushes a delta: the "ok" reply, or none once the key problem or the pending-push message is set.
    QCoro::Task<std::optional<Json>> pushOrSettle(Json delta);
    // A keyed request to the PC: the reply object on 200; none otherwise (401 flags the key).
    QCoro::Task<std::optional<Json>> keyedExchange(QByteArray method, QString path, QByteArray body,
                                                   QString failurePrefix);

    void setState(LanSyncConnectionState state, bool notifyAlways = false);
    void setConnected();
    void flagKeyProblem();
    void adoptSyncKey(const Json& status);
    void relayTelemetry(const Json* status);
    void storeHostAddress(const QString& address);
    void goOfflineWith(const QString& message);
    // Applies the snapshot and keeps its baseline; the revision is the snapshot's own after a pull,
    // the push reply's after a push.
    QCoro::Task<void> finishWithSnapshot(std::shared_ptr<const Json> snapshot, std::int64_t remoteRevision,
                                         bool snapshotRevisionWins);

    LanSyncClientSettings m_settings;
    std::optional<LanSyncContext> m_context;
    Hooks m_hooks;
    QNetworkAccessManager* m_network;
    LanSyncConnectionState m_state = LanSyncConnectionState::idle;
    std::optional<QString> m_hostAddress;
    std::optional<QString> m_hostName;
    std::int64_t m_revision = 0;
    std::optional<QString> m_message;
    std::shared_ptr<const LanSyncBaseline> m_baseline;
    QString m_lastSignature;
    bool m_running = false;
    bool m_rerunRequested = false;
    bool m_started = false;
    QString m_syncKey;
    bool m_keyProblem = false;
};

}  // namespace kiv
