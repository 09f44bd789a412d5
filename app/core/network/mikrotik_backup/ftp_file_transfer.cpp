/*
 * Runs the client side of FTP over two TCP connections, one for commands and one for file data. A
 * channel class turns socket signals into coroutine wake-ups, and its loops read the socket's
 * state again after each one. Download and upload follow the same fixed order: log in, choose
 * binary mode, ask for a data port, connect to it, transfer, then read the closing reply. Refusals
 * are returned on the spot, while socket errors and time-outs are thrown and become error results
 * at the end of each transfer.
 */
#include "ftp_file_transfer.h"

#include "core/network/mikrotik_backup/mikrotik_v6_backup_adapter.h"
#include "core/utils/wake_latch.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpSocket>

#include <memory>
#include <stdexcept>

namespace kiv {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Neither this type nor ChannelTimeout derives from std::exception, so each needs its own catch
// clause; a handler for std::exception does not take them.
struct ChannelSocketError {
    QString text;
};
struct ChannelTimeout {};

// Never negative: once the deadline has passed the wait gets 0 ms. Loops that share one deadline
// thus do not gain time with each wake-up.
milliseconds leftUntil(Clock::time_point deadline)
{
    return std::max(milliseconds{0}, std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

// Throws on invalid bytes instead of putting replacement characters in their place. The exception
// reaches the general handler of the transfer, which reports it as a failed download or upload.
QString decodeStrict(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw std::runtime_error("the server sent a reply that is not UTF-8");
    return text;
}

// One TCP connection of the FTP dialogue (control or data), read and written from coroutines.
class FtpChannel {
public:
    // The handlers only note the end or the error and wake the waiting coroutine; the reading and
    // writing is done in the coroutines themselves.
    FtpChannel() : m_socket(new QTcpSocket)
    {
        QTcpSocket* raw = m_socket.get();
        QObject::connect(raw, &QIODevice::readyRead, &m_latch, [this] { m_latch.wake(); });
        QObject::connect(raw, &QIODevice::bytesWritten, &m_latch, [this] { m_latch.wake(); });
        QObject::connect(raw, &QAbstractSocket::disconnected, &m_latch, [this] {
            m_ended = true;
            m_latch.wake();
        });
        QObject::connect(raw, &QAbstractSocket::errorOccurred, &m_latch, [this, raw] {
            // Keeps the first error, as later ones are often only its consequences.
            if (m_error.isEmpty())
                m_error = raw->errorString();
            // An error that leaves the socket connected does not end the channel.
            if (raw->state() != QAbstractSocket::ConnectedState)
                m_ended = true;
            m_latch.wake();
        });
    }
    ~FtpChannel()
    {
        // Closing the socket below can emit signals, which must no longer reach a channel that is
        // being destroyed.
        QObject::disconnect(m_socket.get(), nullptr, &m_latch, nullptr);
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            // A last command such as QUIT may still be in the buffer. disconnectFromHost sends
            // what is pending before it closes, whereas abort would drop it.
            m_socket->flush();
            m_socket->disconnectFromHost();
        } else {
            m_socket->abort();
        }
        // The event loop deletes the socket later, because deleting it here would cut off bytes
        // that are still being sent.
        m_socket.release()->deleteLater();
    }
    FtpChannel(const FtpChannel&) = delete;
    FtpChannel& operator=(const FtpChannel&) = delete;

    // The time-out covers the whole connection attempt, host lookup included. Running out of time
    // is thrown as a socket error, not as ChannelTimeout, so callers report it as a failed
    // connection.
    QCoro::Task<void> open(QString host, int port, milliseconds timeout)
    {
        const Clock::time_point deadline = Clock::now() + timeout;
        m_socket->connectToHost(host, quint16(port));
        while (m_socket->state() != QAbstractSocket::ConnectedState) {
            if (!m_error.isEmpty() || m_socket->state() == QAbstractSocket::UnconnectedState)
                throw ChannelSocketError{m_error.isEmpty() ? QStringLiteral("Connection refused") : m_error};
            // The state is read again after a time-out, so that a connection made at the last
            // moment still counts. The other waits in this class do the same with their own
            // conditions.
            if (!co_await m_latch.wait(leftUntil(deadline)) && m_socket->state() != QAbstractSocket::ConnectedState)
                throw ChannelSocketError{QStringLiteral("Connection timed out")};
        }
        // From here on m_error holds only what goes wrong on the established connection.
        m_error.clear();
    }

    void send(const QByteArray& line)
    {
        // FTP ends each command with CR LF. The flush tries to send at once instead of waiting for
        // the event loop.
        m_socket->write(line + "\r\n");
        m_socket->flush();
    }

    bool ended() const { return m_ended || m_socket->state() == QAbstractSocket::UnconnectedState; }

    // The next complete reply (a one-line reply, or every line of a multi-line one through the
    // line that begins with its code and a blank), trimmed; what came when the connection ends
    // first. Each next chunk must come within `timeout`.
    QCoro::Task<QString> readReply(milliseconds timeout)
    {
        // Matched against the whole text so far, so only the start of the first line can supply
        // the code.
        static const QRegularExpression codePattern(QStringLiteral("^(\\d{3})[ -]"));
        QString text;
        QByteArray code;
        for (;;) {
            while (m_socket->canReadLine()) {
                const QByteArray line = m_socket->readLine();
                text += decodeStrict(line);
                if (code.isEmpty()) {
                    const QRegularExpressionMatch match = codePattern.match(text);
                    if (match.hasMatch())
                        code = match.captured(1).toLatin1();
                }
                // For "230-Welcome" followed by "230 Logged in" the code is 230. The first line
                // has a hyphen after it, so reading goes on; the second has a blank and completes
                // the reply.
                if (!code.isEmpty() && line.startsWith(code + ' ') && line.endsWith("\r\n"))
                    co_return text.trimmed();
            }
            // Tested after the complete lines are used up, so a reply that came just before the
            // close is still returned whole. The result is empty if nothing was left, and callers
            // must expect that.
            if (ended()) {
                text += decodeStrict(m_socket->readAll());
                co_return text.trimmed();
            }
            if (!co_await m_latch.wait(timeout) && !m_socket->canReadLine() && !ended())
                throw ChannelTimeout{};
        }
    }

    // The next bytes, at most `most`; none once the peer closed and everything was read.
    // Throws ChannelTimeout after `silence` without data.
    QCoro::Task<std::optional<QByteArray>> readChunk(milliseconds silence, qint64 most)
    {
        for (;;) {
            // Buffered bytes come before the test for the end: they stay readable after the peer
            // has closed, and the reverse order would lose the tail of the file.
            if (m_socket->bytesAvailable() > 0)
                co_return m_socket->read(most);
            if (ended())
                co_return std::nullopt;
            if (!co_await m_latch.wait(silence) && m_socket->bytesAvailable() == 0 && !ended())
                throw ChannelTimeout{};
        }
    }

    // Writes everything, then closes and waits until the connection is down.
    QCoro::Task<void> writeAndClose(QByteArray bytes, milliseconds timeout)
    {
        // One deadline for writing and closing together, unlike readChunk, whose limit starts
        // afresh with each wait.
        const Clock::time_point deadline = Clock::now() + timeout;
        m_socket->write(bytes);
        while (m_socket->bytesToWrite() > 0) {
            if (ended())
                throw ChannelSocketError{m_error.isEmpty() ? QStringLiteral("The data connection was closed") : m_error};
            if (!co_await m_latch.wait(leftUntil(deadline)) && m_socket->bytesToWrite() > 0)
                throw ChannelTimeout{};
        }
        // In a passive upload the closed data connection is what tells the server that the file is
        // complete, so this must come before the closing reply is awaited.
        m_socket->disconnectFromHost();
        while (m_socket->state() != QAbstractSocket::UnconnectedState) {
            if (!co_await m_latch.wait(leftUntil(deadline)) && m_socket->state() != QAbstractSocket::UnconnectedState)
                throw ChannelTimeout{};
        }
    }

private:
    std::unique_ptr<QTcpSocket> m_socket;
    WakeLatch m_latch;
    // Set by the signal handlers and not reset, so a channel serves one connection only.
    bool m_ended = false;
    QString m_error;
};

// FTP marks temporary refusals with 4xx and permanent ones with 5xx. An empty reply is not a
// failure by this test.
bool isFailureReply(const QString& reply) { return reply.startsWith(QLatin1Char('4')) || reply.startsWith(QLatin1Char('5')); }

// The reply that closes a transfer: a 4xx/5xx refusal is returned; anything else but 226, a
// closed control connection and a time-out are only logged.
QCoro::Task<std::optional<QString>> closingRefusal(FtpChannel& control, milliseconds timeout, QString unexpectedPrefix,
                                                   QString closedText)
{
    try {
        const QString reply = co_await control.readReply(timeout);
        // readReply returns empty text when the connection ended without a reply. A reply that is
        // not UTF-8 throws past the handler below and makes the transfer fail.
        if (reply.isEmpty())
            mtLogV6(closedText);
        else if (isFailureReply(reply))
            co_return reply;
        else if (!reply.startsWith(QLatin1String("226")))
            mtLogV6(unexpectedPrefix + reply + QStringLiteral(" (non-fatal)."));
    } catch (const ChannelTimeout&) {
        mtLogV6(closedText);
    }
    co_return std::nullopt;
}

template <typename T>
GatewayResult<T> failed(const char* code, const QString& message, GatewayErrorKind kind = GatewayErrorKind::other)
{
    return GatewayResult<T>::err(QString::fromLatin1(code), message, kind);
}

}  // namespace

FtpFileTransfer::FtpFileTransfer(RouterTransferSettings settings) : m_settings(settings) {}

std::optional<int> FtpFileTransfer::pasvPort(const QString& reply)
{
    static const QRegularExpression pattern(QStringLiteral("\\((\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)\\)"));
    const QRegularExpressionMatch match = pattern.match(reply);
    if (!match.hasMatch())
        return std::nullopt;
    // A reply whose last two numbers are 195,80 gives 195 × 256 + 80 = 50000.
    const int port = match.captured(5).toInt() * 256 + match.captured(6).toInt();
    // The numbers are not checked one by one, only the port they make: 256,0 would give 65536 and
    // is rejected, as is 0,0.
    if (port <= 0 || port > 65535)
        return std::nullopt;
    return port;
}

QCoro::Task<GatewayResult<QByteArray>> FtpFileTransfer::download(RouterBackupTarget target, QString fileName,
                                                                 BackupProgressSink progress)
{
    using Result = GatewayResult<QByteArray>;
    const QString host = target.host;
    // A copy, like the host and the by-value parameters, so that the coroutine does not depend on
    // this object after it suspends.
    const RouterTransferSettings s = m_settings;
    const QString where = host + QLatin1Char(':') + QString::number(s.ftpPort);
    try {
        mtLogV6(QStringLiteral("FTP download fallback: connecting ") + where);
        FtpChannel control;
        co_await control.open(host, s.ftpPort, s.connectTimeout);
        co_await control.readReply(s.ftpReplyTimeout);  // the greeting, not checked

        control.send("USER " + target.username.toUtf8());
        QString reply = co_await control.readReply(s.ftpReplyTimeout);
        // 331 asks for the password and 230 means already logged in. PASS is sent in both cases
        // and must itself be answered with 230.
        if (!reply.startsWith(QLatin1String("331")) && !reply.startsWith(QLatin1String("230")))
            co_return failed<QByteArray>("FTP_USER_ERROR", QStringLiteral("FTP USER rejected \u2014 ") + reply);
        control.send("PASS " + target.password.toUtf8());
        reply = co_await control.readReply(s.ftpReplyTimeout);
        if (!reply.startsWith(QLatin1String("230")))
            co_return failed<QByteArray>(
                "FTP_AUTH_FAILED",
                QStringLiteral("FTP authentication failed \u2014 credentials rejected by router FTP service."),
                GatewayErrorKind::auth);
        // Binary mode: in text mode a server may convert line ends, which would damage a binary
        // backup.
        control.send("TYPE I");
        reply = co_await control.readReply(s.ftpReplyTimeout);
        if (!reply.startsWith(QLatin1String("200")))
            co_return failed<QByteArray>("FTP_TYPE_ERROR", QStringLiteral("FTP TYPE I rejected \u2014 ") + reply);
        control.send("PASV");
        reply = co_await control.readReply(s.ftpReplyTimeout);
        if (!reply.startsWith(QLatin1String("227")))
            co_return failed<QByteArray>("FTP_PASV_ERROR", QStringLiteral("FTP PASV rejected \u2014 ") + reply);
        const std::optional<int> dataPort = pasvPort(reply);
        if (!dataPort)
            co_return failed<QByteArray>("FTP_PASV_PARSE", QStringLiteral("Could not parse PASV response: ") + reply);

        // The address in the reply is ignored: a router behind NAT names one we cannot reach.
        mtLogV6(QStringLiteral("FTP PASV data channel: ") + host + QLatin1Char(':') + QString::number(*dataPort));
        auto data = std::make_unique<FtpChannel>();
        // The data connection is opened before the file is requested, since in passive mode the
        // server waits for the client to connect.
        co_await data->open(host, *dataPort, s.connectTimeout);
        control.send("RETR " + fileName.toUtf8());
        reply = co_await control.readReply(s.ftpReplyTimeout);
        // 150 announces that the transfer is about to start, 125 that it starts on a connection
        // already open.
        if (!reply.startsWith(QLatin1String("150")) && !reply.startsWith(QLatin1String("125"))) {
            data.reset();
            co_return failed<QByteArray>("FTP_RETR_ERROR", QStringLiteral("FTP RETR rejected \u2014 ") + reply);
        }

        QByteArray bytes;
        // Chunks of at most one progress step, so that every 64 KiB passed is told.
        while (std::optional<QByteArray> chunk = co_await data->readChunk(s.transferTimeout, kProgressStep)) {
            bytes.append(*chunk);
            const qint64 count = bytes.size();
            // True when this chunk reached or passed a multiple of 65536. A first chunk of 60000
            // gives 60000 < 60000 and stays silent; another 10000 makes 70000, whose remainder
            // 4464 is below 10000, so it is told. No chunk exceeds one step, so it passes at most
            // one multiple.
            if (progress && count % kProgressStep < chunk->size())
                progress(BackupProgressDownloading{host, count, std::nullopt});
        }
        data.reset();
        // A backup without bytes is of no use, so it fails here whatever the closing reply would
        // say.
        if (bytes.isEmpty())
            co_return failed<QByteArray>("FTP_EMPTY", QStringLiteral("FTP download completed but file was empty."));

        // A refusal means the transfer did not complete: the bytes are not the file.
        if (const std::optional<QString> refusal = co_await closingRefusal(
                control, s.ftpReplyTimeout, QStringLiteral("FTP: expected 226, got "),
                QStringLiteral("FTP: control channel closed before 226 (non-fatal).")))
            co_return failed<QByteArray>("FTP_ERROR", QStringLiteral("FTP download failed \u2014 ") + *refusal);
        // The answer to QUIT is not awaited; the channel's destructor closes the connection.
        control.send("QUIT");
        if (progress)
            progress(BackupProgressDownloading{host, bytes.size(), bytes.size()});
        mtLogV6(QStringLiteral("FTP download complete \u2014 ") + QString::number(bytes.size()) +
                QStringLiteral(" B from ") + host);
        co_return Result::success(std::move(bytes));
    } catch (const ChannelSocketError& e) {
        co_return failed<QByteArray>("FTP_SOCKET_ERROR",
                                     QStringLiteral("FTP connection to ") + where + QStringLiteral(" failed \u2014 ") +
                                         e.text + QLatin1Char('.'),
                                     GatewayErrorKind::socket);
    } catch (const ChannelTimeout&) {
        // Reached when either a command reply or the file data stays away too long. The data limit
        // applies to silence between chunks, not to the whole download.
        co_return failed<QByteArray>("FTP_TIMEOUT", QStringLiteral("FTP data transfer timed out."),
                                     GatewayErrorKind::timeout);
    } catch (const std::exception& e) {
        co_return failed<QByteArray>("FTP_ERROR", QStringLiteral("FTP download failed \u2014 ") + QString::fromUtf8(e.what()));
    }
}

// Less strict than the download: the replies to USER and TYPE are read but not judged, so a
// rejected user name shows only at the password step.
QCoro::Task<EmptyResult> FtpFileTransfer::upload(RouterBackupTarget target, QByteArray bytes, QString fileName)
{
    const QString host = target.host;
    const RouterTransferSettings s = m_settings;
    const QString where = host + QLatin1Char(':') + QString::number(s.ftpPort);
    try {
        mtLogV6(QStringLiteral("FTP upload fallback: connecting ") + where);
        FtpChannel control;
        co_await control.open(host, s.ftpPort, s.connectTimeout);
        co_await control.readReply(s.ftpReplyTimeout);  // the greeting, not checked
        control.send("USER " + target.username.toUtf8());
        // The reply must be read even though it is not used; otherwise the next read would take it
        // for the answer to PASS.
        co_await control.readReply(s.ftpReplyTimeout);
        control.send("PASS " + target.password.toUtf8());
        QString reply = co_await control.readReply(s.ftpReplyTimeout);
        if (!reply.startsWith(QLatin1String("230")))
            co_return failed<Nothing>("FTP_AUTH_FAILED", QStringLiteral("FTP upload: authentication failed."),
                                      GatewayErrorKind::auth);
        control.send("TYPE I");
        co_await control.readReply(s.ftpReplyTimeout);
        control.send("PASV");
        reply = co_await control.readReply(s.ftpReplyTimeout);
        // The 227 code is not tested: a refusal normally carries no group of six numbers, so it
        // ends in the parse error below.
        const std::optional<int> dataPort = pasvPort(reply);
        if (!dataPort)
            co_return failed<Nothing>("FTP_PASV_PARSE", QStringLiteral("FTP upload: could not parse PASV \u2014 ") + reply);

        auto data = std::make_unique<FtpChannel>();
        co_await data->open(host, *dataPort, s.connectTimeout);
        control.send("STOR " + fileName.toUtf8());
        reply = co_await control.readReply(s.ftpReplyTimeout);
        if (!reply.startsWith(QLatin1String("150")) && !reply.startsWith(QLatin1String("125"))) {
            data.reset();
            co_return failed<Nothing>("FTP_STOR_ERROR", QStringLiteral("FTP STOR rejected \u2014 ") + reply);
        }
        // Starts only after the server has agreed to take the file. The transfer time-out limits
        // the whole write and close here, so a large file on a slow link must fit into it.
        co_await data->writeAndClose(bytes, s.transferTimeout);
        data.reset();

        // A refusal means the server did not keep the file: a restore would apply something else.
        if (const std::optional<QString> refusal = co_await closingRefusal(
                control, s.ftpReplyTimeout, QStringLiteral("FTP upload: expected 226, got "),
                QStringLiteral("FTP upload: control closed before 226 (non-fatal).")))
            co_return failed<Nothing>("FTP_UPLOAD_ERROR", QStringLiteral("FTP upload failed \u2014 ") + *refusal);
        control.send("QUIT");
        mtLogV6(QStringLiteral("FTP upload complete \u2014 \"") + fileName + QStringLiteral("\" on ") + host);
        co_return EmptyResult::success();
    } catch (const ChannelSocketError& e) {
        co_return failed<Nothing>("FTP_UPLOAD_SOCKET",
                                  QStringLiteral("FTP upload to ") + where + QStringLiteral(" failed \u2014 ") + e.text +
                                      QLatin1Char('.'),
                                  GatewayErrorKind::socket);
    } catch (const ChannelTimeout&) {
        co_return failed<Nothing>("FTP_UPLOAD_TIMEOUT", QStringLiteral("FTP upload timed out after 120s."),
                                  GatewayErrorKind::timeout);
    } catch (const std::exception& e) {
        co_return failed<Nothing>("FTP_UPLOAD_ERROR", QStringLiteral("FTP upload failed \u2014 ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace kiv
