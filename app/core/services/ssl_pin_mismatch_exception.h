#pragma once
// A connect found a router certificate other than the one pinned for it.

#include <QString>

#include <stdexcept>

namespace kiv {

class SslPinMismatchException : public std::runtime_error {
public:
    explicit SslPinMismatchException(const QString& message)
        : std::runtime_error((QStringLiteral("SslPinMismatchException: ") + message).toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

}  // namespace kiv
