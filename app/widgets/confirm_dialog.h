#pragma once
// A yes-or-no question: title, text, a cancel and a confirm button. A click outside does not
// close it; Escape answers no.

#include <QCoro/QCoroTask>
#include <QDialog>

class QLabel;
class QPushButton;

namespace kiv {

class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(const QString& title, const QString& text, const QString& cancel, const QString& confirm,
                  QWidget* parent = nullptr);

    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

// True only when the confirm button was pressed.
QCoro::Task<bool> showConfirmDialog(QWidget* parent, QString title, QString text, QString cancel, QString confirm);

}  // namespace kiv
