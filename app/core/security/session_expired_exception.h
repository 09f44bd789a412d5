#pragma once
// The operator session has no PIN to offer; the text form is "SessionExpiredException: <message>".

#include <QString>

#include <stdexcept>

namespace kiv {

class SessionExpiredException : public std::runtime_error {
public:
    explicit SessionExpiredException(const QString& message)
        : std::runtime_error(("SessionExpiredException: " + message).toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

}  // namespace kiv
