/*
 * Sends the backup, restore and delete commands of RouterOS 7 as HTTPS REST calls and leaves the
 * file bytes to the v6 adapter's transfers. Each public operation checks the name, fills a Call
 * with credentials, base address and client, and lends it by reference to triggerBackup,
 * resolveFileId and removeFile. Those helpers turn HTTP statuses and exceptions into results with
 * codes of their own. The outer catch of each operation is for what is thrown outside them, such
 * as by buildClient. The Call closes its client when it goes out of scope, so the helpers must be
 * awaited before that.
 */
#include "mikrotik_v7_backup_adapter.h"

#include "core/network/mikrotik_backup/mikrotik_v6_backup_adapter.h"
#include "core/network/router_http_client.h"
#include "core/network/tofu_certificate_store.h"
#include "core/network/transport_failure.h"
#include "core/observability/kiv_logger.h"
#include "core/utils/event_loop_pause.h"

#include <nlohmann/json.hpp>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

// Both ends count: 200 and 299 are successes, 300 is not. The file lookup is stricter and accepts
// 200 alone.
bool isSuccess(int status) { return status >= 200 && status <= 299; }

// Used for error messages: the router's own answer is passed on as text, without parsing.
QString bodyText(const HttpReply& reply) { return QString::fromUtf8(reply.body); }

// Reads the message out of a stored exception by throwing it again. The pointer must not be null,
// since rethrowing a null one is undefined; callers reach this only after a catch has filled it.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TransportFailure& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Sorts a stored exception for the switches below. Only TransportFailure carries a kind;
// everything else, a JSON error for example, becomes `other` and lands in their default branches.
// The pointer must not be null here either.
GatewayErrorKind failureKind(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TransportFailure& e) {
        return e.kind();
    } catch (...) {
        return GatewayErrorKind::other;
    }
}


}  // namespace

void mtLogV7(const QString& message, bool isError) { KivLogger::log(MikrotikV7BackupAdapter::kTag, message, isError); }

// The REST calls of one operation over one pinned client, closed when the operation ends.
struct MikrotikV7BackupAdapter::Call {
    RouterBackupTarget target;
    // Has no trailing slash, so each path given to send must begin with one.
    QString base;
    // The complete header value, "Basic " included.
    QByteArray authorization;
    std::shared_ptr<RouterHttpClient> client;

    // Runs on every way out of the operation, exceptions included. The client is still null when
    // buildClient threw, hence the check.
    ~Call()
    {
        if (client)
            client->close();
    }

    // Returns the reply whatever its status, so each caller must judge the status itself. Without
    // a body it sends empty content, as the GET lookup does. The arguments are taken by value so
    // that they live in the coroutine frame while the request is pending.
    QCoro::Task<HttpReply> send(QByteArray method, QByteArray pathAndQuery, std::optional<Json> body,
                                std::chrono::milliseconds limit)
    {
        const HttpHeaders headers{{"Authorization", authorization},
                                  {"Content-Type", "application/json"},
                                  {"Accept", "application/json"}};
        // The path must arrive percent-encoded: StrictMode repairs nothing, and a malformed one
        // gives an invalid URL.
        const QUrl url = QUrl::fromEncoded(base.toUtf8() + pathAndQuery, QUrl::StrictMode);
        co_return co_await client->send(std::move(method), url, headers,
                                        body ? QByteArray::fromStdString(body->dump()) : QByteArray(), limit);
    }
};

// `transfers` must not be null: the backup and restore operations use it without a check. It lends
// only its file transfers; no command of this adapter goes over the v6 API.
MikrotikV7BackupAdapter::MikrotikV7BackupAdapter(std::shared_ptr<TofuCertificateStore> certificates,
                                                 std::shared_ptr<MikrotikV6BackupAdapter> transfers)
    : m_certificates(std::move(certificates)), m_transfers(std::move(transfers))
{
}

// A colon in the host marks a bare IPv6 address, which a URL must hold in square brackets, or its
// colons could not be told from the one before the port. A host that already starts with a bracket
// is left as it is.
QString MikrotikV7BackupAdapter::baseAddress(const QString& host, int port)
{
    const QString name = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))
                             ? QLatin1Char('[') + host + QLatin1Char(']')
                             : host;
    return QStringLiteral("https://") + name + QLatin1Char(':') + QString::number(port);
}

// The receiver splits the decoded text at the first colon, so a password may hold colons but a
// user name may not: user "a" with password "b:c" becomes "a:b:c" and is read back correctly. Text
// outside ASCII is encoded as UTF-8.
QByteArray MikrotikV7BackupAdapter::basicAuth(const QString& username, const QString& password)
{
    return "Basic " + (username + QLatin1Char(':') + password).toUtf8().toBase64();
}

// Three codes tell the outcomes apart: TRIGGER_FAILED when the router answered with an error
// status, TRIGGER_TIMEOUT when no answer came in time, and TRIGGER_ERROR for any other exception.
// Success means only that the command was accepted; the caller still looks the file up.
QCoro::Task<EmptyResult> MikrotikV7BackupAdapter::triggerBackup(Call& call, QString backupName, BackupFileType type)
{
    const bool binary = type == BackupFileType::binary;
    std::exception_ptr failure;
    try {
        // Only the chosen branch is evaluated, so one request is sent. The double braces matter: a
        // list of key and value pairs becomes a JSON object, while a single pair of braces around
        // "file" and the name would make an array. For "site1" the export body is
        // {"file":"site1"}.
        const HttpReply reply =
            binary ? co_await call.send("POST", "/rest/system/backup/save",
                                        Json{{"name", backupName.toStdString()}, {"dont-encrypt", "yes"}}, m_timing.trigger)
                   : co_await call.send("POST", "/rest/export", Json{{"file", backupName.toStdString()}}, m_timing.trigger);
        if (isSuccess(reply.status))
            co_return EmptyResult::success();
        co_return EmptyResult::err(QStringLiteral("TRIGGER_FAILED"),
                                   (binary ? QStringLiteral("Backup save returned HTTP ")
                                           : QStringLiteral("Export returned HTTP ")) +
                                       QString::number(reply.status) + QStringLiteral(" \u2014 ") + bodyText(reply),
                                   GatewayErrorKind::httpStatus);
    } catch (...) {
        failure = std::current_exception();
    }
    // The seconds in this text are fixed words; the real wait is m_timing.trigger, so a change of
    // one does not carry over to the other.
    if (failureKind(failure) == GatewayErrorKind::timeout)
        co_return EmptyResult::err(
            QStringLiteral("TRIGGER_TIMEOUT"),
            QStringLiteral("Router took >45 s to write the backup file. The router may be under heavy load."),
            GatewayErrorKind::timeout);
    co_return EmptyResult::err(QStringLiteral("TRIGGER_ERROR"), QStringLiteral("Trigger failed \u2014 ") + failureText(failure),
                               failureKind(failure));
}

// Asks the router for the file by name and returns the entry's ".id". The backup uses it only to
// learn that the file exists, while removeFile needs the id itself.
QCoro::Task<IdResult> MikrotikV7BackupAdapter::resolveFileId(Call& call, QString fileName)
{
    std::exception_ptr failure;
    try {
        // Encoding keeps the name one query value: "a b&c.rsc" is sent as "a%20b%26c.rsc". A bare
        // "&" would end the value after "a b".
        const HttpReply reply = co_await call.send(
            "GET", "/rest/file?name=" + QUrl::toPercentEncoding(fileName), std::nullopt, m_timing.lookup);
        if (reply.status != 200)
            co_return IdResult::err(QStringLiteral("FILE_LOOKUP_FAILED"),
                                    QStringLiteral("File lookup returned HTTP ") + QString::number(reply.status) +
                                        QStringLiteral(" \u2014 ") + bodyText(reply),
                                    GatewayErrorKind::httpStatus);
        // With exceptions switched off, unreadable JSON gives a discarded value that is neither
        // array nor object. No entry is then found, and the result is FILE_NOT_FOUND, the same as
        // for an empty list.
        const Json parsed = Json::parse(reply.body.toStdString(), nullptr, false);
        std::optional<Json> entry;
        // Both shapes are accepted: a list, of which the first entry counts, or a single object.
        if (parsed.is_array() && !parsed.empty() && parsed.front().is_object())
            entry = parsed.front();
        else if (parsed.is_object())
            entry = parsed;
        QString id;
        if (entry && entry->contains(".id")) {
            const Json& value = (*entry)[".id"];
            // A string is taken directly because dump would put quotes around it: "*1A" must stay
            // *1A. A number such as 26 becomes "26" through dump, and null counts as no id.
            id = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                   : value.is_null() ? QString() : QString::fromStdString(value.dump());
        }
        // removeFile compares against this exact code to treat a missing file as deleted, so the
        // two must change together.
        if (id.isEmpty())
            co_return IdResult::err(QStringLiteral("FILE_NOT_FOUND"),
                                    QStringLiteral("File not found on router flash after trigger. The router may have "
                                                   "written it under a different name."));
        mtLogV7(QStringLiteral("Resolved \"") + fileName + QStringLiteral("\" \u2192 id=") + id);
        co_return IdResult::success(id);
    } catch (...) {
        failure = std::current_exception();
    }
    // As with the trigger, the seconds in the text are fixed, and m_timing.lookup sets the real
    // limit.
    if (failureKind(failure) == GatewayErrorKind::timeout)
        co_return IdResult::err(QStringLiteral("LOOKUP_TIMEOUT"),
                                QStringLiteral("Router did not respond to file lookup within 15s."),
                                GatewayErrorKind::timeout);
    co_return IdResult::err(QStringLiteral("LOOKUP_ERROR"), QStringLiteral("File lookup failed \u2014 ") + failureText(failure),
                            failureKind(failure));
}

// Shared by deleteBackupFile and the clean-up after a failed download. It looks up the id, then
// removes by id, over the caller's open Call.
QCoro::Task<EmptyResult> MikrotikV7BackupAdapter::removeFile(Call& call, QString fileName)
{
    const QString host = call.target.host;
    std::exception_ptr failure;
    try {
        const IdResult id = co_await resolveFileId(call, fileName);
        if (!id.ok) {
            // Only a missing file is turned into success. Other lookup failures, such as
            // LOOKUP_TIMEOUT, go back with their own code, since the file may still be there.
            if (id.errorCode == QLatin1String("FILE_NOT_FOUND")) {
                mtLogV7(QStringLiteral("Delete idempotent \u2014 \"") + fileName + QStringLiteral("\" not on ") + host +
                        QLatin1Char('.'));
                co_return EmptyResult::success();
            }
            co_return id.forwardError<Nothing>();
        }
        const HttpReply reply =
            co_await call.send("POST", "/rest/file/remove", Json{{"numbers", id.data->toStdString()}}, m_timing.remove);
        if (isSuccess(reply.status)) {
            mtLogV7(QStringLiteral("Deleted \"") + fileName + QStringLiteral("\" (id=") + *id.data +
                    QStringLiteral(") from ") + host + QLatin1Char('.'));
            co_return EmptyResult::success();
        }
        // The file can vanish between the lookup and this call; it is gone either way, so this is
        // a success too. The test must come before the general status error below.
        if (reply.status == 404) {
            mtLogV7(QStringLiteral("Delete idempotent (404) \u2014 \"") + fileName + QStringLiteral("\" not found on ") +
                    host + QLatin1Char('.'));
            co_return EmptyResult::success();
        }
        // The status becomes part of the code: a 500 gives "HTTP_500".
        co_return EmptyResult::err(QStringLiteral("HTTP_") + QString::number(reply.status),
                                   QStringLiteral("Failed to delete \"") + fileName + QStringLiteral("\" from ") + host +
                                       QStringLiteral(" \u2014 ") + bodyText(reply),
                                   GatewayErrorKind::httpStatus);
    } catch (...) {
        failure = std::current_exception();
    }
    // Lookup exceptions were already turned into results by resolveFileId, so what arrives here
    // comes mainly from the remove request.
    switch (failureKind(failure)) {
    case GatewayErrorKind::socket:
        co_return EmptyResult::err(QStringLiteral("SOCKET_ERROR"),
                                   QStringLiteral("Network error deleting file on ") + host + QStringLiteral(" \u2014 ") +
                                       failureText(failure),
                                   GatewayErrorKind::socket);
    case GatewayErrorKind::timeout:
        co_return EmptyResult::err(QStringLiteral("TIMEOUT"),
                                   QStringLiteral("Timeout deleting \"") + fileName + QStringLiteral("\" on ") + host,
                                   GatewayErrorKind::timeout);
    default:
        co_return EmptyResult::err(QStringLiteral("DELETE_ERROR"),
                                   QStringLiteral("Failed to delete \"") + fileName + QStringLiteral("\" on ") + host +
                                       QStringLiteral(" \u2014 ") + failureText(failure),
                                   failureKind(failure));
    }
}

// Order of work: client, trigger, pause, lookup, download. One Call serves the trigger, the lookup
// and the clean-up, while the download opens connections of its own through m_transfers.
QCoro::Task<GatewayResult<RouterBackupResult>> MikrotikV7BackupAdapter::triggerAndDownloadBackup(
    RouterBackupTarget target, QString backupName, BackupFileType type, BackupProgressSink progress)
{
    using Result = GatewayResult<RouterBackupResult>;
    const QString host = target.host;
    if (const auto refused = MikrotikV6BackupAdapter::checkFileName(backupName))
        co_return reportBackupFailure(progress, host, refused->forwardError<RouterBackupResult>());
    const QString fileName = backupName + backupFileExtension(type);
    std::exception_ptr failure;
    try {
        // Built before its client exists, so that the Call already owns the client when
        // buildClient returns it.
        Call call{target, baseAddress(host, target.port), basicAuth(target.username, target.password), nullptr};
        // Comes before the triggered event: if it throws, the sink gets the failure alone.
        call.client = co_await m_certificates->buildClient(host, target.port);
        emitBackupProgress(progress, BackupProgressTriggered{host});
        mtLogV7(QStringLiteral("Triggering ") + backupFileTypeName(type) + QStringLiteral(" backup on ") + host +
                QLatin1Char(':') + QString::number(target.port) + QStringLiteral(" (name=") + backupName +
                QLatin1Char(')'));
        const EmptyResult triggered = co_await triggerBackup(call, backupName, type);
        if (!triggered.ok)
            co_return reportBackupFailure(progress, host, triggered.forwardError<RouterBackupResult>());
        // Gives the router time to list the new file; an immediate lookup could miss it and end a
        // good backup with FILE_NOT_FOUND.
        co_await pauseFor(m_timing.beforeLookup);
        const IdResult found = co_await resolveFileId(call, fileName);
        if (!found.ok)
            co_return reportBackupFailure(progress, host, found.forwardError<RouterBackupResult>());

        emitBackupProgress(progress, BackupProgressDownloading{host, 0, std::nullopt});
        // The target still holds the HTTPS port; the transfer ports and limits come from the v6
        // adapter's own settings.
        GatewayResult<QByteArray> downloaded = co_await m_transfers->downloadFile(target, fileName, progress);
        if (!downloaded.ok) {
            // Must run while `call` is alive, as it uses the same client. Its result is dropped so
            // that the download's error reaches the caller.
            co_await removeFile(call, fileName);
            co_return reportBackupFailure(progress, host, downloaded.forwardError<RouterBackupResult>());
        }
        // 7 is recorded for later major versions as well, since the factory gives them this
        // adapter too.
        RouterBackupResult result = RouterBackupResult::capture(host, type, std::move(*downloaded.data), fileName, 7);
        mtLogV7(QStringLiteral("Download complete \u2014 ") + host + QStringLiteral(" \"") + fileName +
                QStringLiteral("\" ") + QString::number(result.bytes.size()) + QStringLiteral(" B  sha256=") +
                result.sha256.left(16) + QStringLiteral("\u2026"));
        // The event takes its copy before the next line moves `result` away.
        emitBackupProgress(progress, BackupProgressComplete{result});
        co_return Result::success(std::move(result));
    } catch (...) {
        failure = std::current_exception();
    }
    const QString text = failureText(failure);
    // Trigger, lookup and removal report their own failures, so this is mostly reached from
    // buildClient. Kinds other than socket and timeout become BACKUP_ERROR, and the original kind
    // is not passed on.
    switch (failureKind(failure)) {
    case GatewayErrorKind::socket:
        mtLogV7(QStringLiteral("Network error during backup from ") + host + QStringLiteral(" \u2014 ") + text, true);
        co_return reportBackupFailure(progress, host,
                           Result::err(QStringLiteral("SOCKET_ERROR"),
                                       QStringLiteral("Network error connecting to ") + host + QLatin1Char(':') +
                                           QString::number(target.port) + QStringLiteral(" \u2014 ") + text,
                                       GatewayErrorKind::socket));
    case GatewayErrorKind::timeout:
        mtLogV7(QStringLiteral("Timeout during backup from ") + host + QStringLiteral(" \u2014 ") + text, true);
        co_return reportBackupFailure(progress, host,
                           Result::err(QStringLiteral("TIMEOUT"),
                                       QStringLiteral("Timeout during backup from ") + host + QStringLiteral(" \u2014 ") + text,
                                       GatewayErrorKind::timeout));
    default:
        mtLogV7(QStringLiteral("Unexpected error during backup from ") + host + QStringLiteral(" \u2014 ") + text, true);
        co_return reportBackupFailure(progress, host,
                           Result::err(QStringLiteral("BACKUP_ERROR"),
                                       QStringLiteral("Unexpected error during backup from ") + host +
                                           QStringLiteral(" \u2014 ") + text));
    }
}

// Uploads the file through m_transfers, then has the router load or import it by name. Failures
// before the command always end the operation; after it, a lost connection is judged by the type
// of file.
QCoro::Task<EmptyResult> MikrotikV7BackupAdapter::uploadAndRestore(RouterBackupTarget target, QByteArray bytes,
                                                                   QString fileName, BackupProgressSink progress)
{
    const QString host = target.host;
    if (const auto refused = MikrotikV6BackupAdapter::checkFileName(fileName))
        co_return reportBackupFailure(progress, host, *refused);
    // The same rule as in the v6 adapter, ignoring case; it chooses the endpoint, the time limit,
    // the error codes and how a lost connection is read.
    const bool binary = fileName.toLower().endsWith(QLatin1String(".backup"));
    // Taken before `bytes` is moved into the upload, because the closing progress event needs it.
    const qint64 total = bytes.size();
    std::exception_ptr failure;
    try {
        Call call{target, baseAddress(host, target.port), basicAuth(target.username, target.password), nullptr};
        // Built before the upload, so a failure here leaves nothing new on the router.
        call.client = co_await m_certificates->buildClient(host, target.port);
        mtLogV7(QStringLiteral("Uploading \"") + fileName + QStringLiteral("\" (") + QString::number(total) +
                QStringLiteral(" B) to ") + host);
        emitBackupProgress(progress, BackupProgressUploading{host, 0, total});
        const EmptyResult uploaded = co_await m_transfers->uploadFile(target, std::move(bytes), fileName);
        if (!uploaded.ok)
            co_return reportBackupFailure(progress, host, uploaded);
        emitBackupProgress(progress, BackupProgressUploading{host, total, total});
        mtLogV7(QStringLiteral("Upload complete \u2014 applying restore on ") + host);
        emitBackupProgress(progress, BackupProgressRestoreApplied{host});

        // Kept apart from the outer `failure`: an exception from this one request can mean the
        // restore worked, while one from an earlier step cannot.
        std::exception_ptr commandFailure;
        try {
            const HttpReply reply =
                binary ? co_await call.send("POST", "/rest/system/backup/load", Json{{"name", fileName.toStdString()}},
                                            m_timing.load)
                       : co_await call.send("POST", "/rest/import", Json{{"file-name", fileName.toStdString()}},
                                            m_timing.import);
            // The router did answer, so it is not rebooting: an error status is a real refusal for
            // both kinds of file.
            if (!isSuccess(reply.status))
                co_return reportBackupFailure(
                    progress, host,
                    EmptyResult::err(binary ? QStringLiteral("LOAD_FAILED") : QStringLiteral("IMPORT_FAILED"),
                                     (binary ? QStringLiteral("Backup load returned HTTP ")
                                             : QStringLiteral("Script import returned HTTP ")) +
                                         QString::number(reply.status) + QStringLiteral(" \u2014 ") + bodyText(reply),
                                     GatewayErrorKind::httpStatus));
        } catch (...) {
            commandFailure = std::current_exception();
        }
        if (commandFailure) {
            const GatewayErrorKind kind = failureKind(commandFailure);
            // A script import is not expected to restart the router, so a dropped connection or a
            // timeout is a failure here.
            if (!binary)
                co_return reportBackupFailure(progress, host,
                                   EmptyResult::err(QStringLiteral("IMPORT_ERROR"),
                                                    QStringLiteral("Script import failed \u2014 ") +
                                                        failureText(commandFailure),
                                                    kind));
            // A binary load reboots the router, often before it can answer, so a lost connection
            // or a timeout falls through to success. Any other kind is still LOAD_ERROR.
            if (kind == GatewayErrorKind::socket)
                mtLogV7(host + QStringLiteral(" dropped connection after restore command (expected \u2014 router is rebooting)."));
            else if (kind == GatewayErrorKind::timeout)
                mtLogV7(host + QStringLiteral(" timed out on restore command (expected \u2014 router is rebooting)."));
            else
                co_return reportBackupFailure(progress, host,
                                   EmptyResult::err(QStringLiteral("LOAD_ERROR"),
                                                    QStringLiteral("Backup load failed \u2014 ") +
                                                        failureText(commandFailure),
                                                    kind));
        }
        mtLogV7(QStringLiteral("Restore applied on ") + host + QStringLiteral(" \u2014 awaiting reboot."));
        co_return EmptyResult::success();
    } catch (...) {
        failure = std::current_exception();
    }
    const QString text = failureText(failure);
    // Filled by the switch so that the three cases share one log line and one failure event at the
    // end.
    EmptyResult result;
    switch (failureKind(failure)) {
    case GatewayErrorKind::socket:
        result = EmptyResult::err(QStringLiteral("SOCKET_ERROR"),
                                  QStringLiteral("Network error connecting to ") + host + QLatin1Char(':') +
                                      QString::number(target.port) + QStringLiteral(" \u2014 ") + text,
                                  GatewayErrorKind::socket);
        break;
    case GatewayErrorKind::timeout:
        result = EmptyResult::err(QStringLiteral("TIMEOUT"),
                                  QStringLiteral("Timeout during restore to ") + host + QStringLiteral(" \u2014 ") + text,
                                  GatewayErrorKind::timeout);
        break;
    // The original kind is not passed on here; only its text survives in the message.
    default:
        result = EmptyResult::err(QStringLiteral("RESTORE_ERROR"),
                                  QStringLiteral("Unexpected error during restore to ") + host + QStringLiteral(" \u2014 ") +
                                      text);
    }
    mtLogV7(result.message.value_or(QString()), true);
    co_return reportBackupFailure(progress, host, result);
}

// removeFile reports its own failures, so the catch is mainly for a client that could not be
// built. Unlike the other two operations it has no sink and uses one code for that, but keeps the
// failure's kind.
QCoro::Task<EmptyResult> MikrotikV7BackupAdapter::deleteBackupFile(RouterBackupTarget target, QString fileName)
{
    if (const auto refused = MikrotikV6BackupAdapter::checkFileName(fileName))
        co_return *refused;
    const QString host = target.host;
    std::exception_ptr failure;
    try {
        Call call{target, baseAddress(host, target.port), basicAuth(target.username, target.password), nullptr};
        call.client = co_await m_certificates->buildClient(host, target.port);
        // Awaited inside the try, so `call` and its client stay alive until the removal has
        // finished.
        co_return co_await removeFile(call, fileName);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return EmptyResult::err(QStringLiteral("DELETE_ERROR"),
                               QStringLiteral("Failed to delete \"") + fileName + QStringLiteral("\" on ") + host +
                                   QStringLiteral(" \u2014 ") + failureText(failure),
                               failureKind(failure));
}

}  // namespace kiv
