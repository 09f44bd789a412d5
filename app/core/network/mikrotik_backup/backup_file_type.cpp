/*
 * Converts the backup kinds to and from their stored names and gives their file extensions.
 */
#include "backup_file_type.h"

namespace kiv {

QString backupFileTypeName(BackupFileType type)
{
    return type == BackupFileType::binary ? QStringLiteral("binary") : QStringLiteral("script");
}

// The match is exact and case-sensitive: "Binary" gives none. Both name functions must keep the
// same two words, or stored records no longer resolve.
std::optional<BackupFileType> backupFileTypeFromName(const QString& name)
{
    if (name == QLatin1String("binary"))
        return BackupFileType::binary;
    if (name == QLatin1String("script"))
        return BackupFileType::script;
    return std::nullopt;
}

QString backupFileExtension(BackupFileType type)
{
    return type == BackupFileType::binary ? QStringLiteral(".backup") : QStringLiteral(".rsc");
}

QString backupFileTypeText(BackupFileType type) { return QStringLiteral("BackupFileType.") + backupFileTypeName(type); }

}  // namespace kiv
