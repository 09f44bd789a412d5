/*
 * Marks router session lines as normal or failed with a symbol before the tag, then prints them
 * through debugPrint, so an installed sink receives them too.
 */
#include "kiv_logger.h"

#include "debug_log.h"

namespace kiv {

QString KivLogger::format(const QString& tag, const QString& message, bool isError)
{
    return QLatin1Char('[') + (isError ? QStringLiteral("\u2717") : QStringLiteral("\u00B7")) +
           QLatin1Char(' ') + tag + QLatin1String("] ") + message;
}

void KivLogger::log(const QString& tag, const QString& message, bool isError)
{
    debugPrint(format(tag, message, isError));
}

}  // namespace kiv
