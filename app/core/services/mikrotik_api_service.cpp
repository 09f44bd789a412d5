/*
 * Ties the router session, its two monitors and the card operations together, and decides what a
 * connect, a lost router, a restored link and a disconnect set going. The parts report through
 * signals wired in the constructor; samples and session lists are passed on until the streams are
 * closed. A connect renews the user manager and the loops, replays queued router jobs, schedules
 * the backfill and starts the radar. A disconnect stops the loops before the session they read
 * from is dropped. Queue replay and backfill run detached, so no caller waits for them.
 */
#include "mikrotik_api_service.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/di/service_locator.h"
#include "core/fleet/backfill_log.h"
#include "core/fleet/backfill_service.h"
#include "core/network/router_gateway.h"
#include "core/observability/kiv_logger.h"
#include "core/services/loop_detector.h"
#include "core/services/mac_threat_radar_service.h"
#include "core/services/provisioning_queue_service.h"
#include "core/services/user_manager_service.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "core/utils/wakeable_delay.h"

#include <QPointer>

namespace kiv {

namespace {

void log(const QString& message, bool isError = false) { KivLogger::log(MikroTikApiService::kTag, message, isError); }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The pointer is taken by value so that it lives in the coroutine's frame. The queue may hold its
// callback longer than this service exists; the answer is then false, with no reconnect tried.
QCoro::Task<bool> reconnectThrough(QPointer<MikroTikApiService> session)
{
    if (!session)
        co_return false;
    co_return co_await session->tryAutoReconnect();
}

}  // namespace

// The later parts take references to the session, and the state monitor also one to the telemetry
// monitor, so these initialisers depend on the order in which the header declares the members.
MikroTikApiService::MikroTikApiService()
    : m_session(std::make_unique<RouterSession>()),
      m_telemetry(std::make_unique<RouterTelemetryMonitor>(*m_session)),
      m_state(std::make_unique<RouterStateMonitor>(*m_session, *m_telemetry)),
      m_cards(std::make_unique<RouterCardOperations>(*m_session, *m_telemetry))
{
    // A new session: the loops of the old one end before its gateway goes.
    connect(m_session.get(), &RouterSession::connectStarting, this, [this] { stopLoops(); });
    connect(m_session.get(), &RouterSession::connected, this,
            [this](const MikroTikConfig&, bool overSocketApi, const QString& connectedLog) {
                onConnected(overSocketApi, connectedLog);
            });
    connect(m_telemetry.get(), &RouterTelemetryMonitor::statusSampled, this, [this](const RouterStatus& status) {
        if (!m_streamsClosed)
            emit statusSampled(status);
    });
    connect(m_state.get(), &RouterStateMonitor::sessionsUpdated, this,
            [this](const std::vector<ActiveSession>& sessions) {
                if (!m_streamsClosed)
                    emit sessionsUpdated(sessions);
            });
    connect(m_telemetry.get(), &RouterTelemetryMonitor::routerAnswersAgain, this, [this] { drainProvisioningQueue(); });
    connect(m_telemetry.get(), &RouterTelemetryMonitor::routerGivenUp, this, [this] { onRouterGivenUp(); });
    connect(m_telemetry.get(), &RouterTelemetryMonitor::linkRelinked, this, [this] { onLinkRelinked(); });
}

// Closes the streams before the loops are stopped, so that nothing more is emitted while the
// object goes down. Unlike dispose(), it does not announce the end to listeners.
MikroTikApiService::~MikroTikApiService()
{
    m_streamsClosed = true;
    stopLoops();
}

void MikroTikApiService::setAlertSink(AlertSink sink)
{
    // The telemetry monitor must get its copy first: the next line moves the sink away, and what
    // is left in it can no longer be relied on.
    m_telemetry->setAlertSink(sink);
    m_state->setAlertSink(std::move(sink));
}

void MikroTikApiService::onConnected(bool overSocketApi, const QString& connectedLog)
{
    const QString pathLabel = overSocketApi ? QStringLiteral("v6") : QStringLiteral("v7");
    // Bound to the gateway of this connect, so it is built again each time; disconnect() drops it.
    m_userManager = std::make_unique<UserManagerService>(m_session->gateway());
    m_state->readCapacity();
    Preferences& prefs = Preferences::instance();
    // Only a connect over the socket API sets the engine, and only while no value is stored, so an
    // earlier choice stays.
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
        // The radar comes last and its failure is only logged, so the loops, the replay and the
        // backfill of this connect go on without it.
        try {
            getIt().get<MacThreatRadarService>().start(this);
        } catch (...) {
            log(QStringLiteral("Radar start skipped: ") + exceptionText(std::current_exception()));
        }
    }
}

void MikroTikApiService::onRouterGivenUp()
{
    // Disconnecting comes before the signal: a listener that connects again straight from its slot
    // would otherwise have its new session torn down.
    disconnect();
    emit routerLost();
}

void MikroTikApiService::onLinkRelinked()
{
    stopLoops();  // the telemetry loop has ended; a new pair polls the restored link
    startMonitoring();
    drainProvisioningQueue();
    emit linkRestored();
}

void MikroTikApiService::startMonitoring()
{
    m_telemetry->start();
    m_state->start();
}

void MikroTikApiService::stopLoops()
{
    m_telemetry->stop();
    m_state->stop();
}

void MikroTikApiService::pauseMonitoring()
{
    m_telemetry->pause();
    m_state->pause();
}

void MikroTikApiService::resumeMonitoring()
{
    m_telemetry->resume();
    m_state->resume();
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

// Each connect sets off its own wait, and a disconnect cancels none. Gateway and database are
// therefore looked up after the delay, and a missing one is written to the backfill log as a skip.
void MikroTikApiService::scheduleBackfill(const QString& pathLabel)
{
    QPointer<MikroTikApiService> self = this;
    // Both values are parameters, not captures: the lambda is a temporary that is gone after this
    // statement, while parameters stay in the coroutine's frame through the wait.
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
    m_userManager.reset();
    // A radar never started needs no stop: it is not built for that.
    if (getIt().isBuilt<MacThreatRadarService>()) {
        // A radar that fails to stop is passed over, so that the loop detector below is still
        // reset.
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
    // A second call disconnects again but announces nothing. The flag is set before the signal, so
    // a listener that calls dispose() from its slot does not set it off twice.
    if (!m_streamsClosed) {
        m_streamsClosed = true;
        emit sessionStreamClosed();
    }
}

}  // namespace kiv
