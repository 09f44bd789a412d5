#pragma once
// The few router failures that are thrown instead of answered: a full request queue
// ("QUEUE_FULL") and an unsupported RouterOS version for remote backup ("UNSUPPORTED_VERSION").

#include <QString>

#include <stdexcept>

namespace kiv {

class GatewayException : public std::runtime_error {
public:
    GatewayException(QString code, QString message);

    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    // "GatewayException[<code>]: <message>"
    QString toString() const;

private:
    QString m_code;
    QString m_message;
};

}  // namespace kiv
