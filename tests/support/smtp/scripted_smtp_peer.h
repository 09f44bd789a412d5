#pragma once
// A mail server on loopback that says what a test tells it to, for what no real server does: a
// silent greeting, a refused EHLO, no LOGIN or PLAIN, a close in the middle of a reply, an odd
// code. It runs on the test's event loop. Without instructions it is a plain sink that accepts
// everything and offers AUTH LOGIN PLAIN and no STARTTLS.

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace kiv::test {

class ScriptedSmtpPeer : public QObject {
public:
    // Ends a reply: what comes before it is sent, then the connection is closed.
    static inline const QByteArray kClose = QByteArrayLiteral("<close>");

    // TLS from the first byte, with a certificate of the test authority, when `tls` is set.
    explicit ScriptedSmtpPeer(bool tls = false);
    ~ScriptedSmtpPeer() override;

    quint16 port() const;

    // Sent on connect; empty says nothing.
    QByteArray greeting = QByteArrayLiteral("220 scripted.test ESMTP\r\n");
    QByteArray ehloReply = QByteArrayLiteral("250-scripted.test\r\n250 AUTH LOGIN PLAIN\r\n");
    // Asked first for every command line (without its CRLF); nothing lets the sink answer.
    std::function<std::optional<QByteArray>(const QByteArray& line)> respond;

    // Every command line received, and every message as it came after DATA (still dot-stuffed,
    // without the final ".").
    QList<QByteArray> commands;
    QList<QByteArray> messages;
    int connections = 0;

private:
    void accept(QTcpSocket* socket);
    void onData(QTcpSocket* socket);
    QByteArray defaultReply(const QByteArray& line);

    QTcpServer* m_server = nullptr;
    QByteArray m_buffer;
    bool m_inData = false;
    int m_loginStep = 0;  // 1 after AUTH LOGIN, 2 after the user name
};

}  // namespace kiv::test
