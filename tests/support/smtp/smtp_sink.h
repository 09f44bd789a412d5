#pragma once
// A real mail server for tests: Debian's aiosmtpd, started by smtp_sink.py on a free loopback
// port. TLS at once or through STARTTLS with a certificate of the test authority, or plain;
// LOGIN and PLAIN checked against one user when one is given; every message kept as received,
// with its headers and body parts decoded by Python's e-mail package.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <vector>

namespace kiv::test {

class SmtpSink {
public:
    enum class Mode { ssl, startTls, plain };

    // Throws when the server does not come up.
    // With `plainOnly`, AUTH LOGIN is not offered.
    explicit SmtpSink(Mode mode, const QString& user = {}, const QString& password = {}, bool plainOnly = false);
    ~SmtpSink();

    quint16 port() const { return m_port; }
    // The messages kept so far, in the order they came: mail_from, rcpt_tos, mechanism, login,
    // tls, header_names, subject, from, from_name, from_address, to, content_type, plain, html.
    std::vector<nlohmann::json> messages() const;
    QByteArray raw(int index) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

}  // namespace kiv::test
