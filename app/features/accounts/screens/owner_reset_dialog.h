#pragma once
// The forgotten owner password: a 6-digit code from the maker's cloud service, mailed to the
// owner's stored address, allows a new local password. The address is shown read-only: the
// service resets only the stored owner's.

#include <QCoro/QCoroTask>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

class LocaleProvider;
class PasswordField;

class OwnerResetDialog : public QDialog {
    Q_OBJECT
public:
    OwnerResetDialog(LocaleProvider& locale, const QString& ownerEmail, QWidget* parent);

    bool codeSent() const { return m_codeSent; }
    bool isBusy() const { return m_busy; }

private:
    void applyTexts();
    void setBusy(bool busy);
    void showMessage(const QString& text, bool error);
    QCoro::Task<void> run();

    LocaleProvider& m_locale;
    bool m_codeSent = false;
    bool m_busy = false;

    QLabel* m_title;
    QLabel* m_hint;
    QLabel* m_message;
    QLabel* m_emailLabel;
    QLineEdit* m_email;
    QLabel* m_codeLabel;
    QLineEdit* m_code;
    QLabel* m_newLabel;
    PasswordField* m_newPassword;
    QPushButton* m_cancel;
    QPushButton* m_main;
};

// True when a new owner password was stored (the console is then unlocked).
QCoro::Task<bool> showOwnerResetDialog(QWidget* parent, LocaleProvider& locale, QString ownerEmail);

}  // namespace kiv
