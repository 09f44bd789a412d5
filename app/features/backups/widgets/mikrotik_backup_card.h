#pragma once
// The router half of the backup centre: the connected router's stored configuration backups and
// their Drive copies, with create, restore (stored or from a file), delete (through the approval
// guard), push to Drive, recover from Drive and the automatic backup frequency. Everything it
// shows is the holder's state, re-read on each of its changes and on the router's; its own is
// the view (local or cloud). Locked while the holder is busy or the router reboots.

#include "features/backups/data/mikrotik_backup_provider.h"

#include <QCoro/QCoroTask>
#include <QFrame>

#include <memory>

class QBoxLayout;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QToolButton;

namespace kiv {

class ApprovalService;
class BackupTileDelegate;
class BackupTileModel;
class BusySpinner;
class FilePicker;
class KivSegmentedSlicer;
class LocaleProvider;
class RbacProvider;

class MikrotikBackupCard : public QFrame {
    Q_OBJECT
public:
    struct Services {
        MikrotikBackupProvider& provider;
        RbacProvider& rbac;
        ApprovalService& approvals;
        LocaleProvider& locale;
        std::shared_ptr<FilePicker> filePicker;
        // The connected router (none while disconnected), read on every rebuild.
        RouterBackupSource router;
        // Emits changed() when the router connection changes; may be null.
        QObject* routerNotifier = nullptr;
    };
    explicit MikrotikBackupCard(Services services, QWidget* parent = nullptr);

    bool isCloudView() const { return m_cloudView; }
    bool isLocked() const;
    BackupTileModel* model() const { return m_model; }
    BackupTileDelegate* delegate() const { return m_delegate; }
    QListView* list() const { return m_list; }

    // The flows, as the controls start them (tests call them too).
    QCoro::Task<void> createFlow();
    QCoro::Task<void> restoreFlow(std::int64_t backupId);
    QCoro::Task<void> restoreFromFileFlow();
    QCoro::Task<void> deleteFlow(std::int64_t backupId);
    QCoro::Task<void> pushFlow(std::int64_t backupId);
    QCoro::Task<void> syncFlow();

public Q_SLOTS:
    // Re-reads the holder and the router.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    RouterBackupConnection connection() const;
    const RouterBackupRecord* row(std::int64_t id) const;
    void onAction(const QString& key, const QString& action);
    void applyTexts();
    void setView(bool cloud);
    void placeActionBar();

    Services m_s;
    bool m_cloudView = false;
    bool m_connected = false;
    QString m_address;
    QString m_loadedAddress;
    bool m_phoneLandscape = false;

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QFrame* m_reboot = nullptr;
    QLabel* m_rebootTitle = nullptr;
    QLabel* m_rebootBody = nullptr;
    QFrame* m_progress = nullptr;
    BusySpinner* m_spinner = nullptr;
    QLabel* m_progressText = nullptr;
    QFrame* m_error = nullptr;
    QLabel* m_errorText = nullptr;
    QToolButton* m_dismiss = nullptr;
    KivSegmentedSlicer* m_switch = nullptr;
    QWidget* m_freqRow = nullptr;
    QLabel* m_freqLabel = nullptr;
    QComboBox* m_frequency = nullptr;
    QLabel* m_section = nullptr;
    QListView* m_list = nullptr;
    BackupTileModel* m_model = nullptr;
    BackupTileDelegate* m_delegate = nullptr;
    QLabel* m_empty = nullptr;
    QLabel* m_notConnected = nullptr;
    QWidget* m_localBar = nullptr;
    QBoxLayout* m_localBarLayout = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_restoreFile = nullptr;
    QWidget* m_cloudBar = nullptr;
    QPushButton* m_sync = nullptr;
};

}  // namespace kiv
