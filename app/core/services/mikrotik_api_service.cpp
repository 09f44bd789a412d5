#include "mikrotik_api_service.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/di/service_locator.h"
#include "core/fleet/backfill_log.h"
#include "core/fleet/backfill_service.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/network/router_gateway.h"
#include "core/observability/kiv_logger.h"
#include "core/services/loop_detector.h"
#include "core/services/mac_threat_radar_service.h"
#include "core/services/provisioning_queue_service.h"
#include "core/services/user_manager_service.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "core/utils/wakeable_delay.h"

#include <QPointer>

namespace kiv {

namespace {

void log(const QString& message, bool isError = false) { KivLogger::log(MikroTikApiService::kTag, message, isError); }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QCoro::Task<bool> reconnectThrough(QPointer<MikroTikApiService> session)
{
    if (!session)
        co_return false;
    co_return co_await session->tryAutoReconnect();
}

}  // namespace

MikroTikApiService::MikroTikApiService() : m_session(std::make_unique<RouterSession>()), m_lastSampleAtUs(clock().nowUs())
{
    // A new session: the loops of the old one end before its gateway goes.
    connect(m_session.get(), &RouterSession::connectStarting, this, [this] { stopLoops(); });
    connect(m_session.get(), &RouterSession::connected, this, &MikroTikApiService::onConnected);
}

MikroTikApiService::~MikroTikApiService()
{
    m_streamsClosed = true;
    stopLoops();
}

void MikroTikApiService::onConnected(const MikroTikConfig&, bool overSocketApi, const QString& connectedLog)
{
    const QString pathLabel = overSocketApi ? QStringLiteral("v6") : QStringLiteral("v7");
    m_fastFailures = 0;
    m_userManager = std::make_unique<UserManagerService>(m_session->gateway());
    Preferences& prefs = Preferences::instance();
    m_maxSessions = static_cast<int>(prefs.getInt(kMaxSessionsKey).value_or(200));
    if (overSocketApi && !prefs.containsKey(kEngineKey))
        prefs.setString(kEngineKey, QStringLiteral("hotspot"));
    // A new pair of loops for this session, whatever became of the last one.
    stopLoops();
    startMonitoring();
    if (!connectedLog.isEmpty())
        log(connectedLog);
    drainProvisioningQueue();
    scheduleBackfill(pathLabel);
    if (getIt().isRegistered<MacThreatRadarService>()) {
        try {
            getIt().get<MacThreatRadarService>().start(this);
        } catch (...) {
            log(QStringLiteral("Radar start skipped: ") + exceptionText(std::current_exception()));
        }
    }
}

void MikroTikApiService::drainProvisioningQueue()
{
    if (!getIt().isRegistered<ProvisioningQueueService>())
        return;
    const std::shared_ptr<ProvisioningQueueService> queue = getIt().getShared<ProvisioningQueueService>();
    QPointer<MikroTikApiService> self = this;
    queue->setReconnectCallback([self] { return reconnectThrough(self); });
    // Not waited for; the queue keeps itself alive through the locator.
    detach([](std::shared_ptr<ProvisioningQueueService> q) -> QCoro::Task<void> {
        co_await q->processFallbackQueue();
    }(queue));
}

void MikroTikApiService::scheduleBackfill(const QString& pathLabel)
{
    QPointer<MikroTikApiService> self = this;
    detach([](QPointer<MikroTikApiService> self, QString pathLabel) -> QCoro::Task<void> {
        co_await WakeableDelay::sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kBackfillDelay));
        if (!self)
            co_return;
        try {
            const std::shared_ptr<RouterGateway> gateway = self->gateway();
            const bool connected = gateway && gateway->isConnected();
            const bool hasDb = getIt().isRegistered<AppDatabase>();
            if (connected && hasDb) {
                detach(BackfillService::triggerAsync(gateway, getIt().getShared<AppDatabase>()));
            } else {
                BackfillLog::write(QStringLiteral("trigger"), QStringLiteral("SKIPPED (%1 path): isConnected=%2 db=%3")
                                                                  .arg(pathLabel, flag(connected), flag(hasDb)));
            }
        } catch (...) {
            const QString error = exceptionText(std::current_exception());
            log(QStringLiteral("Backfill trigger skipped: ") + error);
            BackfillLog::write(QStringLiteral("trigger"), QStringLiteral("EXCEPTION (%1 path): %2").arg(pathLabel, error));
        }
    }(self, pathLabel));
}

void MikroTikApiService::disconnect()
{
    stopLoops();
    m_session->disconnect();
    m_fastFailures = 0;
    m_userManager.reset();
    // A radar never started needs no stop: it is not built for that.
    if (getIt().isBuilt<MacThreatRadarService>()) {
        try {
            getIt().get<MacThreatRadarService>().stop();
        } catch (...) {
        }
    }
    LoopDetector::instance().reset();
}

void MikroTikApiService::dispose()
{
    disconnect();
    if (!m_streamsClosed) {
        m_streamsClosed = true;
        emit sessionStreamClosed();
    }
}

std::vector<ActiveSession> MikroTikApiService::initialSessions() const
{
    if (m_lastSessions && !m_lastSessions->empty())
        return *m_lastSessions;
    return ModemFleetService::instance().liveSessions();
}

}  // namespace kiv
