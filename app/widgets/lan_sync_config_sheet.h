#pragma once
// The phone's link sheet: the link's status, the PC's address and the sync key, and the actions
// Close, Sync Now (while linked) and Connect & Sync. Redrawn whenever the client changes. English
// in every language.

#include <QCoro/QCoroTask>
#include <QDialog>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

class LanSyncClient;
class RootWindowPresenter;

class LanSyncConfigSheet : public QDialog {
    Q_OBJECT
public:
    explicit LanSyncConfigSheet(LanSyncClient& client, QWidget* parent = nullptr);

    QLineEdit* addressField() const { return m_address; }
    QLineEdit* keyField() const { return m_key; }
    QPushButton* syncNowButton() const { return m_syncNow; }
    QPushButton* connectButton() const { return m_connect; }
    QString statusText() const;
    bool isConnecting() const { return m_connecting; }

signals:
    // One press of Connect & Sync has finished (the sheet may have closed).
    void connectFinished();

private:
    void redraw();
    QCoro::Task<void> connectAndSync();

    LanSyncClient& m_client;
    QLabel* m_icon;
    QLabel* m_status;
    QLineEdit* m_address;
    QLineEdit* m_key;
    QPushButton* m_syncNow;
    QPushButton* m_connect;
    bool m_connecting = false;
};

// Opens the sheet over the root window (else the caller's window); completes when it closes.
// Does nothing when neither is there.
QCoro::Task<void> showLanSyncConfigSheet(LanSyncClient& client, const RootWindowPresenter* root, QWidget* context);

}  // namespace kiv
