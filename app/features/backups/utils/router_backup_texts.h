#pragma once
// What the router backup card and its dialogs compute from the holder's state: sizes, the
// progress label, the default backup name and the name check.

#include "core/network/mikrotik_backup/backup_progress.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kiv {

class AppStrings;

// Below 1,048,576 bytes "<kB, one decimal> KB", from there "<MB, two decimals> MB".
QString backupSizeText(qint64 bytes);
// "<bytes / 1,024, one decimal> KB" (a file picked on the PC).
QString kilobyteText(qint64 bytes);
// The progress banner's label; none for the restore-applied event (the reboot banner shows then).
std::optional<QString> backupProgressLabel(const BackupProgress& event, const AppStrings& strings);
// "AP-192-168-88-1_20260901-1430"
QString defaultBackupName(const QString& routerAddress, const QDateTime& localTime);
// The error text of a backup name, or none when it is valid.
std::optional<QString> backupNameError(const QString& name, const AppStrings& strings);
// The type row of a picked file: ".rsc (script export)" for a name ending ".rsc" in any case.
QString pickedFileTypeText(const QString& fileName, const AppStrings& strings);

}  // namespace kiv
