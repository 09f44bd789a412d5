#pragma once
// What the router backup card asks before it acts: the backup's name, the restore confirmation
// (a stored backup, or a file from the PC), the delete confirmation, and the backup file picker.
// None of them calls the holder; each answers the card.

#include "core/data/local/tables/local_router_backups_table.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

class AppStrings;
class FilePicker;

class BackupNameDialog : public QDialog {
    Q_OBJECT
public:
    BackupNameDialog(const AppStrings& strings, const QString& defaultName, QWidget* parent = nullptr);
    // The trimmed name once "Start Backup" found it valid.
    QString name() const { return m_accepted; }
    QLineEdit* nameField() const { return m_field; }
    QLabel* errorLabel() const { return m_error; }

private:
    void start(const AppStrings& strings);

    QLineEdit* m_field = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_start = nullptr;
    QString m_accepted;
};

// The confirmed, trimmed name; none for Cancel.
QCoro::Task<std::optional<QString>> showBackupNameDialog(QWidget* parent, AppStrings strings, QString defaultName);

QCoro::Task<bool> showRouterRestoreConfirmDialog(QWidget* parent, AppStrings strings, RouterBackupRecord row);
// A file from the PC: its name, its size, and the connected router's major version (none: unknown).
QCoro::Task<bool> showRouterFileRestoreConfirmDialog(QWidget* parent, AppStrings strings, QString fileName,
                                                     qint64 size, std::optional<int> routerOsVersion);
QCoro::Task<bool> showRouterDeleteConfirmDialog(QWidget* parent, AppStrings strings, QString fileName);

struct PickedBackupFile {
    QString name;
    QByteArray bytes;
};
// A ".backup" or ".rsc" file read whole off the UI thread; one above 64 MiB is not read but
// refused with the holder's text. Tells "Could not read the selected file." itself; nothing for
// a cancel.
QCoro::Task<std::optional<PickedBackupFile>> pickRouterBackupFile(FilePicker& picker, AppStrings strings);

}  // namespace kiv
