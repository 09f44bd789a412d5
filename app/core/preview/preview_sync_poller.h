#pragma once
// The preview copy's two polls of the PC copy that runs beside it. Each second it reads the PC
// copy's LAN sync status on loopback and hands on the router telemetry relayed there; every two
// seconds it reads the shared database's data version, which moves only when another connection
// (the PC copy) commits, and then makes every watched query read again and re-reads the
// delegation settings the PC copy may have changed. At most one of each runs; a tick that finds
// one running is skipped, not queued.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kiv {

struct PreviewSyncSettings {
    // The PC copy's LAN sync port.
    quint16 telemetryPort = 8082;
    int connectTimeoutMs = 700;
    // Each later pause: the reply's head, each part of its body.
    int stepTimeoutMs = 800;
    int telemetryIntervalMs = 1000;
    int dataCheckIntervalMs = 2000;
};

class PreviewSyncPoller : public QObject {
    Q_OBJECT
public:
    explicit PreviewSyncPoller(PreviewSyncSettings settings = {}, QObject* parent = nullptr);
    ~PreviewSyncPoller() override;

    // Polls the telemetry at once and starts both timers; stop() cancels them.
    void start();
    void stop();
    bool isStarted() const { return m_telemetryTimer.isActive(); }

    QCoro::Task<void> pollDesktopTelemetry();
    // `force` (the frame's refresh) marks every table even when the version did not move.
    QCoro::Task<void> pollExternalChanges(bool force = false);

    // Clock time (ms) of the last outside change noticed; none before the first.
    std::optional<std::int64_t> lastOutsideChangeMs() const { return m_lastOutsideChangeMs; }
    std::optional<std::int64_t> lastDataVersion() const { return m_lastDataVersion; }

    const PreviewSyncSettings& settings() const { return m_settings; }

signals:
    // Every table was marked updated after an outside change or a forced check.
    void outsideChange();

private:
    QCoro::Task<void> reloadDelegation();

    PreviewSyncSettings m_settings;
    QTimer m_telemetryTimer;
    QTimer m_dataTimer;
    std::unique_ptr<QNetworkAccessManager> m_network;
    bool m_telemetryInFlight = false;
    bool m_checkInFlight = false;
    std::optional<std::int64_t> m_lastDataVersion;
    std::optional<std::int64_t> m_lastOutsideChangeMs;
    std::optional<QString> m_delegationSignature;
};

}  // namespace kiv
