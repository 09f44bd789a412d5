#pragma once
// Watches the live hotspot sessions for cards in use on more than one device. A card in use on
// one device is bound to that device's MAC on the router; a card of this console in use on
// several MACs keeps its earliest session, and every later one is disconnected, audited and
// alerted. Scans come from the session service's session lists, at most one per 180 s; when
// that stream has ended, or no scan ran yet, a 180 s fallback timer reads the sessions itself.
// Binds go one at a time in the background, so that a busy hotspot never fills the gateway's
// request queue; a user bound to a MAC since start is not asked again for it until stop.

#include "core/models/active_session.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace kiv {

class MikroTikApiService;
class WakeableDelay;

class MacThreatRadarService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kScanInterval{180};
    static constexpr std::chrono::seconds kBreachCooldown{600};
    static constexpr std::chrono::seconds kRouterCallLimit{10};
    static inline const QString kAuditAction = QStringLiteral("MAC_SPOOFING_DETECTED");
    static inline const QString kAuditActor = QStringLiteral("RADAR_AUTO");

    // Where alerts go: the alert dispatcher's emergency level, unless a test listens instead.
    using AlertSink = std::function<void(const QString& category, const QString& message, const QString& title)>;

    MacThreatRadarService();
    ~MacThreatRadarService() override;

    // Stops, then follows the session lists of `session` and starts the fallback timer.
    void start(MikroTikApiService* session);
    // Ends the subscription, the timer and the pending binds; forgets breaches and bound devices.
    void stop();

    bool isStreaming() const { return m_streaming; }
    bool isScanning() const { return m_scanning; }
    std::int64_t lastScanAtMs() const { return m_lastScanMs; }
    // Scans that have run to their end since construction.
    int scansCompleted() const { return m_scansCompleted; }
    // Binds waiting or running.
    int pendingBinds() const { return static_cast<int>(m_bindQueue.size()) + (m_bindRunning ? 1 : 0); }

    void setAlertSink(AlertSink sink) { m_alertSink = std::move(sink); }

private:
    struct SessionEntry {
        QString sessionId;
        QString username;
        QString macAddress;  // lower case, trimmed
        std::optional<QDateTime> loginTime;
    };
    struct BreachEvent {
        QString username;
        QString legitimateMac;
        QString legitimateSessionId;
        std::vector<SessionEntry> clones;
    };
    struct BindRequest {
        QString username;
        QString macAddress;
        QString sessionId;
    };

    // Ends the subscription and wakes the timer, whose run then sees a newer generation and ends.
    void cutOff();
    void onSessions(const std::vector<ActiveSession>& sessions);
    void onStreamEnded();
    QCoro::Task<void> runFallbackTimer(int generation);
    QCoro::Task<void> fallbackScan();
    QCoro::Task<void> startScan(std::vector<ActiveSession> sessions);
    QCoro::Task<void> doScan(std::vector<ActiveSession> sessions);
    QCoro::Task<bool> isKivVoucher(QString username, QString sessionId);
    QCoro::Task<void> remediate(BreachEvent breach);
    void queueBind(const SessionEntry& entry);
    QCoro::Task<void> runBinds(int generation);
    QCoro::Task<void> bindOne(BindRequest request);
    void alert(const QString& category, const QString& message, const QString& title);

    QPointer<MikroTikApiService> m_session;
    QMetaObject::Connection m_sessionsConnection;
    QMetaObject::Connection m_endConnection;
    QMetaObject::Connection m_destroyedConnection;
    bool m_streaming = false;
    bool m_scanning = false;
    int m_generation = 0;
    std::shared_ptr<WakeableDelay> m_timerWake;
    std::int64_t m_lastScanMs = 0;
    int m_scansCompleted = 0;
    QHash<QString, std::int64_t> m_breachCache;  // user name → when its breach was handled
    // Binds: waiting in order, the users waiting, and the MAC each user is bound to since start.
    std::deque<BindRequest> m_bindQueue;
    QSet<QString> m_bindQueued;
    QHash<QString, QString> m_boundTo;
    bool m_bindRunning = false;
    AlertSink m_alertSink;
};

}  // namespace kiv
