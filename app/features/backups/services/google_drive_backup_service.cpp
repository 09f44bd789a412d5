/*
 * Uploads, lists and fetches backup files on Google Drive, and tests that the account can write
 * there. A Drive operation first has begin() gather the settings and a fresh client into a Call;
 * bearerToken() then adds the access token, and send() puts that token into the request header.
 * The Call goes by reference through the helpers, so what one step stores is seen by the next and
 * by log(), which masks its secrets. Helpers such as send(), upload(), findFolder() and filesOf()
 * let exceptions out, and the code above them turns these into an empty or failed result.
 */
#include "google_drive_backup_service.h"

#include "core/config/preferences.h"
#include "core/network/transport_failure.h"
#include "core/observability/debug_log.h"
#include "core/security/secure_store.h"
#include "core/security/service_account_jwt.h"
#include "core/utils/clock.h"
#include "core/utils/compact_json_writer.h"
#include "core/utils/event_loop_hop.h"
#include "core/utils/state_error.h"
#include "core/utils/release_on_worker.h"
#include "core/utils/worker_job.h"

#include <QUrl>

#include <exception>
#include <mutex>
#include <stdexcept>

namespace kiv {

using Json = nlohmann::ordered_json;

// The state of one operation, kept in the frame of the coroutine that called begin() and lent to
// the helpers it awaits, so two operations at once share no token or settings. The secrets stay
// here after use because log() needs them for masking.
struct GoogleDriveBackupService::Call {
    std::shared_ptr<RouterHttpClient> client;
    QString serviceAccountJson;
    QString apiKey;
    QString folderId;
    QString privateKey;
    QString token;  // empty: none was had
    QByteArray jwt;
};

namespace {

const QString kTag = QStringLiteral("GDrive");

// A function-local static is built on first use, so the slot does not depend on the order in which
// globals start. Callers hold instanceMutex() while they touch it.
std::shared_ptr<GoogleDriveBackupService>& instanceSlot()
{
    static std::shared_ptr<GoogleDriveBackupService> slot;
    return slot;
}

std::mutex& instanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The last argument of parse() turns exceptions off, so bad or empty text comes back as a
// discarded value and ends as nullopt. So does valid JSON that is no object, such as [1].
std::optional<Json> parseObject(const QByteArray& text)
{
    const Json parsed = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

// A number, null or missing member reads as an empty text. find() on a value that is no object
// gives end(), so an odd list entry reads the same way.
QString textMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The id of a reply's JSON object, or an empty text.
QString idOf(const QByteArray& body)
{
    const auto reply = parseObject(body);
    return reply ? textMember(*reply, "id") : QString();
}

// Tells an empty folder from a broken reply: a missing or null "files" gives an empty list, while
// a body that is no object, or a "files" of another type, throws. Both callers run it inside a try
// block.
std::vector<GDriveFile> filesOf(const QByteArray& body)
{
    std::vector<GDriveFile> out;
    const auto reply = parseObject(body);
    if (!reply)
        throw std::runtime_error("the file list is not a JSON object");
    const auto files = reply->find("files");
    if (files == reply->end() || files->is_null())
        return out;
    if (!files->is_array())
        throw std::runtime_error("the file list has no list of files");
    for (const Json& file : *files)
        out.push_back(GDriveFile::fromJson(file));
    return out;
}

QString bodyText(const QByteArray& body)
{
    return QString::fromUtf8(body);
}

bool isUploadAccepted(int status)
{
    return status == 200 || status == 201;
}

}  // namespace

// Request paths start with a slash, so those at the end of the base are cut; otherwise the join in
// send() would hold two in a row.
GoogleDriveBackupService::GoogleDriveBackupService(QString driveBaseUrl, QString defaultTokenUri)
    : m_driveBaseUrl(std::move(driveBaseUrl)), m_defaultTokenUri(std::move(defaultTokenUri))
{
    while (m_driveBaseUrl.endsWith(QLatin1Char('/')))
        m_driveBaseUrl.chop(1);
}

// The lock covers both the test and the creation, so two threads arriving first still get the same
// service.
std::shared_ptr<GoogleDriveBackupService> GoogleDriveBackupService::instanceShared()
{
    std::lock_guard lock(instanceMutex());
    if (!instanceSlot())
        instanceSlot() = std::make_shared<GoogleDriveBackupService>();
    return instanceSlot();
}

// The reference holds no share of the service: a later setInstance() can drop it, while a pointer
// from instanceShared() keeps it alive.
GoogleDriveBackupService& GoogleDriveBackupService::instance()
{
    return *instanceShared();
}

// nullptr leaves the slot empty, and the next instanceShared() then builds a service with the
// default arguments.
void GoogleDriveBackupService::setInstance(std::shared_ptr<GoogleDriveBackupService> service)
{
    std::lock_guard lock(instanceMutex());
    instanceSlot() = std::move(service);
}

QString GoogleDriveBackupService::queryQuoted(const QString& text)
{
    QString out = text;
    // Backslashes go first. O'Neil becomes O\'Neil; in the other order the backslash just added
    // would itself be doubled, and the apostrophe would end the quoted value early.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return out;
}

// The second argument names the marks that Qt would otherwise encode. "a b&c" gives a%20b%26c, so
// a value does not split the query it is put into.
QByteArray GoogleDriveBackupService::uriComponent(const QString& text)
{
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()"));
}

// Builds two parts: the JSON metadata with name, target folder and type, then the raw content
// under its own type header. An empty line ends the headers of each part, and the delimiter
// followed by two dashes closes the body.
QByteArray GoogleDriveBackupService::multipartBody(const QString& name, const QString& parentId,
                                                   const QString& mimeType, const QByteArray& content)
{
    Json metadata = Json::object();
    metadata["name"] = name.toStdString();
    metadata["parents"] = Json::array({parentId.toStdString()});
    metadata["mimeType"] = mimeType.toStdString();
    const QByteArray delimiter = "--" + kBoundary;
    QByteArray body;
    // Room for the content plus headers and metadata, so that appending a large copy does not
    // normally make the buffer grow and be copied again.
    body.reserve(content.size() + 512);
    body += delimiter + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
    body += CompactJsonWriter::write(metadata);
    body += "\r\n" + delimiter + "\r\nContent-Type: " + mimeType.toUtf8() + "\r\n\r\n";
    body += content;
    body += "\r\n" + delimiter + "--";
    return body;
}

// Masks the secrets this call knows so far, then passes the text through stripUrlQueries(). The
// private key is listed apart from the JSON around it: JSON writes line breaks as escapes, so the
// decoded key is a different text.
void GoogleDriveBackupService::log(const Call& call, const QString& message) const
{
    QString text = message;
    for (const QString& secret : {call.token, QString::fromLatin1(call.jwt), call.apiKey, call.serviceAccountJson,
                                  call.privateKey}) {
        // A field not filled yet is empty, and replacing an empty text would put the mark between
        // all characters; very short values would also hit ordinary words.
        if (secret.size() >= 4)
            text.replace(secret, QStringLiteral("[redacted]"));
    }
    logLine(kTag, stripUrlQueries(text));
}

// Callers stop when this gives nullopt. A failed read of either secret ends the operation, even
// one that could do without the API key. A value that is merely absent is passed on as it is, and
// each operation decides what it needs.
QCoro::Task<std::optional<GoogleDriveBackupService::Call>> GoogleDriveBackupService::begin(QString operation)
{
    Call call;
    SecureStore& store = SecureStore::instance();
    const SecureRead json = co_await store.read(kServiceAccountKey);
    const SecureRead apiKey = co_await store.read(kApiKeyKey);
    for (const SecureRead* read : {&json, &apiKey}) {
        if (read->isFailed()) {
            logLine(kTag, operation + QStringLiteral(": the Drive settings could not be read from the secure store (") +
                              read->error + QStringLiteral(")."));
            co_return std::nullopt;
        }
    }
    call.serviceAccountJson = json.value;
    call.apiKey = apiKey.value;
    // The folder id is an ordinary preference, not kept in the secure store. When absent it
    // becomes an empty text, which the callers test for where they need a folder.
    call.folderId = Preferences::instance().getString(kFolderIdKey).value_or(QString());
    call.client = RouterHttpClient::create();
    co_return call;
}

// Needs no client and no network. The API key plays no part: with only that key and a folder the
// answer is notConfigured, although listing and downloading can use the key.
QCoro::Task<GoogleDriveBackupService::Configuration> GoogleDriveBackupService::configuration()
{
    const SecureRead json = co_await SecureStore::instance().read(kServiceAccountKey);
    if (json.isFailed()) {
        logLine(kTag, QStringLiteral("The Drive settings could not be read from the secure store (") + json.error +
                          QStringLiteral(")."));
        co_return Configuration::unreadable;
    }
    const QString folder = Preferences::instance().getString(kFolderIdKey).value_or(QString());
    co_return !json.value.isEmpty() && !folder.isEmpty() ? Configuration::configured : Configuration::notConfigured;
}

// An unreadable store answers false here too; configuration() tells the two apart.
QCoro::Task<bool> GoogleDriveBackupService::isConfigured()
{
    co_return (co_await configuration()) == Configuration::configured;
}

// Signs a JWT, posts it to the token endpoint and leaves the token in call.token as well as
// returning it. A failure is logged here and gives nullopt with call.token still empty, so callers
// may test either one.
QCoro::Task<std::optional<QString>> GoogleDriveBackupService::bearerToken(Call& call)
{
    if (call.serviceAccountJson.isEmpty()) {
        log(call, QStringLiteral("No service account JSON configured \u2014 cloud backup disabled."));
        co_return std::nullopt;
    }
    try {
        const auto account = parseObject(call.serviceAccountJson.toUtf8());
        // The parser's own message quotes the text it choked on: the key must not reach the log.
        if (!account)
            throw std::runtime_error("the service account JSON is not a JSON object");
        // Null counts as absent, so a null token_uri falls back to the default, while a number or
        // a list throws into the catch below. An empty text is kept and, for token_uri, fails the
        // address check further down.
        const auto member = [&](const char* key) -> std::optional<QString> {
            const auto it = account->find(key);
            if (it == account->end() || it->is_null())
                return std::nullopt;
            if (!it->is_string())
                throw std::runtime_error(std::string("the service account's ") + key + " is not a text");
            return QString::fromStdString(it->get<std::string>());
        };
        const std::optional<QString> email = member("client_email");
        const std::optional<QString> key = member("private_key");
        const QString tokenUri = member("token_uri").value_or(m_defaultTokenUri);
        if (!email || !key) {
            log(call, QStringLiteral("service_account.json missing client_email or private_key."));
            co_return std::nullopt;
        }
        // Stored before sign() runs: if signing throws, the catch block logs the exception's text,
        // and log() can mask only what the call holds.
        call.privateKey = *key;

        // The clock is read once, so the two times lie exactly an hour apart: iat 1700000000 gives
        // exp 1700003600.
        const std::int64_t now = kiv::clock().nowSeconds();
        Json claims = Json::object();
        claims["iss"] = email->toStdString();
        claims["scope"] = kDriveScope.toStdString();
        // The audience is the same address the request is posted to, whether it came from the
        // account or the default.
        claims["aud"] = tokenUri.toStdString();
        claims["iat"] = now;
        claims["exp"] = now + 3600;
        call.jwt = ServiceAccountJwt::sign(claims, *key);

        const QByteArray body = "grant_type=" + uriComponent(QStringLiteral("urn:ietf:params:oauth:grant-type:jwt-bearer")) +
                                "&assertion=" + uriComponent(QString::fromLatin1(call.jwt));
        const QUrl url(tokenUri);
        // A text such as "token" parses as a valid relative URL, so the scheme is checked as well.
        if (!url.isValid() || url.scheme().isEmpty())
            throw std::runtime_error("the service account's token_uri is not an address");
        const HttpReply reply = co_await call.client->send(
            "POST", url, {{"Content-Type", "application/x-www-form-urlencoded"}}, body, m_timeouts.token);
        if (reply.status != 200) {
            log(call, QStringLiteral("token exchange failed: HTTP %1 ").arg(reply.status) + bodyText(reply.body));
            co_return std::nullopt;
        }
        const auto answer = parseObject(reply.body);
        const QString token = answer ? textMember(*answer, "access_token") : QString();
        if (token.isEmpty()) {
            log(call, QStringLiteral("token exchange returned no access_token."));
            co_return std::nullopt;
        }
        call.token = token;
        co_return token;
    } catch (...) {
        log(call, QStringLiteral("_getBearerToken parse error: ") + exceptionText(std::current_exception()));
        co_return std::nullopt;
    }
}

// Carries the Drive requests; the token exchange goes to the client directly. Without a token the
// Authorization header is left out, which the API-key requests rely on. The status is not looked
// at here: callers judge it.
QCoro::Task<HttpReply> GoogleDriveBackupService::send(Call& call, QByteArray method, QByteArray pathAndQuery,
                                                      HttpHeaders headers, QByteArray body,
                                                      std::chrono::milliseconds timeout)
{
    if (!call.token.isEmpty())
        headers.prepend({"Authorization", "Bearer " + call.token.toUtf8()});
    // pathAndQuery must already be percent-encoded: strict mode does not repair malformed input
    // but gives an invalid URL.
    const QUrl url = QUrl::fromEncoded(m_driveBaseUrl.toUtf8() + pathAndQuery, QUrl::StrictMode);
    co_return co_await call.client->send(std::move(method), url, std::move(headers), std::move(body), timeout);
}

// Builds the body on a worker, sends it and has it freed on a worker again. An exception from
// send() is held until then and thrown afterwards, so the caller still has to catch it.
QCoro::Task<HttpReply> GoogleDriveBackupService::upload(Call& call, QString name, QString parentId, QString mimeType,
                                                        QByteArray content, std::chrono::milliseconds timeout,
                                                        bool withLength)
{
    // A database copy is tens of megabytes: it is copied into the body off the UI thread.
    QByteArray body = co_await runWorkerJob(
        [name, parentId, mimeType, content = std::move(content)] { return multipartBody(name, parentId, mimeType, content); });
    HttpHeaders headers{{"Content-Type", "multipart/related; boundary=" + kBoundary}};
    // This is the length of the whole multipart body, not of the content alone, so the body has to
    // be complete first.
    if (withLength)
        headers.append({"Content-Length", QByteArray::number(body.size())});
    // co_await is not allowed inside a catch block, so the exception is carried out in a pointer
    // and the release below runs for both outcomes.
    std::optional<HttpReply> reply;
    std::exception_ptr failure;
    try {
        // body is passed as a shared copy: the bytes are not duplicated, and this frame keeps a
        // reference to release later.
        reply = co_await send(call, "POST", "/upload/drive/v3/files?uploadType=multipart", std::move(headers), body,
                              timeout);
    } catch (...) {
        failure = std::current_exception();
    }
    // The finished request still holds the body until the event loop deletes it: the last
    // reference is dropped after that, on the pool.
    co_await resumeFromEventLoop();
    releaseOnWorker(std::move(body));
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*reply);
}

QCoro::Task<std::optional<QString>> GoogleDriveBackupService::uploadSqliteBackup(QByteArray bytes, QString name)
{
    auto call = co_await begin(QStringLiteral("Upload"));
    if (!call)
        co_return std::nullopt;
    // Checked before the token, as a missing folder id can be reported without using the network.
    if (call->folderId.isEmpty()) {
        log(*call, QStringLiteral("Not configured \u2014 folderId missing."));
        co_return std::nullopt;
    }
    if (!co_await bearerToken(*call)) {
        log(*call, QStringLiteral("Upload aborted \u2014 no valid Bearer token."));
        co_return std::nullopt;
    }
    co_return co_await storeFile(*call, name, call->folderId, kDatabaseMimeType, std::move(bytes),
                                 QStringLiteral("Upload"));
}

// The last step of both upload operations; the call must already have its token. An accepted reply
// without an id still gives nullopt, because the id is what the caller gets back.
QCoro::Task<std::optional<QString>> GoogleDriveBackupService::storeFile(Call& call, QString name, QString parentId,
                                                                        QString mimeType, QByteArray bytes,
                                                                        QString logName)
{
    try {
        const HttpReply reply = co_await upload(call, name, parentId, mimeType, std::move(bytes), m_timeouts.upload, true);
        if (!isUploadAccepted(reply.status)) {
            log(call, logName + QStringLiteral(" failed: %1 ").arg(reply.status) + bodyText(reply.body));
            co_return std::nullopt;
        }
        const QString id = idOf(reply.body);
        log(call, logName + QStringLiteral(" success: ") + name + QStringLiteral("  ID: ") + id);
        if (id.isEmpty())
            co_return std::nullopt;
        co_return id;
    } catch (...) {
        log(call, logName + QStringLiteral(" exception: ") + exceptionText(std::current_exception()));
        co_return std::nullopt;
    }
}

// Looks directly under parentId and takes the first match if there are several. nullopt alone does
// not say why: *status is 200 when Drive answered without a usable match, and keeps the caller's
// value if send() throws. The pointer must stay valid across the await.
QCoro::Task<std::optional<QString>> GoogleDriveBackupService::findFolder(Call& call, QString name, QString parentId,
                                                                         int* status)
{
    // Two layers of escaping: queryQuoted() protects the quotes, so O'Neil gives name='O\'Neil',
    // and uriComponent() then encodes the finished query for the URL.
    const QString query = QLatin1Char('\'') + queryQuoted(parentId) + QStringLiteral("' in parents and name='") +
                          queryQuoted(name) + QStringLiteral("' and mimeType='") + kFolderMimeType +
                          QStringLiteral("' and trashed=false");
    const HttpReply reply =
        co_await send(call, "GET",
                      "/drive/v3/files?q=" + uriComponent(query) + "&fields=" + uriComponent(QStringLiteral("files(id)")),
                      {}, {}, m_timeouts.folderQuery);
    *status = reply.status;
    if (reply.status != 200)
        co_return std::nullopt;
    const auto answer = parseObject(reply.body);
    if (!answer)
        co_return std::nullopt;
    const auto files = answer->find("files");
    if (files == answer->end() || !files->is_array() || files->empty())
        co_return std::nullopt;
    const QString id = textMember(files->front(), "id");
    if (id.isEmpty())
        co_return std::nullopt;
    co_return id;
}

// Searches first, so that an existing folder is reused. Exceptions from either request are caught
// here, which leaves nullopt as the one sign of failure.
QCoro::Task<std::optional<QString>> GoogleDriveBackupService::resolveOrCreateSubfolder(Call& call, QString name,
                                                                                       QString parentId)
{
    try {
        int status = 0;
        if (auto found = co_await findFolder(call, name, parentId, &status)) {
            log(call, QStringLiteral("Sub-folder \"") + name + QStringLiteral("\" found: ") + *found);
            co_return found;
        }
        // A Drive folder is a file with the folder type and no content, so a plain JSON request is
        // enough.
        Json folder = Json::object();
        folder["name"] = name.toStdString();
        folder["mimeType"] = kFolderMimeType.toStdString();
        folder["parents"] = Json::array({parentId.toStdString()});
        const HttpReply reply = co_await send(call, "POST", "/drive/v3/files?fields=id",
                                              {{"Content-Type", "application/json; charset=UTF-8"}},
                                              CompactJsonWriter::write(folder), m_timeouts.folderCreate);
        if (!isUploadAccepted(reply.status)) {
            log(call, QStringLiteral("Sub-folder create failed: %1 ").arg(reply.status) + bodyText(reply.body));
            co_return std::nullopt;
        }
        const QString id = idOf(reply.body);
        log(call, QStringLiteral("Sub-folder \"") + name + QStringLiteral("\" created: ") + id);
        if (id.isEmpty())
            co_return std::nullopt;
        co_return id;
    } catch (...) {
        log(call, QStringLiteral("_resolveOrCreateSubfolder exception: ") + exceptionText(std::current_exception()));
        co_return std::nullopt;
    }
}

// Goes down one level at a time: the child is sought under the id that the first step gave, so the
// order cannot change. Either folder may be created on the way. The lines logged here add which
// level failed.
QCoro::Task<std::optional<QString>> GoogleDriveBackupService::resolveNestedFolder(Call& call, QString child)
{
    const auto parent = co_await resolveOrCreateSubfolder(call, kRouterFolderName, call.folderId);
    if (!parent) {
        log(call, QStringLiteral("_resolveNestedFolder: could not resolve parent \"") + kRouterFolderName +
                      QStringLiteral("\"."));
        co_return std::nullopt;
    }
    const auto folder = co_await resolveOrCreateSubfolder(call, child, *parent);
    if (!folder) {
        log(call, QStringLiteral("_resolveNestedFolder: could not resolve child \"") + child + QStringLiteral("\"."));
        co_return std::nullopt;
    }
    co_return folder;
}

// Same order as uploadSqliteBackup(), with the folder search between token and upload: searching
// needs the token, and the upload needs the folder's id.
QCoro::Task<std::optional<QString>> GoogleDriveBackupService::uploadToNestedSubfolder(QByteArray bytes, QString child,
                                                                                      QString fileName,
                                                                                      QString mimeType)
{
    auto call = co_await begin(QStringLiteral("uploadToNestedSubfolder"));
    if (!call)
        co_return std::nullopt;
    if (call->folderId.isEmpty()) {
        log(*call, QStringLiteral("uploadToNestedSubfolder: root folder_id not configured."));
        co_return std::nullopt;
    }
    if (!co_await bearerToken(*call)) {
        log(*call, QStringLiteral("uploadToNestedSubfolder: no valid Bearer token."));
        co_return std::nullopt;
    }
    const auto folder = co_await resolveNestedFolder(*call, child);
    if (!folder) {
        log(*call, QStringLiteral("uploadToNestedSubfolder: could not resolve target folder."));
        co_return std::nullopt;
    }
    co_return co_await storeFile(*call, fileName, *folder, mimeType, std::move(bytes),
                                 QStringLiteral("uploadToNestedSubfolder"));
}

// Works with either credential, so the result of bearerToken() is not tested; the API key steps in
// only when the token is empty. Newest files come first and one page of 20 is asked for: of 25
// backups the oldest 5 are left out.
QCoro::Task<std::vector<GDriveFile>> GoogleDriveBackupService::listBackups()
{
    auto call = co_await begin(QStringLiteral("List"));
    if (!call || call->folderId.isEmpty())
        co_return std::vector<GDriveFile>{};
    co_await bearerToken(*call);
    try {
        // The name filter keeps out other items of the same folder, such as the one for router
        // backups.
        const QString query = QLatin1Char('\'') + queryQuoted(call->folderId) +
                              QStringLiteral("' in parents and name contains 'kiv_backup' and trashed=false");
        QByteArray path = "/drive/v3/files?q=" + uriComponent(query) + "&orderBy=createdTime+desc&fields=" +
                          uriComponent(QStringLiteral("files(id,name,createdTime,size)")) + "&pageSize=20";
        if (call->token.isEmpty() && !call->apiKey.isEmpty())
            path += "&key=" + uriComponent(call->apiKey);
        const HttpReply reply = co_await send(*call, "GET", path, {}, {}, m_timeouts.list);
        if (reply.status != 200)
            co_return std::vector<GDriveFile>{};
        co_return filesOf(reply.body);
    } catch (...) {
        log(*call, QStringLiteral("List exception: ") + exceptionText(std::current_exception()));
        co_return std::vector<GDriveFile>{};
    }
}

// Needs a token; the API key is no substitute here. The parent folder may be created, but the
// child is only looked up, so asking about a router without backups makes no folder for it.
QCoro::Task<std::vector<GDriveFile>> GoogleDriveBackupService::listNestedSubfolderFiles(QString child)
{
    std::vector<GDriveFile> none;
    auto call = co_await begin(QStringLiteral("listNestedSubfolderFiles"));
    if (!call)
        co_return none;
    if (call->folderId.isEmpty()) {
        log(*call, QStringLiteral("listNestedSubfolderFiles: root folder_id not configured."));
        co_return none;
    }
    if (!co_await bearerToken(*call)) {
        log(*call, QStringLiteral("listNestedSubfolderFiles: no valid Bearer token."));
        co_return none;
    }
    try {
        const auto parent = co_await resolveOrCreateSubfolder(*call, kRouterFolderName, call->folderId);
        if (!parent) {
            log(*call, QStringLiteral("listNestedSubfolderFiles: parent folder not found."));
            co_return none;
        }
        int status = 0;
        const auto folder = co_await findFolder(*call, child, *parent, &status);
        // Tested before the folder: findFolder() also gives nullopt when Drive refuses the query,
        // and the message below about no backups would then be untrue.
        if (status != 200)
            co_return none;
        if (!folder) {
            log(*call, QStringLiteral("listNestedSubfolderFiles: child folder \"") + child +
                           QStringLiteral("\" not found in Drive \u2014 no backups pushed yet."));
            co_return none;
        }
        const QString query = QLatin1Char('\'') + queryQuoted(*folder) + QStringLiteral("' in parents and trashed=false");
        const HttpReply reply =
            co_await send(*call, "GET",
                          "/drive/v3/files?q=" + uriComponent(query) + "&orderBy=createdTime+desc&fields=" +
                              uriComponent(QStringLiteral("files(id,name,createdTime,size)")),
                          {}, {}, m_timeouts.list);
        if (reply.status != 200) {
            log(*call, QStringLiteral("listNestedSubfolderFiles list failed: %1 ").arg(reply.status) +
                           bodyText(reply.body));
            co_return none;
        }
        // Entries without an id are left out, since downloadBackupBytes() needs one.
        std::vector<GDriveFile> files;
        for (GDriveFile& file : filesOf(reply.body))
            if (!file.id.isEmpty())
                files.push_back(std::move(file));
        co_return files;
    } catch (...) {
        log(*call, QStringLiteral("listNestedSubfolderFiles exception: ") + exceptionText(std::current_exception()));
        co_return none;
    }
}

// Prefers the token and falls back to the API key; with neither it stops before the request. A 200
// reply with no bytes gives an empty array rather than nullopt, so an empty file differs from a
// failure.
QCoro::Task<std::optional<QByteArray>> GoogleDriveBackupService::downloadBackupBytes(QString fileId)
{
    auto call = co_await begin(QStringLiteral("Download"));
    if (!call)
        co_return std::nullopt;
    co_await bearerToken(*call);
    // alt=media asks for the file's content; without it Drive answers with the metadata as JSON.
    QByteArray path = "/drive/v3/files/" + uriComponent(fileId) + "?alt=media";
    if (call->token.isEmpty()) {
        if (call->apiKey.isEmpty()) {
            log(*call, QStringLiteral("Download aborted \u2014 no auth configured."));
            co_return std::nullopt;
        }
        path += "&key=" + uriComponent(call->apiKey);
    }
    try {
        const HttpReply reply = co_await send(*call, "GET", path, {}, {}, m_timeouts.download);
        if (reply.status != 200) {
            log(*call, QStringLiteral("Download failed: %1").arg(reply.status));
            co_return std::nullopt;
        }
        co_return reply.body;
    } catch (...) {
        log(*call, QStringLiteral("Download exception: ") + exceptionText(std::current_exception()));
        co_return std::nullopt;
    }
}

// Takes the path of a real upload, from settings to token to a tiny file in the root folder, and
// stops at the first step that fails. Writing is tried because a token alone does not show that
// the folder is shared for editing.
QCoro::Task<GDriveTestResult> GoogleDriveBackupService::testConnection()
{
    auto call = co_await begin(QStringLiteral("testConnection"));
    if (!call)
        co_return GDriveTestResult{false, QStringLiteral("The Drive settings could not be read from the secure store.")};
    if (call->serviceAccountJson.isEmpty())
        co_return GDriveTestResult{false, QStringLiteral("Service account JSON is missing.")};
    if (call->folderId.isEmpty())
        co_return GDriveTestResult{false, QStringLiteral("Folder ID is missing.")};
    // Parsed here as well as in bearerToken(), which gives the same nullopt for all causes: bad
    // JSON thus gets its own message, and the email is at hand for later ones.
    const auto account = parseObject(call->serviceAccountJson.toUtf8());
    if (!account)
        co_return GDriveTestResult{false, QStringLiteral("Service account JSON is not valid JSON.")};
    const QString email = textMember(*account, "client_email");
    if (!co_await bearerToken(*call))
        co_return GDriveTestResult{false, QStringLiteral("Authentication failed. Verify the service account JSON "
                                                         "(client_email / private_key) and that the Drive API is "
                                                         "enabled.")};
    try {
        const HttpReply reply = co_await upload(*call, QStringLiteral(".kiv_connection_test"), call->folderId,
                                                QStringLiteral("text/plain"), "ok", m_timeouts.testUpload, false);
        if (isUploadAccepted(reply.status)) {
            // Without an id there is no address to delete, so the test file is removed only when
            // the reply names it. The status of the delete is not examined, as the write has
            // already succeeded.
            const QString id = idOf(reply.body);
            if (!id.isEmpty())
                co_await send(*call, "DELETE", "/drive/v3/files/" + uriComponent(id), {}, {}, m_timeouts.testDelete);
            co_return GDriveTestResult{true, email.isEmpty() ? QStringLiteral("Connected. Folder is writable.")
                                                             : QStringLiteral("Connected as ") + email +
                                                                   QStringLiteral(". Folder is writable.")};
        }
        // Expects {"error":{"message":"...","errors":[{"reason":"..."}]}}. The type is checked at
        // each level, so any other body leaves both texts empty and the status alone decides.
        QString message, reason;
        if (const auto answer = parseObject(reply.body)) {
            const auto error = answer->find("error");
            if (error != answer->end() && error->is_object()) {
                message = textMember(*error, "message");
                const auto errors = error->find("errors");
                if (errors != error->end() && errors->is_array() && !errors->empty() && errors->front().is_object())
                    reason = textMember(errors->front(), "reason");
            }
        }
        // Tested before the status, as this reason explains more than the code it came with.
        if (reason == QLatin1String("storageQuotaExceeded"))
            co_return GDriveTestResult{false, QStringLiteral("Google rejected the upload (storageQuotaExceeded): a service "
                                                             "account has no storage quota of its own, so it cannot "
                                                             "store files in a personal Drive folder.")};
        if (reply.status == 404)
            co_return GDriveTestResult{false, QStringLiteral("Folder not found or not shared with ") +
                                                  (email.isEmpty() ? QStringLiteral("the service account") : email) +
                                                  QStringLiteral(" (Editor access required).")};
        co_return GDriveTestResult{false, QStringLiteral("Drive error %1").arg(reply.status) +
                                              (message.isEmpty() ? QString() : QStringLiteral(": ") + message)};
    } catch (...) {
        // This text goes into the result and not through log(), so it is masked here. The length
        // test again keeps empty values from being replaced.
        QString error = exceptionText(std::current_exception());
        for (const QString& secret : {call->token, QString::fromLatin1(call->jwt), call->apiKey})
            if (secret.size() >= 4)
                error.replace(secret, QStringLiteral("[redacted]"));
        co_return GDriveTestResult{false, QStringLiteral("Connection test failed: ") + stripUrlQueries(error)};
    }
}

}  // namespace kiv
