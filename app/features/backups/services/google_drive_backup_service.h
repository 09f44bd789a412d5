#pragma once
// The one client of Google Drive. It acts as a service account: every operation signs a JWT
// with the account's RSA key, trades it for an access token at the token endpoint and uses that
// token for its Drive requests. Database copies go to one configured folder (the root folder);
// router backups go to root / "MikroTik_Router_Backups" / <router>. Settings are read again at
// the start of every operation; nothing is cached.
//
// Operations never throw: a failure gives the empty result and one "[GDrive]" log line. No log
// line holds the key, the JWT, the token, the API key or a URL query, and a secure store that
// cannot be read is never taken for an empty one.

#include "core/network/router_http_client.h"
#include "features/backups/services/gdrive_file.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class GoogleDriveBackupService {
public:
    static inline const QString kDriveBaseUrl = QStringLiteral("https://www.googleapis.com");
    static inline const QString kDefaultTokenUri = QStringLiteral("https://oauth2.googleapis.com/token");
    static inline const QString kDriveScope = QStringLiteral("https://www.googleapis.com/auth/drive.file");

    static inline const QString kServiceAccountKey = QStringLiteral("cfg_gdrive_service_account_json");
    static inline const QString kApiKeyKey = QStringLiteral("cfg_gdrive_api_key");
    static inline const QString kFolderIdKey = QStringLiteral("cfg_gdrive_folder_id");

    static inline const QByteArray kBoundary = QByteArrayLiteral("----KivBackupBoundary");
    static inline const QString kFolderMimeType = QStringLiteral("application/vnd.google-apps.folder");
    static inline const QString kDatabaseMimeType = QStringLiteral("application/x-sqlite3");
    static inline const QString kRouterFolderName = QStringLiteral("MikroTik_Router_Backups");

    // How long each kind of request may take.
    struct Timeouts {
        std::chrono::milliseconds token{20'000};
        std::chrono::milliseconds upload{60'000};
        std::chrono::milliseconds folderQuery{15'000};
        std::chrono::milliseconds folderCreate{15'000};
        std::chrono::milliseconds list{15'000};
        std::chrono::milliseconds download{60'000};
        std::chrono::milliseconds testUpload{30'000};
        std::chrono::milliseconds testDelete{15'000};
    };

    enum class Configuration { configured, notConfigured, unreadable };

    explicit GoogleDriveBackupService(QString driveBaseUrl = kDriveBaseUrl, QString defaultTokenUri = kDefaultTokenUri);

    static GoogleDriveBackupService& instance();
    static std::shared_ptr<GoogleDriveBackupService> instanceShared();
    // Tests point the process at their own peer; nullptr restores Google's addresses.
    static void setInstance(std::shared_ptr<GoogleDriveBackupService> service);

    Timeouts& timeouts() { return m_timeouts; }

    // Whether a key and a folder id are stored (their content is not examined); unreadable
    // when the secure store could not be read.
    QCoro::Task<Configuration> configuration();
    QCoro::Task<bool> isConfigured();

    QCoro::Task<std::optional<QString>> uploadSqliteBackup(QByteArray bytes, QString name);
    QCoro::Task<std::optional<QString>> uploadToNestedSubfolder(QByteArray bytes, QString child, QString fileName,
                                                                QString mimeType);
    QCoro::Task<std::vector<GDriveFile>> listBackups();
    QCoro::Task<std::vector<GDriveFile>> listNestedSubfolderFiles(QString child);
    QCoro::Task<std::optional<QByteArray>> downloadBackupBytes(QString fileId);
    QCoro::Task<GDriveTestResult> testConnection();

    // The multipart/related body of an upload.
    static QByteArray multipartBody(const QString& name, const QString& parentId, const QString& mimeType,
                                    const QByteArray& content);
    // A text inside a quoted Drive query value: backslash and apostrophe escaped.
    static QString queryQuoted(const QString& text);
    // A URI component: letters, digits and - _ . ! ~ * ' ( ) stay, the rest is percent-encoded.
    static QByteArray uriComponent(const QString& text);

private:
    struct Call;

    QCoro::Task<std::optional<Call>> begin(QString operation);
    QCoro::Task<std::optional<QString>> bearerToken(Call& call);
    QCoro::Task<HttpReply> send(Call& call, QByteArray method, QByteArray pathAndQuery, HttpHeaders headers,
                                QByteArray body, std::chrono::milliseconds timeout);
    QCoro::Task<HttpReply> upload(Call& call, QString name, QString parentId, QString mimeType, QByteArray content,
                                  std::chrono::milliseconds timeout, bool withLength);
    // Uploads and logs "<logName> success|failed|exception: …"; answers the new file's id.
    QCoro::Task<std::optional<QString>> storeFile(Call& call, QString name, QString parentId, QString mimeType,
                                                  QByteArray bytes, QString logName);
    QCoro::Task<std::optional<QString>> findFolder(Call& call, QString name, QString parentId, int* status);
    QCoro::Task<std::optional<QString>> resolveOrCreateSubfolder(Call& call, QString name, QString parentId);
    QCoro::Task<std::optional<QString>> resolveNestedFolder(Call& call, QString child);
    void log(const Call& call, const QString& message) const;

    QString m_driveBaseUrl;
    QString m_defaultTokenUri;
    Timeouts m_timeouts;
};

}  // namespace kiv
