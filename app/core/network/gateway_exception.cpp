/*
 * Builds one text from code and message, shared by what() and toString().
 */
#include "gateway_exception.h"

namespace kiv {

namespace {
QString textForm(const QString& code, const QString& message)
{
    return QStringLiteral("GatewayException[") + code + QStringLiteral("]: ") + message;
}
}  // namespace

// The base is initialised first, so its text is built before the strings are moved away.
GatewayException::GatewayException(QString code, QString message)
    : std::runtime_error(textForm(code, message).toStdString()), m_code(std::move(code)), m_message(std::move(message))
{
}

QString GatewayException::toString() const { return textForm(m_code, m_message); }

}  // namespace kiv
