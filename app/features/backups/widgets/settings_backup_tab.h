#pragma once
// The database half of the backup centre: local ZIP archives (create, push to Drive, delete,
// restore), a restore from a database or JSON file on disk or from a Drive copy, a fresh Drive
// copy of the live database, and the automatic archive's frequency. Every restore first checks
// the candidate as the restore will, shows what it replaces and with what, and keeps a copy of
// the live data in Archives before anything is replaced; without that copy nothing is restored.
// Once a restore closed the database, the tab asks for a restart and changes nothing more.

#include "features/backups/services/archive_record.h"
#include "features/backups/services/gdrive_file.h"
#include "features/backups/services/kiv_backup_payload.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace kiv {

class AppDatabase;
class ApprovalService;
class ArchiveBackupService;
class BackupEngine;
class BackupTileDelegate;
class BackupTileModel;
class KivSegmentedSlicer;
class LocaleProvider;
class RbacProvider;
class SettingsProvider;

class SettingsBackupTab : public QWidget {
    Q_OBJECT
public:
    struct Services {
        SettingsProvider& settings;
        RbacProvider& rbac;
        ApprovalService& approvals;
        LocaleProvider& locale;
        ArchiveBackupService& archives;
        std::function<std::shared_ptr<AppDatabase>()> database;
        QString databaseFile;
        // Called on every engine the tab makes (tests make its file swap fail).
        std::function<void(BackupEngine&)> prepareEngine{};
    };
    explicit SettingsBackupTab(Services services, QWidget* parent = nullptr);

    bool isCloudView() const { return m_cloudView; }
    BackupTileModel* archiveModel() const { return m_archiveModel; }
    BackupTileModel* cloudModel() const { return m_cloudModel; }
    BackupTileDelegate* archiveDelegate() const { return m_archiveDelegate; }
    BackupTileDelegate* cloudDelegate() const { return m_cloudDelegate; }
    QListView* archiveList() const { return m_archiveList; }
    QListView* cloudList() const { return m_cloudList; }
    const std::vector<ArchiveRecord>& archives() const { return m_archives; }
    // Whether a restore closed the database: nothing more may change it.
    bool isBlocked() const;
    // What the restart banner says now (naming the kept copy).
    QString restartText() const;
    void setView(bool cloud);

    QCoro::Task<void> refreshLocalArchives();
    QCoro::Task<void> runManualArchive();
    QCoro::Task<void> pushArchiveToCloud(QString path);
    QCoro::Task<void> deleteArchive(QString path);
    QCoro::Task<void> restoreArchive(QString path);
    QCoro::Task<void> importLocal();
    QCoro::Task<void> refreshCloudList();
    QCoro::Task<void> restoreFromCloud(QString fileId);
    QCoro::Task<void> uploadCloud();

    // "kiv_backup_20240305_1407.kivdb"
    static QString cloudCopyName(const QDateTime& localTime);

Q_SIGNALS:
    // A restore closed the database; the text asks for a restart and names the kept copy.
    void restartRequired(const QString& text);

private:
    struct Candidate {
        enum class Kind { bytes, zipFile, payload } kind = Kind::bytes;
        QString name;
        QDateTime date;
        qint64 size = 0;
        QByteArray bytes;
        QString path;  // where `bytes` were read, when they are a picked file's own
        QString zipPath;
        std::optional<KivBackupPayload> payload;
    };
    QCoro::Task<void> confirmAndRestore(Candidate candidate, QString refusedText, QString successText, int successMs);
    QCoro::Task<void> restoreFromJsonText(QString name, QDateTime date, qint64 size, QString text, bool fromCloud);
    void onArchiveAction(const QString& key, const QString& action);
    void onCloudAction(const QString& key, const QString& action);
    void snack(const QString& text, const QColor& colour, int ms = 3000);
    void applyTexts();
    void refreshState();
    void announceRestart(bool replaced);
    bool m_swapFailed = false;

    Services m_s;
    bool m_cloudView = false;
    std::vector<ArchiveRecord> m_archives;
    bool m_loadingArchives = false;
    bool m_creating = false;
    bool m_restoringFromFile = false;
    std::optional<QString> m_pushing;
    std::vector<GDriveFile> m_cloudFiles;
    bool m_loadingCloud = false;
    bool m_uploading = false;
    bool m_restoringFromCloud = false;
    bool m_restoring = false;
    std::optional<QString> m_lastUploadedId;
    QString m_safetyCopy;

    KivSegmentedSlicer* m_switch = nullptr;
    QStackedWidget* m_bodies = nullptr;
    QLabel* m_freqLabel = nullptr;
    QComboBox* m_frequency = nullptr;
    QLabel* m_localTitle = nullptr;
    QLabel* m_archivesLoading = nullptr;
    QListView* m_archiveList = nullptr;
    BackupTileModel* m_archiveModel = nullptr;
    BackupTileDelegate* m_archiveDelegate = nullptr;
    QLabel* m_noArchives = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_restoreFile = nullptr;
    QBoxLayout* m_localBar = nullptr;
    QLabel* m_cloudTitle = nullptr;
    QPushButton* m_refresh = nullptr;
    QListView* m_cloudList = nullptr;
    BackupTileModel* m_cloudModel = nullptr;
    BackupTileDelegate* m_cloudDelegate = nullptr;
    QLabel* m_noCloud = nullptr;
    QLabel* m_lastUploaded = nullptr;
    QPushButton* m_upload = nullptr;
    QStackedWidget* m_bars = nullptr;
};

}  // namespace kiv
