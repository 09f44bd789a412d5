#pragma once
// The state behind the router backup card: the connected router's configuration backups kept as
// files under <Documents>/mikrotik_backups/<router> and as rows of the records store; making,
// restoring and deleting them through the backup port, copying them to Google Drive and back,
// and the daily or weekly automatic backup. One instance for the process, made by the root view.
//
// Everything runs on the UI event loop. One framed operation (create, restore, restore from a
// file, sync, delete) runs at a time; a request while busy is dropped. Expected failures become
// errorMessage or an upload state, never an exception.

#include "core/data/local/tables/local_router_backups_table.h"
#include "core/models/app_settings.h"
#include "core/network/mikrotik_backup/backup_progress.h"
#include "features/accounts/data/approval_targets.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class ClockTimer;
class GoogleDriveBackupService;
class LocalRouterBackupsDao;
class MikrotikBackupAdapterFactory;
class MikrotikBackupPort;
class Preferences;

// The connected router as every router operation takes it.
struct RouterBackupConnection {
    QString host;
    int port = 443;
    QString username;
    QString password;  // never logged
    int routerOsVersion = 7;
};

// Yields the connected router, or nothing while none is connected.
using RouterBackupSource = std::function<std::optional<RouterBackupConnection>()>;

enum class DriveUploadState { idle, uploading, success, failed, notConfigured };

struct MikrotikBackupProviderOptions {
    QString documentsFolder;  // empty: the user's documents folder
    std::shared_ptr<GoogleDriveBackupService> drive;  // none: the process's Drive
    Preferences* preferences = nullptr;  // none: the process's store
};

class MikrotikBackupProvider : public QObject, public RouterBackupApprovalTarget {
    Q_OBJECT
public:
    static inline const QString kTag = QStringLiteral("MikrotikBackupProvider");
    static inline const QString kFrequencyKey = QStringLiteral("mt_auto_backup_frequency");
    static inline const QString kLastAutoKeyPrefix = QStringLiteral("mt_auto_backup_last_");
    static constexpr std::int64_t kTickMs = 300'000;
    static constexpr std::int64_t kFailureBackoffMs = 1'800'000;
    static constexpr qint64 kMaxPickedFileBytes = 67'108'864;
    static inline const QString kTooLargeText =
        QStringLiteral("The selected file is larger than 64 MB — this does not look like a RouterOS backup.");

    using Options = MikrotikBackupProviderOptions;

    MikrotikBackupProvider(std::shared_ptr<MikrotikBackupAdapterFactory> factory,
                           std::shared_ptr<LocalRouterBackupsDao> backups, Options options = {},
                           QObject* parent = nullptr);
    ~MikrotikBackupProvider() override;

    // Keeps the source, then loads the stored frequency and arms the schedule.
    void attachRouterSource(RouterBackupSource source);
    void dispose();

    const std::vector<RouterBackupRecord>& localBackups() const { return m_localBackups; }
    bool isBusy() const { return m_busy; }
    const std::optional<BackupProgress>& lastProgress() const { return m_lastProgress; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    bool isRebooting() const { return m_rebooting; }
    std::optional<int> lastSyncRecovered() const { return m_lastSyncRecovered; }
    const std::optional<QString>& currentRouterIp() const { return m_currentRouterIp; }
    BackupFrequency autoFrequency() const { return m_autoFrequency; }
    DriveUploadState cloudUploadStateFor(std::int64_t backupId) const;
    // Whether the 300 s check is armed (tests and diagnostics).
    bool isAutoTimerArmed() const { return m_autoTimer != nullptr; }
    QString documentsFolder() const { return m_documents; }

    QCoro::Task<void> loadLocalBackups(QString routerIp);
    QCoro::Task<void> createBackup(RouterBackupConnection router, QString backupName, BackupFileType type);
    QCoro::Task<void> pushToCloud(RouterBackupRecord record);
    QCoro::Task<void> syncFromCloud(QString routerIp);
    QCoro::Task<void> restoreBackup(RouterBackupConnection router, std::int64_t backupId);
    QCoro::Task<void> restoreFromFile(RouterBackupConnection router, QByteArray bytes, QString fileName);
    // Deletes the row and its file; never the router's file or the Drive copy.
    QCoro::Task<Result> deleteLocalBackup(std::int64_t backupId) override;
    void setAutoFrequency(BackupFrequency frequency);
    void clearError();

    // The automatic check, as the timer runs it (tests call it directly).
    QCoro::Task<void> runAutoTick();

    // "AP-10-0-0-1_auto_20250304-0506"
    static QString autoBackupName(const QString& host, const QDateTime& localTime);
    // The picked file's name as sent to the router: its base name with every character other
    // than A-Z a-z 0-9 . _ - made "_".
    static QString sanitizedPickedName(const QString& fileName);

signals:
    void changed();

private:
    class ProgressChannel;

    // One framed operation: begin, the body, then the end on every way out.
    QCoro::Task<void> framed(bool withChannel, std::function<QCoro::Task<void>(ProgressChannel*)> body);
    bool beginFrame();
    void endFrame(ProgressChannel* channel);
    void setError(std::optional<QString> text);
    void onProgress(const BackupProgress& event);
    std::shared_ptr<MikrotikBackupPort> resolvePort(int routerOsVersion);
    QCoro::Task<bool> createBody(RouterBackupConnection router, QString backupName, BackupFileType type,
                                 ProgressChannel& channel);
    QCoro::Task<void> restoreBody(RouterBackupConnection router, QByteArray bytes, QString fileName,
                                  ProgressChannel& channel);
    QCoro::Task<int> syncBody(QString routerIp);
    QCoro::Task<Result> deleteBody(std::int64_t backupId);
    // The file written, or the failure's text.
    QCoro::Task<std::optional<QString>> saveFile(QString routerIp, QString fileName, QByteArray bytes,
                                                 QString* savedPath);
    QCoro::Task<void> reloadCurrent();
    void setUploadState(std::int64_t id, DriveUploadState state);
    void applySchedule();
    void armTick();
    Preferences& preferences() const;
    GoogleDriveBackupService& drive() const;
    LocalRouterBackupsDao& dao() const;

    std::shared_ptr<MikrotikBackupAdapterFactory> m_factory;
    std::shared_ptr<LocalRouterBackupsDao> m_backups;
    std::shared_ptr<GoogleDriveBackupService> m_drive;
    Preferences* m_preferences = nullptr;
    QString m_documents;

    std::vector<RouterBackupRecord> m_localBackups;
    bool m_busy = false;
    std::optional<BackupProgress> m_lastProgress;
    std::optional<QString> m_errorMessage;
    bool m_rebooting = false;
    QHash<std::int64_t, DriveUploadState> m_uploadStates;
    std::optional<int> m_lastSyncRecovered;
    std::optional<QString> m_currentRouterIp;
    BackupFrequency m_autoFrequency = BackupFrequency::manual;
    RouterBackupSource m_routerSource;
    std::unique_ptr<ClockTimer> m_autoTimer;
    std::optional<std::int64_t> m_lastAutoFailureMs;
    bool m_disposed = false;
};

}  // namespace kiv
