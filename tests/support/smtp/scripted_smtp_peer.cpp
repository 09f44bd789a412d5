/*
 * Plays the server side of an SMTP session on a loopback port. Each new socket passes through
 * accept(), which resets the session state and sends the greeting; onData() then cuts the incoming
 * bytes into command lines or message bodies. A command goes to the test's respond hook first and
 * to defaultReply() when the hook gives nothing. Buffer and login state belong to the peer, not to
 * the socket, so connections must follow one another, while commands and messages accumulate over
 * all of them.
 */
#include "scripted_smtp_peer.h"

#include "support/routeros/test_certificates.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

namespace kiv::test {

ScriptedSmtpPeer::ScriptedSmtpPeer(bool tls)
{
    if (tls) {
        auto* server = new QSslServer(this);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(TestCertificates::authoritySigned().certificate);
        config.setPrivateKey(TestCertificates::authoritySigned().key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(config);
        // QSslServer queues a socket only after its TLS handshake, and this signal follows the
        // queuing; at newConnection there may be nothing to fetch yet.
        connect(server, &QTcpServer::pendingConnectionAvailable, this, [this, server] {
            while (QTcpSocket* s = server->nextPendingConnection())
                accept(s);
        });
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server->nextPendingConnection())
                accept(s);
        });
    }
    // Port 0 lets the system choose a free port, which port() then reports.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the scripted SMTP peer cannot listen on loopback");
}

ScriptedSmtpPeer::~ScriptedSmtpPeer() = default;

quint16 ScriptedSmtpPeer::port() const { return m_server->serverPort(); }

// Reads greeting at this moment, so a test must set it before the client connects.
void ScriptedSmtpPeer::accept(QTcpSocket* socket)
{
    ++connections;
    m_buffer.clear();
    m_inData = false;
    m_loginStep = 0;
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
    if (!greeting.isEmpty())
        socket->write(greeting);
}

// A read may hold half a line or several, so the loop handles what is complete and leaves the rest
// in the buffer for the next readyRead.
void ScriptedSmtpPeer::onData(QTcpSocket* socket)
{
    m_buffer += socket->readAll();
    for (;;) {
        if (m_inData) {
            // An empty message has no line before its final dot, so that case is matched at the
            // start of the buffer. Otherwise the body keeps its last CRLF: for Hi, CRLF, dot,
            // CRLF, end is 2, four bytes are stored and seven removed.
            qsizetype end = m_buffer.startsWith(".\r\n") ? 0 : m_buffer.indexOf("\r\n.\r\n");
            if (end < 0)
                return;
            messages << (end == 0 ? QByteArray() : m_buffer.left(end + 2));
            m_buffer.remove(0, end == 0 ? 3 : end + 5);
            m_inData = false;
            socket->write(QByteArrayLiteral("250 2.0.0 queued\r\n"));
            continue;
        }
        const qsizetype end = m_buffer.indexOf("\r\n");
        if (end < 0)
            return;
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 2);
        commands << line;
        // A scripted reply bypasses defaultReply(), so the login step does not advance. An empty
        // reply sends nothing, which leaves the client waiting.
        std::optional<QByteArray> reply = respond ? respond(line) : std::nullopt;
        const QByteArray bytes = reply ? *reply : defaultReply(line);
        if (bytes.endsWith(kClose)) {
            socket->write(bytes.chopped(kClose.size()));
            // Bytes already written are still sent before the socket closes.
            socket->disconnectFromHost();
            return;
        }
        socket->write(bytes);
        // Judged by the reply, not the command: a scripted refusal of DATA keeps the peer reading
        // commands.
        if (bytes.startsWith("354"))
            m_inData = true;
        if (line.toUpper() == "QUIT") {
            socket->disconnectFromHost();
            return;
        }
    }
}

QByteArray ScriptedSmtpPeer::defaultReply(const QByteArray& line)
{
    const QByteArray upper = line.toUpper();
    // Checked before the commands, because the two lines after AUTH LOGIN are credentials and may
    // hold any text. Whatever they hold, the login succeeds.
    if (m_loginStep == 1) {
        m_loginStep = 2;
        return QByteArrayLiteral("334 UGFzc3dvcmQ6\r\n");
    }
    if (m_loginStep == 2) {
        m_loginStep = 0;
        return QByteArrayLiteral("235 2.7.0 Authentication successful\r\n");
    }
    if (upper.startsWith("EHLO"))
        return ehloReply;
    if (upper.startsWith("HELO"))
        return QByteArrayLiteral("250 scripted.test\r\n");
    if (upper == "AUTH LOGIN") {
        m_loginStep = 1;
        return QByteArrayLiteral("334 VXNlcm5hbWU6\r\n");
    }
    if (upper.startsWith("AUTH PLAIN"))
        return QByteArrayLiteral("235 2.7.0 Authentication successful\r\n");
    if (upper.startsWith("MAIL FROM") || upper.startsWith("RCPT TO"))
        return QByteArrayLiteral("250 2.1.0 Ok\r\n");
    if (upper == "DATA")
        return QByteArrayLiteral("354 End data with <CR><LF>.<CR><LF>\r\n");
    if (upper == "QUIT")
        return QByteArrayLiteral("221 2.0.0 Bye\r\n");
    return QByteArrayLiteral("502 5.5.2 Error: command not recognized\r\n");
}

}  // namespace kiv::test
