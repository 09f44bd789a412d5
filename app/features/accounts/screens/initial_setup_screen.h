#pragma once
// The first run: no system user exists yet. The owner registers with a full name, an e-mail and
// the owner password; the console is then unlocked and the first-run guard shows the home screen.

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

class BusySpinner;
class LocaleProvider;
class PasswordField;
class RbacProvider;

class InitialSetupScreen : public QWidget {
    Q_OBJECT
public:
    InitialSetupScreen(RbacProvider& rbac, LocaleProvider& locale, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    void submit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyTexts();
    void showErrors();
    void setBusy(bool busy);
    QCoro::Task<void> createOwner();

    RbacProvider& m_rbac;
    LocaleProvider& m_locale;
    bool m_busy = false;
    bool m_validated = false;

    QLabel* m_product;
    QLabel* m_headline;
    QLabel* m_explanation;
    QLabel* m_nameLabel;
    QLabel* m_emailLabel;
    QLabel* m_passwordLabel;
    QLabel* m_confirmLabel;
    QLineEdit* m_name;
    QLineEdit* m_email;
    PasswordField* m_password;
    PasswordField* m_confirm;
    QLabel* m_nameError;
    QLabel* m_emailError;
    QLabel* m_passwordError;
    QLabel* m_confirmError;
    QLabel* m_roleNote;
    QPushButton* m_submit;
    BusySpinner* m_spinner;
};

}  // namespace kiv
