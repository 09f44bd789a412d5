#pragma once
// A delegated account signs in with its e-mail and password, asks for a new temporary password
// by mail, or replaces a temporary password by its own. The checks, the throttle and the reset
// belong to RbacProvider; the dialog sequences them and starts the delegate session. In the
// phone preview it can also remember the sign-in on the device.

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>


class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

class LocaleProvider;
class PasswordField;
class RbacProvider;
struct DelegatedAccount;

class DelegateSignInDialog : public QDialog {
    Q_OBJECT
public:
    enum class Step { signIn, forgot, change };

    DelegateSignInDialog(RbacProvider& rbac, LocaleProvider& locale, const QString& initialEmail, bool phoneLayout,
                         QWidget* parent);

    Step step() const { return m_step; }
    bool isBusy() const { return m_busy; }
    QString errorText() const;
    QString infoText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTexts();
    void goTo(Step step, const QString& info = {});
    void setBusy(bool busy);
    void setTexts(const QString& error, const QString& info);
    void primary();
    void secondary();
    // Runs one action: busy meanwhile, its error shown as the error text; nothing after a close.
    QCoro::Task<void> guard(std::function<QCoro::Task<void>(QPointer<DelegateSignInDialog>)> action);
    QCoro::Task<void> signIn(QPointer<DelegateSignInDialog> self);
    QCoro::Task<void> forgot(QPointer<DelegateSignInDialog> self);
    QCoro::Task<void> changePassword(QPointer<DelegateSignInDialog> self);
    void complete(const DelegatedAccount& account, const QString& password);

    RbacProvider& m_rbac;
    LocaleProvider& m_locale;
    const bool m_phoneLayout;
    Step m_step = Step::signIn;
    bool m_busy = false;
    QString m_error;
    QString m_info;

    QLabel* m_title;
    QLabel* m_hint;
    QLabel* m_emailLabel;
    QLineEdit* m_email;
    QLabel* m_passwordLabel;
    PasswordField* m_password;
    QWidget* m_optionsRow;
    QCheckBox* m_remember;
    QLabel* m_rememberLabel;
    QPushButton* m_forgot;
    QLabel* m_newLabel;
    PasswordField* m_newPassword;
    QLabel* m_confirmLabel;
    PasswordField* m_confirm;
    QLabel* m_rule;
    QLabel* m_infoLabel;
    QLabel* m_errorLabel;
    QPushButton* m_second;
    QPushButton* m_primary;
};

// True only when a delegate session was started.
QCoro::Task<bool> showDelegateSignInDialog(QWidget* parent, RbacProvider& rbac, LocaleProvider& locale,
                                           std::optional<QString> initialEmail = std::nullopt);

}  // namespace kiv
