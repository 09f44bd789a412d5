/*
 * Appends readable blocks about unhandled errors to a file on the desktop. append takes the
 * current time, formatBlock lays out the text, and the file is opened and closed again for each
 * block.
 */
#include "crash_log.h"

#include "core/utils/clock.h"

#include <QDateTime>
#include <QFile>

namespace kiv {

QString CrashLog::filePath()
{
    QString base = qEnvironmentVariable("USERPROFILE");
    if (!qEnvironmentVariableIsSet("USERPROFILE"))
        base = qEnvironmentVariableIsSet("HOME") ? qEnvironmentVariable("HOME") : QStringLiteral(".");
    return base + QStringLiteral("/Desktop/kiv_crash.log");
}

QString CrashLog::formatLocalIso(std::int64_t micros)
{
    // Rounds down for times before 1970 too, so the remainder stays within 0 to 999. For -1 this
    // gives ms = -1 and extraMicros = 999, where plain division would give 0 and -1.
    const std::int64_t ms = micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
    const int extraMicros = int(micros - ms * 1000);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Padded to three digits because they continue the milliseconds: .123 and 5 extra microseconds
    // must read .123005, not .1235.
    if (extraMicros != 0)
        text += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    return text;
}

QString CrashLog::formatBlock(std::int64_t micros, const QString& error, const std::optional<QString>& library,
                              const std::optional<QString>& stack)
{
    QString block;
    block += QLatin1Char('[') + formatLocalIso(micros) + QLatin1String("]\n");
    block += QLatin1String("EXCEPTION: ") + error + QLatin1Char('\n');
    block += QLatin1String("LIBRARY: ") + library.value_or(QStringLiteral("null")) + QLatin1Char('\n');
    block += QLatin1String("STACK:\n") + stack.value_or(QStringLiteral("null")) + QLatin1Char('\n');
    block += QString(80, QLatin1Char('-')) + QLatin1Char('\n');
    return block;
}

void CrashLog::append(const QString& error, const std::optional<QString>& library, const std::optional<QString>& stack)
{
    // handleUiError calls this before it reports and alerts, so an exception escaping here would
    // cost both. If the file cannot be opened, the block is dropped.
    try {
        QFile file(filePath());
        if (!file.open(QIODevice::Append | QIODevice::WriteOnly))
            return;
        file.write(formatBlock(clock().nowUs(), error, library, stack).toUtf8());
        file.flush();
    } catch (...) {
    }
}

}  // namespace kiv
