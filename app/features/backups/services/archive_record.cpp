/*
 * Turns an archive's size and time into the short texts that lists show; its two-digit padding
 * also serves the archive file names.
 */
#include "archive_record.h"

#include "core/utils/dart_format.h"

namespace kiv {

QString ArchiveRecord::pad(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString ArchiveRecord::formatSize(std::int64_t bytes)
{
    // Steps of 1024: 1023 stays "1023B", 1536 / 1024 gives "1.5KB" and 2097152 gives "2.00MB".
    // Larger sizes stay in MB.
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral("B");
    if (bytes < 1024 * 1024)
        return DartFormat::toStringAsFixed(double(bytes) / 1024, 1) + QStringLiteral("KB");
    return DartFormat::toStringAsFixed(double(bytes) / (1024 * 1024), 2) + QStringLiteral("MB");
}

QString ArchiveRecord::dateFormatted() const
{
    const QDate day = date.date();
    const QTime time = date.time();
    return QString::number(day.year()) + QLatin1Char('-') + pad(day.month()) + QLatin1Char('-') + pad(day.day()) +
           QLatin1Char(' ') + pad(time.hour()) + QLatin1Char(':') + pad(time.minute());
}

}  // namespace kiv
