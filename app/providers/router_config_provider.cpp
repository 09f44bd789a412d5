/*
 * Runs one router session and keeps the figures shown about it, fed by two sources: the session's
 * own samples and polls, and telemetry relayed from elsewhere. While a relayed map is fresh it has
 * priority, and local samples, polls, retention and watchdog checks stand aside. A successful
 * connect starts the poll and retention timers; disconnecting, losing the router and disposal stop
 * them. The coroutines may outlive the provider, so they test a QPointer after a wait before they
 * touch members again.
 */
#include "router_config_provider.h"

#include "core/data/local/app_database.h"
#include "core/di/service_locator.h"
#include "core/models/active_session.h"
#include "core/network/gateway_errors.h"
#include "core/network/router_gateway.h"
#include "core/network/router_os_log_parser.h"
#include "core/observability/debug_log.h"
#include "core/observability/kiv_logger.h"
#include "core/preview/device_preview.h"
#include "core/security/credential_vault.h"
#include "core/security/rbac_session.h"
#include "core/services/db_maintenance_service.h"
#include "core/services/i_mikrotik_api_service.h"
#include "core/services/mikrotik_api_service.h"
#include "core/services/quota_watchdog_service.h"
#include "core/services/router_connect_error.h"
#include "core/services/router_status.h"
#include "core/services/ssl_pin_mismatch_exception.h"
#include "core/services/user_manager_service.h"
#include "core/utils/clock.h"
#include "core/utils/clock_ticker.h"
#include "core/utils/dart_format.h"
#include "core/utils/detach.h"
#include "core/utils/network_utils.h"
#include "core/utils/state_error.h"
#include "core/utils/worker_job.h"
#include "core/repositories/local_data_repository.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/utils/session_template_resolver.h"
#include "core/fleet/modem_fleet_service.h"
#include "providers/network_ops_jump_target.h"

#include <QPointer>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

void plainLog(const QString& message) { debugPrint(QStringLiteral("[RouterConfigProvider] ") + message); }

// A shared pointer the locator can hand out without owning the object.
template <typename T>
std::shared_ptr<T> unowned(T* object)
{
    // The empty deleter leaves the lifetime with the real owner, so an entry made this way has to
    // be unregistered before the object dies. The destructor does that.
    return std::shared_ptr<T>(object, [](T*) {});
}

// Compares addresses as seen through the registered type. With several base classes one object can
// have several addresses, so callers cast to the same base that was registered before they pass
// the pointer.
template <typename T>
bool registeredAs(const void* object)
{
    return getIt().isRegistered<T>() && static_cast<const void*>(getIt().getShared<T>().get()) == object;
}

// A relayed figure: a finite JSON number. Integer figures take the whole part of a real and must
// fit their type.
double relayedReal(const Json& value, const char* key)
{
    if (!value.is_number())
        throw std::invalid_argument(std::string("relayed telemetry: \"") + key + "\" is not a number");
    const double number = value.get<double>();
    if (!std::isfinite(number))
        throw std::invalid_argument(std::string("relayed telemetry: \"") + key + "\" is not finite");
    return number;
}

template <typename Int>
Int relayedInteger(const Json& value, const char* key)
{
    // Whole numbers are compared in their own 64-bit type; going through a double would lose
    // exactness above 9007199254740992.
    if (value.is_number_integer()) {
        // Unsigned values are split off because one above the signed 64-bit maximum would turn
        // negative if read as signed. They need no lower bound.
        if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            if (number <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
                return static_cast<Int>(number);
        } else {
            const auto number = value.get<std::int64_t>();
            if (number >= std::numeric_limits<Int>::min() && number <= std::numeric_limits<Int>::max())
                return static_cast<Int>(number);
        }
        throw std::invalid_argument(std::string("relayed telemetry: \"") + key + "\" is out of range");
    }
    // The fraction is cut toward zero: 41.9 gives 41, -3.7 gives -3. The upper test below uses the
    // negated minimum, 2147483648 for a 32-bit int, because the 64-bit maximum has no exact double
    // and would round up to a value that no longer fits.
    const double whole = std::trunc(relayedReal(value, key));
    // Compared as reals against bounds that are exact in a double.
    if (whole < static_cast<double>(std::numeric_limits<Int>::min()) ||
        whole >= -static_cast<double>(std::numeric_limits<Int>::min()))
        throw std::invalid_argument(std::string("relayed telemetry: \"") + key + "\" is out of range");
    return static_cast<Int>(whole);
}

// The watchdog's view of each session: its card, the card's template and the template's limits.
// Pure, so that it runs on a worker over copies.
QList<WatchdogSession> watchdogSessionsFor(const std::vector<ActiveSession>& sessions,
                                           const std::vector<VoucherRecord>& cards,
                                           const std::vector<CardTemplate>& templates, const QDateTime& now)
{
    // Both lookup tables are built once, before the loop, so that each session costs a lookup and
    // not a search through all cards and templates.
    const VoucherByUsername vouchers = buildVoucherByUsername(cards);
    const TemplateByName byName = buildTemplateByName(templates);
    QList<WatchdogSession> out;
    out.reserve(qsizetype(sessions.size()));
    for (const ActiveSession& session : sessions) {
        const SessionTemplateResolution resolved = resolveSessionTemplate(session, byName, vouchers);
        WatchdogSession w;
        w.sessionId = session.id;
        w.username = session.username;
        w.macAddress = session.macAddress.value_or(QString());
        // Without a template the limits keep the defaults of WatchdogSession, and templateResolved
        // isn't set here, so the watchdog can tell "no limits known" from limits that were read.
        if (resolved.cardTemplate) {
            const TemplateLimits limits = computeLimitsFromTemplate(*resolved.cardTemplate);
            w.templateResolved = true;
            w.dataLimitMb = limits.dataLimitMb;
            w.timeLimitSeconds = limits.activePeriodSeconds;
            w.validitySeconds = limits.validitySeconds;
        }
        // Both directions count towards the use, in units of 1,048,576 bytes: 734,003,200 in and
        // 314,572,800 out make 1000.0.
        w.dataUsedMb = double(session.bytesIn + session.bytesOut) / 1'048'576.0;
        w.uptimeSeconds = session.uptime.count();
        // When the session carries no login time, it is counted back from now: an uptime of 3600 s
        // seen at 12:00 gives 11:00.
        w.loginTime = session.loginTime.value_or(now.addSecs(-session.uptime.count()));
        w.provisioningEngine = resolved.voucher ? resolved.voucher->provisioningEngine : QStringLiteral("usermanager");
        out.push_back(std::move(w));
    }
    return out;
}

}  // namespace

// The tickers call back through a bare this, so dispose has to stop all three before the members
// go.
RouterConfigProvider::RouterConfigProvider(QObject* parent)
    : QObject(parent),
      m_pollTimer(std::make_unique<ClockTicker>([this] { detach(pollTick()); })),
      m_metricsTimer(std::make_unique<ClockTicker>([this] { onMetricsTick(); })),
      m_retentionTimer(std::make_unique<ClockTicker>([this] { detach(retentionTick()); }))
{
    m_apiService = std::make_shared<MikroTikApiService>();
    // The card holder may be made after the session: the lookup reads it at each push.
    m_apiService->setTemplateLookup(&VoucherProvider::templatesByCardName);
    // The session service and the watchdog must both exist by now: the next call hands them to the
    // locator, and the one after it connects to the session's signals.
    m_watchdog = std::make_shared<QuotaWatchdogService>(this);
    registerInLocator();
    subscribeLiveMetrics();
}

RouterConfigProvider::~RouterConfigProvider()
{
    // Comes first, so that no tick or sample arrives while the entries below are being taken out.
    dispose();
    // Whatever this provider registered goes with it. Someone who still holds the session
    // service or the watchdog keeps it, disposed, and a watchdog no longer reaches the router.
    m_watchdog->setRouterAccess(nullptr);
    // An entry is removed only if it is this provider's own. If another object held the slot
    // first, registerInLocator left it there, and it has to stay here too.
    if (registeredAs<RouterConfigProvider>(this))
        getIt().unregister<RouterConfigProvider>();
    if (registeredAs<RelayedTelemetrySink>(static_cast<RelayedTelemetrySink*>(this)))
        getIt().unregister<RelayedTelemetrySink>();
    if (registeredAs<RouterTelemetrySource>(static_cast<RouterTelemetrySource*>(this)))
        getIt().unregister<RouterTelemetrySource>();
    if (registeredAs<QuotaWatchdogService>(m_watchdog.get()))
        getIt().unregister<QuotaWatchdogService>();
    if (registeredAs<MikroTikApiService>(m_apiService.get()))
        getIt().unregister<MikroTikApiService>();
    if (registeredAs<IMikroTikApiService>(static_cast<IMikroTikApiService*>(m_apiService.get())))
        getIt().unregister<IMikroTikApiService>();
    // The jump target is null when the locator already had one at construction; then there is
    // nothing of ours to remove.
    if (m_jumpTarget && registeredAs<NetworkOpsJumpTarget>(m_jumpTarget.get()))
        getIt().unregister<NetworkOpsJumpTarget>();
}

void RouterConfigProvider::registerInLocator()
{
    // The first to register keeps the slot, so an existing entry is left alone and lookups go on
    // reaching that object. The session service and the watchdog are shared for real, while the
    // provider itself goes in under three types through non-owning pointers.
    ServiceLocator& locator = getIt();
    if (!locator.isRegistered<MikroTikApiService>())
        locator.registerSingleton<MikroTikApiService>(m_apiService);
    if (!locator.isRegistered<IMikroTikApiService>())
        locator.registerSingleton<IMikroTikApiService>(std::static_pointer_cast<IMikroTikApiService>(m_apiService));
    if (!locator.isRegistered<NetworkOpsJumpTarget>()) {
        m_jumpTarget = std::make_shared<NetworkOpsJumpTarget>();
        locator.registerSingleton<NetworkOpsJumpTarget>(m_jumpTarget);
    }
    if (!locator.isRegistered<QuotaWatchdogService>())
        locator.registerSingleton<QuotaWatchdogService>(m_watchdog);
    if (!locator.isRegistered<RouterConfigProvider>())
        locator.registerSingleton<RouterConfigProvider>(unowned(this));
    if (!locator.isRegistered<RelayedTelemetrySink>())
        locator.registerSingleton<RelayedTelemetrySink>(unowned<RelayedTelemetrySink>(this));
    if (!locator.isRegistered<RouterTelemetrySource>())
        locator.registerSingleton<RouterTelemetrySource>(unowned<RouterTelemetrySource>(this));
}

// ---------------------------------------------------------------- state

bool RouterConfigProvider::isDirectRouterConnected() const { return m_apiService->isConnected(); }

// True for a relayed router as well, although there may then be no local session to send commands
// through. Code that needs one has to ask isDirectRouterConnected.
bool RouterConfigProvider::isRouterConnected() const { return isDirectRouterConnected() || isRelayFresh(); }

bool RouterConfigProvider::isRelayFresh() const
{
    // Freshness is a matter of age alone, and a map exactly kRelayFreshMs old still counts. The
    // active flag can stay set beyond that until the metrics tick clears it.
    return m_relayedActive && m_relayedAtMs && clock().nowMs() - *m_relayedAtMs <= kRelayFreshMs;
}

bool RouterConfigProvider::isPolling() const { return m_pollTimer->isActive(); }
bool RouterConfigProvider::isRetentionScheduled() const { return m_retentionTimer->isActive(); }
bool RouterConfigProvider::isMetricsRunning() const { return m_metricsTimer->isActive(); }

// ---------------------------------------------------------------- connecting

QCoro::Task<RouterAutoConnectResult> RouterConfigProvider::autoConnectIfNeeded()
{
    // A manual disconnect holds against automatic attempts until a user-initiated connect or a
    // direct call to connectToRouter lifts it.
    if (m_manualDisconnect)
        co_return RouterAutoConnectResult::notConfigured;
    const std::int64_t backoffMs = std::chrono::milliseconds(kAutoConnectBackoff).count();
    // After a failure at time T, calls before T + backoffMs return failed without trying; at
    // exactly T + backoffMs an attempt is made again. A live session skips the back-off.
    if (!isDirectRouterConnected() && m_lastAutoConnectFailureAtMs &&
        clock().nowMs() - *m_lastAutoConnectFailureAtMs < backoffMs)
        co_return RouterAutoConnectResult::failed;
    QPointer<RouterConfigProvider> self = this;
    const RouterAutoConnectResult result = co_await connectFromVault(false);
    if (!self)
        co_return result;
    // Only the two connected results clear the back-off. Anything else starts it anew, missing
    // credentials included.
    if (result == RouterAutoConnectResult::connected || result == RouterAutoConnectResult::alreadyConnected)
        m_lastAutoConnectFailureAtMs.reset();
    else
        m_lastAutoConnectFailureAtMs = clock().nowMs();
    co_return result;
}

QCoro::Task<RouterAutoConnectResult> RouterConfigProvider::connectFromVault(bool userInitiated)
{
    if (userInitiated)
        m_manualDisconnect = false;
    // alreadyConnected also answers a call made while another attempt is still running. It means
    // that no second attempt was started, not that the session is up.
    if (isDirectRouterConnected() || m_connecting)
        co_return RouterAutoConnectResult::alreadyConnected;
    // Held for the whole attempt, so that two can't run over the one session. The steps turn their
    // exceptions into results, so the reset below is reached on failure too.
    m_connecting = true;
    QPointer<RouterConfigProvider> self = this;
    const RouterAutoConnectResult result = co_await connectFromVaultSteps();
    if (self)
        m_connecting = false;
    co_return result;
}

QCoro::Task<RouterAutoConnectResult> RouterConfigProvider::connectFromVaultSteps()
{
    QPointer<RouterConfigProvider> self = this;
    try {
        // A missing vault, like a missing or empty host further down, means there is nothing to
        // connect to, which is reported apart from a failed attempt.
        if (!getIt().isRegistered<CredentialVault>())
            co_return RouterAutoConnectResult::notConfigured;
        const std::shared_ptr<CredentialVault> vault = getIt().getShared<CredentialVault>();
        const QMap<QString, std::optional<QString>> entries = co_await vault->readRouterCredentials();
        if (!self)
            co_return RouterAutoConnectResult::failed;
        const auto entry = [&entries](const char* key) { return entries.value(QLatin1String(key)); };

        const std::optional<QString> host = entry("host");
        if (!host || host->isEmpty())
            co_return RouterAutoConnectResult::notConfigured;
        const std::optional<QString> portText = entry("port");
        const std::optional<QString> useSslText = entry("useSsl");
        // A stored flag decides, and only the text "true" means SSL. Without a flag the port
        // decides: 443 or no port gives SSL, 8728 gives a plain connection.
        const bool useSsl = useSslText ? *useSslText == QLatin1String("true")
                                       : (!portText || *portText == QLatin1String("443"));
        bool portOk = false;
        const int parsedPort = portText ? portText->toInt(&portOk, 10) : 0;
        MikroTikConfig config;
        config.host = *host;
        // Port text that is absent or not a number falls back to the default of the chosen mode:
        // "abc" with SSL gives 443, without it 8728.
        config.port = portOk ? parsedPort : (useSsl ? 443 : 8728);
        config.username = entry("username").value_or(QStringLiteral("admin"));
        config.password = entry("password").value_or(QString());
        config.version = 7;
        config.useSSL = useSsl;

        // Ends an earlier session and its timers before the new one. Passing false keeps relayed
        // telemetry and doesn't mark the disconnect as the user's, so automatic connects stay
        // allowed.
        disconnectRouter(false);
        const bool ok = co_await connectToRouter(config);
        co_return ok ? RouterAutoConnectResult::connected : RouterAutoConnectResult::failed;
    } catch (const SslPinMismatchException&) {
        // A certificate mismatch and a timeout get results of their own so that the caller can
        // tell them apart. Both first reset the session state, if the provider still exists.
        if (self)
            disconnectRouter(false);
        co_return RouterAutoConnectResult::certificateChanged;
    } catch (const RouterConnectTimeout&) {
        if (self)
            disconnectRouter(false);
        co_return RouterAutoConnectResult::timedOut;
    } catch (...) {
        plainLog(QStringLiteral("connectFromVault failed: ") + exceptionText(std::current_exception()));
        co_return RouterAutoConnectResult::failed;
    }
}

QCoro::Task<bool> RouterConfigProvider::connectToRouter(MikroTikConfig config)
{
    // Both flags are dropped before the outcome is known: an attempt lifts a manual disconnect and
    // the lost-router notice even if it then fails.
    m_manualDisconnect = false;
    m_routerLost = false;
    QPointer<RouterConfigProvider> self = this;
    // The shared copy keeps the session service alive across the wait, even if the provider is
    // destroyed meanwhile.
    const std::shared_ptr<MikroTikApiService> session = m_apiService;
    const bool ok = co_await session->connectRouter(config);
    if (!self)
        co_return ok;
    if (ok) {
        // Stored only after success, so config() never describes a router that refused the
        // connection. The version comes from the session and not from the caller.
        m_config = config.copyWith(session->routerVersion());
        // A relay that was already fresh goes on alongside the new session, so the session is told
        // about it again, with the CPU load rounded to a whole number.
        if (isRelayFresh())
            session->setExternalFastTelemetry(true, static_cast<int>(DartFormat::round(m_cpuPct)));
        // Handles its own errors, so a failed profile fetch doesn't undo the connect. The timers
        // start only once it has ended.
        co_await refreshProfiles();
        if (!self)
            co_return ok;
        if (getIt().isRegistered<AppDatabase>())
            ModemFleetService::instance().init(getIt().get<AppDatabase>());
        startPolling();
        startRetention();
    }
    // Sent after a failed attempt too, because the lost-router flag may have been cleared above.
    emit changed();
    co_return ok;
}

void RouterConfigProvider::disconnectRouter(bool manual)
{
    m_routerLost = false;
    // Only a manual disconnect drops the relay as well. Otherwise a still fresh map would keep
    // isRouterConnected true after the user has disconnected.
    if (manual) {
        m_manualDisconnect = true;
        m_relayedActive = false;
        m_relayedAtMs.reset();
        m_apiService->setExternalFastTelemetry(false);
    }
    m_pollTimer->stop();
    m_retentionTimer->stop();
    // The failed logins belong to the router being left; kept, they would show up under the next
    // one.
    m_failedLoginRows.clear();
    m_failedLoginsLoaded = false;
    m_failedConn = 0;
    m_apiService->disconnect();
    m_config.reset();
    emit changed();
}

QCoro::Task<void> RouterConfigProvider::refreshProfiles()
{
    QPointer<RouterConfigProvider> self = this;
    try {
        // Null without a session. It is thrown as an error so that it ends in the same log line as
        // a failed fetch.
        UserManagerService* userManager = m_apiService->userManager();
        if (!userManager)
            throw StateError(QStringLiteral("not connected"));
        // A copy of the reader: a disconnect meanwhile drops the session's own.
        UserManagerService reader(userManager->gateway());
        co_await reader.getProfiles();
        if (self)
            emit changed();
    } catch (...) {
        plainLog(QStringLiteral("Failed to fetch profiles: ") + exceptionText(std::current_exception()));
    }
}

QCoro::Task<RowsResult> RouterConfigProvider::getFailedLogins()
{
    // The shared pointer keeps the gateway alive until the answer is in, even if the session ends
    // during the wait.
    const std::shared_ptr<RouterGateway> gateway = m_apiService->gateway();
    if (!gateway)
        co_return RowsResult::err(GatewayErrors::kNotConnected, QStringLiteral("No router session"),
                                  GatewayErrorKind::notConnected);
    co_return co_await gateway->getFailedLogins();
}

QCoro::Task<void> RouterConfigProvider::disconnectSessionById(QString sessionId)
{
    QPointer<RouterConfigProvider> self = this;
    const std::shared_ptr<MikroTikApiService> session = m_apiService;
    // An exception from the session passes on to the caller, and changed is then not sent.
    co_await session->disconnectSessionById(std::move(sessionId));
    if (self)
        emit changed();
}

QCoro::Task<void> RouterConfigProvider::purgeQuotaExceededUser(QString userName, QString engine)
{
    // No member is touched after the wait, so holding the session service is enough and no
    // QPointer is needed.
    const std::shared_ptr<MikroTikApiService> session = m_apiService;
    co_await session->purgeUsersByUsernames(QStringList{userName}, 1, engine, 0);
    // The user name of a card is its PIN: the line names the engine only.
    debugPrint(QStringLiteral("[QUOTA ENFORCE] Router user deleted from %1 — reconnection blocked.").arg(engine));
}

// ---------------------------------------------------------------- poll and retention

void RouterConfigProvider::startPolling()
{
    m_pollTimer->start(kPollInterval);
    // The first poll runs at once and isn't left to the timer.
    detach(pollTick());
}

void RouterConfigProvider::startRetention()
{
    // Stopped before the preview test, so that a schedule from an earlier connection doesn't live
    // on when the method returns early.
    m_retentionTimer->stop();
    if (DevicePreview::isPreviewMode())
        return;
    m_retentionTimer->start(kRetentionFirst, kRetentionInterval);
}

QCoro::Task<void> RouterConfigProvider::pollTick()
{
    // A skipped tick leaves the last figures as they are. With a fresh relay, the DHCP and
    // failed-login counts come from the relayed map instead.
    if (!isDirectRouterConnected() || m_apiService->isPaused() || isRelayFresh())
        co_return;
    QPointer<RouterConfigProvider> self = this;
    try {
        const std::shared_ptr<RouterGateway> gateway = m_apiService->gateway();
        // Started together; they queue in the gateway.
        QCoro::Task<RowsResult> leasesTask = gateway->getDhcpLeases();
        QCoro::Task<RowsResult> poolsTask = gateway->getIpPools();
        QCoro::Task<RowsResult> failedTask = gateway->getFailedLogins();
        // Each answer carries its own ok flag, so one refused query still leaves the other two
        // usable.
        const RowsResult leases = co_await std::move(leasesTask);
        const RowsResult pools = co_await std::move(poolsTask);
        const RowsResult failed = co_await std::move(failedTask);
        if (!self)
            co_return;

        // Each row whose status is exactly "bound" adds one. A refused query leaves 0, which is
        // then stored as the active count.
        int bound = 0;
        if (leases.ok && leases.data)
            for (const RouterRow& row : *leases.data)
                bound += rowText(row, "status") == QLatin1String("bound");
        // Summed in 64 bits, since several large ranges together can pass the limit of an int.
        std::int64_t poolSize = 0;
        if (pools.ok && pools.data)
            for (const RouterRow& row : *pools.data)
                poolSize += NetworkUtils::calcPoolSize(rowText(row, "ranges"));
        int failedCount = 0;
        // An empty or refused answer sets the count to 0 but keeps the rows loaded earlier. The
        // count is taken after duplicates are merged, so it can be lower than the number of rows.
        if (failed.ok && failed.data && !failed.data->empty()) {
            m_failedLoginRows = *failed.data;
            m_failedLoginsLoaded = true;
            failedCount = static_cast<int>(RouterOsLogParser::dedupeFailedLogins(*failed.data).size());
        }
        m_dhcpActive = bound;
        // A sum of 0, from a refused query or from pools without usable ranges, is replaced by
        // kDefaultPoolSize. A sum too large for an int is capped: 3,000,000,000 becomes
        // 2,147,483,647.
        m_dhcpTotal = poolSize == 0 ? kDefaultPoolSize
                                    : static_cast<int>(std::min<std::int64_t>(poolSize, std::numeric_limits<int>::max()));
        m_failedConn = failedCount;
        emit changed();
    } catch (...) {
        plainLog(QStringLiteral("Poll tick failed: ") + exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> RouterConfigProvider::retentionTick()
{
    // A run can outlast the interval, so the flag keeps the next tick from starting a second one
    // beside it.
    if (m_retentionRunning || !isDirectRouterConnected() || isRelayFresh())
        co_return;
    m_retentionRunning = true;
    QPointer<RouterConfigProvider> self = this;
    try {
        // Marking comes before the purge, so that cards which expired since the last run are
        // already marked when the purge starts.
        if (getIt().isRegistered<VoucherProvider>())
            co_await getIt().getShared<VoucherProvider>()->detectAndMarkExpiredVouchers();
        if (!self)
            co_return;
        // The gateway is read only after the wait above, because the session may have ended or
        // changed in the meantime.
        DbMaintenanceService maintenance(m_apiService->gateway());
        const GcResult result = co_await maintenance.purgeExpiredVouchersFromRouter();
        if (result.deleted > 0 && getIt().isRegistered<VoucherProvider>())
            co_await getIt().getShared<VoucherProvider>()->refreshInventoryFromDb();
    } catch (...) {
        KivLogger::log(kTag, QStringLiteral("Retention GC failed: ") + exceptionText(std::current_exception()), true);
    }
    // Reached after a failure too; otherwise one error would block every later run.
    if (self)
        m_retentionRunning = false;
}

// ---------------------------------------------------------------- live metrics

void RouterConfigProvider::subscribeLiveMetrics()
{
    // Starts with what the session service and the fleet model already know, so that the figures
    // don't stay empty until the first sample.
    if (const std::optional<RouterStatus>& status = m_apiService->lastStatus()) {
        m_cpuPct = status->cpuLoad;
        m_ramPct = status->memoryUsagePercent();
        m_uptime = status->uptime;
    }
    takeFleetFigures(false);
    const std::vector<ActiveSession> live = ModemFleetService::instance().liveSessions();
    if (!live.empty())
        m_liveUsers = static_cast<int>(live.size());

    // The two sample connections are kept so that dispose can cut them by hand, before the session
    // service itself is disposed.
    m_statusSubscription = connect(m_apiService.get(), &MikroTikApiService::statusSampled, this,
                                   [this](const RouterStatus& status) { onStatus(status); });
    m_sessionsSubscription = connect(m_apiService.get(), &MikroTikApiService::sessionsUpdated, this,
                                     [this](const std::vector<ActiveSession>& sessions) { onSessions(sessions); });
    m_metricsTimer->start(kMetricsInterval);
    connect(m_apiService.get(), &MikroTikApiService::routerLost, this, &RouterConfigProvider::onRouterLost);
    connect(m_apiService.get(), &MikroTikApiService::linkRestored, this, &RouterConfigProvider::changed);
}

// The session stopped after the router failed to answer: nothing polls it any more, and the
// screens say so until the next connect.
void RouterConfigProvider::onRouterLost()
{
    m_pollTimer->stop();
    m_retentionTimer->stop();
    m_failedLoginRows.clear();
    m_failedLoginsLoaded = false;
    m_failedConn = 0;
    m_config.reset();
    // Stays set until the next connect attempt or disconnect. The manual flag is left alone, so
    // losing the router doesn't forbid an automatic connect.
    m_routerLost = true;
    emit changed();
}

// The fleet model's access points: all of them, and those with users. True when they changed.
void RouterConfigProvider::takeFleetFigures(bool notifyOnChange)
{
    const std::vector<ModemFleetStat> stats = ModemFleetService::instance().getStats();
    // An empty model isn't taken as "no access points": the earlier figures stay.
    if (stats.empty())
        return;
    int active = 0;
    // Access points with user counts 3, 0 and 5 give 2 active out of 3.
    for (const ModemFleetStat& stat : stats)
        active += stat.users > 0;
    const int total = static_cast<int>(stats.size());
    if (total == m_totalModems && active == m_activeModems)
        return;
    m_totalModems = total;
    m_activeModems = active;
    // Callers pass false where a signal is needless: onSessions sends its own right afterwards,
    // and during construction nobody can be listening yet.
    if (notifyOnChange)
        emit changed();
}

void RouterConfigProvider::onStatus(const RouterStatus& status)
{
    // Without this test, local samples and relayed maps would overwrite each other in turn and the
    // figures would jump.
    if (isRelayFresh())
        return;
    m_cpuPct = status.cpuLoad;
    m_ramPct = status.memoryUsagePercent();
    m_uptime = status.uptime;
    emit changed();
}

void RouterConfigProvider::onSessions(const std::vector<ActiveSession>& sessions)
{
    // The coroutine takes the list by value, because the signal's reference needn't outlive this
    // call while the evaluation waits several times.
    detach(evaluateWatchdogSessions(sessions));
    if (isRelayFresh())
        return;
    m_liveUsers = static_cast<int>(sessions.size());
    double bitsPerSecond = 0;
    for (const ActiveSession& session : sessions)
        bitsPerSecond += session.downloadSpeed + session.uploadSpeed;
    // Both directions of all sessions together: 12,000,000 down and 3,000,000 up show as 15.0.
    m_bandwidthMbps = bitsPerSecond / 1'000'000.0;
    takeFleetFigures(false);
    emit changed();
}

void RouterConfigProvider::onMetricsTick()
{
    // A relay that falls silent sends nothing to react to, so its end can only be noticed by the
    // clock, here.
    if (m_relayedActive && !isRelayFresh())
        clearRelayedTelemetry();
    if (isRelayFresh())
        return;
    takeFleetFigures(true);
    // The fleet model only fills in while the count is 0. A count that is already there is left to
    // onSessions, which has the newer list.
    if (m_liveUsers == 0) {
        const std::vector<ActiveSession> live = ModemFleetService::instance().liveSessions();
        if (!live.empty()) {
            m_liveUsers = static_cast<int>(live.size());
            emit changed();
        }
    }
}

QCoro::Task<void> RouterConfigProvider::evaluateWatchdogSessions(std::vector<ActiveSession> sessions)
{
    if (sessions.empty() || DevicePreview::isPreviewMode() || isRelayFresh())
        co_return;
    ServiceLocator& locator = getIt();
    // All three are needed to judge a session, so a missing one skips the evaluation before any
    // card is marked.
    if (!locator.isRegistered<LocalDataRepository>() || !locator.isRegistered<VoucherProvider>() ||
        !locator.isRegistered<QuotaWatchdogService>()) {
        KivLogger::log(kWatchdogTag, QStringLiteral("Watchdog dependencies not registered, skipping evaluation."), true);
        co_return;
    }
    QPointer<RouterConfigProvider> self = this;
    try {
        const std::shared_ptr<LocalDataRepository> repository = locator.getShared<LocalDataRepository>();
        const std::shared_ptr<VoucherProvider> vouchers = locator.getShared<VoucherProvider>();
        QStringList names;
        names.reserve(qsizetype(sessions.size()));
        for (const ActiveSession& session : sessions)
            names << session.username;
        // Activation is recorded before the cards are read back, so that the records judged below
        // can already show it.
        co_await vouchers->markSessionsActivated(names);
        std::vector<VoucherRecord> cards = co_await repository->getVouchersByUsernames(names);
        if (!self)
            co_return;
        // Each session's template and limits on a worker: a state cycle may carry thousands.
        std::vector<CardTemplate> templates = vouchers->cardTemplates();
        // One time for the whole batch, read here and handed over, so the worker doesn't use the
        // clock and sessions without a login time share the same base.
        const QDateTime now = clock().now();
        // The lists are moved into the job, so the worker shares no data with this object; they
        // must not be read here afterwards.
        QList<WatchdogSession> judged = co_await runWorkerJob(
            [sessions = std::move(sessions), cards = std::move(cards), templates = std::move(templates), now] {
                return watchdogSessionsFor(sessions, cards, templates, now);
            });
        if (!self)
            co_return;
        // Looked up again because the entry may have gone during the waits above.
        if (getIt().isRegistered<QuotaWatchdogService>())
            getIt().get<QuotaWatchdogService>().evaluateSessions(std::move(judged));
    } catch (...) {
        plainLog(QStringLiteral("Watchdog evaluation failed: ") + exceptionText(std::current_exception()));
    }
    // Failed evaluations count too; those skipped by the early returns don't.
    if (self)
        ++m_watchdogEvaluations;
}

// ---------------------------------------------------------------- relayed telemetry

void RouterConfigProvider::applyRelayedTelemetry(std::optional<Json> telemetry)
{
    // No map, something other than an object, and a "connected" that is missing, not a boolean or
    // false all end the relay in the same way.
    if (!telemetry || !telemetry->is_object()) {
        clearRelayedTelemetry();
        return;
    }
    const auto connectedIt = telemetry->find("connected");
    if (connectedIt == telemetry->end() || !connectedIt->is_boolean() || !connectedIt->get<bool>()) {
        clearRelayedTelemetry();
        return;
    }
    // Tested after the clearing cases: a manual disconnect still lets a relay end, but a map that
    // arrives late can't make the router look connected again.
    if (m_manualDisconnect)
        return;

    // Every figure is read before anything is stored: a refused map changes nothing.
    const auto field = [&telemetry](const char* key) -> const Json* {
        const auto it = telemetry->find(key);
        return it == telemetry->end() ? nullptr : &*it;
    };
    // An absent key keeps the current figure. A key that is present with null or text makes
    // relayedReal throw, and the exception goes to the caller.
    const auto real = [&field](const char* key, double current) {
        const Json* value = field(key);
        return value ? relayedReal(*value, key) : current;
    };
    const auto integer = [&field](const char* key, int current) {
        const Json* value = field(key);
        return value ? relayedInteger<int>(*value, key) : current;
    };
    const double cpu = real("cpuPct", m_cpuPct);
    const double ram = real("ramPct", m_ramPct);
    const Json* uptimeValue = field("uptimeSec");
    const std::chrono::seconds uptime =
        uptimeValue ? std::chrono::seconds(relayedInteger<std::int64_t>(*uptimeValue, "uptimeSec")) : m_uptime;
    const int liveUsers = integer("liveUsers", m_liveUsers);
    const int activeModems = integer("activeModems", m_activeModems);
    const int totalModems = integer("totalModems", m_totalModems);
    const double bandwidth = real("bandwidthMbps", m_bandwidthMbps);
    const int dhcpActive = integer("dhcpActive", m_dhcpActive);
    const int dhcpTotal = integer("dhcpTotal", m_dhcpTotal);
    const int failedConn = integer("failedConn", m_failedConn);

    // Compared before the new values are stored. The first map of a relay counts as a change even
    // with equal figures, because it alters the connection state.
    const bool changedFigures = !m_relayedActive || cpu != m_cpuPct || ram != m_ramPct || uptime != m_uptime ||
                                liveUsers != m_liveUsers || activeModems != m_activeModems ||
                                totalModems != m_totalModems || bandwidth != m_bandwidthMbps ||
                                dhcpActive != m_dhcpActive || dhcpTotal != m_dhcpTotal || failedConn != m_failedConn;
    m_relayedActive = true;
    // Each accepted map renews the age, even if no figure changed; otherwise a steady router would
    // lapse.
    m_relayedAtMs = clock().nowMs();
    m_cpuPct = cpu;
    m_ramPct = ram;
    m_uptime = uptime;
    m_liveUsers = liveUsers;
    m_activeModems = activeModems;
    m_totalModems = totalModems;
    m_bandwidthMbps = bandwidth;
    m_dhcpActive = dhcpActive;
    m_dhcpTotal = dhcpTotal;
    m_failedConn = failedConn;
    m_apiService->setExternalFastTelemetry(true, static_cast<int>(DartFormat::round(m_cpuPct)));
    if (changedFigures)
        emit changed();
}

void RouterConfigProvider::clearRelayedTelemetry()
{
    // Remembered so that clearing a relay that wasn't active sends no signal.
    const bool wasActive = m_relayedActive;
    m_relayedActive = false;
    m_relayedAtMs.reset();
    m_apiService->setExternalFastTelemetry(false);
    if (wasActive)
        emit changed();
    // What follows tries a direct connection in place of the relay. It is skipped after a manual
    // disconnect, with a session up or under way, and after disposal.
    if (m_manualDisconnect || isDirectRouterConnected() || m_connecting || m_disposed)
        return;
    // Only in preview mode, and there only for an owner or a session with a delegate user name.
    // The back-off in autoConnectIfNeeded keeps repeated clears from connecting over and over.
    if (DevicePreview::isPreviewMode() && (RbacSession::isOwner() || RbacSession::delegateUsername()))
        detach(autoConnectIfNeeded());
}

Json RouterConfigProvider::exportLiveTelemetry() const
{
    // The keys are the ones applyRelayedTelemetry reads, so a change to one needs the same change
    // in the other. "connected" stands for the direct session only; a router known just through a
    // relay isn't passed on as connected.
    Json map = Json::object();
    map["connected"] = isDirectRouterConnected();
    map["cpuPct"] = m_cpuPct;
    map["ramPct"] = m_ramPct;
    map["uptimeSec"] = static_cast<std::int64_t>(m_uptime.count());
    map["liveUsers"] = m_liveUsers;
    map["activeModems"] = m_activeModems;
    map["totalModems"] = m_totalModems;
    map["bandwidthMbps"] = m_bandwidthMbps;
    map["dhcpActive"] = m_dhcpActive;
    map["dhcpTotal"] = m_dhcpTotal;
    map["failedConn"] = m_failedConn;
    return map;
}

// ---------------------------------------------------------------- end

void RouterConfigProvider::dispose()
{
    // The destructor calls this again after an explicit call, so the second pass must do nothing.
    if (m_disposed)
        return;
    // Set before the rest, so that clearRelayedTelemetry starts no new connection from here on.
    m_disposed = true;
    m_pollTimer->stop();
    m_retentionTimer->stop();
    disconnect(m_statusSubscription);
    disconnect(m_sessionsSubscription);
    m_metricsTimer->stop();
    // Comes after the two sample connections are cut, so no status or session list sent during the
    // shutdown reaches the figures.
    m_apiService->dispose();
}

}  // namespace kiv
