/*
 * Drives one shared SSH session through blocking jobs queued on a single worker thread while
 * coroutines await the results. A connect opens the session, has the host key judged, then
 * authenticates; a failure at any step becomes a text in the last error and closes the session.
 * Commands run only once that has succeeded, streaming decoded output through a signal and
 * returning the whole of it or an error text. Cancelling is the one session call made outside the
 * worker, because it has to reach a job that is still blocking it. Since the service may be
 * destroyed during an await, the coroutines check a QPointer before they touch members again.
 */
#include "ssh_service.h"

#include "core/di/service_locator.h"
#include "core/network/ssh_host_key_store.h"
#include "core/network/ssh_session.h"
#include "core/observability/debug_log.h"
#include "core/preview/device_preview.h"
#include "core/utils/state_error.h"
#include "core/utils/worker_job.h"

#include <QPointer>
#include <QStringDecoder>

namespace kiv {

namespace {

const QString kTag = QStringLiteral("SSH");

void sshLog(const QString& message) { logLine(kTag, message); }

QString hostPort(const QString& host, int port) { return host + QLatin1Char(':') + QString::number(port); }

// Rounds up, so a limit under a second never reads as "0s": 1500 ms gives (1500 + 999) / 1000 = 2,
// while 10000 ms stays "10s".
QString wholeSeconds(std::chrono::milliseconds limit)
{
    return QString::number((limit.count() + 999) / 1000) + QLatin1Char('s');
}

// Runs f on the service's own worker thread and awaits its value.
template <typename F>
auto onWorker(QThreadPool& pool, F&& f)
{
    return awaitWorkerJob(QtConcurrent::run(&pool, std::forward<F>(f)));
}

}  // namespace

SSHService::SSHService(QObject* parent)
    : SSHService(getIt().getShared<SshHostKeyStore>(), parent)
{
}

SSHService::SSHService(std::shared_ptr<SshHostKeyStore> hostKeys, QObject* parent)
    : QObject(parent), m_hostKeys(std::move(hostKeys)), m_session(std::make_shared<SshSession>())
{
    // One thread makes the pool a queue: open, authenticate, run and close never overlap on the
    // session and run in the order they were started. The negative expiry keeps that thread alive
    // between jobs.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

SSHService::~SSHService()
{
    // A step that waits ends at once; the connection closes with the last owner of the session.
    m_session->cancel();
    // Waits for the running job and those queued behind it, so cancel has to come first or this
    // could block for a whole time-out.
    m_worker.waitForDone();
}

QString SSHService::timeoutDescription(const QString& host, int port, std::chrono::milliseconds limit)
{
    return QStringLiteral("Connection timed out: ") + hostPort(host, port) +
           QStringLiteral(" did not respond within ") + wholeSeconds(limit) +
           QStringLiteral(". The port is likely blocked by a firewall, SSH is disabled/moved on the router, or the "
                          "host is unreachable from this network.");
}

QString SSHService::networkDescription(const QString& host, int port, const QString& systemMessage)
{
    QString text = QStringLiteral("Network error reaching ") + hostPort(host, port);
    if (!systemMessage.isEmpty())
        text += QStringLiteral(" \u2014 ") + systemMessage;
    return text + QStringLiteral(". Verify host and port.");
}

QString SSHService::authenticationDescription()
{
    return QStringLiteral("Authentication failed. Verify username and password.");
}

// The secret comes before the port here but after it in connectWithKey; both end up in the same
// parameter of connectWith.
QCoro::Task<bool> SSHService::connectWithPassword(QString host, QString password, int port, QString username)
{
    return connectWith(AuthForm::password, std::move(host), port, std::move(username), std::move(password));
}

QCoro::Task<bool> SSHService::connectWithKey(QString host, int port, QString privateKey, QString username)
{
    return connectWith(AuthForm::key, std::move(host), port, std::move(username), std::move(privateKey));
}

// Parameters are taken by value because the coroutine outlives the caller's expression. Returns
// false for every failure, with the reason in m_lastError, which is cleared first so that it
// describes the latest attempt only.
QCoro::Task<bool> SSHService::connectWith(AuthForm form, QString host, int port, QString username, QString secret)
{
    m_lastError.reset();
    if (DevicePreview::isPreviewMode()) {
        m_lastError = QStringLiteral("SSH Console requires the Kiv PC version.");
        co_return false;
    }
    const bool key = form == AuthForm::key;
    sshLog(QStringLiteral("\u25B6 Connecting to ") + hostPort(host, port) + QStringLiteral(" as ") + username +
           (key ? QStringLiteral(" (key auth)...") : QStringLiteral(" (password auth)...")));
    // Commands are refused while an attempt runs. m_hasClient is set before the first await, so a
    // disconnect during the attempt already cancels it.
    m_connected = false;
    m_hasClient = true;

    QPointer<SSHService> self = this;
    // Jobs hold their own reference to the session and capture no raw pointer to the service. The
    // limits are copied too, so setLimits affects the next attempt and the time-out text names the
    // limit that was really used.
    const std::shared_ptr<SshSession> session = m_session;
    const Limits limits = m_limits;
    std::optional<SshError> failure;
    try {
        const QString fingerprint = co_await onWorker(
            m_worker, [session, host, port, limits] { return session->open(host, port, limits.connectStep); });
        if (!self)
            co_return false;
        const SshHostKeyStore::Verdict verdict = co_await m_hostKeys->check(host, port, fingerprint);
        if (!self)
            co_return false;
        // Thrown rather than returned, so that a refused key takes the common failure path below,
        // which records the text and closes the session.
        if (verdict == SshHostKeyStore::Verdict::mismatch)
            throw SshError(SshError::Kind::other, SshHostKeyStore::mismatchText(host, port));
        co_await onWorker(m_worker, [session, form, username, secret = std::move(secret), limits] {
            if (form == AuthForm::key)
                session->authenticateWithKey(username, secret, limits.connectStep);
            else
                session->authenticateWithPassword(username, secret, limits.connectStep);
        });
        if (!self)
            co_return false;
    } catch (const SshError& error) {
        // Kept for later because C++ allows no co_await inside a handler, and the clean-up below
        // needs one.
        failure = error;
    } catch (...) {
        failure = SshError(SshError::Kind::other, exceptionText(std::current_exception()));
    }
    // An exception skips the checks inside the try block, so the service has to be checked again
    // before any member is used.
    if (!self)
        co_return false;

    if (!failure) {
        m_connected = true;
        sshLog(key ? QStringLiteral("\u25B6 Connected successfully via key auth to ") + hostPort(host, port)
                   : QStringLiteral("\u25B6 Connected successfully to ") + hostPort(host, port));
        co_return true;
    }

    const bool timedOut = failure->kind() == SshError::Kind::timeout;
    const QString prefix = key ? QStringLiteral("\u2716 Key connection ") : QStringLiteral("\u2716 Connection ");
    if (timedOut) {
        sshLog(prefix + QStringLiteral("timeout: ") +
               (key ? QStringLiteral("SSH key connection to ") : QStringLiteral("SSH connection to ")) +
               hostPort(host, port) + QStringLiteral(" timed out after ") + wholeSeconds(limits.connectStep));
    } else {
        sshLog(prefix + QStringLiteral("error: ") + failure->message());
    }
    switch (failure->kind()) {
    case SshError::Kind::timeout:
        m_lastError = timeoutDescription(host, port, limits.connectStep);
        break;
    case SshError::Kind::network:
        m_lastError = networkDescription(host, port, failure->message());
        break;
    case SshError::Kind::authentication:
        m_lastError = authenticationDescription();
        break;
    default:
        // Removes every occurrence of the marker, not just a leading one.
        m_lastError = QString(failure->message()).remove(QStringLiteral("Exception: "));
        break;
    }
    m_connected = false;
    // Nothing more goes over a connection that failed half-way (a refused host key included).
    try {
        // An error while closing is dropped, so m_lastError keeps the reason the connect failed.
        // No member may be touched after this await, as the service is not checked again.
        co_await onWorker(m_worker, [session] { session->close(); });
    } catch (...) {
    }
    co_return false;
}

// Skips blank commands and a repeat of the newest one: "ls", "ls" stores one entry, but "ls",
// "pwd", "ls" stores three. The 101st entry pushes out the oldest. The cursor is not moved here;
// resetHistoryIndex does that.
void SSHService::addToHistory(const QString& command)
{
    if (command.trimmed().isEmpty() || (!m_history.isEmpty() && m_history.constLast() == command))
        return;
    m_history.append(command);
    if (m_history.size() > kHistoryLimit)
        m_history.removeFirst();
}

// Failures come back as text, never as an exception, and leave m_connected as it was. Output
// received before a failure is missing from the returned text but has already been handed to
// commandOutput.
QCoro::Task<QString> SSHService::executeCommand(QString command)
{
    if (!m_connected || !m_hasClient)
        co_return QStringLiteral("Error: Not connected to router");
    addToHistory(command);

    QPointer<SSHService> self = this;
    const std::shared_ptr<SshSession> session = m_session;
    const std::chrono::milliseconds limit = m_limits.command;
    try {
        QString output = co_await onWorker(m_worker, [session, command, limit, self] {
            // A chunk can end in the middle of a UTF-8 character, so the decoder keeps the partial
            // bytes for the next one. Each stream has its own decoder, or half a character from
            // one would be joined to bytes of the other.
            QStringDecoder decoders[2] = {QStringDecoder(QStringDecoder::Utf8), QStringDecoder(QStringDecoder::Utf8)};
            QString all;
            session->run(command, limit, [&](const QByteArray& bytes, bool standardError) {
                const QString text = decoders[standardError ? 1 : 0].decode(bytes);
                // Nothing to report when the chunk held only part of a character.
                if (text.isEmpty())
                    return;
                all += text;
                // The callback runs on the worker, so the signal is queued to the service's thread
                // and emitted there; self is tested again because the service may be gone by then.
                QMetaObject::invokeMethod(
                    self.data(), [self, text, standardError] {
                        if (self)
                            emit self->commandOutput(text, standardError);
                    },
                    Qt::QueuedConnection);
            });
            return all;
        });
        co_return output;
    } catch (const SshError& error) {
        if (error.kind() == SshError::Kind::timeout) {
            sshLog(QStringLiteral("\u2716 Command timeout: ") + error.message());
            co_return QStringLiteral("Error: Command timed out after ") + wholeSeconds(limit);
        }
        sshLog(QStringLiteral("\u2716 Command error: ") + error.message());
        co_return QStringLiteral("Error: ") + error.message();
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        sshLog(QStringLiteral("\u2716 Command error: ") + text);
        co_return QStringLiteral("Error: ") + text;
    }
}

// The cursor counts back from the newest entry, with -1 for the empty prompt. With a, b, c stored,
// the first older step moves it to 0 and returns at(3 - 1 - 0), which is c; two more reach a,
// where it stays. A newer step from 0 goes back to -1 and returns "".
std::optional<QString> SSHService::getHistoryCommand(bool older)
{
    const int n = int(m_history.size());
    if (n == 0)
        return std::nullopt;
    if (older) {
        if (m_historyCursor < n - 1)
            ++m_historyCursor;
    } else {
        if (m_historyCursor < 1) {
            m_historyCursor = -1;
            return QString();
        }
        --m_historyCursor;
    }
    if (m_historyCursor < 0)
        return QString();
    return m_history.at(n - 1 - m_historyCursor);
}

QCoro::Task<void> SSHService::disconnect()
{
    QPointer<SSHService> self = this;
    if (m_hasClient) {
        // A command still running ends now; the close waits behind it on the worker.
        m_session->cancel();
        const std::shared_ptr<SshSession> session = m_session;
        try {
            co_await onWorker(m_worker, [session] { session->close(); });
        } catch (...) {
            // Logging uses no member, so it may come before the check of self. A failed close
            // still ends as disconnected.
            sshLog(QStringLiteral("\u2716 Disconnect error: ") + exceptionText(std::current_exception()));
        }
        if (!self)
            co_return;
    }
    m_connected = false;
    sshLog(QStringLiteral("\u25B6 Disconnected and cleaned up"));
}

}  // namespace kiv
