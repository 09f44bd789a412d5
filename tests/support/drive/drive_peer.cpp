/*
 * Stands in for the token endpoint and the Drive REST routes by giving HttpTestServer one handler
 * that picks an answer by method and path. The token route comes first and needs no credential;
 * after it comes the check for a bearer token or API key, then the listing, creation, upload,
 * download and delete routes, and whatever matches none of them gets a 404. The handler and the
 * public methods work on one shared State and take its mutex on entry, so tests may seed or read
 * the tree while requests are being served. Items seeded by a test and items created over HTTP go
 * through the same State::add.
 */
#include "drive_peer.h"

#include <QMutex>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

namespace kiv::test {

using Json = nlohmann::ordered_json;

// Everything the handler and the public methods share. The member functions do not lock: the
// caller must already hold `mutex`, and since a QMutex is not recursive, locking again inside them
// would deadlock. `items` and `order` must name the same ids, so whatever adds or removes an item
// changes both.
struct DrivePeer::State {
    QMutex mutex;
    QByteArray publicKeyPem;
    QString token = QStringLiteral("ya29.peer-token-5f0c1d");
    QString apiKey;
    // Unset means uploads are accepted; the reason and message below are read only while this is
    // set.
    std::optional<int> refusalStatus;
    QString refusalReason, refusalMessage;
    std::map<QString, DriveItem> items;
    std::vector<QString> order;  // ids in creation order
    // Feeds both the made-up ids and the creation times, and starts at 1.
    int nextId = 1;
    QList<TokenExchange> exchanges;

    // Stores the item under its own id, or a made-up one if that is empty, and returns the id. The
    // creation time comes from the counter and not the clock, so runs are repeatable: the 75th
    // item gets 00:01:15 (75 / 60 = 1, 75 % 60 = 15) and, without an id of its own, the id
    // "1AbC75xYz".
    QString add(DriveItem item)
    {
        if (item.id.isEmpty())
            item.id = QStringLiteral("1AbC%1xYz").arg(nextId);
        item.createdTime = QStringLiteral("2025-01-01T00:%1:%2.000Z")
                               .arg((nextId / 60) % 60, 2, 10, QLatin1Char('0'))
                               .arg(nextId % 60, 2, 10, QLatin1Char('0'));
        // Advances even when the caller chose the id, so that item too gets a creation time of its
        // own.
        ++nextId;
        // Copied before the move below, which leaves item.id unspecified.
        const QString id = item.id;
        items[id] = std::move(item);
        order.push_back(id);
        return id;
    }
    // False for an unknown id as well as for a plain file. An empty id is never stored, so a
    // request without a parent fails here too.
    bool isFolder(const QString& id) const
    {
        const auto it = items.find(id);
        return it != items.end() && it->second.mimeType == kFolderType;
    }
};

namespace {

HttpAnswer jsonAnswer(int status, const Json& body)
{
    HttpAnswer answer;
    answer.status = status;
    answer.body = QByteArray::fromStdString(body.dump());
    return answer;
}

// Builds Google's error shape: the reason sits in error.errors[0].reason, while the message
// appears both there and in error.message.
HttpAnswer googleError(int status, const QString& reason, const QString& message)
{
    Json error = Json::object();
    error["code"] = status;
    error["message"] = message.toStdString();
    Json entry = Json::object();
    entry["message"] = message.toStdString();
    entry["domain"] = "global";
    entry["reason"] = reason.toStdString();
    error["errors"] = Json::array({entry});
    Json body = Json::object();
    body["error"] = error;
    return jsonAnswer(status, body);
}

// Query parameters as Google reads them: "+" is a blank, then percent-decoding.
QMap<QString, QString> parameters(const QByteArray& query)
{
    QMap<QString, QString> out;
    for (const QByteArray& pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        const int eq = pair.indexOf('=');
        // A pair without "=" becomes a key with an empty value.
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Must come before percent-decoding, or an encoded plus would turn into a blank as well:
        // "a%2Bb+c" has to become "a+b c".
        key.replace('+', ' ');
        value.replace('+', ' ');
        // insert() replaces an earlier value, so the last of several equal keys wins.
        out.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                   QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return out;
}

// Checks an RS256 signature: SHA-256 with the RSA key's default PKCS#1 v1.5 padding. A PEM text
// that holds no public key gives a null key and so false.
bool verifySignature(const QByteArray& publicPem, const QByteArray& input, const QByteArray& signature)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(publicPem.constData(), int(publicPem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                            EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    // The call returns 0 for a mismatch and may return a negative value for other errors, so only
    // exactly 1 counts as valid.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            std::size_t(signature.size()), reinterpret_cast<const unsigned char*>(input.constData()),
                            std::size_t(input.size())) == 1;
}

QByteArray base64UrlDecode(const QByteArray& text)
{
    return QByteArray::fromBase64(text, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The clauses of a Drive query that the console sends, joined by " and ".
struct Query {
    // A clause left unset does not restrict the listing.
    std::optional<QString> parent, name, nameContains, mimeType;
    bool notTrashed = false;
};

// Reads a quoted Drive text at `at` ("'…'" with \' and \\), moving `at` past it.
std::optional<QString> quotedAt(const QString& q, int& at)
{
    if (at >= q.size() || q[at] != QLatin1Char('\''))
        return std::nullopt;
    QString out;
    for (++at; at < q.size(); ++at) {
        const QChar c = q[at];
        // A backslash takes the next character as it is, so 'it\'s' reads as it's and an escaped
        // quote does not end the text.
        if (c == QLatin1Char('\\') && at + 1 < q.size()) {
            out += q[++at];
        } else if (c == QLatin1Char('\'')) {
            ++at;
            return out;
        } else {
            out += c;
        }
    }
    // The text ran out before a closing quote.
    return std::nullopt;
}

// Reads the clauses from left to right, with `at` as the cursor shared by `take` and quotedAt. For
// "'F1' in parents and name='a'" it sets parent to F1, steps over " and ", then sets name to a. An
// empty query gives a Query without restrictions; an unknown clause or a broken quote gives
// nullopt, which the listing route turns into a 400.
std::optional<Query> parseQuery(const QString& q)
{
    Query query;
    int at = 0;
    // Moves the cursor only on a match, so the branches below can try one word after another from
    // the same place.
    auto take = [&](const QString& word) {
        if (q.mid(at, word.size()) != word)
            return false;
        at += int(word.size());
        return true;
    };
    while (at < q.size()) {
        if (q[at] == QLatin1Char('\'')) {
            query.parent = quotedAt(q, at);
            if (!query.parent || !take(QStringLiteral(" in parents")))
                return std::nullopt;
        } else if (take(QStringLiteral("name="))) {
            // This tests whether a quoted text was read, not whether it is empty: name='' is a
            // valid clause that asks for an empty name.
            if (!(query.name = quotedAt(q, at)))
                return std::nullopt;
        } else if (take(QStringLiteral("name contains "))) {
            if (!(query.nameContains = quotedAt(q, at)))
                return std::nullopt;
        } else if (take(QStringLiteral("mimeType="))) {
            if (!(query.mimeType = quotedAt(q, at)))
                return std::nullopt;
        } else if (take(QStringLiteral("trashed=false"))) {
            query.notTrashed = true;
        } else {
            return std::nullopt;
        }
        if (at < q.size() && !take(QStringLiteral(" and ")))
            return std::nullopt;
    }
    return query;
}

// Writes just the requested fields, in the order asked for, and silently leaves out names it does
// not know. The size goes out as a string, as Drive sends its 64-bit numbers, and folders have
// none.
Json fileJson(const DriveItem& item, const QStringList& fields)
{
    Json file = Json::object();
    for (const QString& field : fields) {
        if (field == QLatin1String("id"))
            file["id"] = item.id.toStdString();
        else if (field == QLatin1String("name"))
            file["name"] = item.name.toStdString();
        else if (field == QLatin1String("createdTime"))
            file["createdTime"] = item.createdTime.toStdString();
        else if (field == QLatin1String("mimeType"))
            file["mimeType"] = item.mimeType.toStdString();
        else if (field == QLatin1String("size") && item.mimeType != DrivePeer::kFolderType)
            file["size"] = QByteArray::number(item.content.size()).toStdString();
    }
    return file;
}

// "files(id,name)" → id, name
QStringList fileFields(const QString& fields)
{
    if (!fields.startsWith(QLatin1String("files(")) || !fields.endsWith(QLatin1Char(')')))
        return {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("mimeType")};
    // Cuts the 6 characters of "files(" and the closing bracket: "files(id,name)" has 14
    // characters, so 14 - 7 = 7 are kept, "id,name".
    return fields.mid(6, fields.size() - 7).split(QLatin1Char(','));
}

struct Multipart {
    Json metadata;
    QByteArray content;
};

// Splits an upload body into its JSON metadata and its file bytes. It expects exactly two parts,
// in that order, with CRLF line ends, and a boundary that is unquoted and the last thing in the
// content type, because everything after "boundary=" is taken as the boundary. Any departure gives
// nullopt.
std::optional<Multipart> parseMultipart(const PeerRequest& request)
{
    const QByteArray type = request.headers.value("content-type");
    const int at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/related") || at < 0)
        return std::nullopt;
    const QByteArray delimiter = "--" + type.mid(at + 9);
    const QByteArray& body = request.body;
    if (!body.startsWith(delimiter + "\r\n") || !body.endsWith("\r\n" + delimiter + "--"))
        return std::nullopt;
    // Starts at the CRLF that ends the first delimiter line, so the first delimiter itself cannot
    // match.
    const qsizetype second = body.indexOf("\r\n" + delimiter + "\r\n", delimiter.size());
    if (second < 0)
        return std::nullopt;
    // Drops a part's own headers. Only the first blank line splits, so file bytes that contain
    // blank lines themselves stay whole.
    auto partBody = [](const QByteArray& part) -> std::optional<QByteArray> {
        const qsizetype split = part.indexOf("\r\n\r\n");
        if (split < 0)
            return std::nullopt;
        return part.mid(split + 4);
    };
    // With boundary "b1" the delimiter "--b1" has 4 bytes: the first part starts at 4 + 2 = 6 and
    // runs up to `second`.
    const auto meta = partBody(body.mid(delimiter.size() + 2, second - delimiter.size() - 2));
    // Skips CRLF, delimiter and CRLF, which is 8 bytes for "--b1". The closing CRLF, delimiter and
    // "--" are just as long, hence the same 4 taken off the end below.
    const qsizetype contentStart = second + delimiter.size() + 4;
    const auto content =
        partBody(body.mid(contentStart, body.size() - contentStart - delimiter.size() - 4));
    if (!meta || !content)
        return std::nullopt;
    Multipart out;
    // With exceptions turned off, bad JSON gives a discarded value, which the is_object() check
    // then refuses.
    out.metadata = Json::parse(meta->constData(), meta->constData() + meta->size(), nullptr, false);
    if (!out.metadata.is_object())
        return std::nullopt;
    out.content = *content;
    return out;
}

// A missing key or a value that is not a string gives an empty text instead of an exception.
QString text(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Only the first parent counts. The result is empty when there is none, which the callers'
// isFolder check then refuses.
QString firstParent(const Json& metadata)
{
    const auto parents = metadata.find("parents");
    if (parents == metadata.end() || !parents->is_array() || parents->empty() || !parents->front().is_string())
        return {};
    return QString::fromStdString(parents->front().get<std::string>());
}

}  // namespace

DrivePeer::DrivePeer(QByteArray servicePublicKeyPem) : m_state(std::make_shared<State>())
{
    m_state->publicKeyPem = std::move(servicePublicKeyPem);
    TestCertificates::authoritySigned();
    // The handler captures its own reference to the state and not `this`, so the state lives at
    // least as long as the handler.
    std::shared_ptr<State> state = m_state;
    m_server = std::make_unique<HttpTestServer>(
        QStringLiteral("DrivePeer"),
        [state](const PeerRequest& request) -> HttpAnswer {
            // Held until the answer is built, so each request sees and changes the tree as one
            // step and pointers into `items` stay valid meanwhile.
            QMutexLocker lock(&state->mutex);
            const QByteArray path = request.path();
            const QMap<QString, QString> query = parameters(request.query());

            if (request.method == "POST" && path == "/token") {
                const QMap<QString, QString> form = parameters(request.body);
                TokenExchange exchange;
                exchange.grantType = form.value(QStringLiteral("grant_type")).toUtf8();
                const QList<QByteArray> parts = form.value(QStringLiteral("assertion")).toLatin1().split('.');
                // Anything but three dot-separated parts leaves the header and claims empty and
                // signatureValid false.
                if (parts.size() == 3) {
                    exchange.header = base64UrlDecode(parts[0]);
                    exchange.claims = base64UrlDecode(parts[1]);
                    // The signature covers the encoded text "header.claims" as it was sent, not
                    // the decoded bytes.
                    exchange.signatureValid =
                        verifySignature(state->publicKeyPem, parts[0] + '.' + parts[1], base64UrlDecode(parts[2]));
                }
                // Recorded before the check below, so tests can look at refused exchanges too. The
                // claims play no part in the answer; they are kept for tests to compare.
                state->exchanges.append(exchange);
                if (exchange.grantType != "urn:ietf:params:oauth:grant-type:jwt-bearer" || !exchange.signatureValid) {
                    Json error = Json::object();
                    error["error"] = "invalid_grant";
                    error["error_description"] = "Invalid JWT Signature.";
                    return jsonAnswer(400, error);
                }
                Json token = Json::object();
                token["access_token"] = state->token.toStdString();
                token["expires_in"] = 3599;
                token["token_type"] = "Bearer";
                return jsonAnswer(200, token);
            }

            // An empty token or key switches that way in off. Without the emptiness test, a
            // request that sends no key would match an unset API key, as both are empty texts.
            const bool byToken = !state->token.isEmpty() &&
                                 request.headers.value("authorization") == "Bearer " + state->token.toUtf8();
            const bool byKey = !state->apiKey.isEmpty() && query.value(QStringLiteral("key")) == state->apiKey;
            if (!byToken && !byKey)
                return googleError(401, QStringLiteral("required"),
                                   QStringLiteral("Request is missing required authentication credential."));

            if (request.method == "GET" && path == "/drive/v3/files") {
                const auto parsed = parseQuery(query.value(QStringLiteral("q")));
                if (!parsed)
                    return googleError(400, QStringLiteral("invalid"), QStringLiteral("Invalid Value"));
                std::vector<const DriveItem*> found;
                for (const QString& id : state->order) {
                    const DriveItem& item = state->items.at(id);
                    // Every clause that is set must hold. The name has to match exactly, while
                    // "name contains" ignores case.
                    if ((parsed->parent && !item.parents.contains(*parsed->parent)) ||
                        (parsed->name && item.name != *parsed->name) ||
                        (parsed->nameContains && !item.name.contains(*parsed->nameContains, Qt::CaseInsensitive)) ||
                        (parsed->mimeType && item.mimeType != *parsed->mimeType))
                        continue;
                    found.push_back(&item);
                }
                // Must come before the page is cut, so that the newest items are the ones kept: of
                // A, B and C with a page size of 2, the answer is C and B.
                if (query.value(QStringLiteral("orderBy")) == QLatin1String("createdTime desc"))
                    std::reverse(found.begin(), found.end());
                // A missing or non-numeric pageSize reads as 0, which means no limit.
                if (const int size = query.value(QStringLiteral("pageSize")).toInt(); size > 0 && int(found.size()) > size)
                    found.resize(std::size_t(size));
                const QStringList fields = fileFields(query.value(QStringLiteral("fields")));
                Json files = Json::array();
                for (const DriveItem* item : found)
                    files.push_back(fileJson(*item, fields));
                Json body = Json::object();
                body["files"] = files;
                return jsonAnswer(200, body);
            }

            if (request.method == "POST" && path == "/drive/v3/files") {
                const Json metadata =
                    Json::parse(request.body.constData(), request.body.constData() + request.body.size(), nullptr, false);
                if (!metadata.is_object())
                    return googleError(400, QStringLiteral("parseError"), QStringLiteral("Parse Error"));
                const QString parent = firstParent(metadata);
                // Refuses a parent that is absent, unknown or a plain file, before anything is
                // added to the tree.
                if (!state->isFolder(parent))
                    return googleError(404, QStringLiteral("notFound"), QStringLiteral("File not found: ") + parent + '.');
                // The fields go in DriveItem's order: id, name, MIME type, parents, content,
                // creation time. The empty id makes add() choose one.
                const QString id = state->add({{}, text(metadata, "name"), text(metadata, "mimeType"), {parent}, {}, {}});
                Json body = Json::object();
                body["id"] = id.toStdString();
                return jsonAnswer(200, body);
            }

            if (request.method == "POST" && path == "/upload/drive/v3/files") {
                if (query.value(QStringLiteral("uploadType")) != QLatin1String("multipart"))
                    return googleError(400, QStringLiteral("badRequest"), QStringLiteral("Bad upload type"));
                // Checked before the body is parsed, so a refused upload leaves no item behind,
                // whatever it contained.
                if (state->refusalStatus)
                    return googleError(*state->refusalStatus, state->refusalReason, state->refusalMessage);
                const auto parts = parseMultipart(request);
                if (!parts)
                    return googleError(400, QStringLiteral("badContent"), QStringLiteral("Malformed multipart body."));
                const QString parent = firstParent(parts->metadata);
                if (!state->isFolder(parent))
                    return googleError(404, QStringLiteral("notFound"), QStringLiteral("File not found: ") + parent + '.');
                const QString id = state->add({{}, text(parts->metadata, "name"), text(parts->metadata, "mimeType"),
                                               {parent}, parts->content, {}});
                // Read back from the map, because the item now lives there and nowhere else.
                const DriveItem& item = state->items.at(id);
                Json body = Json::object();
                body["kind"] = "drive#file";
                body["id"] = id.toStdString();
                body["name"] = item.name.toStdString();
                body["mimeType"] = item.mimeType.toStdString();
                return jsonAnswer(200, body);
            }

            if (path.startsWith("/drive/v3/files/")) {
                // 16 is the length of "/drive/v3/files/"; the rest of the path is the
                // percent-encoded id.
                const QString id = QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(16)));
                const auto it = state->items.find(id);
                if (it == state->items.end())
                    return googleError(404, QStringLiteral("notFound"), QStringLiteral("File not found: ") + id + '.');
                // Only downloads are served here; a GET without alt=media falls through to the 404
                // at the end.
                if (request.method == "GET" && query.value(QStringLiteral("alt")) == QLatin1String("media")) {
                    HttpAnswer answer;
                    answer.contentType = it->second.mimeType.toUtf8();
                    answer.body = it->second.content;
                    return answer;
                }
                if (request.method == "DELETE") {
                    state->items.erase(it);
                    // The id has to leave `order` as well: listings and children() look up each id
                    // there with at(), which throws for one that is gone from `items`.
                    state->order.erase(std::remove(state->order.begin(), state->order.end(), id), state->order.end());
                    HttpAnswer answer;
                    answer.status = 204;
                    return answer;
                }
            }
            return googleError(404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
        },
        TestCertificates::authoritySigned());
}

// Members go in reverse order of declaration, so the server is destroyed before this object lets
// go of the state.
DrivePeer::~DrivePeer() = default;

QString DrivePeer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_server->tlsPort());
}

// Applies from the next request on: the token route hands out the new value, and the Drive routes
// stop accepting the old one.
void DrivePeer::setAccessToken(const QString& token)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->token = token;
}

QString DrivePeer::accessToken() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->token;
}

void DrivePeer::setApiKey(const QString& key)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->apiKey = key;
}

// Stays in force for the rest of the peer's life, as no method clears it; another call replaces
// the answer.
void DrivePeer::refuseUploads(int status, const QString& reason, const QString& message)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->refusalStatus = status;
    m_state->refusalReason = reason;
    m_state->refusalMessage = message;
}

// Without a parent the folder gets an empty parents list, so children() never returns it. Unlike
// the HTTP routes, this does not check that a given parent exists.
QString DrivePeer::addFolder(const QString& name, const QString& parentId)
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->add({{}, name, kFolderType, parentId.isEmpty() ? QStringList() : QStringList{parentId}, {}, {}});
}

QString DrivePeer::addFile(const QString& name, const QString& parentId, const QByteArray& content,
                           const QString& mimeType, const QString& id)
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->add({id, name, mimeType, {parentId}, content, {}});
}

// Returns a copy, since a reference into the map could be changed by a request once the lock is
// released.
std::optional<DriveItem> DrivePeer::item(const QString& id) const
{
    QMutexLocker lock(&m_state->mutex);
    const auto it = m_state->items.find(id);
    if (it == m_state->items.end())
        return std::nullopt;
    return it->second;
}

// Copies of the direct children only, in creation order.
std::vector<DriveItem> DrivePeer::children(const QString& parentId) const
{
    QMutexLocker lock(&m_state->mutex);
    std::vector<DriveItem> out;
    for (const QString& id : m_state->order)
        if (m_state->items.at(id).parents.contains(parentId))
            out.push_back(m_state->items.at(id));
    return out;
}

QList<TokenExchange> DrivePeer::tokenExchanges() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->exchanges;
}

}  // namespace kiv::test
