/*
 * Finds the PC over HTTP or UDP, exchanges changes with it under a sync key, and turns the result
 * into a state and message that observers read after changed(). Cycle requests meet in
 * runSyncCycle, which guards cycleBody with m_running, catches what it throws and hands over to
 * endCycle for a possible rerun. cycleBody goes from status to push to pull, and each route that
 * succeeds with new data moves the baseline, signature and revision forward together. Nearly
 * everything is a coroutine on one object that may be deleted during a wait, so a QPointer is
 * checked after a co_await before members are touched again.
 */
#include "lan_sync_client.h"

#include "lan_sync_protocol.h"
#include "sync_key.h"

#include "core/config/preferences.h"
#include "core/network/http_fetch.h"
#include "core/observability/debug_log.h"
#include "core/security/credential_vault.h"
#include "core/security/secure_store.h"
#include "core/utils/compact_json_writer.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "core/utils/worker_job.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>

#include <vector>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

const QString kTag = QStringLiteral("[LanSyncClient] ");
// flagKeyProblem picks between these two texts: this one when a key is set but was refused, the
// next one when no key is set.
const QString kKeyRejected =
    QStringLiteral("Sync key rejected by the PC. Check the key in Documents\\Kiv\\lan_sync_key.txt.");
const QString kKeyNeeded =
    QStringLiteral("Sync key needed. Open Documents\\Kiv\\lan_sync_key.txt on the PC and enter the key here.");

// Lives as long as the process: never destroyed after the event loop is gone.
LanSyncClient*& processClient()
{
    static LanSyncClient* client = nullptr;
    return client;
}

// Reads a JSON number leniently: 7 gives 7 and 7.9 is cut to 7, while a missing entry, a null or
// the string "7" gives the fallback.
std::int64_t integerOr(const Json& object, const char* key, std::int64_t fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return fallback;
    return it->is_number_float() ? std::int64_t(it->get<double>()) : it->get<std::int64_t>();
}

// A reply counts only as an object whose "status" is the string "ok"; the type is tested before
// get, which would throw on another type.
bool isOkReply(const std::optional<Json>& reply)
{
    if (!reply || !reply->is_object())
        return false;
    const auto it = reply->find("status");
    return it != reply->end() && it->is_string() && it->get<std::string>() == "ok";
}

// Parsed off the UI thread: a snapshot can be many megabytes. None unless a JSON object.
QCoro::Task<std::optional<Json>> parseObject(QByteArray body)
{
    // The job holds the bytes through a shared pointer, so copying the callable does not copy a
    // large body.
    auto shared = std::make_shared<QByteArray>(std::move(body));
    co_return co_await runWorkerJob([shared]() -> std::optional<Json> {
        // The last argument turns parse exceptions off: malformed text yields a discarded value,
        // tested below.
        Json value = Json::parse(shared->constData(), shared->constData() + shared->size(), nullptr, false);
        // The parsed value holds its own strings, so the text is let go before the result is
        // passed back.
        shared->clear();
        if (value.is_discarded() || !value.is_object())
            return std::nullopt;
        return value;
    });
}

}  // namespace

LanSyncClient& LanSyncClient::instance()
{
    // A reference to the static pointer, so the assignment below is what later calls see.
    auto& client = processClient();
    if (!client)
        client = new LanSyncClient();
    return *client;
}

// Deleting a null client does nothing. The next instance() builds a fresh one, and references
// taken earlier are dangling from here on.
void LanSyncClient::resetForTests()
{
    delete processClient();
    processClient() = nullptr;
}

// A context left out is not looked up here but at the first context() call, so constructing a
// client does not touch the process-wide services.
LanSyncClient::LanSyncClient(LanSyncClientSettings settings, std::optional<LanSyncContext> context, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_context(std::move(context)),
      m_network(new QNetworkAccessManager(this))
{
}

LanSyncClient::~LanSyncClient() = default;

// Stopping does not interrupt a cycle under way; it keeps syncNow, app resume and the rerun in
// endCycle from starting another.
void LanSyncClient::setStarted(bool started)
{
    if (m_started == started)
        return;
    m_started = started;
    emit changed();  // the banner shows only while started
}

QString LanSyncClient::normalizeKey(const QString& key) { return normalizeSyncKey(key); }

// The reference points into m_context, which is filled once and then kept, so a cycle may hold it
// across waits as long as the client lives.
LanSyncContext& LanSyncClient::context()
{
    if (!m_context)
        m_context = LanSyncContext::process();
    return *m_context;
}

// The key is written to the store behind the context's vault if there is one, so a client given
// its own context keeps its key there too.
SecureStore& LanSyncClient::keyStore()
{
    return context().vault ? context().vault->store() : SecureStore::instance();
}

// The baseline is held as a pointer to const: a new one replaces the pointer, and whoever still
// holds the old one sees no change. Revision and signature are left alone, so the next cycle
// computes a delta if no signature has been taken yet.
void LanSyncClient::setBaseline(std::optional<LanSyncBaseline> baseline)
{
    m_baseline = baseline ? std::make_shared<const LanSyncBaseline>(std::move(*baseline)) : nullptr;
}

QCoro::Task<void> LanSyncClient::syncNow()
{
    if (!m_started)
        co_return;
    co_await runSyncCycle();
}

void LanSyncClient::didChangeAppLifecycleState(AppLifecycleState state)
{
    if (state != AppLifecycleState::resumed || !m_started)
        return;
    // Reset before the cycle starts, because the cycle itself calls the update check.
    if (m_hooks.resetUpdateThrottle)
        m_hooks.resetUpdateThrottle();
    // This is a plain function and cannot await, so the cycle is left to run by itself; its
    // failures are handled inside runSyncCycle.
    detach(runSyncCycle());
}

// The key takes effect in memory before it is stored, so a failed write is only logged and the key
// still works until the program ends. No cycle is started here.
QCoro::Task<void> LanSyncClient::setSyncKey(QString key)
{
    m_syncKey = normalizeKey(key);
    m_keyProblem = false;
    try {
        co_await keyStore().write(kKeySecureStoreKey, m_syncKey);
    } catch (...) {
        debugPrint(kTag + QStringLiteral("Could not store the sync key: ") + exceptionText(std::current_exception()));
    }
    emit changed();
}

QCoro::Task<bool> LanSyncClient::setManualHostIp(QString address)
{
    address = address.trimmed();
    if (address.isEmpty())
        co_return false;
    // The client can be deleted while the probe waits; the pointer then turns null and the
    // function leaves without touching members.
    QPointer<LanSyncClient> self(this);
    // The address is kept and stored before it is probed, so a silent PC stays the first one tried
    // by later cycles.
    m_hostAddress = address;
    m_message.reset();
    m_state = LanSyncConnectionState::discovering;
    emit changed();
    storeHostAddress(address);

    const std::optional<Json> status = co_await probeHostStatus(address, kManualProbeMs);
    if (!self)
        co_return false;
    if (status) {
        const auto name = status->find("hostname");
        // A reply without a name clears the old one here, since the typed address may be another
        // PC; cycleBody keeps the known name in that case.
        m_hostName = name != status->end() && name->is_string() ? std::optional(QString::fromStdString(name->get<std::string>()))
                                                                : std::nullopt;
        adoptSyncKey(*status);
        if (m_hooks.resetUpdateThrottle)
            m_hooks.resetUpdateThrottle();
        // If a cycle is already running this only requests a rerun and returns at once. The true
        // below therefore means that the PC answered, not that the sync succeeded.
        co_await runSyncCycle();
        co_return true;
    }
    m_state = LanSyncConnectionState::offline;
    m_message = QStringLiteral("Cannot reach Desktop Kiv at ") + address + QLatin1Char(':') + QString::number(m_settings.port);
    emit changed();
    co_return false;
}

QCoro::Task<void> LanSyncClient::runSyncCycle()
{
    // However many requests arrive during a cycle, they set the same flag: five calls lead to one
    // rerun.
    if (m_running) {
        m_rerunRequested = true;
        co_return;
    }
    m_running = true;
    QPointer<LanSyncClient> self(this);
    try {
        co_await cycleBody();
    } catch (...) {
        // The exception may be the one cycleBody throws because the client was deleted, so members
        // are off limits until this check.
        if (!self)
            co_return;
        const QString text = exceptionText(std::current_exception());
        debugPrint(kTag + QStringLiteral("Sync cycle error: ") + text);
        relayTelemetry(nullptr);
        // Compared before the assignments, so a failure that repeats with the same text does not
        // signal again.
        const bool changedAny = m_message != text || m_state != LanSyncConnectionState::offline;
        m_message = text;
        m_state = LanSyncConnectionState::offline;
        if (changedAny)
            emit changed();
    }
    if (!self)
        co_return;
    endCycle();
}

// Called once the cycle is over, whether it succeeded or failed. The flag is cleared before the
// rerun is scheduled, so a request made during the rerun counts anew.
void LanSyncClient::endCycle()
{
    m_running = false;
    if (m_rerunRequested && m_started) {
        m_rerunRequested = false;
        // The zero timer starts the rerun from the event loop instead of nesting it in the cycle
        // that is ending, and with this as its context it is dropped if the client is deleted
        // first.
        QTimer::singleShot(0, this, [this] { detach(runSyncCycle()); });
    }
}

QCoro::Task<void> LanSyncClient::cycleBody()
{
    QPointer<LanSyncClient> self(this);
    // Call this after each wait, before using a member. The throw unwinds the whole body, and
    // runSyncCycle then sees its own null pointer and returns quietly.
    const auto gone = [&self] {
        if (!self)
            throw StateError(QStringLiteral("the client is gone"));
    };
    LanSyncContext& ctx = context();

    std::optional<Json> status;
    if (m_hostAddress && !m_hostAddress->isEmpty())
        status = co_await probeHostStatus(*m_hostAddress, kKnownHostProbeMs);
    gone();
    // The known address was silent or not set. Discovery tries it once more along with the
    // fallback before it broadcasts and scans.
    if (!status) {
        setState(LanSyncConnectionState::discovering);
        std::optional<Discovery> found = co_await discoverDesktopHost();
        gone();
        if (!found) {
            relayTelemetry(nullptr);
            // The update check still gets its turn without a PC, called with no address.
            if (m_hooks.updateCheck)
                m_hooks.updateCheck(std::nullopt);
            setState(LanSyncConnectionState::offline);
            co_return;
        }
        m_hostAddress = found->address;
        if (found->hostName)
            m_hostName = found->hostName;
        status = std::move(found->status);
        storeHostAddress(*m_hostAddress);
    }

    if (const auto name = status->find("hostname"); name != status->end() && name->is_string())
        m_hostName = QString::fromStdString(name->get<std::string>());
    std::int64_t remoteRevision = integerOr(*status, "revision", 0);
    relayTelemetry(&*status);
    // Adopted before the test for an empty key below, so a PC that sends its key in the status can
    // supply a phone that has none.
    adoptSyncKey(*status);
    // Placed before the key test, so a phone without a valid key can still check for updates
    // through the PC.
    if (m_hooks.updateCheck)
        m_hooks.updateCheck(m_hostAddress);
    if (m_syncKey.isEmpty()) {
        flagKeyProblem();
        co_return;
    }

    if (m_baseline) {
        const QString signature = co_await LanSyncProtocol::computeLocalStateSignature(ctx);
        gone();
        std::optional<Json> delta;
        // An unchanged signature means the delta was already settled for this state, so computing
        // it is skipped. An empty signature forces the computation.
        if (m_lastSignature.isEmpty() || m_lastSignature != signature) {
            delta = co_await LanSyncProtocol::computePhoneDelta(m_baseline, ctx);
            gone();
        }
        if (delta) {
            setState(LanSyncConnectionState::syncing, true);
            std::optional<Json> reply = co_await pushOrSettle(std::move(*delta));
            gone();
            if (!reply)
                co_return;
            const QString after = co_await LanSyncProtocol::computeLocalStateSignature(ctx);
            gone();
            // The baseline and signature are not moved forward here, so the next delta again
            // starts from the old baseline and covers both the pushed changes and the newer ones.
            if (after != signature) {
                // The phone changed while its changes travelled: push again before applying.
                m_rerunRequested = true;
                co_return;
            }
            // A reply without a revision leaves the one from the status in place.
            remoteRevision = integerOr(*reply, "revision", remoteRevision);
            const auto snapshot = reply->find("snapshot");
            if (snapshot != reply->end() && snapshot->is_object()) {
                co_await finishWithSnapshot(std::make_shared<const Json>(std::move(*snapshot)), remoteRevision, false);
                co_return;
            }
            // The PC accepted the push but sent no snapshot, so the phone's present state becomes
            // the new baseline as it is.
            auto baseline = std::make_shared<const LanSyncBaseline>(co_await LanSyncProtocol::captureCurrentBaseline(ctx));
            gone();
            m_baseline = baseline;
            m_lastSignature = co_await LanSyncProtocol::computeLocalStateSignature(ctx);
            gone();
            m_revision = remoteRevision;
            co_await LanSyncProtocol::saveBaselineToDisk(m_baseline, m_revision, ctx);
            gone();
            m_message.reset();
            setState(LanSyncConnectionState::connected, true);
            co_return;
        }
        // The signature was new but held nothing to push; remembering it spares the next cycle the
        // same computation.
        m_lastSignature = signature;
    }

    // The revisions are compared for equality, not order: with 15 here and 12 on the PC the phone
    // still pulls. Without a baseline it pulls even when they match.
    if (remoteRevision == m_revision && m_baseline) {
        if (m_state != LanSyncConnectionState::connected)
            setConnected();
        co_return;
    }

    setState(LanSyncConnectionState::syncing, true);
    std::optional<Json> pulled = co_await fetchSnapshot();
    gone();
    // Tested before the missing result, because a refused key and a failed pull both come back as
    // none and only the flag tells them apart.
    if (m_keyProblem) {
        flagKeyProblem();
        co_return;
    }
    if (!pulled) {
        // The PC answered but the pull failed: the next cycle tries again.
        if (m_state != LanSyncConnectionState::connected)
            setConnected();
        co_return;
    }
    auto snapshot = std::make_shared<const Json>(std::move(*pulled));
    // The phone may have changed while the snapshot travelled. Those changes must be pushed first,
    // so this snapshot is dropped and another cycle requested; clearing the signature makes that
    // cycle compute the delta.
    if (m_baseline) {
        const std::optional<Json> late = co_await LanSyncProtocol::computePhoneDelta(m_baseline, ctx);
        gone();
        if (late) {
            m_lastSignature.clear();
            m_rerunRequested = true;
            co_return;
        }
    } else {
        // With no baseline there is no earlier state to compare with, so the delta is worked out
        // against the pulled snapshot instead.
        std::optional<Json> rescue = co_await LanSyncProtocol::computeUnbaselinedRescueDelta(snapshot, ctx);
        gone();
        if (rescue) {
            std::optional<Json> reply = co_await pushOrSettle(std::move(*rescue));
            gone();
            if (!reply)
                co_return;
            const auto replySnapshot = reply->find("snapshot");
            // The reply's snapshot replaces the pulled one, which was taken before the rescue
            // push. If the reply has none, the pulled one is applied.
            if (replySnapshot != reply->end() && replySnapshot->is_object())
                snapshot = std::make_shared<const Json>(std::move(*replySnapshot));
        }
    }
    co_await finishWithSnapshot(std::move(snapshot), remoteRevision, true);
}

// On none the state and message are already set, so callers simply return. The key flag is tested
// first, or a refused key would be reported as a pending push.
QCoro::Task<std::optional<Json>> LanSyncClient::pushOrSettle(Json delta)
{
    QPointer<LanSyncClient> self(this);
    std::optional<Json> reply = co_await postDelta(std::move(delta));
    if (!self)
        co_return std::nullopt;
    if (m_keyProblem) {
        flagKeyProblem();
        co_return std::nullopt;
    }
    if (!isOkReply(reply)) {
        goOfflineWith(kPendingPushMessage);
        co_return std::nullopt;
    }
    co_return reply;
}

// The signature is taken after the snapshot is applied, so the rows just written do not look like
// local changes in the next cycle. The connected state is announced last, once the baseline has
// been saved.
QCoro::Task<void> LanSyncClient::finishWithSnapshot(std::shared_ptr<const Json> snapshot, std::int64_t remoteRevision,
                                                    bool snapshotRevisionWins)
{
    QPointer<LanSyncClient> self(this);
    LanSyncContext& ctx = context();
    auto baseline = std::make_shared<const LanSyncBaseline>(co_await LanSyncProtocol::applyFullSnapshotToPhone(snapshot, ctx));
    if (!self)
        co_return;
    m_baseline = baseline;
    m_lastSignature = co_await LanSyncProtocol::computeLocalStateSignature(ctx);
    if (!self)
        co_return;
    // After a pull where the status said 12 and the snapshot carries 13, 13 is kept; keeping 12
    // would make the next cycle pull the same data again.
    m_revision = snapshotRevisionWins ? integerOr(*snapshot, "revision", remoteRevision) : remoteRevision;
    co_await LanSyncProtocol::saveBaselineToDisk(m_baseline, m_revision, ctx);
    if (!self)
        co_return;
    m_message.reset();
    setState(LanSyncConnectionState::connected, true);
}

// With notifyAlways the signal goes out even if the state is the same, for callers that may have
// changed the message as well.
void LanSyncClient::setState(LanSyncConnectionState state, bool notifyAlways)
{
    const bool differs = m_state != state;
    m_state = state;
    if (differs || notifyAlways)
        emit changed();
}

void LanSyncClient::setConnected()
{
    m_state = LanSyncConnectionState::connected;
    m_message.reset();
    emit changed();
}

void LanSyncClient::goOfflineWith(const QString& message)
{
    m_message = message;
    m_state = LanSyncConnectionState::offline;
    emit changed();
}

// Serves both a missing and a refused key. When the same message is already showing offline, no
// signal is sent, so repeated cycles do not redraw the banner.
void LanSyncClient::flagKeyProblem()
{
    m_keyProblem = true;
    const QString message = m_syncKey.isEmpty() ? kKeyNeeded : kKeyRejected;
    if (m_state == LanSyncConnectionState::offline && m_message == message)
        return;
    goOfflineWith(message);
}

void LanSyncClient::adoptSyncKey(const Json& status)
{
    const auto it = status.find("syncKey");
    if (it == status.end() || !it->is_string())
        return;
    const QString key = normalizeKey(QString::fromStdString(it->get<std::string>()));
    // The key already in use is normally ignored, but after a refusal it is taken again, which
    // clears the problem flag and lets the cycle retry it.
    if (key.isEmpty() || (key == m_syncKey && !m_keyProblem))
        return;
    m_syncKey = key;
    m_keyProblem = false;
    // The lambda captures nothing on purpose: captures would die with the temporary lambda at the
    // first wait, while parameters live in the coroutine's frame. The store is passed by reference
    // and must outlive the write.
    detach([](SecureStore& store, QString value) -> QCoro::Task<void> {
        try {
            co_await store.write(kKeySecureStoreKey, value);
        } catch (...) {
            debugPrint(kTag + QStringLiteral("Could not store the sync key: ") + exceptionText(std::current_exception()));
        }
    }(keyStore(), key));
}

// A null status means no PC and clears the telemetry. A status without a telemetry object is
// passed on as none, which is a different call.
void LanSyncClient::relayTelemetry(const Json* status)
{
    if (!status) {
        if (m_hooks.clearRelayedTelemetry)
            m_hooks.clearRelayedTelemetry();
        return;
    }
    if (!m_hooks.applyRelayedTelemetry)
        return;
    const auto it = status->find("liveTelemetry");
    m_hooks.applyRelayedTelemetry(it != status->end() && it->is_object() ? std::optional<Json>(*it) : std::nullopt);
}

// A failed write is only logged: the address in memory still serves this run.
void LanSyncClient::storeHostAddress(const QString& address)
{
    try {
        context().preferences->setString(kCachedHostPreference, address);
    } catch (...) {
        debugPrint(kTag + QStringLiteral("Could not store the PC address: ") + exceptionText(std::current_exception()));
    }
}

// Each kind of failure ends as none, so callers can try one address after another without handling
// errors.
QCoro::Task<std::optional<Json>> LanSyncClient::probeHostStatus(QString address, int timeoutMs)
{
    HttpFetchRequest request;
    request.url = QUrl(QStringLiteral("http://") + address + QLatin1Char(':') + QString::number(m_settings.port) +
                       QStringLiteral("/api/v1/lan-sync/status"));
    request.connectTimeoutMs = timeoutMs;
    request.stepTimeoutMs = timeoutMs;
    try {
        const HttpFetchResult result = co_await httpFetch(*m_network, std::move(request));
        if (!result.ok() || result.status != 200)
            co_return std::nullopt;
        std::optional<Json> status = co_await parseObject(result.body);
        if (!status)
            co_return std::nullopt;
        const auto magic = status->find("magic");
        // Another web server on the same port may also answer 200 with JSON; the magic string
        // keeps it from being taken for the PC.
        if (magic == status->end() || !magic->is_string() || magic->get<std::string>() != "KIV_LAN_HOST_V1")
            co_return std::nullopt;
        co_return status;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<LanSyncClient::Discovery>> LanSyncClient::discoverDesktopHost()
{
    QPointer<LanSyncClient> self(this);
    QStringList candidates;
    if (m_hostAddress && !m_hostAddress->isEmpty())
        candidates << *m_hostAddress;
    // With the known address equal to the fallback, the list holds it once and it is probed once.
    if (!candidates.contains(m_settings.fallbackHost))
        candidates << m_settings.fallbackHost;
    const auto found = [](const QString& address, Json status) {
        Discovery d;
        const auto name = status.find("hostname");
        if (name != status.end() && name->is_string())
            d.hostName = QString::fromStdString(name->get<std::string>());
        d.address = address;
        d.status = std::move(status);
        return d;
    };
    for (const QString& candidate : candidates) {
        std::optional<Json> status = co_await probeHostStatus(candidate, kCandidateProbeMs);
        if (!self)
            co_return std::nullopt;
        if (status)
            co_return found(candidate, std::move(*status));
    }
    if (const std::optional<QString> address = co_await udpBroadcastDiscover()) {
        if (!self)
            co_return std::nullopt;
        // A UDP answer gives only an address. The HTTP status is still needed, both as proof that
        // the service is reachable and as the status the cycle continues with.
        std::optional<Json> status = co_await probeHostStatus(*address, kUdpHostProbeMs);
        if (!self)
            co_return std::nullopt;
        if (status)
            co_return found(*address, std::move(*status));
    }
    // The slowest step comes last, and prefixes are scanned one after another until one has a hit.
    for (const QString& prefix : localSubnetPrefixes()) {
        std::optional<Discovery> hit = co_await scanSubnetPrefix(prefix);
        if (!self)
            co_return std::nullopt;
        if (hit)
            co_return hit;
    }
    co_return std::nullopt;
}

QStringList LanSyncClient::localSubnetPrefixes() const
{
    QStringList prefixes;
    const auto add = [&prefixes](const QString& address) {
        const QStringList parts = address.split(QLatin1Char('.'));
        if (parts.size() != 4)
            return;
        const QString prefix = parts.mid(0, 3).join(QLatin1Char('.'));
        if (!prefixes.contains(prefix))
            prefixes << prefix;
    };
    if (m_settings.subnetPrefixes) {
        for (const QString& prefix : *m_settings.subnetPrefixes)
            if (!prefixes.contains(prefix))
                prefixes << prefix;
    } else {
        for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces())
            for (const QNetworkAddressEntry& entry : iface.addressEntries())
                add(entry.ip().toString());
    }
    add(m_settings.fallbackHost);
    return prefixes;
}

QCoro::Task<std::optional<QString>> LanSyncClient::udpBroadcastDiscover()
{
    QUdpSocket socket;
    // Port 0 lets the system pick a free port; the PC's answer comes back to it.
    if (!socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0))
        co_return std::nullopt;
    std::optional<QString> answer;
    const auto drain = [&] {
        // The loop empties the queue even after an answer was found, because Qt does not signal
        // readyRead again while an earlier datagram is left unread.
        while (socket.hasPendingDatagrams()) {
            QByteArray datagram(qsizetype(std::max<qint64>(0, socket.pendingDatagramSize())), Qt::Uninitialized);
            QHostAddress sender;
            const qint64 read = socket.readDatagram(datagram.data(), datagram.size(), &sender);
            if (read < 0 || answer)
                continue;
            datagram.truncate(read);
            const Json reply = Json::parse(datagram.toStdString(), nullptr, false);
            if (reply.is_object() && reply.contains("magic") && reply["magic"] == "KIV_LAN_HOST_V1") {
                bool ok = false;
                const QHostAddress v4(sender.toIPv4Address(&ok));
                answer = ok ? v4.toString() : sender.toString();
            }
        }
    };
    const QByteArray request = QByteArrayLiteral("KIV_LAN_DISCOVER_V1");
    // Discovery uses the same port number as the HTTP service, only over UDP.
    for (const QString& target : m_settings.udpTargets)
        socket.writeDatagram(request, QHostAddress(target), m_settings.port);
    for (const QString& prefix : localSubnetPrefixes())
        socket.writeDatagram(request, QHostAddress(prefix + QStringLiteral(".255")), m_settings.port);

    QElapsedTimer waited;
    waited.start();
    // Reads what has already arrived, since the wait below only notices a signal sent after it
    // begins.
    drain();
    while (!answer) {
        // The limit covers the whole wait, not each datagram: with 450 ms, a foreign datagram
        // after 100 ms leaves 350 ms for the next.
        const qint64 left = m_settings.udpWaitMs - waited.elapsed();
        if (left <= 0)
            break;
        const auto ready = co_await qCoro(&socket, &QUdpSocket::readyRead, std::chrono::milliseconds(left));
        if (!ready)
            break;
        drain();
    }
    socket.close();
    co_return answer;
}

QCoro::Task<std::optional<LanSyncClient::Discovery>> LanSyncClient::scanSubnetPrefix(QString prefix)
{
    QPointer<LanSyncClient> self(this);
    // Hosts 1 to 254 leave out the network and broadcast addresses. With groups of 45 the scan
    // runs 1 to 45, 46 to 90 and so on, and the sixth group is cut to 226 to 254.
    for (int first = 1; first <= 254; first += kScanGroupSize) {
        const int last = std::min(254, first + kScanGroupSize - 1);
        // Started together (tasks run until their first wait), awaited in host order.
        std::vector<QCoro::Task<std::optional<Json>>> probes;
        probes.reserve(std::size_t(last - first + 1));
        for (int host = first; host <= last; ++host)
            probes.push_back(probeHostStatus(prefix + QLatin1Char('.') + QString::number(host), kScanProbeMs));
        std::optional<Discovery> hit;
        // Awaiting goes on after a hit, so no probe of the group is still running when the vector
        // is destroyed. If two hosts answer, the lower number wins.
        for (int i = 0; i < int(probes.size()); ++i) {
            std::optional<Json> status = co_await std::move(probes[std::size_t(i)]);
            if (!self)
                co_return std::nullopt;
            if (status && !hit) {
                Discovery d;
                // The index within the group gives the host back: in the group starting at 46,
                // index 4 is host 50.
                d.address = prefix + QLatin1Char('.') + QString::number(first + i);
                const auto name = status->find("hostname");
                if (name != status->end() && name->is_string())
                    d.hostName = QString::fromStdString(name->get<std::string>());
                d.status = std::move(*status);
                hit = std::move(d);
            }
        }
        if (hit)
            co_return hit;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> LanSyncClient::fetchSnapshot()
{
    co_return co_await keyedExchange("GET", QStringLiteral("/api/v1/lan-sync/pull"), QByteArray(),
                                     QStringLiteral("Pull failed from "));
}

QCoro::Task<std::optional<Json>> LanSyncClient::postDelta(Json delta)
{
    co_return co_await keyedExchange("POST", QStringLiteral("/api/v1/lan-sync/push"), CompactJsonWriter::write(delta),
                                     QStringLiteral("Push failed to "));
}

QCoro::Task<std::optional<Json>> LanSyncClient::keyedExchange(QByteArray method, QString path, QByteArray body,
                                                              QString failurePrefix)
{
    const QString address = m_hostAddress.value_or(QString());
    // Cleared at the start, so that after the call the flag speaks for this exchange alone;
    // callers read it right after the wait.
    m_keyProblem = false;
    HttpFetchRequest request;
    request.method = method;
    request.url = QUrl(QStringLiteral("http://") + address + QLatin1Char(':') + QString::number(m_settings.port) + path);
    request.headers = {{"x-kiv-sync-key", m_syncKey.toUtf8()}};
    if (method == "POST")
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    request.body = std::move(body);
    request.connectTimeoutMs = 4000;
    // Far longer than the probes allow, because a snapshot can be large.
    request.stepTimeoutMs = 60'000;
    try {
        const HttpFetchResult result = co_await httpFetch(*m_network, std::move(request));
        // Thrown so that transport errors reach the handler below and are logged with the address.
        if (!result.error.isEmpty())
            throw StateError(result.error);
        // Only a 401 blames the key. Other statuses return none with the flag clear, which callers
        // treat as a passing failure.
        if (result.status == 401) {
            m_keyProblem = true;
            co_return std::nullopt;
        }
        if (result.status != 200)
            co_return std::nullopt;
        co_return co_await parseObject(result.body);
    } catch (...) {
        debugPrint(kTag + failurePrefix + address + QStringLiteral(": ") + exceptionText(std::current_exception()));
        co_return std::nullopt;
    }
}

}  // namespace kiv
