/*
 * Runs each RouterOS 6 operation as short API logins with a file transfer in between. A public
 * operation first checks the file name, then sends its commands through inSession, which opens a
 * session, runs the given body and turns what it catches into a failed result. File bytes go
 * through downloadFile or uploadFile, which try SFTP and then FTP. No API session is open while a
 * file moves: the trigger session closes before the download, and the load session opens after the
 * upload. The methods read m_timing and the two stores through the adapter, so it must outlive
 * every running operation.
 */
#include "mikrotik_v6_backup_adapter.h"

#include "core/network/gateway_exception.h"
#include "core/network/mikrotik_backup/ftp_file_transfer.h"
#include "core/network/mikrotik_backup/router_backup_paths.h"
#include "core/network/mikrotik_backup/sftp_file_transfer.h"
#include "core/network/transport_failure.h"
#include "core/observability/kiv_logger.h"
#include "core/utils/event_loop_pause.h"

namespace kiv {

namespace {

// Lowers the whole name first, so "Site.BACKUP" is binary as well. The answer picks the load or
// the import command and the matching refusal code.
bool isBinaryName(const QString& fileName) { return fileName.toLower().endsWith(QLatin1String(".backup")); }


}  // namespace

void mtLogV6(const QString& message, bool isError) { KivLogger::log(MikrotikV6BackupAdapter::kTag, message, isError); }

MikrotikV6BackupAdapter::MikrotikV6BackupAdapter(std::shared_ptr<TofuCertificateStore> certificates,
                                                 std::shared_ptr<SshHostKeyStore> hostKeys)
    : m_certificates(std::move(certificates)), m_hostKeys(std::move(hostKeys))
{
}

// Every other value passes through unchanged and unchecked: 443 gives 8728, 8729 stays 8729 and 0
// stays 0.
int MikrotikV6BackupAdapter::apiPort(int port) { return port == 443 || port == 80 ? kApiPort : port; }

// Empty means the name is accepted. Otherwise the value is a finished failed result, which callers
// return as it is or retype with forwardError. It is static, so the v7 adapter applies the same
// rule without an instance.
std::optional<EmptyResult> MikrotikV6BackupAdapter::checkFileName(const QString& name)
{
    if (RouterBackupPaths::isSafeRouterFileName(name))
        return std::nullopt;
    return EmptyResult::err(QStringLiteral("INVALID_FILE_NAME"),
                            QStringLiteral("Refused file name: it must not be empty, \".\" or \"..\", nor hold \"/\", "
                                           "\"\\\" or control characters."));
}

// `body` is taken by value on purpose: the bodies are coroutine lambdas whose captures live in the
// lambda object, and this frame keeps that object alive until the awaited body has ended.
QCoro::Task<EmptyResult> MikrotikV6BackupAdapter::inSession(RouterBackupTarget target, QString errorCode, QString prefix,
                                                            SessionBody body)
{
    // The mapped port decides on TLS as well: with the default timing, 443 becomes 8728 and is
    // plain, while 8729 is opened with TLS.
    const int port = apiPort(target.port);
    // Declared outside the try so that the close below can still reach the session after a
    // failure.
    std::unique_ptr<V6SocketSession> session;
    std::exception_ptr failure;
    EmptyResult result;
    try {
        session = co_await V6SocketSession::open(target.host, port, port == m_timing.apiTlsPort, m_certificates,
                                                 m_timing.session);
        co_await session->authenticate(target.username, target.password);
        result = co_await body(*session);
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the exception is kept here and sorted
        // only after the awaited close.
        failure = std::current_exception();
    }
    // Null when open itself threw. After a failed login or a failed body the session exists and is
    // closed here before any result goes back.
    if (session)
        co_await session->close();
    if (!failure)
        co_return result;
    // Handlers are tried from top to bottom, so the specific types must stay above std::exception,
    // which takes the rest.
    try {
        std::rethrow_exception(failure);
    } catch (const V6AuthException& e) {
        co_return EmptyResult::err(QStringLiteral("AUTH_FAILED"), e.message(), GatewayErrorKind::auth);
    } catch (const TransportFailure& e) {
        // Socket and timeout failures share one code and the socket kind, whatever step the
        // session was in. The message names the mapped port, so settings with 443 report 8728.
        // Other transport kinds keep their kind under the step's own code.
        if (e.kind() == GatewayErrorKind::socket || e.kind() == GatewayErrorKind::timeout)
            co_return EmptyResult::err(QStringLiteral("SOCKET_ERROR"),
                                       QStringLiteral("Cannot reach ") + target.host + QLatin1Char(':') +
                                           QString::number(port) + QStringLiteral(" \u2014 ") + e.text(),
                                       GatewayErrorKind::socket);
        co_return EmptyResult::err(errorCode, prefix + e.text(), e.kind());
    } catch (const GatewayException& e) {
        // A read timeout keeps the step's code and shows only in the kind.
        co_return EmptyResult::err(errorCode, prefix + e.toString(),
                                   e.code() == QLatin1String("READ_TIMEOUT") ? GatewayErrorKind::timeout
                                                                            : GatewayErrorKind::other);
    } catch (const std::exception& e) {
        co_return EmptyResult::err(errorCode, prefix + QString::fromUtf8(e.what()));
    }
}

// Runs in a fixed order: trigger in one session, pause, download, and after a failed download a
// delete in a second session. Each failing step ends the operation through reportBackupFailure, so
// the sink hears of it too.
QCoro::Task<GatewayResult<RouterBackupResult>> MikrotikV6BackupAdapter::triggerAndDownloadBackup(
    RouterBackupTarget target, QString backupName, BackupFileType type, BackupProgressSink progress)
{
    using Result = GatewayResult<RouterBackupResult>;
    const QString host = target.host;
    // The refusal comes before the triggered event, so the sink then gets the failure alone.
    if (const auto refused = checkFileName(backupName))
        co_return reportBackupFailure(progress, host, refused->forwardError<RouterBackupResult>());
    const QString fileName = backupName + backupFileExtension(type);

    emitBackupProgress(progress, BackupProgressTriggered{host});
    mtLogV6(QStringLiteral("Triggering ") + backupFileTypeName(type) + QStringLiteral(" backup on ") + host +
            QStringLiteral(" (name=") + backupName + QLatin1Char(')'));
    // The first word is the command, the next an attribute written "=key=value". The name goes
    // without its extension because the router adds it: "site1" as a binary backup is sent as
    // "=name=site1" and fetched later as "site1.backup".
    const QStringList command = type == BackupFileType::binary
                                    ? QStringList{QStringLiteral("/system/backup/save"), QStringLiteral("=name=") + backupName}
                                    : QStringList{QStringLiteral("/export"), QStringLiteral("=file=") + backupName};
    const EmptyResult triggered = co_await inSession(
        target, QStringLiteral("TRIGGER_ERROR"), QStringLiteral("Trigger failed \u2014 "),
        [command, host, backupName](V6SocketSession& session) -> QCoro::Task<EmptyResult> {
            const ApiReply reply = co_await session.sendAndReceive(command);
            // The router answered and refused, hence TRIGGER_FAILED. TRIGGER_ERROR, given to
            // inSession above, stands for exceptions on the way.
            if (RouterOsApiCodec::isError(reply)) {
                const QString message = RouterOsApiCodec::errorMessage(reply);
                mtLogV6(QStringLiteral("Trigger failed on ") + host + QStringLiteral(" \u2014 ") + message, true);
                co_return EmptyResult::err(QStringLiteral("TRIGGER_FAILED"), message, GatewayErrorKind::router);
            }
            mtLogV6(QStringLiteral("Trigger OK \u2014 \"") + backupName + QStringLiteral("\" written to ") + host +
                    QStringLiteral(" flash."));
            co_return EmptyResult::success();
        });
    if (!triggered.ok)
        co_return reportBackupFailure(progress, host, triggered.forwardError<RouterBackupResult>());

    // The reply can come before the file is complete on flash; without this wait the download
    // could meet a missing or partial file.
    co_await pauseFor(m_timing.beforeDownload);
    emitBackupProgress(progress, BackupProgressDownloading{host, 0, std::nullopt});
    GatewayResult<QByteArray> downloaded = co_await downloadFile(target, fileName, progress);
    if (!downloaded.ok) {
        // The result of this clean-up is dropped on purpose, so the caller sees why the download
        // failed and not how the delete went.
        co_await deleteBackupFile(target, fileName);
        co_return reportBackupFailure(progress, host, downloaded.forwardError<RouterBackupResult>());
    }
    // The bytes are moved out of `downloaded`, so from here on size and hash are read from
    // `result`. The 6 is the RouterOS major version stored with the backup.
    RouterBackupResult result =
        RouterBackupResult::capture(host, type, std::move(*downloaded.data), fileName, 6);
    mtLogV6(QStringLiteral("Download complete \u2014 ") + host + QStringLiteral(" \"") + fileName + QStringLiteral("\" ") +
            QString::number(result.bytes.size()) + QStringLiteral(" B  sha256=") + result.sha256.left(16) +
            QStringLiteral("\u2026"));
    // The event takes a copy and must come before the move in the next line, which empties
    // `result`.
    emitBackupProgress(progress, BackupProgressComplete{result});
    co_return Result::success(std::move(result));
}

// Uploads first, then loads or imports the stored file by name in a new session. uploadFile takes
// no sink, so upload progress has just two events: 0 and the full size.
QCoro::Task<EmptyResult> MikrotikV6BackupAdapter::uploadAndRestore(RouterBackupTarget target, QByteArray bytes,
                                                                   QString fileName, BackupProgressSink progress)
{
    const QString host = target.host;
    if (const auto refused = checkFileName(fileName))
        co_return reportBackupFailure(progress, host, *refused);
    // Read now because `bytes` is moved into uploadFile below, and the later progress event still
    // needs the size.
    const qint64 total = bytes.size();
    mtLogV6(QStringLiteral("Uploading \"") + fileName + QStringLiteral("\" (") + QString::number(total) +
            QStringLiteral(" B) to ") + host);
    emitBackupProgress(progress, BackupProgressUploading{host, 0, total});
    const EmptyResult uploaded = co_await uploadFile(target, std::move(bytes), fileName);
    if (!uploaded.ok)
        co_return reportBackupFailure(progress, host, uploaded);
    emitBackupProgress(progress, BackupProgressUploading{host, total, total});
    mtLogV6(QStringLiteral("Upload complete \u2014 applying restore on ") + host);
    // Sent before the command goes out, so a failure event can still follow it.
    emitBackupProgress(progress, BackupProgressRestoreApplied{host});

    const bool binary = isBinaryName(fileName);
    // Both commands take the full file name with its extension, unlike the save command, but under
    // different attribute names.
    const QStringList command = binary
                                    ? QStringList{QStringLiteral("/system/backup/load"), QStringLiteral("=name=") + fileName}
                                    : QStringList{QStringLiteral("/import"), QStringLiteral("=file-name=") + fileName};
    const auto limit = m_timing.loadExchange;
    const EmptyResult applied = co_await inSession(
        target, QStringLiteral("LOAD_ERROR"), QStringLiteral("Restore load failed \u2014 "),
        [command, limit, host, binary](V6SocketSession& session) -> QCoro::Task<EmptyResult> {
            ApiReply reply;
            // Caught here and not left to inSession, because only at this point has the command
            // been sent. The same TransportFailure while connecting or logging in means nothing
            // was applied, and inSession reports that as an error.
            try {
                reply = co_await session.sendAndReceive(command, limit);
            } catch (const TransportFailure&) {
                mtLogV6(host + QStringLiteral(" dropped connection after load command (expected \u2014 rebooting)."));
                co_return EmptyResult::success();
            } catch (const GatewayException& e) {
                // Any other gateway error goes on to inSession, which reports it as LOAD_ERROR.
                if (e.code() != QLatin1String("READ_TIMEOUT"))
                    throw;
                mtLogV6(host + QStringLiteral(" timed out on load command (expected \u2014 rebooting)."));
                co_return EmptyResult::success();
            }
            // A refusal is told apart from a router that goes down while answering ("!fatal").
            for (const QStringList& sentence : reply)
                if (sentence.contains(QStringLiteral("!trap"))) {
                    const QString message = RouterOsApiCodec::errorMessage(reply);
                    mtLogV6(QStringLiteral("Restore refused by ") + host + QStringLiteral(" \u2014 ") + message, true);
                    co_return EmptyResult::err(binary ? QStringLiteral("LOAD_FAILED") : QStringLiteral("IMPORT_FAILED"),
                                               message, GatewayErrorKind::router);
                }
            mtLogV6(QStringLiteral("Load command acknowledged by ") + host + QLatin1Char('.'));
            co_return EmptyResult::success();
        });
    if (!applied.ok)
        co_return reportBackupFailure(progress, host, applied);
    mtLogV6(QStringLiteral("Restore applied on ") + host + QStringLiteral(" \u2014 router is rebooting."));
    co_return EmptyResult::success();
}

// Looks the file up by name and removes it by the id found, both in one session. An empty lookup,
// or one the router answers with an error, counts as already absent.
QCoro::Task<EmptyResult> MikrotikV6BackupAdapter::deleteBackupFile(RouterBackupTarget target, QString fileName)
{
    if (const auto refused = checkFileName(fileName))
        co_return *refused;
    const QString host = target.host;
    co_return co_await inSession(
        target, QStringLiteral("DELETE_ERROR"), QStringLiteral("deleteBackupFile failed \u2014 "),
        [fileName, host](V6SocketSession& session) -> QCoro::Task<EmptyResult> {
            // A word starting with "?" is an API query: the router filters the list itself and
            // returns only the entries with this name.
            const ApiReply lookup =
                co_await session.sendAndReceive({QStringLiteral("/file/print"), QStringLiteral("?name=") + fileName});
            if (RouterOsApiCodec::isError(lookup)) {
                mtLogV6(QStringLiteral("Delete: file lookup error \u2014 treating as already absent."));
                co_return EmptyResult::success();
            }
            const RouterRows rows = RouterOsApiCodec::rows(lookup);
            if (rows.empty()) {
                mtLogV6(QStringLiteral("Delete idempotent \u2014 \"") + fileName + QStringLiteral("\" not on ") + host +
                        QLatin1Char('.'));
                co_return EmptyResult::success();
            }
            const QString id = rowText(rows.front(), ".id");
            // The remove command addresses the file by its id alone, so without one there is
            // nothing to send.
            if (id.isEmpty())
                co_return EmptyResult::err(QStringLiteral("ID_MISSING"),
                                           QStringLiteral("Router returned a file entry with no .id field."));
            const ApiReply removed =
                co_await session.sendAndReceive({QStringLiteral("/file/remove"), QStringLiteral("=.id=") + id});
            if (RouterOsApiCodec::isError(removed))
                co_return EmptyResult::err(QStringLiteral("REMOVE_ERROR"), RouterOsApiCodec::errorMessage(removed),
                                           GatewayErrorKind::router);
            mtLogV6(QStringLiteral("Deleted \"") + fileName + QStringLiteral("\" (id=") + id + QStringLiteral(") from ") +
                    host + QLatin1Char('.'));
            co_return EmptyResult::success();
        });
}

// Checks the name itself because the v7 adapter calls it directly, not only through the operations
// above.
QCoro::Task<GatewayResult<QByteArray>> MikrotikV6BackupAdapter::downloadFile(RouterBackupTarget target, QString fileName,
                                                                             BackupProgressSink progress)
{
    if (const auto refused = checkFileName(fileName))
        co_return refused->forwardError<QByteArray>();
    // A reference into the adapter, held across the awaits below, so the timing must not be
    // replaced while a transfer runs.
    const RouterTransferSettings& s = m_timing.transfer;
    GatewayResult<QByteArray> sftp = co_await SftpFileTransfer(s, m_hostKeys).download(target, fileName, progress);
    // These two outcomes are final; any other SFTP failure goes on to FTP.
    if (sftp.ok || sftp.errorCode == SftpFileTransfer::kHostKeyChanged)
        co_return sftp;
    mtLogV6(QStringLiteral("SFTP download failed (") + sftp.errorCode.value_or(QString()) + QStringLiteral(": ") +
            sftp.message.value_or(QString()) + QStringLiteral("). Attempting FTP fallback on port ") +
            QString::number(s.ftpPort) + QStringLiteral("\u2026"));
    GatewayResult<QByteArray> ftp = co_await FtpFileTransfer(s).download(target, fileName, progress);
    if (ftp.ok)
        co_return ftp;
    // Replaces the codes of both attempts; their messages survive in the text, SFTP first.
    co_return GatewayResult<QByteArray>::err(
        QStringLiteral("TRANSFER_FAILED"),
        QStringLiteral("Could not download \"") + fileName + QStringLiteral("\" from ") + target.host +
            QStringLiteral(". SFTP (port ") + QString::number(s.sftpPort) + QStringLiteral("): ") +
            sftp.message.value_or(QString()) + QStringLiteral(" | FTP (port ") + QString::number(s.ftpPort) +
            QStringLiteral("): ") + ftp.message.value_or(QString()));
}

QCoro::Task<EmptyResult> MikrotikV6BackupAdapter::uploadFile(RouterBackupTarget target, QByteArray bytes, QString fileName)
{
    if (const auto refused = checkFileName(fileName))
        co_return *refused;
    const RouterTransferSettings& s = m_timing.transfer;
    // `bytes` is passed as a copy because FTP may still need it. QByteArray shares its data, so
    // this costs little, and the last use below can move it.
    const EmptyResult sftp = co_await SftpFileTransfer(s, m_hostKeys).upload(target, bytes, fileName);
    if (sftp.ok || sftp.errorCode == SftpFileTransfer::kHostKeyChanged)
        co_return sftp;
    mtLogV6(QStringLiteral("SFTP upload failed (") + sftp.errorCode.value_or(QString()) + QStringLiteral(": ") +
            sftp.message.value_or(QString()) + QStringLiteral("). Attempting FTP fallback on port ") +
            QString::number(s.ftpPort) + QStringLiteral("\u2026"));
    const EmptyResult ftp = co_await FtpFileTransfer(s).upload(target, std::move(bytes), fileName);
    if (ftp.ok)
        co_return ftp;
    co_return EmptyResult::err(QStringLiteral("TRANSFER_FAILED"),
                               QStringLiteral("Could not upload \"") + fileName + QStringLiteral("\" to ") + target.host +
                                   QStringLiteral(". SFTP (port ") + QString::number(s.sftpPort) + QStringLiteral("): ") +
                                   sftp.message.value_or(QString()) + QStringLiteral(" | FTP (port ") +
                                   QString::number(s.ftpPort) + QStringLiteral("): ") + ftp.message.value_or(QString()));
}

}  // namespace kiv
