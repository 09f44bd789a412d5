#pragma once
// A connect found a router certificate other than the one pinned for it. It names the host and
// port whose pin refused the certificate, so that a re-trust forgets exactly that pin (a v6
// router's API port has a pin of its own beside its REST port's).

#include <QString>

#include <stdexcept>

namespace kiv {

class SslPinMismatchException : public std::runtime_error {
public:
    SslPinMismatchException(const QString& message, const QString& host, int port)
        : std::runtime_error((QStringLiteral("SslPinMismatchException: ") + message).toStdString()),
          m_message(message),
          m_host(host),
          m_port(port)
    {
    }
    const QString& message() const { return m_message; }
    const QString& host() const { return m_host; }
    int port() const { return m_port; }

private:
    QString m_message;
    QString m_host;
    int m_port = 0;
};

}  // namespace kiv
