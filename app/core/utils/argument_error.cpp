/*
 * Builds the exception's full text once, at construction, and keeps the parts for the accessors.
 */
#include "argument_error.h"

#include "dart_format.h"

namespace kiv {

namespace {
std::string describe(double value, const QString& name, const QString& message)
{
    return (QStringLiteral("Invalid argument (") + name + QStringLiteral("): ") + message + QStringLiteral(": ") +
            DartFormat::doubleToString(value))
        .toStdString();
}
}  // namespace

// The base is initialised before the members, so describe() reads both strings before they are
// moved from.
ArgumentError::ArgumentError(double value, QString name, QString message)
    : std::invalid_argument(describe(value, name, message)),
      m_name(std::move(name)),
      m_message(std::move(message)),
      m_value(value)
{
}

}  // namespace kiv
