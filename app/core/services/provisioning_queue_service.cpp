/*
 * Replays stored provisioning jobs against the connected router, one after another, and writes
 * each result back to the repository. processFallbackQueue() loads the jobs, makes sure of a
 * connection, claims a job and passes it to runJob(), which picks the handler by job type. A
 * handler returns an outcome or throws, and the queue loop turns that into a completed or a
 * released job. The service may be destroyed during a wait, so the loop works on its own shared
 * pointers and checks a guarded pointer before it touches members again. The totals go out at the
 * end as a logged event, a signal and a warning.
 */
#include "provisioning_queue_service.h"

#include "core/config/preferences.h"
#include "core/di/service_locator.h"
#include "core/network/gateway_errors.h"
#include "core/network/router_gateway.h"
#include "core/observability/debug_log.h"
#include "core/repositories/local_data_repository.h"
#include "core/services/alert_dispatcher.h"
#include "core/services/card_clash_report.h"
#include "core/services/i_mikrotik_api_service.h"
#include "core/services/router_card_writer.h"
#include "core/services/router_limits.h"
#include "core/utils/detach.h"
#include "core/utils/json_fields.h"
#include "core/utils/state_error.h"
#include "core/utils/wakeable_delay.h"

#include <QPointer>

#include <algorithm>
#include <QScopeGuard>

#include <nlohmann/json.hpp>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

void queueServiceLog(const QString& message) { debugPrint(ProvisioningQueueService::kTag + QLatin1Char(' ') + message); }

const QString kEngineKey = QStringLiteral("cfg_provisioning_engine");
const QString kHotspot = QStringLiteral("hotspot");

Json decodePayload(const ProvisioningJobRecord& job)
{
    // Malformed text throws here, as does a payload that is not an object. The queue loop catches
    // it, releases the job and counts it as failed.
    Json payload = Json::parse(job.payload.toStdString());
    JsonFields::requireObject(payload, "payload");
    return payload;
}

QString engineSetting()
{
    // A setting that cannot be read gives the same engine as one that is not set, so it does not
    // fail a batch.
    try {
        return Preferences::instance().getString(kEngineKey).value_or(QStringLiteral("usermanager"));
    } catch (...) {
        return QStringLiteral("usermanager");
    }
}

// A failure that means the router is gone rather than that it refused this card.
bool routerGone(const CardPushResult& r)
{
    return r.errorKind == GatewayErrorKind::socket || r.errorKind == GatewayErrorKind::timeout ||
           r.errorKind == GatewayErrorKind::notConnected || r.code == GatewayErrors::kNotConnected;
}

}  // namespace

ProvisioningQueueService::ProvisioningQueueService(std::shared_ptr<LocalDataRepository> repository)
    : m_repository(std::move(repository))
{
}

ProvisioningQueueService::~ProvisioningQueueService() = default;

void ProvisioningQueueService::raiseWarning(const QString& message)
{
    const QString category = QStringLiteral("offline_sync_complete");
    const QString title = QStringLiteral("Offline Sync Complete");
    if (m_alertSink) {
        m_alertSink(category, message, title);
        return;
    }
    // Detached, so the run does not wait for the alert to be delivered.
    detach(AlertDispatcher::instance().warning(category, message, title));
}

QCoro::Task<void> ProvisioningQueueService::processFallbackQueue()
{
    // A call during a run does nothing. Jobs stored after that run read its list wait for a later
    // call.
    if (m_running)
        co_return;
    // Set before the first co_await: the task runs eagerly up to there, so no second call can get
    // between the test and this line.
    m_running = true;
    QPointer<ProvisioningQueueService> self = this;
    // Every way out of the run, errors included, clears the flag.
    const auto running = qScopeGuard([self] {
        // The guard also runs when the coroutine leaves because the service is gone, and then
        // there is no flag left to clear.
        if (self)
            self->m_running = false;
    });
    // Own reference, so the repository outlives the service if that is destroyed during a wait.
    const std::shared_ptr<LocalDataRepository> repository = m_repository;

    const std::vector<ProvisioningJobRecord> jobs = co_await repository->getReplayableJobsUnrouted();
    // An empty queue ends here, before the connection is looked at, and so causes no reconnect.
    if (!self || jobs.empty())
        co_return;
    if (!getIt().isRegistered<IMikroTikApiService>()) {
        queueServiceLog(QStringLiteral("IMikroTikApiService not registered — skipping fallback."));
        co_return;
    }
    const std::shared_ptr<IMikroTikApiService> session = getIt().getShared<IMikroTikApiService>();
    const auto connected = [&session] {
        const std::shared_ptr<RouterGateway> gateway = session->gateway();
        return gateway && gateway->isConnected();
    };
    if (!connected()) {
        queueServiceLog(QStringLiteral("Cannot process fallback queue — router disconnected."));
        if (!m_reconnect)
            co_return;
        queueServiceLog(QStringLiteral("Attempting auto-reconnect before retrying queue..."));
        // A copy, because the member can be replaced or destroyed while the reconnect is awaited,
        // and the callable must live until its coroutine has finished.
        const ReconnectCallback reconnect = m_reconnect;
        const bool reconnected = co_await reconnect();
        if (!self)
            co_return;
        // The reconnect built a new client: the session's gateway is read again.
        if (!reconnected || !connected()) {
            queueServiceLog(QStringLiteral("Reconnect failed — queue will retry on next connect."));
            co_return;
        }
        queueServiceLog(QStringLiteral("Reconnect succeeded. Resuming queue..."));
    }

    const int total = static_cast<int>(jobs.size());
    int processed = 0;
    int failed = 0;
    // Rounds up, so a short last slice is counted too. With a slice size of 10, 23 jobs give (23 +
    // 9) / 10 = 3 slices, covering the indexes 0-9, 10-19 and 20-22.
    const int slices = (total + kSliceSize - 1) / kSliceSize;
    bool stopped = false;
    for (int k = 1; k <= slices && !stopped; ++k) {
        const int from = (k - 1) * kSliceSize;
        const int to = std::min(total, from + kSliceSize);
        queueServiceLog(QStringLiteral("Processing batch %1 (%2 jobs, %3 remaining)...").arg(k).arg(to - from).arg(total - from));
        for (int i = from; i < to; ++i) {
            const ProvisioningJobRecord& job = jobs[static_cast<std::size_t>(i)];
            // A router that went away leaves the rest for the next connect, instead of spending
            // one of each job's attempts on it.
            if (!connected()) {
                queueServiceLog(QStringLiteral("Router disconnected — the remaining jobs wait for the next connect."));
                stopped = true;
                break;
            }
            const bool claimed = co_await repository->claimJob(job.id);
            if (!self)
                co_return;
            // A job that could not be claimed counts neither as processed nor as failed, and it
            // skips the pause below.
            if (!claimed)
                continue;
            bool ok = false;
            // A catch block cannot contain co_await, so it only notes that the job must be
            // released; the release itself follows after the block.
            bool release = false;
            try {
                const JobOutcome outcome = co_await runJob(session, job);
                if (!self)
                    co_return;
                if (outcome.ok) {
                    co_await repository->markJobComplete(job.id);
                    // Only a batch job with all its cards on the router names a batch here; the
                    // other job types leave it empty.
                    if (!outcome.syncedBatch.isEmpty())
                        co_await repository->markBatchSynced(outcome.syncedBatch);
                }
                ok = outcome.ok;
                release = !ok;
            } catch (...) {
                queueServiceLog(QStringLiteral("Fallback job %1 failed: %2").arg(job.jobId, exceptionText(std::current_exception())));
                ok = false;
                release = true;
            }
            if (!self)
                co_return;
            if (release) {
                // A release that fails is logged and goes no further, so the remaining jobs still
                // get their turn.
                try {
                    co_await repository->releaseJob(job.id);
                } catch (...) {
                    queueServiceLog(QStringLiteral("Fallback job %1 could not be released: %2")
                            .arg(job.jobId, exceptionText(std::current_exception())));
                }
            }
            if (!self)
                co_return;
            ok ? ++processed : ++failed;
            co_await WakeableDelay::sleep(kJobPause);
            if (!self)
                co_return;
        }
        // The longer pause stands between slices only, not after the last one or once the run has
        // stopped.
        if (k < slices && !stopped) {
            queueServiceLog(QStringLiteral("Batch %1 done. Pausing 500ms before next batch (router DDoS guard)...").arg(k));
            co_await WakeableDelay::sleep(kSlicePause);
            if (!self)
                co_return;
        }
    }

    // Jobs that were not claimed or not reached appear in the total alone. With 10 jobs, 4 done
    // and 1 failed before the router went away, this records 4, 1 and 10.
    Json details = Json::object();
    details["processed"] = processed;
    details["failed"] = failed;
    details["total"] = total;
    co_await repository->logEvent(QString::fromStdString(details.dump()));
    if (!self)
        co_return;
    queueServiceLog(QStringLiteral("Fallback queue done: %1 processed, %2 failed").arg(processed).arg(failed));
    // If the router left before the first job, or no job could be claimed, listeners hear nothing
    // and only the event above is stored.
    if (processed > 0 || failed > 0) {
        emit syncCompleted(SyncCompletionEvent{processed, failed, total});
        // The success text needs every job of the list done. A run stopped after 4 of 10 without a
        // failure gets the second text: 4 synced, 0 failed out of 10.
        raiseWarning(processed == total && failed == 0
                         ? QStringLiteral("%1 offline voucher(s) synced to router successfully.").arg(processed)
                         : QStringLiteral("%1 synced, %2 failed out of %3 total.").arg(processed).arg(failed).arg(total));
    }
}

// The handlers take session and job by value, which copies them into the coroutine's frame and
// keeps them valid across its waits.
QCoro::Task<ProvisioningQueueService::JobOutcome> ProvisioningQueueService::runJob(
    std::shared_ptr<IMikroTikApiService> session, ProvisioningJobRecord job)
{
    // Sent on before the gateway is read, because runBatchJob() reads it itself after its profile
    // step.
    if (job.jobType == QLatin1String("batch_add_vouchers"))
        co_return co_await runBatchJob(std::move(session), std::move(job));
    // Each connect builds a new client: read the session's gateway for every job.
    const std::shared_ptr<RouterGateway> gateway = session->gateway();
    if (!gateway)
        throw StateError(QStringLiteral("The router session has no gateway"));
    if (job.jobType == QLatin1String("add_user"))
        co_return co_await runAddUser(std::move(session), gateway, std::move(job));
    if (job.jobType == QLatin1String("remove_user"))
        co_return co_await runRemoveUser(gateway, std::move(job));
    // A type without a branch above counts as done and is marked complete, so a new job type needs
    // its own branch here.
    co_return JobOutcome{true, {}};
}

// A missing username or password throws, which the queue loop treats like any other failed job. A
// clash is not an error here, but it gives a negative outcome, so the job is released and not
// completed.
QCoro::Task<ProvisioningQueueService::JobOutcome> ProvisioningQueueService::runAddUser(
    std::shared_ptr<IMikroTikApiService> session, std::shared_ptr<RouterGateway> gateway, ProvisioningJobRecord job)
{
    const Json payload = decodePayload(job);
    const QString username = JsonFields::requiredString(payload, "username");
    const QString password = JsonFields::requiredString(payload, "password");
    const QString profile = JsonFields::string(payload, "profile").value_or(QStringLiteral("default"));
    // The socket API has no User Manager: its cards are hotspot users.
    const bool hotspot = session->usedV6Fallback() ||
                         JsonFields::string(payload, "targetEngine").value_or(QStringLiteral("usermanager")) == kHotspot;
    RouterCard card{username, password, profile, JsonFields::string(payload, "comment"), hotspot, std::nullopt,
                    std::nullopt};
    // Limits are read for hotspot cards only; a User Manager card goes out with both left unset.
    if (hotspot) {
        if (const auto limit = JsonFields::number(payload, "limitBytesTotal"))
            card.limitBytesTotal = static_cast<qint64>(*limit);
        card.limitUptime = JsonFields::string(payload, "limitUptime");
    }
    // A replay after the user went in finds it there, and counts it when it is this card.
    RouterCardWriter writer(std::move(gateway));
    const CardPushResult r = co_await writer.push(std::move(card));
    if (r.kind == CardPushResult::Kind::clash)
        queueServiceLog(QStringLiteral("Job %1: the user's name is taken on the router by another user — left as it is.").arg(job.jobId));
    else if (!r.pushed() && !(r.atAssignment && r.code == GatewayErrors::kUnsupported))
        queueServiceLog(QStringLiteral("Job %1 failed: [%2] %3")
                .arg(job.jobId, r.code.value_or(QStringLiteral("null")), r.message.value_or(QStringLiteral("null"))));
    // A card refused as unsupported at the assignment step counts as done, here and in
    // runBatchJob(). The same code at another step is a failure.
    co_return JobOutcome{r.pushed() || (r.atAssignment && r.code == GatewayErrors::kUnsupported), {}};
}

QCoro::Task<ProvisioningQueueService::JobOutcome> ProvisioningQueueService::runRemoveUser(
    std::shared_ptr<RouterGateway> gateway, ProvisioningJobRecord job)
{
    const Json payload = decodePayload(job);
    const QString username = JsonFields::requiredString(payload, "username");
    // Without an engine in the payload the user is removed from User Manager.
    const bool hotspot = JsonFields::string(payload, "targetEngine").value_or(QString()) == kHotspot;
    const EmptyResult r =
        hotspot ? co_await gateway->removeHotspotUser(username) : co_await gateway->removeUserManagerUser(username);
    co_return JobOutcome{r.ok, {}};
}

// Prepares the profile if the payload describes one, then pushes the cards in list order. The
// outcome is positive only when no card failed and none clashed. Otherwise the cards that went in
// are marked one by one, and a replay starts over with the full list, relying on the writer to
// recognise its own cards.
QCoro::Task<ProvisioningQueueService::JobOutcome> ProvisioningQueueService::runBatchJob(
    std::shared_ptr<IMikroTikApiService> session, ProvisioningJobRecord job)
{
    QPointer<ProvisioningQueueService> self = this;
    const Json payload = decodePayload(job);
    const QString batchId = JsonFields::requiredString(payload, "batchId");
    const QString profileName = JsonFields::string(payload, "profileName").value_or(QStringLiteral("default"));
    const auto cardsAt = payload.find("vouchers");
    if (cardsAt == payload.end() || !cardsAt->is_array())
        throw JsonFormatError("\"vouchers\" must be a list");
    const Json cards = *cardsAt;
    std::optional<Json> params;
    if (const auto p = payload.find("profileParams"); p != payload.end() && !p->is_null()) {
        JsonFields::requireObject(*p, "profileParams");
        params = *p;
    }

    std::optional<qint64> limitBytes;
    std::optional<QString> limitUptime;
    if (params) {
        HotspotProfileRequest request;
        request.profileName = profileName;
        request.dataLimit = JsonFields::number(*params, "dataLimit").value_or(0);
        request.dataUnit = JsonFields::string(*params, "dataUnit").value_or(QStringLiteral("MB"));
        request.timeLimit = JsonFields::number(*params, "timeLimit").value_or(0);
        request.timeUnit = JsonFields::string(*params, "timeUnit").value_or(QStringLiteral("days"));
        request.uploadSpeed = JsonFields::string(*params, "uploadSpeed").value_or(QStringLiteral("2M"));
        request.downloadSpeed = JsonFields::string(*params, "downloadSpeed").value_or(QStringLiteral("4M"));
        request.targetEngine = JsonFields::string(*params, "targetEngine").value_or(QStringLiteral("usermanager"));
        // A profile error is logged and the cards are pushed anyway; their own results decide how
        // the job ends.
        try {
            co_await session->createHotspotProfile(request);
        } catch (...) {
            queueServiceLog(QStringLiteral("Profile creation warning: ") + exceptionText(std::current_exception()));
        }
        if (!self)
            co_return JobOutcome{};
        // A limit of 0 means none: the value stays unset and is not sent as a limit of zero.
        if (request.dataLimit > 0)
            limitBytes = RouterLimits::bytes(request.dataLimit, request.dataUnit);
        if (request.timeLimit > 0)
            limitUptime = RouterLimits::timeText(request.timeLimit, request.timeUnit, true);
    }
    // Read once for the batch, so a change of the setting during the pauses cannot split its cards
    // between two engines.
    const QString defaultEngine = engineSetting();

    // Read only after the profile step, since a reconnect during that wait would have given the
    // session a new client.
    const std::shared_ptr<RouterGateway> gateway = session->gateway();
    if (!gateway)
        throw StateError(QStringLiteral("The router session has no gateway"));
    RouterCardWriter writer(gateway);
    int failures = 0;
    QStringList pushed;
    CardClashReport clashes{batchId, {}};
    // With an empty list the loop does not run, no failure is counted, and the job ends as done.
    const std::size_t count = cards.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Json& card = cards[i];
        JsonFields::requireObject(card, "voucher");
        // Counted from 1 for the log lines and the clash report, while i counts from 0.
        const std::int64_t position = static_cast<std::int64_t>(i) + 1;
        const QString username = JsonFields::requiredString(card, "username");
        // The password stands in only when there is no rawPin. With neither, the card is not sent
        // but counts as a failure, which keeps the job open.
        const QString pin = JsonFields::string(card, "rawPin")
                                .value_or(JsonFields::string(card, "password").value_or(QString()));
        if (pin.isEmpty()) {
            queueServiceLog(QStringLiteral("Skipping card %1 of batch %2 — rawPin missing from payload.").arg(position).arg(batchId));
            ++failures;
            continue;
        }
        const QString engine = JsonFields::string(card, "provisioningEngine").value_or(defaultEngine);
        // The socket API has no User Manager: its cards are hotspot users.
        const bool hotspot = session->usedV6Fallback() || engine == kHotspot;
        // The card's own profile goes before the batch's. The limits worked out above apply to
        // hotspot cards only.
        RouterCard routerCard{username, pin, JsonFields::string(card, "profile").value_or(profileName),
                              QStringLiteral("Kiv Batch ") + batchId, hotspot,
                              hotspot ? limitBytes : std::nullopt, hotspot ? limitUptime : std::nullopt};
        CardPushResult r;
        // An exception becomes an ordinary failed result, so one card's error does not end the
        // batch. Its kind is not one routerGone() looks for, so only a lost connection stops the
        // loop after it.
        try {
            r = co_await writer.push(routerCard);
        } catch (...) {
            r.kind = CardPushResult::Kind::failed;
            r.message = exceptionText(std::current_exception());
            r.errorKind = GatewayErrorKind::other;
        }
        if (!self)
            co_return JobOutcome{};
        if (r.pushed() || (r.atAssignment && r.code == GatewayErrors::kUnsupported)) {
            pushed << username;
            emit replayProgress(batchId, profileName, int(pushed.size()), int(count), true);
        } else if (r.kind == CardPushResult::Kind::clash) {
            // Kept apart from the failures: the loop goes on, and the clash list alone is enough
            // to keep the job from completing.
            clashes.positions.push_back(position);
        } else {
            ++failures;
            queueServiceLog(QStringLiteral("Card %1 of batch %2 failed: [%3] %4")
                    .arg(position)
                    .arg(batchId, r.code.value_or(QStringLiteral("null")), r.message.value_or(QStringLiteral("null"))));
            if (routerGone(r) || !gateway->isConnected()) {
                // The rest waits for the next connect.
                failures += static_cast<int>(count - i - 1);
                queueServiceLog(QStringLiteral("Router gone mid-batch: job %1 stops at card %2.").arg(job.jobId).arg(position));
                break;
            }
        }
        // The pause falls between cards, so the last one is not followed by a wait.
        if (i + 1 < count) {
            co_await WakeableDelay::sleep(kCardPause);
            if (!self)
                co_return JobOutcome{};
        }
    }
    // The closing signal carries false where the ones per card carry true, and it is sent for
    // incomplete batches too.
    emit replayProgress(batchId, profileName, int(pushed.size()), int(count), false);
    if (failures == 0 && clashes.empty())
        co_return JobOutcome{true, batchId};
    if (!clashes.empty())
        queueServiceLog(QStringLiteral("Job %1: %2").arg(job.jobId, clashes.text()));
    // What is on the router is marked as such; the job stays open for the rest.
    if (!pushed.isEmpty())
        co_await m_repository->markVouchersSynced(batchId, pushed);
    // The batch id stays empty so that the queue loop does not mark the whole batch as synced; the
    // negative outcome makes it release the job.
    co_return JobOutcome{false, {}};
}

}  // namespace kiv
