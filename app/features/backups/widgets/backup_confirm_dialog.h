#pragma once
// The backup centre's question before a restore: a title with a warning icon, an amber warning,
// label and value rows, an optional amber note, the question and Cancel beside a red confirm
// button. A click outside does not close it; Escape answers no.

#include <QCoro/QCoroTask>
#include <QDialog>

#include <utility>
#include <vector>

class QPushButton;

namespace kiv {

struct BackupConfirmContent {
    QString title;
    QString warning;
    std::vector<std::pair<QString, QString>> rows;  // label (may be empty), value
    QString note;
    QString question;
    QString cancel;
    QString confirm;
    int width = 400;
};

class BackupConfirmDialog : public QDialog {
    Q_OBJECT
public:
    explicit BackupConfirmDialog(const BackupConfirmContent& content, QWidget* parent = nullptr);
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};

// True only for the confirm button.
QCoro::Task<bool> showBackupConfirmDialog(QWidget* parent, BackupConfirmContent content);

}  // namespace kiv
