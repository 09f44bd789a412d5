#pragma once
// The two kinds of router configuration backup: the binary backup (".backup") and the
// configuration exported as a script (".rsc"). The member name is what the records store keeps.

#include <QString>

#include <optional>

namespace kiv {

enum class BackupFileType { binary, script };

// "binary" or "script".
QString backupFileTypeName(BackupFileType type);
// The member for a stored name; none for any other text.
std::optional<BackupFileType> backupFileTypeFromName(const QString& name);
// ".backup" or ".rsc".
QString backupFileExtension(BackupFileType type);
// "BackupFileType.binary"
QString backupFileTypeText(BackupFileType type);

}  // namespace kiv
