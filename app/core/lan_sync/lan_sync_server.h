#pragma once
// The PC's side of LAN sync: answers the phones of the local network over HTTP and UDP on one
// port (8082).
//
//   OPTIONS any path                 204, empty (peers untouched)
//   GET  /api/v1/lan-sync/status     200 {"status", "magic", "hostname", "port", "revision", "ips",
//                                         "activeClients"[, "syncKey"][, "liveTelemetry"]}
//   GET  /api/v1/lan-sync/app-version 200 {"status", "host": {version, build}, "apk": {…}}
//   GET  /api/v1/lan-sync/pull       200 the full snapshot; 401 without the sync key
//   POST /api/v1/lan-sync/push       200 {"status", "revision", "snapshot"}; 401; 400 refused delta
//   GET  / and /download             the phone app's download page
//   GET  /apk, any path ending ".apk" the phone package from the Desktop folder, streamed
//   anything else                    404 {"error": "Not found"}
//
// Every reply carries the three cross-origin headers and is gzip-compressed when the client
// takes it. The sync key is read from the secure store (else a preference) or made at the first
// start, and written for the operator to <Documents>/Kiv/lan_sync_key.txt (mode 0600); it is
// never logged. The revision rises with every local change found (a check every second and
// 120 ms after a burst of table updates) and every accepted push; it continues across restarts
// through a preference, since phones only compare it for equality. Pull and push run one at a
// time; snapshot texts, gzip and push bodies are made off the UI thread.

#include "lan_sync_context.h"

#include "core/http/http_limits.h"
#include "core/http/http_request.h"
#include "core/http/http_response.h"
#include "core/http/http_route.h"
#include "core/utils/async_mutex.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>

class QUdpSocket;

namespace kiv {

class HttpServer;

struct LanSyncServerSettings {
    QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4);
    quint16 port = 8082;       // HTTP and UDP discovery; 0 picks free ports (tests)
    QString documentsFolder;   // the key file goes to <it>/Kiv
    QString desktopFolder;     // where the operator puts Kiv.apk and Kiv.apk.json
    int changeCheckIntervalMs = 1000;
    int debounceMs = 120;
    // A push of many megabytes; a phone on a slow Wi-Fi link may take a while to send a large
    // push or to read a pull.
    HttpLimits httpLimits{.maxBodyBytes = 64LL * 1024 * 1024, .requestTimeoutMs = 60'000, .idleTimeoutMs = 60'000};

    // All IPv4 addresses, port 8082, the user's Documents and Desktop folders.
    static LanSyncServerSettings defaults();
};

class LanSyncServer : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    // The router's live telemetry object, or none while there is no router state holder.
    using LiveTelemetrySource = std::function<std::optional<Json>()>;

    static constexpr const char* kDiscoverRequest = "KIV_LAN_DISCOVER_V1";
    static constexpr const char* kHostMagic = "KIV_LAN_HOST_V1";
    static constexpr const char* kKeyHeader = "X-Kiv-Sync-Key";
    static inline const QString kSecureStoreKey = QStringLiteral("lan_sync_key");
    static inline const QString kKeyPreference = QStringLiteral("kiv_lan_sync_key");
    static inline const QString kRevisionPreference = QStringLiteral("kiv_lan_sync_revision");
    static inline const QString kKeyFileName = QStringLiteral("lan_sync_key.txt");
    static constexpr std::int64_t kActivePeerWindowMs = 10'000;

    // The process's server over the process's sync context, with the default settings.
    static LanSyncServer& instance();
    static void resetForTests();

    // `context`: none takes the process's at start.
    explicit LanSyncServer(LanSyncServerSettings settings, std::optional<LanSyncContext> context = std::nullopt,
                           QObject* parent = nullptr);
    ~LanSyncServer() override;

    // Binds and serves; bind and key problems are logged, never thrown. Once started, does nothing.
    QCoro::Task<void> start();
    bool isStarted() const { return m_http != nullptr; }

    quint16 httpPort() const;
    quint16 udpPort() const;
    std::int64_t revision() const { return m_revision; }
    QStringList lanAddresses() const { return m_lanAddresses; }
    QString keyFilePath() const;
    bool hasSyncKey() const { return !m_syncKey.isEmpty(); }

    // Distinct peers (OPTIONS aside) heard from during the last 10 s; drops the older ones.
    int activeClientCount();
    static bool isPrivateLanIp(const QString& address);

    void setLiveTelemetrySource(LiveTelemetrySource source) { m_liveTelemetry = std::move(source); }

    // One change check; returns at once when one is running.
    QCoro::Task<void> checkLocalChanges();
    bool isCheckingChanges() const { return m_checking; }

    // "3.6.0" and "140" of the app, and the phone package when it is available.
    Json appVersionPayload() const;

signals:
    // After start, after each local change found and after each accepted push.
    void changed();

private:
    QCoro::Task<void> initSyncKey();
    void resolveLanAddresses();
    void setRevision(std::int64_t revision);
    void onTablesUpdated();
    void onDatagrams();
    Json discoveryReply() const;

    HttpRoute dispatch(const HttpRequest& head);
    HttpResponse finish(const HttpRequest& request, HttpResponse response) const;
    bool isAuthorised(const HttpRequest& request) const;
    QCoro::Task<HttpResponse> serveStatus(HttpRequest request);
    QCoro::Task<HttpResponse> servePull(HttpRequest request);
    QCoro::Task<HttpResponse> servePush(HttpRequest request);
    HttpResponse downloadPage(const HttpRequest& request) const;
    HttpResponse packageFile(const HttpRequest& request) const;
    HttpResponse failure(const QString& path, std::exception_ptr error) const;
    QCoro::Task<HttpResponse> snapshotReply(const HttpRequest& request, std::string text) const;

    LanSyncServerSettings m_settings;
    std::optional<LanSyncContext> m_context;
    HttpServer* m_http = nullptr;
    QUdpSocket* m_udp = nullptr;
    std::int64_t m_revision = 1;
    QString m_signature;
    bool m_checking = false;
    AsyncMutex m_lock;
    QHash<QString, std::int64_t> m_peers;
    QStringList m_lanAddresses;
    QString m_syncKey;
    QString m_hostName;
    QTimer m_debounce;
    QTimer m_periodic;
    QMetaObject::Connection m_tablesSubscription;
    LiveTelemetrySource m_liveTelemetry;
};

}  // namespace kiv
