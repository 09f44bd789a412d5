/*
 * Two timers drive two independent coroutines: one fetches a status over loopback HTTP, the other
 * compares SQLite's data_version with the value seen last. Each has its own in-flight flag, set
 * before its first suspension, so runs of one kind do not overlap while the two kinds may
 * interleave. The object can be destroyed while either is suspended, so both test a QPointer on
 * resuming before they touch a member. A data check goes on to the delegation settings whether or
 * not the version moved.
 */
#include "preview_sync_poller.h"

#include "relayed_telemetry_sink.h"

#include "core/config/preferences.h"
#include "core/contracts/accounts_holder.h"
#include "core/data/local/app_database.h"
#include "core/di/service_locator.h"
#include "core/network/http_fetch.h"
#include "core/observability/debug_log.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>

#include <nlohmann/json.hpp>

namespace kiv {

namespace {

struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// The delegation settings as one text; a missing value reads "null".
QString delegationSignature()
{
    const Preferences& prefs = Preferences::instance();
    const auto accounts = prefs.getString(AccountsHolder::kAccountsKey);
    const auto users = prefs.getString(AccountsHolder::kUsersKey);
    return accounts.value_or(QStringLiteral("null")) + QLatin1Char('|') + users.value_or(QStringLiteral("null"));
}

}  // namespace

PreviewSyncPoller::PreviewSyncPoller(PreviewSyncSettings settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
    m_telemetryTimer.setInterval(m_settings.telemetryIntervalMs);
    m_dataTimer.setInterval(m_settings.dataCheckIntervalMs);
    connect(&m_telemetryTimer, &QTimer::timeout, this, [this] { detach(pollDesktopTelemetry()); });
    connect(&m_dataTimer, &QTimer::timeout, this, [this] { detach(pollExternalChanges()); });
}

PreviewSyncPoller::~PreviewSyncPoller() = default;

void PreviewSyncPoller::start()
{
    if (isStarted())
        return;
    // No data check runs here: the first comes one interval later, by default after 2000 ms.
    m_dataTimer.start();
    detach(pollDesktopTelemetry());
    m_telemetryTimer.start();
}

void PreviewSyncPoller::stop()
{
    // Stops further ticks only; a poll already suspended runs on and still delivers its result.
    m_telemetryTimer.stop();
    m_dataTimer.stop();
}

QCoro::Task<void> PreviewSyncPoller::pollDesktopTelemetry()
{
    if (m_telemetryInFlight || !getIt().isRegistered<RelayedTelemetrySink>())
        co_return;
    m_telemetryInFlight = true;
    QPointer<PreviewSyncPoller> self = this;

    HttpFetchRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/lan-sync/status").arg(m_settings.telemetryPort));
    request.connectTimeoutMs = m_settings.connectTimeoutMs;
    request.stepTimeoutMs = m_settings.stepTimeoutMs;
    // A client of its own per poll, closed with its connection as soon as the answer is in. It goes
    // when the event loop is back: after a time-out its connection thread may still have queued
    // signals to it, and deleting it here would leave those signals without a sender.
    const std::unique_ptr<QNetworkAccessManager, LaterDeleter> network(new QNetworkAccessManager);
    // The request stays on this machine, so a configured application or system proxy must not take
    // it.
    network->setProxy(QNetworkProxy::NoProxy);
    const HttpFetchResult result = co_await httpFetch(*network, std::move(request));
    if (!self)
        co_return;
    m_telemetryInFlight = false;
    // The sink may have been unregistered during the request, so it is looked up afresh.
    if (!getIt().isRegistered<RelayedTelemetrySink>())
        co_return;
    RelayedTelemetrySink& sink = getIt().get<RelayedTelemetrySink>();

    std::optional<nlohmann::ordered_json> status;
    if (result.ok() && result.status == 200) {
        // With exceptions off, malformed text gives a discarded value and ends in the same clear
        // as a failed request or a status other than 200.
        auto parsed = nlohmann::ordered_json::parse(result.body.constData(), result.body.constData() + result.body.size(),
                                                    nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object())
            status = std::move(parsed);
    }
    if (!status) {
        sink.clearRelayedTelemetry();
        co_return;
    }
    const auto it = status->find("liveTelemetry");
    // A valid status without a "liveTelemetry" object still counts as an answer: it applies none
    // instead of clearing.
    sink.applyRelayedTelemetry(it != status->end() && it->is_object() ? std::optional(*it) : std::nullopt);
}

QCoro::Task<void> PreviewSyncPoller::pollExternalChanges(bool force)
{
    if (m_checkInFlight || !getIt().isRegistered<AppDatabase>())
        co_return;
    m_checkInFlight = true;
    QPointer<PreviewSyncPoller> self = this;
    try {
        AppDatabase& db = getIt().get<AppDatabase>();
        QPointer<AppDatabase> dbAlive = &db;
        const std::int64_t version =
            co_await db.run([](DbSession& s) { return s.selectValue(QStringLiteral("PRAGMA data_version")).toInt(); });
        if (!self)
            co_return;
        // The first reading only sets the base: with nothing stored, 5 is no change; a second 5 is
        // none either, and a 6 after it is one.
        const bool changed = m_lastDataVersion && *m_lastDataVersion != version;
        m_lastDataVersion = version;
        if ((changed || force) && dbAlive) {
            dbAlive->markTablesUpdated(AppDatabase::allTableNames());
            // Set before the signal, so a directly connected slot already reads the new time.
            m_lastOutsideChangeMs = clock().nowMs();
            emit outsideChange();
        }
    } catch (...) {
        // A failed read leaves the stored version as it was, so a commit missed now still shows as
        // a difference at the next check.
        debugPrint(QStringLiteral("[DevicePreview] data sync check failed: ") + exceptionText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Awaited while the flag is still set, so the next tick cannot start a second reload beside
    // this one.
    co_await reloadDelegation();
    if (self)
        m_checkInFlight = false;
}

QCoro::Task<void> PreviewSyncPoller::reloadDelegation()
{
    if (!getIt().isRegistered<AccountsHolder>())
        co_return;
    try {
        Preferences::instance().reload();
        const QString signature = delegationSignature();
        // The member starts empty, and an empty optional equals no string, so the first check
        // reloads even when both settings are missing ("null|null").
        if (signature == m_delegationSignature)
            co_return;
        m_delegationSignature = signature;
        co_await getIt().get<AccountsHolder>().reloadFromPrefs();
    } catch (...) {
        debugPrint(QStringLiteral("[DevicePreview] delegation reload failed: ") +
                   exceptionText(std::current_exception()));
    }
}

}  // namespace kiv
