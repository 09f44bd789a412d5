#pragma once
// The Google Drive settings that the database and router backups share: the service account's
// key (masked) and the Drive folder id, stored as they are typed, trimmed, and tested on request.
// It decides where every database copy goes, so only the owner opens it; anyone else is told
// they lack the permission.

#include "features/backups/models/drive_connection_form.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace kiv {

class LocaleProvider;
class MaskedTextEdit;
class RbacProvider;

class DriveConnectionDialog : public QDialog {
    Q_OBJECT
public:
    DriveConnectionDialog(LocaleProvider& locale, std::shared_ptr<DriveConnectionForm> form, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const std::optional<GDriveTestResult>& result() const { return m_result; }
    MaskedTextEdit* keyField() const { return m_key; }
    QLineEdit* folderField() const { return m_folder; }

    QCoro::Task<void> save();
    QCoro::Task<void> saveAndTest();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<bool> persist();
    void setBusy(bool busy);
    void showResult();

    LocaleProvider& m_locale;
    std::shared_ptr<DriveConnectionForm> m_form;
    bool m_loading = true;
    bool m_busy = false;
    bool m_keyUnreadable = false;
    std::optional<GDriveTestResult> m_result;

    QWidget* m_spinner = nullptr;
    QScrollArea* m_content = nullptr;
    QToolButton* m_closeIcon = nullptr;
    MaskedTextEdit* m_key = nullptr;
    QLineEdit* m_folder = nullptr;
    QFrame* m_banner = nullptr;
    QLabel* m_bannerIcon = nullptr;
    QLabel* m_bannerText = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_test = nullptr;
};

// Completes when the dialog closes; callers read the stored settings again. A non-owner gets the
// no-permission message and no dialog.
QCoro::Task<void> showDriveConnectionDialog(QWidget* parent, LocaleProvider& locale, const RbacProvider& rbac,
                                            std::shared_ptr<DriveConnectionForm> form);

}  // namespace kiv
