/*
 * Carries the service account key and the folder id between the dialog and their two stores.
 * load() and persist() catch the stores' exceptions and hand them back in the result, so the
 * dialog shows a failure as text instead of catching it.
 */
#include "drive_connection_form.h"

#include "core/config/preferences.h"
#include "core/security/secure_store.h"
#include "features/backups/services/google_drive_backup_service.h"

namespace kiv {

DriveConnectionForm::DriveConnectionForm(SecureStore& secrets, Preferences& preferences,
                                         std::shared_ptr<GoogleDriveBackupService> drive)
    : m_secrets(secrets), m_preferences(preferences), m_drive(std::move(drive))
{
}

QCoro::Task<DriveConnectionForm::Stored> DriveConnectionForm::load()
{
    Stored stored;
    try {
        const SecureRead read = co_await m_secrets.read(GoogleDriveBackupService::kServiceAccountKey);
        // A failed read can arrive as a result or as an exception; both end in keyReadError with
        // the key left empty.
        if (read.isFailed())
            stored.keyReadError = read.error.isEmpty() ? QStringLiteral("the secure store could not be read") : read.error;
        else
            stored.key = read.value;
    } catch (const std::exception& e) {
        stored.keyReadError = QString::fromUtf8(e.what());
    }
    try {
        stored.folderId = m_preferences.getString(GoogleDriveBackupService::kFolderIdKey).value_or(QString());
    } catch (const std::exception&) {
        // An unreadable preference file shows an empty field; saving writes it anew.
    }
    co_return stored;
}

QCoro::Task<std::optional<QString>> DriveConnectionForm::persist(QString key, QString folderId, bool keepStoredKey)
{
    try {
        // The key goes first: if its write throws, the folder id keeps its stored value as well.
        if (!keepStoredKey)
            co_await m_secrets.write(GoogleDriveBackupService::kServiceAccountKey, key.trimmed());
        m_preferences.setString(GoogleDriveBackupService::kFolderIdKey, folderId.trimmed());
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

QCoro::Task<GDriveTestResult> DriveConnectionForm::test() { co_return co_await m_drive->testConnection(); }

}  // namespace kiv
