/*
 * Sends one mail over SMTP and reports a failure as an exception. SmtpClient::send checks the
 * addresses, opens a Session, runs the dialogue from greeting to message, says QUIT and closes
 * before it passes on a stored failure. Session turns socket signals into shared state (received
 * bytes, a closed flag, error texts), and its waits test that state again after each wake-up.
 * Replies carry no mark of the command they answer, so each command has to wait for its reply
 * before the next one is sent.
 */
#include "smtp_client.h"

#include "core/utils/wake_latch.h"

#include <QHostInfo>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace kiv {

namespace {
using SteadyClock = std::chrono::steady_clock;

// A socket still closing goes once its last bytes are out (a QUIT not waited for), or after a
// grace period; never from inside one of its own signals.
struct ClosingDeleter {
    void operator()(QSslSocket* socket) const
    {
        // A socket that is already unconnected will emit no further disconnected signal, so
        // waiting for one would leak it.
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            socket->deleteLater();
            return;
        }
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        // The socket is also the timer's context: if it is deleted earlier, the callback does not
        // run.
        QTimer::singleShot(5000, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
    }
};

struct Reply {
    QString code;        // the three digits
    QStringList lines;   // each line's text after the code
    // Compares prefixes, so "2" accepts every 2xx code while "250" accepts just that one.
    bool startsWith(const QStringList& prefixes) const
    {
        for (const QString& p : prefixes)
            if (code.startsWith(p))
                return true;
        return false;
    }
};

struct Capabilities {
    bool startTls = false;
    QStringList auth;  // upper case
};

// Stands in error texts in place of the login lines sent, so the encoded user name and password
// are not written there.
const QString kCredentials = QStringLiteral("<credentials>");

// What an EHLO reply offers, from the lines after its first.
Capabilities readCapabilities(const Reply& reply)
{
    Capabilities caps;
    // The first line of an EHLO reply is the server's greeting and not a capability.
    for (int i = 1; i < reply.lines.size(); ++i) {
        const QString line = reply.lines.at(i).trimmed().toUpper();
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        if (words.first() == QLatin1String("STARTTLS")) {
            caps.startTls = true;
        } else if (words.first() == QLatin1String("AUTH")) {
            // Appends, because a server may send both the "AUTH" and the "AUTH=" line. A method
            // listed twice does no harm, as the list is only searched.
            caps.auth += words.mid(1);
        } else if (words.first().startsWith(QLatin1String("AUTH="))) {
            // Strips the five characters of "AUTH=": "AUTH=LOGIN PLAIN" leaves LOGIN and PLAIN.
            words.first().remove(0, 5);
            caps.auth += words;
        }
    }
    return caps;
}

// A line holding a single dot ends the message in SMTP, so a dot at a line start is doubled and
// the receiver takes it off again. "a\r\n.b" becomes "a\r\n..b\r\n.\r\n", the closing dot
// included.
QByteArray dotStuffed(const QByteArray& message)
{
    QByteArray out;
    out.reserve(message.size() + 64);
    bool lineStart = true;
    for (const char c : message) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    // The closing dot needs a line of its own. The line end is added only when missing, so a
    // message that has one gets no extra blank line.
    if (!out.endsWith("\r\n"))
        out += "\r\n";
    return out + ".\r\n";
}

// One connection's dialogue: the socket, what it has sent us, and the wake-ups of the waiter.
class Session {
public:
    // The handlers connected here capture this, so a Session must stay where it was built. With
    // the latch as their context they end when it is destroyed.
    Session(std::chrono::milliseconds stepTimeout, const QList<QSslCertificate>& authorities)
        : m_socket(new QSslSocket), m_stepTimeout(stepTimeout)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        // Adds to the default authorities and does not replace them.
        config.addCaCertificates(authorities);
        m_socket->setSslConfiguration(config);
        QSslSocket* raw = m_socket.get();
        QObject::connect(raw, &QSslSocket::readyRead, &m_latch, [this, raw] {
            // One signal may bring half a line or several replies, so bytes are collected here and
            // cut into replies by takeReply.
            m_buffer += raw->readAll();
            m_latch.wake();
        });
        QObject::connect(raw, &QAbstractSocket::connected, &m_latch, [this] { m_latch.wake(); });
        QObject::connect(raw, &QSslSocket::encrypted, &m_latch, [this] { m_latch.wake(); });
        QObject::connect(raw, &QAbstractSocket::disconnected, &m_latch, [this] {
            m_closed = true;
            m_latch.wake();
        });
        QObject::connect(raw, &QAbstractSocket::errorOccurred, &m_latch, [this, raw](QAbstractSocket::SocketError) {
            // Keeps the first error, which is nearest to the cause.
            if (m_error.isEmpty())
                m_error = raw->errorString();
            // A connection that never came up emits no disconnected signal; without this, a
            // refused connect would be noticed only at the timeout.
            if (raw->state() != QAbstractSocket::ConnectedState)
                m_closed = true;
            m_latch.wake();
        });
        QObject::connect(raw, &QSslSocket::sslErrors, &m_latch, [this](const QList<QSslError>& errors) {
            // Never ignored: the handshake fails with them.
            for (const QSslError& e : errors)
                m_sslErrors << e.errorString();
        });
    }

    QCoro::Task<void> open(const QString& host, int port, bool tls)
    {
        m_host = host;
        if (tls)
            m_socket->connectToHostEncrypted(host, quint16(port));
        else
            m_socket->connectToHost(host, quint16(port));
        const QString where = host + QLatin1Char(':') + QString::number(port);
        // Tests the socket's state and not the arrival of a signal, so a connection that stands
        // before the wait begins is not missed. The lambdas refer to this coroutine's locals,
        // which live on while it awaits.
        co_await waitFor([&] { return tls ? m_socket->isEncrypted() : m_socket->state() == QAbstractSocket::ConnectedState; },
                         [&] { return QStringLiteral("Timed out while connecting to ") + where + QLatin1Char('.'); },
                         [&] { return failureText(QStringLiteral("Could not connect to ") + where); }, false);
    }

    QCoro::Task<void> startTls()
    {
        // Anything received before the handshake is dropped, so that plain text sent along with
        // the STARTTLS reply is not taken for a reply inside the encrypted session.
        m_buffer.clear();
        m_socket->startClientEncryption();
        co_await waitFor([&] { return m_socket->isEncrypted(); },
                         [] { return QStringLiteral("Timed out while negotiating TLS."); },
                         [&] { return failureText(QStringLiteral("TLS negotiation failed")); }, false);
    }

    bool isEncrypted() const { return m_socket->isEncrypted(); }
    bool isOpen() const { return !m_closed && m_socket->state() == QAbstractSocket::ConnectedState; }

    void write(const QByteArray& bytes) { m_socket->write(bytes); }
    void command(const QByteArray& line) { write(line + "\r\n"); }

    // The next complete reply. `timeoutText` is what a reply that does not come in time says.
    QCoro::Task<Reply> readReply(QString timeoutText)
    {
        std::optional<Reply> reply;
        // The test itself takes the reply out of the buffer, so it must not run again after it has
        // succeeded; waitFor returns at the first success.
        co_await waitFor([&] { return (reply = takeReply()).has_value(); }, [&] { return timeoutText; },
                         [] { return QStringLiteral("Socket was closed even though a response was expected."); }, true);
        co_return *reply;
    }

    // Sends what is still buffered (a QUIT that is not waited for), then closes.
    void close()
    {
        // flush() writes what it can without blocking, and disconnectFromHost() still lets pending
        // bytes go out. abort() would drop them, so it is used only where no connection stands.
        m_socket->flush();
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->disconnectFromHost();
        else if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->abort();
    }

private:
    QString failureText(const QString& what) const
    {
        QString text = what;
        // Certificate errors say more than the socket's general handshake error, so they take its
        // place.
        if (!m_sslErrors.isEmpty())
            text += QStringLiteral(": ") + m_sslErrors.join(QStringLiteral("; "));
        else if (!m_error.isEmpty())
            text += QStringLiteral(": ") + m_error;
        return text;
    }

    // Waits until `done` holds; throws SmtpFailure with the time-out text, or, when the
    // connection ends first, SmtpFailure (a reply was due) or runtime_error (the network).
    template <typename Done, typename TimeoutText, typename ClosedText>
    QCoro::Task<void> waitFor(Done done, TimeoutText timeoutText, ClosedText closedText, bool replyDue)
    {
        // One deadline covers the whole wait. With a step of 10 s, a wake-up after 4 s leaves 6 s,
        // so a server that sends a few bytes at a time cannot stretch it.
        const auto deadline = SteadyClock::now() + m_stepTimeout;
        for (;;) {
            // Comes before the check for a closed connection: a reply that arrived just before the
            // server hung up is still delivered.
            if (done())
                co_return;
            if (m_closed) {
                if (replyDue)
                    throw SmtpFailure(closedText());
                throw std::runtime_error(closedText().toStdString());
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
            if (left.count() <= 0 || !co_await m_latch.wait(left)) {
                // What was awaited may have arrived together with the timeout, so it is tested a
                // last time.
                if (done())
                    co_return;
                throw SmtpFailure(timeoutText(), {});
            }
        }
    }

    // A whole reply from the buffer, or none yet.
    std::optional<Reply> takeReply()
    {
        // Starts again from the front of the buffer at each call and removes nothing until the
        // last line is there, so an incomplete reply stays for the next try.
        Reply reply;
        qsizetype pos = 0;
        for (;;) {
            const qsizetype end = m_buffer.indexOf('\n', pos);
            if (end < 0)
                return std::nullopt;
            QByteArray line = m_buffer.mid(pos, end - pos);
            if (line.endsWith('\r'))
                line.chop(1);
            pos = end + 1;
            const QString text = QString::fromUtf8(line);
            const bool hasCode = text.size() >= 3 && text.at(0).isDigit() && text.at(1).isDigit() && text.at(2).isDigit();
            if (!hasCode) {
                // The bad line goes before the throw; otherwise the read after QUIT would trip
                // over it again.
                m_buffer.remove(0, pos);
                throw SmtpFailure(QStringLiteral("The server sent a line that is not a reply: ") + text.left(200));
            }
            reply.code = text.left(3);
            // Skips the code and its separator. A line with the code alone gives empty text.
            reply.lines << text.mid(4);
            // A dash after the code announces another line: "250-mail" goes on, "250 AUTH PLAIN"
            // ends the reply, which then has two lines.
            if (text.size() < 4 || text.at(3) != QLatin1Char('-')) {
                m_buffer.remove(0, pos);
                return reply;
            }
        }
    }

    // Declared before the latch and so destroyed after it: the handlers that use this session are
    // gone before ClosingDeleter lets the socket live on for its last bytes.
    std::unique_ptr<QSslSocket, ClosingDeleter> m_socket;
    WakeLatch m_latch;
    std::chrono::milliseconds m_stepTimeout;
    QString m_host;
    // Bytes received but not yet taken as a reply; may hold the beginning of the next one.
    QByteArray m_buffer;
    // Never reset, so a Session serves a single connection.
    bool m_closed = false;
    QString m_error;
    QStringList m_sslErrors;
};

QString serverLines(const Reply& reply, bool withCode)
{
    QStringList lines;
    for (const QString& line : reply.lines)
        lines << QStringLiteral("< ") + (withCode ? reply.code + QLatin1Char(' ') : QString()) + line;
    return lines.join(QLatin1Char('\n'));
}

// The text in after goes into the exception, so callers must pass kCredentials and not the line
// they sent during login.
void expect(const Reply& reply, const QString& after, const QStringList& prefixes)
{
    if (reply.startsWith(prefixes))
        return;
    throw SmtpFailure(after + QStringLiteral(", response did not start with any of: [") +
                      prefixes.join(QStringLiteral(", ")) + QStringLiteral("].\nResponse from server: ") +
                      serverLines(reply, true));
}

// Any 2xx code counts as a successful login.
void expectAccepted(const Reply& reply)
{
    if (reply.code.startsWith(QLatin1Char('2')))
        return;
    throw SmtpFailure(QStringLiteral("Authentication Failed (code: ") + reply.code + QStringLiteral("), response:\n") +
                      serverLines(reply, false));
}

// send() recognizes a timeout by the opening words "Timed out". Changing them here makes it wait a
// second time for a silent server.
QString waitingFor(const QString& command)
{
    return QStringLiteral("Timed out while waiting for a response to ") + command + QLatin1Char('.');
}

// EHLO, and HELO when EHLO is refused (the server then offers AUTH PLAIN and nothing else).
QCoro::Task<Capabilities> greet(Session& session, QByteArray name)
{
    session.command("EHLO " + name);
    const Reply ehlo = co_await session.readReply(waitingFor(QStringLiteral("EHLO")));
    if (ehlo.code.startsWith(QLatin1Char('2')))
        co_return readCapabilities(ehlo);
    session.command("HELO " + name);
    expect(co_await session.readReply(waitingFor(QStringLiteral("HELO"))), QStringLiteral("After sending HELO"),
           {QStringLiteral("2")});
    // startTls stays false here, so a plain connection greeted this way is not upgraded, and
    // dialogue gives up on it unless allowInsecure is set.
    Capabilities caps;
    caps.auth << QStringLiteral("PLAIN");
    co_return caps;
}

QCoro::Task<void> dialogue(Session& session, const SmtpServer& server, const MimeMessage& message)
{
    // A server that expects TLS from the first byte sends no greeting on a plain connection, hence
    // the hint in the second text.
    const Reply greeting = co_await session.readReply(session.isEncrypted()
                                                          ? QStringLiteral("Timed out while waiting for greeting.")
                                                          : QStringLiteral("Timed out while waiting for greeting (try ssl)."));
    expect(greeting, QStringLiteral("After connecting"), {QStringLiteral("220")});

    const QByteArray name = SmtpClient::heloName().toLatin1();
    Capabilities caps = co_await greet(session, name);
    if (!session.isEncrypted() && caps.startTls) {
        session.command("STARTTLS");
        expect(co_await session.readReply(waitingFor(QStringLiteral("STARTTLS"))), QStringLiteral("After sending STARTTLS"),
               {QStringLiteral("220")});
        co_await session.startTls();
        // What was offered before TLS no longer holds; servers often offer AUTH only once the
        // connection is encrypted.
        caps = co_await greet(session, name);
    }
    // Stands before the login and the envelope, so without allowInsecure neither credentials nor
    // mail go over a plain connection.
    if (!session.isEncrypted() && !server.allowInsecure)
        throw SmtpFailure(QStringLiteral("Aborting because connection is not secure"));

    // Without a user name the login is left out and the mail is offered as it is.
    if (server.username) {
        const QByteArray user = server.username->toUtf8();
        const QByteArray password = server.password.toUtf8();
        // LOGIN is preferred when both are offered. It sends the user name and the password as
        // separate base64 lines, each after a 334.
        if (caps.auth.contains(QLatin1String("LOGIN"))) {
            session.command("AUTH LOGIN");
            expect(co_await session.readReply(waitingFor(QStringLiteral("AUTH LOGIN"))),
                   QStringLiteral("After sending AUTH LOGIN"), {QStringLiteral("334")});
            session.command(user.toBase64());
            expect(co_await session.readReply(waitingFor(kCredentials)), QStringLiteral("After sending ") + kCredentials,
                   {QStringLiteral("334")});
            session.command(password.toBase64());
            expectAccepted(co_await session.readReply(waitingFor(kCredentials)));
        } else if (caps.auth.contains(QLatin1String("PLAIN"))) {
            // The PLAIN form is an empty identity, a NUL, the user, a NUL and the password,
            // encoded as one piece. The first NUL is built by length because a string literal
            // would end at it.
            session.command("AUTH PLAIN " + (QByteArray(1, '\0') + user + '\0' + password).toBase64());
            expectAccepted(co_await session.readReply(waitingFor(QStringLiteral("AUTH PLAIN"))));
        } else {
            throw SmtpFailure(QStringLiteral("The server does not support LOGIN or PLAIN authentication method."));
        }
    }

    const QString mailFrom = QStringLiteral("MAIL FROM:<") + message.fromAddress + QLatin1Char('>');
    session.command(mailFrom.toUtf8());
    expect(co_await session.readReply(waitingFor(QStringLiteral("MAIL FROM"))), QStringLiteral("After sending ") + mailFrom,
           {QStringLiteral("250")});
    const QString rcptTo = QStringLiteral("RCPT TO:<") + message.toAddress + QLatin1Char('>');
    session.command(rcptTo.toUtf8());
    // 251 also means accepted: the server will forward the mail for a user who is not local.
    expect(co_await session.readReply(waitingFor(QStringLiteral("RCPT TO"))), QStringLiteral("After sending ") + rcptTo,
           {QStringLiteral("250"), QStringLiteral("251")});
    session.command("DATA");
    expect(co_await session.readReply(waitingFor(QStringLiteral("DATA"))), QStringLiteral("After sending DATA"),
           {QStringLiteral("354")});

    // A new random value for each message makes it practically impossible that the boundary occurs
    // in the content.
    const QByteArray boundary = "=_kiv_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    QByteArray domain = message.fromAddress.section(QLatin1Char('@'), -1).toUtf8();
    // dotStuffed also adds the closing dot, so the 250 awaited next is the server's acceptance of
    // the whole message.
    session.write(dotStuffed(message.toBytes(boundary, domain)));
    expect(co_await session.readReply(waitingFor(QStringLiteral("the message"))),
           QStringLiteral("After sending the message"), {QStringLiteral("250")});
}
}  // namespace

SmtpClient::SmtpClient(SmtpServer server) : m_server(std::move(server)) {}

QString SmtpClient::heloName()
{
    // Allows 1 to 253 characters, starting with a letter or digit. A host called "my_pc" fails
    // because of the underscore and is announced as "localhost".
    static const QRegularExpression kDnsName(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9.-]{0,252})$"));
    const QString name = QHostInfo::localHostName();
    return kDnsName.match(name).hasMatch() ? name : QStringLiteral("localhost");
}

QCoro::Task<void> SmtpClient::send(MimeMessage message)
{
    // Checked before connecting, because the addresses are put into the MAIL FROM and RCPT TO
    // lines as they are.
    if (const QStringList problems = message.addressProblems(); !problems.isEmpty())
        throw SmtpFailure(problems.join(QStringLiteral("; ")), problems);

    Session session(m_stepTimeout, m_extraAuthorities);
    // Outside the try block: when connecting fails there is no dialogue to end with QUIT, and the
    // exception goes straight to the caller.
    co_await session.open(m_server.host, m_server.port, m_server.tlsAtOnce);
    // The failure is stored because QUIT needs co_await, which C++ does not allow inside a catch
    // handler.
    std::exception_ptr failure;
    bool timedOut = false;
    try {
        co_await dialogue(session, m_server, message);
    } catch (const SmtpFailure& e) {
        timedOut = QString::fromUtf8(e.what()).startsWith(QLatin1String("Timed out"));
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // QUIT in every case; a server that has stopped answering is not waited for again.
    if (session.isOpen()) {
        session.command("QUIT");
        if (!timedOut) {
            // The fate of the mail is settled by now, so a missing or odd answer to QUIT must not
            // change the result.
            try {
                co_await session.readReply(waitingFor(QStringLiteral("QUIT")));
            } catch (...) {
            }
        }
    }
    // Runs before the rethrow, so the connection is shut down in an orderly way after a failure
    // too.
    session.close();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace kiv
