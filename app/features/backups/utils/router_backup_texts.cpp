/*
 * Builds the texts shown for router backups, each from its arguments alone, with the translated
 * wording taken from AppStrings. Both error and progress functions answer nothing when there is
 * nothing to show.
 */
#include "router_backup_texts.h"

#include "core/locale/app_strings.h"
#include "core/utils/dart_format.h"

namespace kiv {

QString kilobyteText(qint64 bytes) { return DartFormat::toStringAsFixed(double(bytes) / 1024.0, 1) + QStringLiteral(" KB"); }

QString backupSizeText(qint64 bytes)
{
    // The unit follows the byte count, not the rounded text: 1,048,575 bytes give "1024.0 KB" and
    // one more gives "1.00 MB".
    if (bytes < 1'048'576)
        return kilobyteText(bytes);
    return DartFormat::toStringAsFixed(double(bytes) / 1'048'576.0, 2) + QStringLiteral(" MB");
}

std::optional<QString> backupProgressLabel(const BackupProgress& event, const AppStrings& s)
{
    if (const auto* e = std::get_if<BackupProgressTriggered>(&event))
        return s.bkmTriggering(e->router);
    // Without a known total only the received amount is shown.
    if (const auto* e = std::get_if<BackupProgressDownloading>(&event))
        return e->total ? s.bkmDownloadingOf(backupSizeText(e->received), backupSizeText(*e->total))
                        : s.bkmDownloadingRecv(backupSizeText(e->received));
    if (const auto* e = std::get_if<BackupProgressUploading>(&event))
        return s.bkmUploadingOf(backupSizeText(e->sent), backupSizeText(e->total));
    if (std::holds_alternative<BackupProgressComplete>(event))
        return s.bkmComplete();
    if (const auto* e = std::get_if<BackupProgressFailed>(&event))
        return s.bkmErrorPrefix(e->message);
    return std::nullopt;
}

QString defaultBackupName(const QString& routerAddress, const QDateTime& localTime)
{
    // Precise to the minute, so two names made for one router within the same minute are equal.
    return QStringLiteral("AP-") + QString(routerAddress).replace(QLatin1Char('.'), QLatin1Char('-')) + QLatin1Char('_') +
           localTime.toString(QStringLiteral("yyyyMMdd-HHmm"));
}

std::optional<QString> backupNameError(const QString& name, const AppStrings& s)
{
    // Trimming serves this test only; surrounding spaces are not removed from the name.
    if (name.trimmed().isEmpty())
        return s.bkmNameEmpty();
    // The characters that Windows refuses in file names; the slashes would also split the name
    // into folders.
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : name)
        if (forbidden.contains(c))
            return s.bkmNameInvalid();
    return std::nullopt;
}

QString pickedFileTypeText(const QString& fileName, const AppStrings& s)
{
    // Judged by the extension alone, in either case; the content is not read.
    return fileName.endsWith(QLatin1String(".rsc"), Qt::CaseInsensitive) ? s.bkmTypeScript() : s.bkmTypeBinary();
}

}  // namespace kiv
