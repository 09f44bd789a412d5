/*
 * Serves a PC's data to phones on the local network over HTTP and answers UDP discovery requests
 * on the same configured port. A revision number tells phones when to sync: timers and table
 * notices recompute a state signature, and a changed signature raises the revision. Pull and push
 * need the sync key and take turns through one lock, so a snapshot is not exported halfway through
 * an apply. start() must prepare key, signature and addresses before it listens. Methods that wait
 * hold a QPointer and check it after each await before touching members, since the server may be
 * gone by then.
 */
#include "lan_sync_server.h"

#include "lan_sync_format_error.h"
#include "lan_sync_protocol.h"
#include "sync_key.h"

#include "core/config/preferences.h"
#include "core/contracts/router_telemetry_source.h"
#include "core/data/local/app_database.h"
#include "core/di/service_locator.h"
#include "core/http/http_cors.h"
#include "core/http/http_gzip.h"
#include "core/http/http_json_body.h"
#include "core/http/http_server.h"
#include "core/observability/debug_log.h"
#include "core/platform/app_version.h"
#include "core/security/credential_vault.h"
#include "core/security/secure_random.h"
#include "core/utils/clock.h"
#include "core/utils/compact_json_writer.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "core/utils/worker_job.h"

#include <QDir>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUdpSocket>

#include <memory>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

const QString kTag = QStringLiteral("[LanSyncServer] ");
constexpr const char* kStatusPath = "/api/v1/lan-sync/status";
constexpr const char* kAppVersionPath = "/api/v1/lan-sync/app-version";
constexpr const char* kPullPath = "/api/v1/lan-sync/pull";
constexpr const char* kPushPath = "/api/v1/lan-sync/push";
// Leaves out I, O, 0 and 1, which are easily confused when typed by hand. Its length must stay in
// step with the 32 in generateSyncKey().
constexpr const char* kKeyAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// Lives as long as the process: never destroyed after the event loop is gone.
LanSyncServer*& processServer()
{
    // A plain pointer has no destructor to run at exit. It is returned by reference so that
    // instance() can fill it and resetForTests() can clear it.
    static LanSyncServer* server = nullptr;
    return server;
}

void log(const QString& message) { debugPrint(kTag + message); }

std::string utf8(const QString& text) { return text.toStdString(); }

Json textArray(const QStringList& texts)
{
    Json out = Json::array();
    for (const QString& t : texts)
        out.push_back(utf8(t));
    return out;
}

HttpResponse jsonError(int status, const QString& text)
{
    // Errors made here share one shape, {"error":"text"}, whatever the status.
    return HttpResponse::json(status, Json{{"error", utf8(text)}});
}

// XXXX-XXXX-XXXX from the 32 unambiguous characters.
QString generateSyncKey()
{
    SecureRandom random;
    QString key;
    for (int i = 0; i < 12; ++i) {
        // Puts a hyphen before characters 4 and 8, counted from 0, which gives three groups of
        // four.
        if (i > 0 && i % 4 == 0)
            key += QLatin1Char('-');
        key += QLatin1Char(kKeyAlphabet[random.below(32)]);
    }
    return key;
}

QString htmlEscape(const QString& text) { return text.toHtmlEscaped(); }

// Used for the download page and the package, so a phone asks the PC again instead of showing an
// older copy.
void setNoStore(HttpResponse& response)
{
    response.headers.set("Cache-Control", "no-store, no-cache, must-revalidate, max-age=0");
    response.headers.set("Pragma", "no-cache");
}

}  // namespace

LanSyncServerSettings LanSyncServerSettings::defaults()
{
    LanSyncServerSettings settings;
    // The key file goes under the documents folder, and the phone package is looked for on the
    // desktop.
    settings.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    settings.desktopFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return settings;
}

// Created on first use with the default settings. The reference stays valid until resetForTests().
LanSyncServer& LanSyncServer::instance()
{
    auto& server = processServer();
    if (!server)
        server = new LanSyncServer(LanSyncServerSettings::defaults());
    return *server;
}

void LanSyncServer::resetForTests()
{
    delete processServer();
    processServer() = nullptr;
}

// Only sets up timers and the telemetry getter; no port is opened and no timer runs until start().
LanSyncServer::LanSyncServer(LanSyncServerSettings settings, std::optional<LanSyncContext> context, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_context(std::move(context))
{
    // Single shot, so a burst of table notices ends in one check rather than one per notice.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(m_settings.debounceMs);
    // A timer slot cannot await, so the check is started detached and handles its own errors.
    connect(&m_debounce, &QTimer::timeout, this, [this] { detach(checkLocalChanges()); });
    m_periodic.setInterval(m_settings.changeCheckIntervalMs);
    connect(&m_periodic, &QTimer::timeout, this, [this] { detach(checkLocalChanges()); });
    // The router state holder's figures, once the root view has made it.
    m_liveTelemetry = []() -> std::optional<Json> {
        // Asked at each call, because the source may be registered after the server was built.
        // Until then the result is empty, and the status reply has no telemetry.
        if (!getIt().isRegistered<RouterTelemetrySource>())
            return std::nullopt;
        return getIt().get<RouterTelemetrySource>().exportLiveTelemetry();
    };
}

LanSyncServer::~LanSyncServer()
{
    m_debounce.stop();
    m_periodic.stop();
    disconnect(m_tablesSubscription);
}

// Once listening, this is the port the socket really has, which matters when the setting is 0 and
// the system picks one. Before that it is the configured value.
quint16 LanSyncServer::httpPort() const { return m_http ? m_http->serverPort() : m_settings.port; }

quint16 LanSyncServer::udpPort() const { return m_udp ? m_udp->localPort() : m_settings.port; }

QString LanSyncServer::keyFilePath() const
{
    return QDir(m_settings.documentsFolder).filePath(QStringLiteral("Kiv/") + kKeyFileName);
}

// Brings the server up in a fixed order: key, addresses and signature, HTTP, revision, UDP, then
// change watching. Failures with the key, signature or UDP are logged and start-up goes on; a
// failed HTTP bind ends it.
QCoro::Task<void> LanSyncServer::start()
{
    // m_http is set only after a successful listen, so it doubles as the "already running" mark.
    if (m_http)
        co_return;
    QPointer<LanSyncServer> self(this);
    if (!m_context)
        m_context = LanSyncContext::process();
    m_hostName = QHostInfo::localHostName();

    try {
        co_await initSyncKey();
    } catch (...) {
        if (!self)
            co_return;
        // An empty key also keeps "syncKey" out of the status reply.
        m_syncKey.clear();
        log(QStringLiteral("Sync key init failed: ") + exceptionText(std::current_exception()));
    }
    if (!self)
        co_return;

    try {
        resolveLanAddresses();
        // Taken before the port opens, as the state that later checks compare with. If it fails,
        // m_signature stays empty and the first successful check fills it without raising the
        // revision.
        m_signature = co_await LanSyncProtocol::computeLocalStateSignature(*m_context);
    } catch (...) {
        if (!self)
            co_return;
        log(QStringLiteral("Initial signature error: ") + exceptionText(std::current_exception()));
    }
    // m_http is tested again because a second start() may have finished while this one was
    // waiting.
    if (!self || m_http)
        co_return;

    auto* http = new HttpServer(m_settings.httpLimits, this);
    auto cors = std::make_shared<HttpCors>("*", "GET, POST, OPTIONS", "Content-Type, Accept, X-Kiv-Sync-Key", QByteArray());
    // Runs as a filter on replies, so the individual handlers need not add the cross-origin
    // headers. The sync key header is in the allowed list because browsers ask before sending a
    // custom header.
    http->setReplyFilter([cors](HttpResponse& response) { cors->apply(response); });
    http->setErrorResponder([](int status, const QString& text) {
        return jsonError(status, status == 413 ? QStringLiteral("Request body too large") : text);
    });
    // Gets only the request head, so routing and the key check are done before a body is read.
    http->setDispatcher([this](const HttpRequest& head) { return dispatch(head); });
    connect(http, &HttpServer::requestRefused, this, [](int status, const QString& text) {
        log(QStringLiteral("HTTP stream err: ") + QString::number(status) + QStringLiteral(" ") + text);
    });
    QString error;
    if (!http->listen(m_settings.bindAddress, m_settings.port, &error)) {
        // m_http is still null here, so a later start() can try again. No timer or UDP socket has
        // been started yet.
        delete http;
        log(QStringLiteral("Failed to bind HTTP port ") + QString::number(m_settings.port) + QStringLiteral(": ") + error);
        co_return;
    }
    m_http = http;
    log(QStringLiteral("Listening on http://") + m_settings.bindAddress.toString() + QLatin1Char(':') +
        QString::number(m_http->serverPort()) + QStringLiteral(" (LAN IPs: ") + m_lanAddresses.join(QStringLiteral(", ")) +
        QLatin1Char(')'));

    // Continues above the last revision a phone may have seen from an earlier run.
    std::int64_t stored = 0;
    try {
        stored = m_context->preferences->getInt(kRevisionPreference).value_or(0);
    } catch (...) {
    }
    // A stored 41 gives 42; a missing, unreadable or negative value gives 1. setRevision() saves
    // the new number at once, so the next run continues above it.
    setRevision(std::max<std::int64_t>(stored, 0) + 1);

    m_udp = new QUdpSocket(this);
    if (m_udp->bind(m_settings.bindAddress, m_settings.port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        connect(m_udp, &QUdpSocket::readyRead, this, &LanSyncServer::onDatagrams);
    } else {
        log(QStringLiteral("UDP discovery bind warning: ") + m_udp->errorString());
        // Discovery is optional: without it HTTP still works. The null pointer is what
        // onDatagrams() and udpPort() test for.
        delete m_udp;
        m_udp = nullptr;
    }

    if (m_context->database) {
        // Drops an earlier subscription first, so one table change does not call the slot twice.
        disconnect(m_tablesSubscription);
        m_tablesSubscription =
            connect(m_context->database, &AppDatabase::tablesUpdated, this, &LanSyncServer::onTablesUpdated);
    }
    m_periodic.start();
    emit changed();
}

// Looks for the key in the secure store, then in the preferences, and makes a new one only if
// neither has a usable key. A store that cannot be read throws instead, and start() then leaves
// the key empty for this run.
QCoro::Task<void> LanSyncServer::initSyncKey()
{
    QPointer<LanSyncServer> self(this);
    std::optional<QString> key;
    if (m_context->vault) {
        const SecureRead read = co_await m_context->vault->store().read(kSecureStoreKey);
        if (!self)
            co_return;
        // An unreadable store is not an empty one: a new key would lock every phone out.
        if (read.isFailed())
            throw StateError(QStringLiteral("the secure store could not be read: ") + read.error);
        if (read.isFound() && !read.value.isEmpty())
            key = read.value;
    }
    if (!key) {
        // Same rule as for the secure store: a file that cannot be read must not be taken as
        // having no key.
        if (m_context->preferences->fileState() == Preferences::FileState::Unreadable)
            throw StateError(QStringLiteral("the preference file could not be read"));
        key = m_context->preferences->getString(kKeyPreference);
    }
    // A key whose normalised form is shorter than 12 characters is replaced. A generated one has
    // 12 besides its two hyphens.
    if (!key || normalizeSyncKey(*key).size() < 12) {
        key = generateSyncKey();
        if (m_context->vault) {
            try {
                co_await m_context->vault->store().write(kSecureStoreKey, *key);
            } catch (...) {
                // The key then lives for this process only.
            }
            if (!self)
                co_return;
        }
    }
    // Memory holds the normalised form for comparing, while the file below gets the key as stored
    // or generated, with its hyphens, for people to read.
    m_syncKey = normalizeSyncKey(*key);

    const QString path = keyFilePath();
    QString error;
    // The file is only a help for the user. If it cannot be written, the reason is logged and the
    // key stays in use.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        error = QStringLiteral("cannot create the folder");
    } else {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            // Limits the file to its owner before the key is written into it.
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            file.write("Kiv phone sync key (type this on each phone once):\r\n");
            file.write(key->toUtf8());
            file.write("\r\n");
            if (!file.commit())
                error = file.errorString();
        } else {
            error = file.errorString();
        }
    }
    if (!error.isEmpty())
        log(QStringLiteral("Could not write ") + kKeyFileName + QStringLiteral(": ") + error);
    log(QStringLiteral("Phone sync key ready (see lan_sync_key.txt)."));
}

void LanSyncServer::resolveLanAddresses()
{
    // Cleared first, so a repeated call does not list an address twice.
    m_lanAddresses.clear();
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack) || !iface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress address = entry.ip();
            // Link-local addresses are left out of the list offered to phones, although
            // isPrivateLanIp() accepts them as callers.
            if (address.isLoopback() || address.isLinkLocal())
                continue;
            m_lanAddresses << address.toString();
        }
    }
}

// Memory is updated first, and a failed save is only logged: phones still see the new number in
// this run, but the next start may continue from an older one.
void LanSyncServer::setRevision(std::int64_t revision)
{
    m_revision = revision;
    try {
        m_context->preferences->setInt(kRevisionPreference, revision);
    } catch (...) {
        log(QStringLiteral("Could not store the revision: ") + exceptionText(std::current_exception()));
    }
}

void LanSyncServer::onTablesUpdated()
{
    // An apply stores its own signature; the 1 s check covers the rest.
    if (LanSyncProtocol::isApplyingSync())
        return;
    // Starting a running timer restarts it, so the check comes after the last notice of a burst,
    // one debounce interval later.
    m_debounce.start();
}

// Recomputes the signature and raises the revision by one if it moved, however many changes lie
// behind it: several edits between two checks take revision 7 to 8. Called by both timers and
// before status and pull replies.
QCoro::Task<void> LanSyncServer::checkLocalChanges()
{
    // Does not wait for a check already under way: a second caller returns at once and goes on
    // with the revision as it stands.
    if (m_checking || !m_context)
        co_return;
    m_checking = true;
    QPointer<LanSyncServer> self(this);
    try {
        const QString signature = co_await LanSyncProtocol::computeLocalStateSignature(*m_context);
        if (!self)
            co_return;
        // With nothing to compare against, the first signature is taken as the starting point and
        // the revision stays.
        if (m_signature.isEmpty()) {
            m_signature = signature;
        } else if (signature != m_signature) {
            m_signature = signature;
            setRevision(m_revision + 1);
            log(QStringLiteral("Local PC change detected -> rev ") + QString::number(m_revision));
            emit changed();
        }
    } catch (...) {
        if (!self)
            co_return;
        log(QStringLiteral("Signature check failed: ") + exceptionText(std::current_exception()));
    }
    // Reached after success and after a logged error alike, so one failed check does not block the
    // later ones.
    m_checking = false;
}

// Also prunes the list, so old addresses do not pile up. Peers are keyed by address, so two
// programs on one phone count once. An entry exactly at the cutoff still counts.
int LanSyncServer::activeClientCount()
{
    const std::int64_t cutoff = clock().nowMs() - kActivePeerWindowMs;
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        if (it.value() < cutoff)
            it = m_peers.erase(it);
        else
            ++it;
    }
    return int(m_peers.size());
}

// Tells whether a caller's address is loopback, private or link-local, in IPv4 or IPv6. Text that
// is not a full address of a known form gives false.
bool LanSyncServer::isPrivateLanIp(const QString& address)
{
    QString a = address.trimmed().toLower();
    if (a.isEmpty() || a == QLatin1String("unknown"))
        return false;
    // Cuts off the IPv6 zone: fe80::1%wlan0 becomes fe80::1.
    const qsizetype percent = a.indexOf(QLatin1Char('%'));
    if (percent > 0)
        a = a.left(percent);
    if (a.startsWith(QLatin1String("::ffff:")))
        a = a.mid(7);
    if (a == QLatin1String("::1"))
        return true;
    // A colon left at this point means real IPv6: fe80: is link-local, and fc and fd begin the
    // unique local range.
    if (a.contains(QLatin1Char(':')))
        return a.startsWith(QLatin1String("fe80:")) || a.startsWith(QLatin1String("fc")) || a.startsWith(QLatin1String("fd"));
    const QStringList parts = a.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    int octets[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        octets[i] = parts[i].toInt(&ok);
        if (!ok || octets[i] < 0 || octets[i] > 255)
            return false;
    }
    if (octets[0] == 10 || octets[0] == 127)
        return true;
    if (octets[0] == 172 && octets[1] >= 16 && octets[1] <= 31)
        return true;
    return (octets[0] == 192 && octets[1] == 168) || (octets[0] == 169 && octets[1] == 254);
}

// Carries what a phone needs to find the server and see whether it is behind. It leaves out the
// sync key, because discovery asks for no proof.
Json LanSyncServer::discoveryReply() const
{
    Json reply = Json::object();
    reply["magic"] = kHostMagic;
    reply["hostname"] = utf8(m_hostName);
    reply["port"] = httpPort();
    reply["revision"] = m_revision;
    reply["ips"] = textArray(m_lanAddresses);
    return reply;
}

void LanSyncServer::onDatagrams()
{
    // Reads until nothing is pending, since one readyRead signal can stand for several datagrams.
    while (m_udp && m_udp->hasPendingDatagrams()) {
        QByteArray payload(qsizetype(std::max<qint64>(0, m_udp->pendingDatagramSize())), Qt::Uninitialized);
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 read = m_udp->readDatagram(payload.data(), payload.size(), &sender, &senderPort);
        if (read < 0)
            continue;
        payload.truncate(read);
        // Only the start of the text is compared, so a request may carry more after it. Other
        // datagrams get no answer.
        if (!QString::fromUtf8(payload).trimmed().startsWith(QLatin1String(kDiscoverRequest)))
            continue;
        m_udp->writeDatagram(CompactJsonWriter::write(discoveryReply()), sender, senderPort);
    }
}

bool LanSyncServer::isAuthorised(const HttpRequest& request) const
{
    const QString presented = QString::fromUtf8(request.headers.value(kKeyHeader).value_or(QByteArray()));
    // Both sides are normalised, so the typed form need not match the stored one exactly. A
    // missing header is compared as empty text.
    return syncKeyMatches(m_syncKey, normalizeSyncKey(presented));
}

HttpResponse LanSyncServer::finish(const HttpRequest& request, HttpResponse response) const
{
    HttpGzip::applyIfAccepted(request, response);
    return response;
}

// Chooses the handler from the head alone. Pull and push check the key here, so servePull() and
// servePush() do not check it again and must not be reached another way.
HttpRoute LanSyncServer::dispatch(const HttpRequest& head)
{
    // Answered before the peer is recorded, so a browser's preflight asks for no key and does not
    // count as an active client.
    if (head.method == "OPTIONS")
        return HttpRoute::respond(HttpResponse::empty(204));

    const QString peer = head.peerAddress.isNull() ? QStringLiteral("unknown") : head.peerAddress.toString();
    // Recorded before routing, so refused and unknown requests also keep a peer active.
    m_peers.insert(peer, clock().nowMs());

    const QByteArray& path = head.path;
    const bool get = head.method == "GET";
    if (get && path == kStatusPath)
        return HttpRoute::handle([this](HttpRequest r) { return serveStatus(std::move(r)); });
    if (get && path == kAppVersionPath)
        return HttpRoute::respond(finish(head, HttpResponse::json(200, appVersionPayload())));
    if (get && path == kPullPath) {
        if (!isAuthorised(head))
            return HttpRoute::respond(finish(head, jsonError(401, QStringLiteral("sync key required"))));
        return HttpRoute::handle([this](HttpRequest r) { return servePull(std::move(r)); });
    }
    if (head.method == "POST" && path == kPushPath) {
        // Refused from the head: an unauthorised body is never read.
        if (!isAuthorised(head))
            return HttpRoute::respond(finish(head, jsonError(401, QStringLiteral("sync key required"))));
        return HttpRoute::handleWithBody([this](HttpRequest r) { return servePush(std::move(r)); });
    }
    if (get && (path == "/" || path == "/download"))
        return HttpRoute::respond(downloadPage(head));
    // Each GET path ending in .apk gives the same package, so the link on the page can use a file
    // name of its own.
    if (get && (path == "/apk" || path.toLower().endsWith(".apk")))
        return HttpRoute::respond(packageFile(head));
    // Also the answer for a known path with the wrong method, such as GET on the push path.
    return HttpRoute::respond(finish(head, jsonError(404, QStringLiteral("Not found"))));
}

// Checks for local changes first, so a phone that polls sees a new revision without waiting for
// the timer.
QCoro::Task<HttpResponse> LanSyncServer::serveStatus(HttpRequest request)
{
    QPointer<LanSyncServer> self(this);
    co_await checkLocalChanges();
    if (!self)
        co_return HttpResponse::empty(503);
    const QString peer = request.peerAddress.isNull() ? QStringLiteral("unknown") : request.peerAddress.toString();
    const bool isPrivate = isPrivateLanIp(peer);
    Json reply = Json::object();
    reply["status"] = "ok";
    reply["magic"] = kHostMagic;
    reply["hostname"] = utf8(m_hostName);
    reply["port"] = httpPort();
    reply["revision"] = m_revision;
    reply["ips"] = textArray(m_lanAddresses);
    reply["activeClients"] = activeClientCount();
    // Sent only to a caller on a private address that has already presented the same key, so it
    // confirms the key and does not hand it out.
    if (!m_syncKey.isEmpty() && isPrivate && isAuthorised(request))
        reply["syncKey"] = utf8(m_syncKey);
    if (isPrivate && m_liveTelemetry) {
        // Without a registered source the member is missing altogether rather than null.
        if (std::optional<Json> telemetry = m_liveTelemetry())
            reply["liveTelemetry"] = std::move(*telemetry);
    }
    co_return finish(request, HttpResponse::json(200, reply));
}

// Takes the request by reference across an await, so the caller must keep it alive; servePull()
// and servePush() hold it in their own frames.
QCoro::Task<HttpResponse> LanSyncServer::snapshotReply(const HttpRequest& request, std::string text) const
{
    // Compressed on a worker, where the long text is freed too.
    auto holder = std::make_shared<std::string>(std::move(text));
    const bool gzip = HttpGzip::accepts(request);
    QByteArray body = co_await runWorkerJob([holder, gzip] {
        const std::string text = std::move(*holder);
        // fromRawData() does not copy: the array points into `text`, which stays alive until the
        // compression is done.
        return gzip ? HttpGzip::compress(QByteArray::fromRawData(text.data(), qsizetype(text.size())))
                    : QByteArray::fromStdString(text);
    });
    HttpResponse response = HttpResponse::jsonText(200, std::move(body));
    // Set on the plain reply too, so a cache does not give one client the form meant for another.
    response.headers.set("Vary", "Accept-Encoding");
    if (gzip)
        HttpGzip::markCompressed(response);
    co_return response;
}

// Returns the whole snapshot at the current revision. The lock keeps it from running between a
// push's apply and the revision that belongs to it.
QCoro::Task<HttpResponse> LanSyncServer::servePull(HttpRequest request)
{
    QPointer<LanSyncServer> self(this);
    try {
        AsyncMutex::Lock lock = co_await m_lock.lock();
        if (!self)
            co_return HttpResponse::empty(503);
        co_await checkLocalChanges();
        if (!self)
            co_return HttpResponse::empty(503);
        // The revision is read after the check, so a change just noticed is already counted in the
        // number sent with the rows.
        std::string text = co_await LanSyncProtocol::exportFullSnapshotText(m_revision, *m_context);
        co_return co_await snapshotReply(request, std::move(text));
    } catch (...) {
        co_return finish(request, failure(request.pathText(), std::current_exception()));
    }
}

// Applies a phone's changes and answers with the full snapshot that results, so the phone needs no
// separate pull. Parsing happens before the lock is taken, and compression after it is released.
QCoro::Task<HttpResponse> LanSyncServer::servePush(HttpRequest request)
{
    QPointer<LanSyncServer> self(this);
    const QString peer = request.peerAddress.isNull() ? QStringLiteral("unknown") : request.peerAddress.toString();
    try {
        // Parsed on a worker: a push may be many megabytes. Strict UTF-8 is the parser's own check.
        auto body = std::make_shared<QByteArray>(std::move(request.body));
        std::shared_ptr<Json> delta = co_await runWorkerJob([body] {
            auto parsed = std::make_shared<Json>(HttpJsonBody::parse(*body));
            body->clear();
            return parsed;
        });
        if (!delta->is_object())
            throw LanSyncFormatError("push body is not a JSON object");
        if (!self)
            co_return HttpResponse::empty(503);

        std::string text;
        {
            // The inner block ends the lock before the signal and the compression, so other phones
            // do not wait for those.
            AsyncMutex::Lock lock = co_await m_lock.lock();
            if (!self)
                co_return HttpResponse::empty(503);
            co_await LanSyncProtocol::applyPhoneDeltaToPc(std::move(*delta), *m_context);
            if (!self)
                co_return HttpResponse::empty(503);
            // Taken after the apply and stored together with the new revision. Otherwise the next
            // check would see the phone's own changes as a local edit and raise the revision a
            // second time.
            const QString signature = co_await LanSyncProtocol::computeLocalStateSignature(*m_context);
            if (!self)
                co_return HttpResponse::empty(503);
            m_signature = signature;
            setRevision(m_revision + 1);
            log(QStringLiteral("Applied delta from phone (") + peer + QStringLiteral(") -> rev ") + QString::number(m_revision));
            // The reply's members, then the snapshot at the new revision.
            Json head = Json::object();
            head["status"] = "ok";
            head["revision"] = m_revision;
            std::string before = CompactJsonWriter::text(head);
            // Opens the finished object again: {"status":"ok","revision":8} ends in a comma
            // instead of its brace, then "snapshot": follows. The "}" passed as `after` closes it.
            before.back() = ',';
            before += "\"snapshot\":";
            text = co_await LanSyncProtocol::exportFullSnapshotText(m_revision, *m_context, std::move(before), "}");
            if (!self)
                co_return HttpResponse::empty(503);
        }
        emit changed();
        co_return co_await snapshotReply(request, std::move(text));
    } catch (...) {
        co_return finish(request, failure(request.pathText(), std::current_exception()));
    }
}

// Turns an exception into a reply by throwing it again and sorting by type: a malformed request
// gives 400, anything else 500.
HttpResponse LanSyncServer::failure(const QString& path, std::exception_ptr error) const
{
    try {
        std::rethrow_exception(error);
    } catch (const LanSyncFormatError& e) {
        log(QStringLiteral("Rejected request ") + path + QStringLiteral(": ") + e.message());
        return jsonError(400, e.message());
    } catch (const HttpJsonBodyError& e) {
        // The parser's message quotes the body, which may hold a router password: the log gets
        // only where and why it failed.
        log(QStringLiteral("Rejected request ") + path + QStringLiteral(": ") + e.logText());
        return jsonError(400, e.replyText());
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        log(QStringLiteral("Error handling ") + path + QStringLiteral(": ") + text);
        return jsonError(500, text);
    }
}

// Reports the PC's own version and, when there is one, the phone package on the desktop. The
// package counts as available only if both it and its metadata file are there and agree.
Json LanSyncServer::appVersionPayload() const
{
    const AppVersion installed = AppVersion::installed();
    Json host = Json::object();
    host["version"] = utf8(installed.version);
    host["build"] = utf8(installed.build);

    Json apk = Json::object();
    // The answer starts as unavailable and is replaced only when a complete description has been
    // built, so an error on the way leaves it at false.
    apk["available"] = false;
    const QDir desktop(m_settings.desktopFolder);
    const QFileInfo package(desktop.filePath(QStringLiteral("Kiv.apk")));
    const QFileInfo metadataFile(desktop.filePath(QStringLiteral("Kiv.apk.json")));
    if (package.isFile() && metadataFile.isFile()) {
        try {
            QFile file(metadataFile.filePath());
            if (!file.open(QIODevice::ReadOnly))
                throw StateError(file.errorString());
            const Json metadata = Json::parse(file.readAll().toStdString());
            // The size ties the metadata to this package: if it names 5000 bytes and the file has
            // 4200, as during a copy, the package is not offered.
            if (metadata.is_object() && metadata.contains("size") && metadata["size"].is_number() &&
                metadata["size"].get<std::int64_t>() == package.size()) {
                Json available = Json::object();
                available["available"] = true;
                available["version"] = metadata.contains("version") ? metadata["version"] : Json();
                // A missing or non-numeric build becomes 0, while a missing version or sha1
                // becomes null.
                available["build"] = metadata.contains("build") && metadata["build"].is_number()
                                         ? metadata["build"].get<std::int64_t>()
                                         : std::int64_t(0);
                available["size"] = std::int64_t(package.size());
                available["sha1"] = metadata.contains("sha1") ? metadata["sha1"] : Json();
                apk = std::move(available);
            }
        } catch (...) {
            log(QStringLiteral("APK metadata unreadable: ") + exceptionText(std::current_exception()));
        }
    }
    Json reply = Json::object();
    reply["status"] = "ok";
    reply["host"] = std::move(host);
    reply["apk"] = std::move(apk);
    return reply;
}

HttpResponse LanSyncServer::downloadPage(const HttpRequest& request) const
{
    const Json apk = appVersionPayload()["apk"];
    QString badge = QStringLiteral("Kiv Mobile");
    if (apk.value("available", false)) {
        // Strings are shown without quotes and other types as their JSON text: version "1.4.0" and
        // build 12 give v1.4.0 (+12).
        const auto text = [](const Json& v) {
            return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
        };
        badge = QStringLiteral("v") + text(apk["version"]) + QStringLiteral(" (+") + text(apk["build"]) + QLatin1Char(')');
    }
    // The time makes each page's link different, so a browser does not take an earlier download
    // from its cache.
    const QString link = QStringLiteral("/Kiv-Mobile.apk?t=") + QString::number(clock().nowMs());
    QString html;
    html += QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Download Kiv Mobile for Phone</title><style>"
        "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
        "background:#0f172a;font-family:system-ui,sans-serif;color:#e2e8f0}"
        ".card{background:#1e293b;border-radius:20px;padding:32px;max-width:420px;text-align:center;"
        "box-shadow:0 10px 30px rgba(0,0,0,.4)}"
        ".badge{display:inline-block;background:#4f46e5;color:#fff;border-radius:999px;padding:4px 12px;font-size:13px}"
        ".btn{display:inline-block;margin-top:16px;background:#059669;color:#fff;text-decoration:none;"
        "padding:14px 24px;border-radius:12px;font-weight:600}"
        ".foot{margin-top:20px;font-size:12px;color:#94a3b8}</style></head><body><div class=\"card\">");
    // The badge holds text from the metadata file, so it is escaped before it goes into the page,
    // as are the host name and the addresses below.
    html += QStringLiteral("<span class=\"badge\">") + htmlEscape(badge) + QStringLiteral("</span>");
    html += QStringLiteral("<h1>Kiv Mobile (Android)</h1>");
    html += QStringLiteral("<p>Connected to <b>") + htmlEscape(m_hostName) +
            QStringLiteral("</b>. Tap below to download and install <b>Kiv-Mobile.apk</b>.</p>");
    html += QStringLiteral("<a class=\"btn\" href=\"") + htmlEscape(link) +
            QStringLiteral("\">\u2B07 Download Kiv-Mobile.apk</a>");
    html += QStringLiteral("<div class=\"foot\">") +
            htmlEscape(QStringLiteral("Host IP: ") + m_lanAddresses.join(QStringLiteral(", ")) +
                       QStringLiteral(" \u2022 Port ") + QString::number(httpPort()) + QStringLiteral(" \u2022 Sync Rev #") +
                       QString::number(m_revision)) +
            QStringLiteral("</div></div></body></html>\n");
    HttpResponse response;
    response.status = 200;
    response.headers.set("Content-Type", "text/html; charset=utf-8");
    setNoStore(response);
    response.body = html.toUtf8();
    return finish(request, std::move(response));
}

// Streams the package from disk instead of loading it into memory. It therefore skips finish() on
// success, and only the 404 goes through it.
HttpResponse LanSyncServer::packageFile(const HttpRequest& request) const
{
    const QString path = QDir(m_settings.desktopFolder).filePath(QStringLiteral("Kiv.apk"));
    auto file = std::make_shared<QFile>(path);
    if (!QFileInfo(path).isFile() || !file->open(QIODevice::ReadOnly))
        return finish(request, jsonError(404, QStringLiteral("Kiv.apk not found on Desktop")));
    HttpResponse response;
    response.status = 200;
    response.headers.set("Content-Type", "application/vnd.android.package-archive");
    response.headers.set("Content-Disposition", "attachment; filename=\"Kiv-Mobile.apk\"");
    setNoStore(response);
    // Read before the next line moves the file into the response, which then keeps it open while
    // it is sent.
    response.streamLength = file->size();
    response.stream = std::move(file);
    return response;
}

}  // namespace kiv
