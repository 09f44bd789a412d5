#pragma once
// A small SMTP client: one connection per send, TLS from the first byte or plain TCP with an
// upgrade through STARTTLS when the server offers it, AUTH LOGIN or PLAIN, one message to one
// recipient, and QUIT at the end whether the send succeeded or not. Certificates are checked
// against the system's authorities plus any the caller adds; errors are never ignored.
//
// send() throws SmtpFailure for what the mail server or the message decided (a refusal, an
// unexpected reply, a time-out, an address check), and std::runtime_error for what the network
// or TLS decided. Failure texts never carry the credentials.

#include "core/network/mime_message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace kiv {

struct SmtpServer {
    QString host;
    int port = 587;
    bool tlsAtOnce = false;      // TLS from the first byte (port 465)
    bool allowInsecure = false;  // a connection that stays without TLS may be used
    // Login; none sends without authentication.
    std::optional<QString> username;
    QString password;
};

class SmtpFailure : public std::runtime_error {
public:
    SmtpFailure(const QString& text, QStringList problems = {})
        : std::runtime_error(text.toStdString()), m_problems(std::move(problems))
    {
    }
    // The message's problems (address checks), empty for a failure of the dialogue.
    const QStringList& problems() const { return m_problems; }

private:
    QStringList m_problems;
};

class SmtpClient {
public:
    static constexpr std::chrono::milliseconds kDefaultStepTimeout{25000};

    explicit SmtpClient(SmtpServer server);

    // The limit for the connection, the greeting and every reply (tests shorten it).
    void setStepTimeout(std::chrono::milliseconds timeout) { m_stepTimeout = timeout; }
    // Authorities trusted besides the system's.
    void addCaCertificates(const QList<QSslCertificate>& certificates) { m_extraAuthorities += certificates; }

    QCoro::Task<void> send(MimeMessage message);

    // The name this machine gives in EHLO: its host name when that is a plain DNS name.
    static QString heloName();

private:
    SmtpServer m_server;
    std::chrono::milliseconds m_stepTimeout = kDefaultStepTimeout;
    QList<QSslCertificate> m_extraAuthorities;
};

}  // namespace kiv
