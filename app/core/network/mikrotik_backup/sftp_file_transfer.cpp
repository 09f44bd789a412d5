/*
 * Moves one whole file between memory and a router's flash over SFTP, with a new SSH session for
 * each transfer. Both directions take the same course: openSftp connects, checks the host key and
 * logs in, readWhole or writeWhole then makes the blocking libssh calls in a worker job, and
 * closeSession ends the session. Failures travel as exceptions to the transfer's own catch, and
 * mapFailure turns them into error results once the session is closed. Each job holds the session
 * through a shared pointer, so it outlives the work done on it.
 */
#include "sftp_file_transfer.h"

#include "core/network/mikrotik_backup/mikrotik_v6_backup_adapter.h"
#include "core/network/ssh_host_key_store.h"
#include "core/network/ssh_session.h"
#include "core/utils/worker_job.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <fcntl.h>

#include <cmath>

namespace kiv {

namespace {

using Clock = std::chrono::steady_clock;
// The most that one read or write asks for: if each write is taken in full, 70,000 bytes go out as
// 32,768, 32,768 and 4,464.
constexpr int kChunk = 32 * 1024;

// The server showed another host key than the pinned one.
struct HostKeyChanged {
    // Used unchanged as both the log line and the error message.
    QString text;
};

// Chooses only the wording in mapFailure; the error codes are the same both ways.
enum class Direction { download, upload };

// Owns the SFTP channel and the open file, but not the SSH session beneath them. The file is
// closed first because closing it still needs the channel, and the guard must be gone before the
// session is closed.
struct SftpGuard {
    sftp_session sftp = nullptr;
    sftp_file file = nullptr;
    ~SftpGuard()
    {
        if (file)
            sftp_close(file);  // a failure to close is ignored
        if (sftp)
            sftp_free(sftp);
    }
};

// Finds the most telling text for a failure. A missing file or a refused permission is named from
// the SFTP status, ahead of whatever the SSH session reports; for other codes the session's text
// wins, and the bare status number is used only when that text is empty. The channel may be null,
// and then only the session is asked.
QString sftpReason(sftp_session sftp, ssh_session session)
{
    const char* text = ssh_get_error(session);
    QString reason = text && *text ? QString::fromUtf8(text) : QString();
    if (sftp) {
        const int code = sftp_get_error(sftp);
        if (code == SSH_FX_NO_SUCH_FILE)
            return QStringLiteral("No such file");
        if (code == SSH_FX_PERMISSION_DENIED)
            return QStringLiteral("Permission denied");
        if (reason.isEmpty())
            reason = QStringLiteral("SFTP status ") + QString::number(code);
    }
    return reason.isEmpty() ? QStringLiteral("SFTP failure") : reason;
}

// From here on libssh blocks, each wait ending at the limit.
SftpGuard startSftp(SshSession& session, std::chrono::milliseconds limit)
{
    ssh_session handle = session.handle();
    ssh_set_blocking(handle, 1);
    // libssh takes this limit in whole seconds, so it is rounded up and kept at 1 or more: 1,500
    // ms becomes 2 and 0 becomes 1.
    long seconds = std::max<long>(1, long(std::ceil(double(limit.count()) / 1000.0)));
    ssh_options_set(handle, SSH_OPTIONS_TIMEOUT, &seconds);
    SftpGuard guard;
    guard.sftp = sftp_new(handle);
    // With no channel there is no SFTP status to ask for, hence the null.
    if (!guard.sftp)
        throw SshError(SshError::Kind::other, sftpReason(nullptr, handle));
    // The reason is read while the guard still holds the channel; the throw then frees it.
    if (sftp_init(guard.sftp) != SSH_OK)
        throw SshError(SshError::Kind::other, sftpReason(guard.sftp, handle));
    return guard;
}

QByteArray readWhole(SshSession& session, const QString& fileName, std::chrono::milliseconds limit)
{
    // The deadline spans the whole transfer, its start included, while the same limit given to
    // startSftp bounds each single wait. It is tested only after a call has returned.
    const Clock::time_point deadline = Clock::now() + limit;
    SftpGuard guard = startSftp(session, limit);
    guard.file = sftp_open(guard.sftp, fileName.toUtf8().constData(), O_RDONLY, 0);
    if (!guard.file)
        throw SshError(SshError::Kind::other, sftpReason(guard.sftp, session.handle()));
    QByteArray bytes;
    char buffer[kChunk];
    for (;;) {
        const ssize_t n = sftp_read(guard.file, buffer, sizeof buffer);
        if (n < 0) {
            // A wait that libssh gives up on also comes back as a negative count, so the clock
            // decides whether the failure is reported as a time-out.
            if (Clock::now() >= deadline)
                throw SshError(SshError::Kind::timeout, QStringLiteral("read timed out"));
            throw SshError(SshError::Kind::other, sftpReason(guard.sftp, session.handle()));
        }
        // A read may return less than was asked for without being the last one; only 0 marks the
        // end of the file.
        if (n == 0)
            break;
        bytes.append(buffer, qsizetype(n));
        if (Clock::now() >= deadline)
            throw SshError(SshError::Kind::timeout, QStringLiteral("read timed out"));
    }
    return bytes;
}

// Overwrites in place: an existing file is emptied on opening, before the first byte is sent, so a
// later failure does not bring its old content back. Empty input skips the loop and leaves an
// empty file.
void writeWhole(SshSession& session, const QString& fileName, const QByteArray& bytes, std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    SftpGuard guard = startSftp(session, limit);
    // SFTP's create, truncate and write.
    guard.file = sftp_open(guard.sftp, fileName.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!guard.file)
        throw SshError(SshError::Kind::other, sftpReason(guard.sftp, session.handle()));
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const size_t part = size_t(std::min<qsizetype>(kChunk, bytes.size() - offset));
        const ssize_t n = sftp_write(guard.file, bytes.constData() + offset, part);
        if (n < 0) {
            if (Clock::now() >= deadline)
                throw SshError(SshError::Kind::timeout, QStringLiteral("write timed out"));
            throw SshError(SshError::Kind::other, sftpReason(guard.sftp, session.handle()));
        }
        // Moves on by what was accepted, not by what was offered, so a short write resumes at the
        // first unsent byte.
        offset += n;
        if (Clock::now() >= deadline)
            throw SshError(SshError::Kind::timeout, QStringLiteral("write timed out"));
    }
}

// Connects, checks the host key against its pin, logs in. Throws SshError or HostKeyChanged.
QCoro::Task<void> openSftp(std::shared_ptr<SshSession> session, RouterBackupTarget target,
                           RouterTransferSettings settings, std::shared_ptr<SshHostKeyStore> hostKeys)
{
    const QString host = target.host;
    const int port = settings.sftpPort;
    const auto loginLimit = settings.sftpLoginTimeout;
    const auto connectLimit = settings.connectTimeout;
    const QString fingerprint = co_await runWorkerJob([session, host, port, connectLimit, loginLimit] {
        try {
            // One call both connects and yields the fingerprint, so it gets the larger of the two
            // limits: 12,000 and 20,000 ms would give 20,000.
            return session->open(host, port, std::max(connectLimit, loginLimit));
        } catch (const SshError& e) {
            // Not reaching the SSH service at all, a connect time-out included, is a socket error.
            if (e.kind() == SshError::Kind::timeout && !session->isOpen())
                throw SshError(SshError::Kind::network, e.message());
            // A time-out on a session that is already open keeps its kind and ends as
            // SFTP_TIMEOUT.
            throw;
        }
    });
    // The key has to be compared before the login below, so that a host with a changed key is not
    // sent the password. The store is optional, and the comparison takes place only when there is
    // one.
    if (hostKeys) {
        SshHostKeyStore::Verdict verdict;
        try {
            verdict = co_await hostKeys->check(host, port, fingerprint);
        } catch (const std::exception& e) {
            // A pin that cannot be read stops the transfer just as a mismatch does, but ends as
            // SFTP_ERROR instead of a changed key.
            throw SshError(SshError::Kind::other,
                           QStringLiteral("the pinned host key could not be read: ") + QString::fromUtf8(e.what()));
        }
        if (verdict == SshHostKeyStore::Verdict::mismatch)
            throw HostKeyChanged{SshHostKeyStore::mismatchText(host, port)};
    }
    const QString user = target.username;
    const QString password = target.password;
    co_await runWorkerJob([session, user, password, loginLimit] {
        session->authenticateWithPasswordOrKeyboard(user, password, loginLimit);
    });
}

// Runs after failures too, even when the connection was never made, so close() has to cope with a
// session that did not open.
QCoro::Task<void> closeSession(std::shared_ptr<SshSession> session)
{
    co_await runWorkerJob([session] { session->close(); });
}

// Rethrows the stored exception to sort it by type. HostKeyChanged has no base class, so the
// std::exception handler would not catch it and it needs its own.
template <typename T>
GatewayResult<T> mapFailure(std::exception_ptr failure, Direction direction, const QString& host, int port)
{
    const bool download = direction == Direction::download;
    try {
        std::rethrow_exception(failure);
    } catch (const HostKeyChanged& e) {
        mtLogV6(e.text, true);
        // Has its own code and kind, so a caller can tell a changed key from a failed connection
        // or login.
        return GatewayResult<T>::err(SftpFileTransfer::kHostKeyChanged, e.text, GatewayErrorKind::certificate);
    } catch (const SshError& e) {
        switch (e.kind()) {
        case SshError::Kind::authentication:
            return GatewayResult<T>::err(
                QStringLiteral("SFTP_AUTH_FAILED"),
                QStringLiteral("SFTP authentication failed \u2014 credentials rejected by router SSH service."),
                GatewayErrorKind::auth);
        case SshError::Kind::network:
            return GatewayResult<T>::err(QStringLiteral("SFTP_SOCKET_ERROR"),
                                         QStringLiteral("SSH connection to ") + host + QLatin1Char(':') +
                                             QString::number(port) + QStringLiteral(" failed \u2014 ") + e.message() +
                                             QStringLiteral(". Ensure the SSH service is enabled and port ") +
                                             QString::number(port) + QStringLiteral(" is reachable."),
                                         GatewayErrorKind::socket);
        case SshError::Kind::timeout:
            return GatewayResult<T>::err(QStringLiteral("SFTP_TIMEOUT"),
                                         download ? QStringLiteral("SFTP download timed out.")
                                                  : QStringLiteral("SFTP upload timed out after 120s."),
                                         GatewayErrorKind::timeout);
        // Takes the reasons built by sftpReason, for example "SFTP download failed — No such
        // file".
        default:
            return GatewayResult<T>::err(QStringLiteral("SFTP_ERROR"),
                                         (download ? QStringLiteral("SFTP download failed \u2014 ")
                                                   : QStringLiteral("SFTP upload failed \u2014 ")) +
                                             e.message());
        }
    } catch (const std::exception& e) {
        // Covers failures from outside SSH, such as running out of memory while the file is
        // collected.
        return GatewayResult<T>::err(QStringLiteral("SFTP_ERROR"),
                                     (download ? QStringLiteral("SFTP download failed \u2014 ")
                                               : QStringLiteral("SFTP upload failed \u2014 ")) +
                                         QString::fromUtf8(e.what()));
    }
}

}  // namespace

SftpFileTransfer::SftpFileTransfer(RouterTransferSettings settings, std::shared_ptr<SshHostKeyStore> hostKeys)
    : m_settings(settings), m_hostKeys(std::move(hostKeys))
{
}

QCoro::Task<GatewayResult<QByteArray>> SftpFileTransfer::download(RouterBackupTarget target, QString fileName,
                                                                  BackupProgressSink progress)
{
    const QString host = target.host;
    mtLogV6(QStringLiteral("SFTP download: connecting ") + host + QLatin1Char(':') + QString::number(m_settings.sftpPort));
    auto session = std::make_shared<SshSession>();
    // C++ does not allow co_await inside a catch block, so the exception is kept here and the
    // session is closed after the handler.
    std::exception_ptr failure;
    QByteArray bytes;
    try {
        co_await openSftp(session, target, m_settings, m_hostKeys);
        const auto limit = m_settings.transferTimeout;
        bytes = co_await runWorkerJob([session, fileName, limit] { return readWhole(*session, fileName, limit); });
    } catch (...) {
        failure = std::current_exception();
    }
    // The job has ended by now and its guard has released the file and the channel, which must
    // happen before the session goes.
    co_await closeSession(session);
    if (failure)
        co_return mapFailure<QByteArray>(failure, Direction::download, host, m_settings.sftpPort);
    // A file of no bytes counts as a failure even though the read itself went well, so no empty
    // backup is passed on.
    if (bytes.isEmpty())
        co_return GatewayResult<QByteArray>::err(
            QStringLiteral("EMPTY_FILE"),
            QStringLiteral("SFTP download returned zero bytes. The backup file may not exist or is corrupt on flash."));
    // Called once, when the whole file is in memory, so both counts are equal: 5,000 of 5,000 for
    // a 5,000-byte file.
    if (progress)
        progress(BackupProgressDownloading{host, bytes.size(), bytes.size()});
    mtLogV6(QStringLiteral("SFTP download complete \u2014 ") + QString::number(bytes.size()) + QStringLiteral(" B from ") +
            host);
    co_return GatewayResult<QByteArray>::success(std::move(bytes));
}

QCoro::Task<EmptyResult> SftpFileTransfer::upload(RouterBackupTarget target, QByteArray bytes, QString fileName)
{
    const QString host = target.host;
    mtLogV6(QStringLiteral("SFTP upload: connecting ") + host + QLatin1Char(':') + QString::number(m_settings.sftpPort));
    auto session = std::make_shared<SshSession>();
    std::exception_ptr failure;
    try {
        co_await openSftp(session, target, m_settings, m_hostKeys);
        const auto limit = m_settings.transferTimeout;
        // Capturing the byte array by value shares its data instead of duplicating it, and keeps
        // it alive for the job.
        co_await runWorkerJob([session, fileName, bytes, limit] { writeWhole(*session, fileName, bytes, limit); });
    } catch (...) {
        failure = std::current_exception();
    }
    co_await closeSession(session);
    if (failure)
        co_return mapFailure<Nothing>(failure, Direction::upload, host, m_settings.sftpPort);
    mtLogV6(QStringLiteral("SFTP upload OK \u2014 \"") + fileName + QStringLiteral("\" on ") + host);
    // Success means that every byte was accepted by a write; the file is not read back for
    // comparison.
    co_return EmptyResult::success();
}

}  // namespace kiv
