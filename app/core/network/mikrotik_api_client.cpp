/*
 * Sends REST requests to one router and turns each reply, or the exception it ends in, into a
 * result value. A verb passes from its public method through runVerb, which waits for a turn in
 * the queue, to performVerb, which sends it and hands the reply to the accept function chosen for
 * that verb. Connecting must come first, because it stores the client and the authorization header
 * that every request needs, and its own first request skips the queue. The session number in
 * m_generation ties these together: connect and disconnect both move it, and work that wakes after
 * a wait compares its own number before going on.
 */
#include "mikrotik_api_client.h"

#include "core/network/gateway_errors.h"
#include "core/network/json_row_decoder.h"
#include "core/network/router_http_client.h"
#include "core/network/tofu_certificate_store.h"
#include "core/network/transport_failure.h"
#include "core/observability/debug_log.h"
#include "core/observability/error_handler.h"
#include "core/observability/kiv_logger.h"
#include "core/security/secure_storage_service.h"
#include "core/security/secure_store.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"

#include <QUrl>

namespace kiv {

namespace {
const QString kResourcePath = QStringLiteral("/rest/system/resource");
const QString kHotspotPrintPath = QStringLiteral("/rest/ip/hotspot/print");

// The result's code is derived from the HTTP status and its message is the reply body as received,
// so a caller can tell a refusal by the router from a request that never got a reply.
template <typename T>
GatewayResult<T> statusError(const HttpReply& reply)
{
    return GatewayResult<T>::err(GatewayErrors::httpStatusCode(reply.status), QString::fromUtf8(reply.body),
                                 GatewayErrorKind::httpStatus);
}

// Only the verbs that return no data use this range; lists and rows insist on 200 because they
// need a body to decode.
bool isSuccessStatus(int status) { return status >= 200 && status <= 299; }

// The major version of a RouterOS version text ("7.16.2 (stable)" → 7); 7 when unreadable.
int majorVersionOf(const RouterRow& info)
{
    // A missing or null version leaves this text in place, which parses to 7 like any other
    // unreadable version.
    QString version = QStringLiteral("7.0");
    const auto it = info.find("version");
    if (it != info.end() && !it->is_null())
        version = rowText(info, "version");
    bool ok = false;
    // The part before the first dot must be a whole number: "6.49" gives 6, while "7beta1" has no
    // dot, is taken whole, fails to parse and falls back to 7.
    const int major = version.section(QLatin1Char('.'), 0, 0).toInt(&ok);
    return ok ? major : 7;
}
}  // namespace

// Rethrows the stored exception to get its type back, so the pointer must not be null. Unknown
// exceptions have URL queries removed from their text, as a query can carry values that don't
// belong in a message.
std::pair<QString, GatewayErrorKind> MikrotikApiClient::describeFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TransportFailure& failure) {
        return {failure.text(), failure.kind()};
    } catch (const SecureStoreError& e) {
        return {QStringLiteral("SecureStoreError: ") + QString::fromUtf8(e.what()), GatewayErrorKind::storage};
    } catch (...) {
        return {stripUrlQueries(exceptionText(error)), GatewayErrorKind::other};
    }
}

// A failed PUT is carried over to the other result type with its error intact, so callers see the
// original code and not a missing id.
IdResult MikrotikApiClient::addedItemId(const RowResult& put)
{
    if (!put.ok)
        return put.forwardError<QString>();
    return IdResult::success(put.data ? rowText(*put.data, ".id") : QString());
}

MikrotikApiClient::MikrotikApiClient(std::shared_ptr<TofuCertificateStore> pinStore,
                                     std::shared_ptr<SecureStorageService> secureStorage)
    : m_pinStore(std::move(pinStore)), m_secureStorage(std::move(secureStorage))
{
}

// connect and runVerb hold a shared pointer to this object while they run, so under shared
// ownership the clients are closed here only after those have ended.
MikrotikApiClient::~MikrotikApiClient()
{
    if (m_sessionClient)
        m_sessionClient->close();
    if (m_umSessionClient)
        m_umSessionClient->close();
}

// Queries are stripped here, so callers can log text containing a request URL without cutting it
// first.
void MikrotikApiClient::mtLog(const QString& tag, const QString& message, bool isError)
{
    KivLogger::log(tag, stripUrlQueries(message), isError);
}

// Stricter than hasSession: the client is stored before the router has answered, so a pointer
// alone doesn't prove a connection.
bool MikrotikApiClient::isConnected() const
{
    return m_state == GatewayConnectionState::connected && m_sessionClient != nullptr;
}

// Leaves m_state out, so this is already true while connect waits for its first reply.
bool MikrotikApiClient::hasSession() const { return m_sessionClient && m_authHeader; }

QString MikrotikApiClient::base() const
{
    QString host = m_host.value_or(QString());
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return (m_useSSL ? QStringLiteral("https://") : QStringLiteral("http://")) + host + QLatin1Char(':') +
           QString::number(m_port);
}

// Interface rows and skip marks describe one router. Kept across a change of router, they would
// show the old one's interfaces or skip a source the new one has.
void MikrotikApiClient::resetPollCaches()
{
    m_cachedInterfaceResult.reset();
    m_cachedInterfaceAtMs = 0;
    m_pollSkipUntilMs.clear();
    if (m_umSessionClient) {
        m_umSessionClient->close();
        m_umSessionClient.reset();
    }
}

QCoro::Task<EmptyResult> MikrotikApiClient::connect(QString host, int port, QString username, QString password,
                                                    bool useSSL)
{
    // Only a connect still in progress blocks another. disconnect changes the state at once, so a
    // new connect may start while the old one is still waiting; the old one then finds itself
    // superseded.
    if (m_state == GatewayConnectionState::connecting)
        co_return EmptyResult::err(GatewayErrors::kBusy, GatewayErrors::kBusyMessage, GatewayErrorKind::busy);
    // Keeps the object alive across the waits below, even if the owner lets go of it meanwhile.
    const auto self = keepAlive();

    m_state = GatewayConnectionState::connecting;
    m_useSSL = useSSL;
    mtLog(kTag, QStringLiteral("Connecting to ") + host + QLatin1Char(':') + QString::number(port) +
                    QStringLiteral(" (ssl=") + (useSSL ? QStringLiteral("true") : QStringLiteral("false")) +
                    QLatin1Char(')'));
    m_host = host;
    m_port = port;
    // Moving the number also ends every Session taken earlier, so a multi-step operation begun on
    // the previous router stops at its next verb.
    const std::uint64_t generation = ++m_generation;
    // Nothing still queued for an earlier session is sent to this one.
    m_queue.dropWaiting();
    // A disconnect (or another connect after it) while this one waited: it owns nothing any more.
    const auto superseded = [this, generation] { return generation != m_generation; };
    // Changes no member: by the time this is returned, the state and the client belong to whoever
    // moved the generation.
    const auto abandoned = [] {
        return EmptyResult::err(GatewayErrors::kConnectFailed, GatewayErrors::kConnectAbandoned,
                                GatewayErrorKind::notConnected);
    };

    std::exception_ptr failure;
    try {
        // Basic authentication is the base64 of "user:password" in UTF-8: "admin:pw" gives "Basic
        // YWRtaW46cHc=". The result is plain ASCII, so the Latin-1 conversion here and the one in
        // sendOn lose nothing.
        m_authHeader = QStringLiteral("Basic ") +
                       QString::fromLatin1((username + QLatin1Char(':') + password).toUtf8().toBase64());
        if (m_sessionClient)
            m_sessionClient->close();
        resetPollCaches();
        m_sessionClient.reset();
        // Held in a local variable until the check after the wait, so a superseded connect can't
        // overwrite the client of a newer session.
        std::shared_ptr<RouterHttpClient> sessionClient;
        if (useSSL)
            sessionClient = co_await m_pinStore->buildClient(host, port);
        else
            sessionClient = RouterHttpClient::create();
        if (superseded())
            co_return abandoned();
        m_sessionClient = std::move(sessionClient);

        // The first request goes straight to the router, outside the queue.
        const HttpReply reply = co_await send("GET", kResourcePath, std::nullopt);
        if (superseded())
            co_return abandoned();
        // A refusal such as 401 is returned with its own status code, whereas exceptions end as
        // kConnectFailed at the bottom.
        if (reply.status != 200) {
            m_state = GatewayConnectionState::error;
            co_return statusError<Nothing>(reply);
        }

        const RouterRow value = JsonRowDecoder::decodeJson(reply.body);
        // Stays an empty object when the reply is an empty array or a plain value; the connection
        // then still succeeds, with version 7 assumed.
        RouterRow info = RouterRow::object();
        if (value.is_array() && !value.empty()) {
            if (!value.front().is_object())
                throw TransportFailure::format(QStringLiteral("the system resource reply is not an object"));
            info = value.front();
        } else if (value.is_object()) {
            info = value;
        }
        const int major = majorVersionOf(info);
        m_detectedVersion = major;

        m_state = GatewayConnectionState::connected;
        mtLog(kTag, QStringLiteral("Connected \u2014 RouterOS v") + QString::number(major) + QStringLiteral(" at ") +
                        host + QLatin1Char(':') + QString::number(port));
        // Has its own handler because an exception reaching the outer one would mark a working
        // session as failed and close it.
        try {
            co_await m_secureStorage->saveRouterCredentials(host, password, username);
        } catch (...) {
            // The session works; only the remembered credentials are missing.
            mtLog(kTag, QStringLiteral("Could not save the router credentials (connection kept): ") +
                            exceptionText(std::current_exception()),
                  true);
        }
        // Saving is a wait too: if the session ended during it, reporting success would announce a
        // connection that no longer exists.
        if (superseded())
            co_return abandoned();
        co_return EmptyResult::success();
    } catch (...) {
        failure = std::current_exception();
    }
    // Must come before the lines below, which would otherwise put a newer session into the error
    // state and close its client.
    if (superseded())
        co_return abandoned();

    m_state = GatewayConnectionState::error;
    if (m_sessionClient)
        m_sessionClient->close();
    auto [message, kind] = describeFailure(failure);
    // Either sign of a certificate problem replaces the technical text with the security alert.
    // The code stays kConnectFailed, so callers tell this case by its kind.
    if (useSSL && (m_pinStore->mismatchDetected() || message.contains(QLatin1String("CERTIFICATE_VERIFY_FAILED")))) {
        message = GatewayErrors::kSecurityAlert;
        kind = GatewayErrorKind::certificate;
    }
    mtLog(kTag, QStringLiteral("Connection failed: ") + message, true);
    co_return EmptyResult::err(GatewayErrors::kConnectFailed, message, kind);
}

QCoro::Task<void> MikrotikApiClient::disconnect()
{
    m_state = GatewayConnectionState::disconnected;
    // Moved before the client is closed, so a connect that resumes because of the closing finds
    // itself superseded and leaves the disconnected state alone.
    ++m_generation;
    if (m_sessionClient) {
        m_sessionClient->close();
        m_sessionClient.reset();
    }
    resetPollCaches();
    m_host.reset();
    m_authHeader.reset();
    m_detectedVersion.reset();
    // Every queued request answers "NOT_CONNECTED" now, unsent; one already running ends by itself.
    m_queue.dropWaiting();
    mtLog(kTag, QStringLiteral("Disconnected (force-closed, queue reset)"));
    co_return;
}

QCoro::Task<HttpReply> MikrotikApiClient::send(QByteArray method, QString path, std::optional<RouterRow> body)
{
    // The client pointer is copied into the call, so a later disconnect can reset the member
    // without freeing a client still in use.
    return sendOn(m_sessionClient, std::move(method), std::move(path), std::move(body), m_requestTimeout);
}

QCoro::Task<HttpReply> MikrotikApiClient::sendOn(std::shared_ptr<RouterHttpClient> client, QByteArray method,
                                                 QString path, std::optional<RouterRow> body,
                                                 std::chrono::milliseconds timeout)
{
    HttpHeaders headers;
    headers.append({QByteArrayLiteral("Authorization"), m_authHeader.value_or(QString()).toLatin1()});
    headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    // No body gives an empty payload. dump() throws on strings that aren't valid UTF-8; for a
    // verb, performVerb turns that into an error result.
    const QByteArray payload = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
    co_return co_await client->send(method, QUrl(base() + path), headers, payload, timeout);
}

template <typename T>
GatewayResult<T> MikrotikApiClient::requestFailed(Verb verb, const QString& path, std::exception_ptr error)
{
    QString code;
    switch (verb) {
    case Verb::getList:
    case Verb::postList:
        code = GatewayErrors::kListError;
        break;
    case Verb::rawGet:
        code = GatewayErrors::kGetError;
        break;
    case Verb::postCommand:
        code = GatewayErrors::kCmdError;
        break;
    case Verb::put:
        code = GatewayErrors::kPutError;
        break;
    case Verb::patch:
        code = GatewayErrors::kPatchError;
        break;
    case Verb::deleteRequest:
        code = GatewayErrors::kDeleteError;
        break;
    }
    // The report is started and not waited for, so the caller gets its answer without delay. A
    // path such as "/rest/a?name=1" is reported as "/rest/a".
    const auto [message, kind] = describeFailure(error);
    // The query can carry card PINs: the report names the path only.
    detach(ErrorHandler::instance().reportApiError(message, path.section(QLatin1Char('?'), 0, 0),
                                                   m_host.value_or(QString())));
    return GatewayResult<T>::err(code, message, kind);
}

template <typename T>
QCoro::Task<GatewayResult<T>> MikrotikApiClient::runVerb(Session session, Verb verb, QByteArray method, QString path,
                                                         std::optional<RouterRow> body, ReplyMapper<T> accept)
{
    // Checked before queueing, so a call without a live session takes no place in the queue.
    if (!hasSession() || ended(session))
        co_return notConnected<T>();
    const auto self = keepAlive();
    const std::shared_ptr<PacedRequestQueue::Slot> slot = co_await m_queue.enter();
    if (!slot)
        co_return notConnected<T>();  // let go by a disconnect before its turn
    // performVerb must not let an exception out: the slot is given back by the plain call below,
    // which a throw would skip, leaving the slot taken.
    GatewayResult<T> result = co_await performVerb<T>(session, verb, method, path, body, accept);
    m_queue.leave(slot);
    co_return std::move(result);  // lists can be large: never copied
}

template <typename T>
QCoro::Task<GatewayResult<T>> MikrotikApiClient::performVerb(Session session, Verb verb, QByteArray method,
                                                             QString path, std::optional<RouterRow> body,
                                                             ReplyMapper<T> accept)
{
    // The session ended while the request waited (maybe another router is connected now):
    // nothing is sent.
    if (!hasSession() || ended(session))
        co_return notConnected<T>();
    std::exception_ptr failure;
    try {
        HttpReply reply = co_await send(method, path, body);
        // The mapper is awaited inside the try so that its decoding errors, including those from
        // the worker thread, become the verb's error result too.
        co_return co_await accept(std::move(reply));
    } catch (...) {
        failure = std::current_exception();
    }
    co_return requestFailed<T>(verb, path, failure);
}

namespace {
QCoro::Task<RowsResult> acceptList(HttpReply reply)
{
    if (reply.status != 200)
        co_return statusError<RouterRows>(reply);
    // The body is moved because a long one goes on to a worker thread, and copying it first would
    // cost time on this one.
    co_return RowsResult::success(co_await JsonRowDecoder::decodeRows(std::move(reply.body)));
}

QCoro::Task<RowResult> acceptRow(HttpReply reply)
{
    if (reply.status != 200)
        co_return statusError<RouterRow>(reply);
    const RouterRow value = JsonRowDecoder::decodeJson(reply.body);
    if (value.is_array() && !value.empty() && value.front().is_object())
        co_return RowResult::success(value.front());
    if (value.is_object())
        co_return RowResult::success(value);
    // Reached by values without a usable object: an empty array comes back as {"_raw": []}, while
    // [{"a":1},{"b":2}] was already answered above with {"a":1}.
    co_return RowResult::success(RouterRow{{"_raw", value}});
}

QCoro::Task<RowResult> acceptPut(HttpReply reply)
{
    // Lets a PUT be repeated: an item the router already has counts as done. The row holds only
    // the status, so callers get no id from it.
    if (reply.status == 400 && QString::fromUtf8(reply.body).toLower().contains(QLatin1String("already")))
        co_return RowResult::success(RouterRow{{"status", "already_exists"}});
    if (reply.status != 200 && reply.status != 201)
        co_return statusError<RouterRow>(reply);
    // An empty body isn't valid JSON, so decoding it would report an error for an item the router
    // did add.
    if (reply.body.trimmed().isEmpty())
        co_return RowResult::success(RouterRow::object());
    const RouterRow value = JsonRowDecoder::decodeJson(reply.body);
    co_return RowResult::success(value.is_object() ? value : RouterRow::object());
}

// The router's own words in an error reply: the "detail" of its JSON body, else the body.
QString routerText(const HttpReply& reply)
{
    // A body that isn't JSON makes the decoder throw, which is swallowed so the raw text is used.
    // The key is checked before it is read because indexing a const JSON object with a missing key
    // is undefined.
    try {
        const RouterRow value = JsonRowDecoder::decodeJson(reply.body);
        if (value.is_object() && value.contains("detail") && value["detail"].is_string())
            return QString::fromStdString(value["detail"].get<std::string>());
    } catch (...) {
    }
    return QString::fromUtf8(reply.body);
}

// A PUT of an item whose name must be new: the router's "already" refusal is a failure of its own.
QCoro::Task<RowResult> acceptNewItem(HttpReply reply)
{
    // Has to be tested before acceptPut sees the reply, since that would turn the same refusal
    // into a success.
    if (reply.status == 400 && QString::fromUtf8(reply.body).toLower().contains(QLatin1String("already")))
        co_return RowResult::err(GatewayErrors::kAlreadyExists, routerText(reply), GatewayErrorKind::router);
    co_return co_await acceptPut(std::move(reply));
}

QCoro::Task<EmptyResult> acceptAnySuccess(HttpReply reply)
{
    // The body is never decoded, so an empty 204 reply counts as success.
    if (!isSuccessStatus(reply.status))
        co_return statusError<Nothing>(reply);
    co_return EmptyResult::success();
}
}  // namespace

// Without a Session argument the current one is taken at the moment of the call. An operation with
// several steps must take it once and pass it to each verb, or a later step could reach another
// router.
QCoro::Task<RowsResult> MikrotikApiClient::getList(QString path) { return getList(session(), std::move(path)); }

QCoro::Task<RowsResult> MikrotikApiClient::getList(Session session, QString path)
{
    return runVerb<RouterRows>(session, Verb::getList, "GET", std::move(path), std::nullopt, acceptList);
}

QCoro::Task<RowsResult> MikrotikApiClient::postList() { return postList(session()); }

QCoro::Task<RowsResult> MikrotikApiClient::postList(Session session)
{
    // The nested braces build an object whose one key holds an array of two strings; it limits the
    // reply to those two columns.
    return postList(session, kHotspotPrintPath, RouterRow{{".proplist", {"name", "interface"}}});
}

QCoro::Task<RowsResult> MikrotikApiClient::postList(QString path, RouterRow body)
{
    return postList(session(), std::move(path), std::move(body));
}

QCoro::Task<RowsResult> MikrotikApiClient::postList(Session session, QString path, RouterRow body)
{
    return runVerb<RouterRows>(session, Verb::postList, "POST", std::move(path), std::move(body), acceptList);
}

QCoro::Task<RowResult> MikrotikApiClient::rawGet(QString path)
{
    return runVerb<RouterRow>(session(), Verb::rawGet, "GET", std::move(path), std::nullopt, acceptRow);
}

QCoro::Task<RowResult> MikrotikApiClient::put(QString path, RouterRow body)
{
    return put(session(), std::move(path), std::move(body));
}

QCoro::Task<RowResult> MikrotikApiClient::put(Session session, QString path, RouterRow body)
{
    return runVerb<RouterRow>(session, Verb::put, "PUT", std::move(path), std::move(body), acceptPut);
}

QCoro::Task<EmptyResult> MikrotikApiClient::addNewUser(QString path, RouterRow body)
{
    // Shares the PUT verb, and so its error code, with put; only the mapper differs. No member is
    // used after the wait, so this coroutine needs no keepAlive of its own.
    const RowResult added =
        co_await runVerb<RouterRow>(session(), Verb::put, "PUT", std::move(path), std::move(body), acceptNewItem);
    co_return added.ok ? EmptyResult::success() : added.forwardError<Nothing>();
}

QCoro::Task<EmptyResult> MikrotikApiClient::postCommand(QString path, RouterRow body)
{
    return postCommand(session(), std::move(path), std::move(body));
}

QCoro::Task<EmptyResult> MikrotikApiClient::postCommand(Session session, QString path, RouterRow body)
{
    return runVerb<Nothing>(session, Verb::postCommand, "POST", std::move(path), std::move(body), acceptAnySuccess);
}

QCoro::Task<EmptyResult> MikrotikApiClient::patch(QString path, RouterRow body)
{
    return patch(session(), std::move(path), std::move(body));
}

QCoro::Task<EmptyResult> MikrotikApiClient::patch(Session session, QString path, RouterRow body)
{
    return runVerb<Nothing>(session, Verb::patch, "PATCH", std::move(path), std::move(body), acceptAnySuccess);
}

QCoro::Task<EmptyResult> MikrotikApiClient::deleteRequest(QString path)
{
    return runVerb<Nothing>(session(), Verb::deleteRequest, "DELETE", std::move(path), std::nullopt,
                            acceptAnySuccess);
}

}  // namespace kiv
