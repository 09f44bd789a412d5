#pragma once
// What the Drive connection dialog reads and stores: the service account's key in the secure
// store and the Drive folder id in the preferences (the keys the Drive client reads), both
// trimmed; and the connection test. A key that could not be read is never overwritten by the
// empty field that stands in for it: only an edit replaces it.

#include "features/backups/services/gdrive_file.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace kiv {

class GoogleDriveBackupService;
class Preferences;
class SecureStore;

class DriveConnectionForm {
public:
    DriveConnectionForm(SecureStore& secrets, Preferences& preferences, std::shared_ptr<GoogleDriveBackupService> drive);

    struct Stored {
        QString key;
        QString folderId;
        // The secure store could not be read: the field is empty, the stored key unknown.
        std::optional<QString> keyReadError;
    };
    QCoro::Task<Stored> load();
    // Stores both values trimmed; with `keepStoredKey` the key is left as it is stored. Gives the
    // failure's text, or none.
    QCoro::Task<std::optional<QString>> persist(QString key, QString folderId, bool keepStoredKey);
    QCoro::Task<GDriveTestResult> test();

private:
    SecureStore& m_secrets;
    Preferences& m_preferences;
    std::shared_ptr<GoogleDriveBackupService> m_drive;
};

}  // namespace kiv
