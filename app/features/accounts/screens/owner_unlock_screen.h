#pragma once
// The console's lock: shown at every start where an owner password is set, and again when a
// delegate session ends. The owner unlocks with the password, a delegate signs in instead, or
// the owner sets a new password with a code from the maker's cloud service.

#include "core/domain/accounts/system_user.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace kiv {

class LocaleProvider;
class PasswordField;
class RbacProvider;

class OwnerUnlockScreen : public QWidget {
    Q_OBJECT
public:
    OwnerUnlockScreen(RbacProvider& rbac, LocaleProvider& locale, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    QString errorText() const { return m_error; }
    // The first user of the owner role, else the first user; none while there is none.
    std::optional<SystemUser> owner() const;

    void unlock();
    void delegateSignIn();
    void forgotPassword();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyTexts();
    void refreshOwner();
    void setBusy(bool busy);
    void setError(const QString& error);
    QCoro::Task<void> runUnlock();
    QCoro::Task<void> runDelegateSignIn();
    QCoro::Task<void> runForgot();

    RbacProvider& m_rbac;
    LocaleProvider& m_locale;
    bool m_busy = false;
    QString m_error;  // as shown; the key decides the language
    enum class Error { none, empty, wrong } m_errorKind = Error::none;

    QWidget* m_waiting;
    QWidget* m_card;
    QLabel* m_title;
    QLabel* m_ownerLine;
    QLabel* m_errorBox;
    QLabel* m_passwordLabel;
    PasswordField* m_password;
    QPushButton* m_forgot;
    QPushButton* m_ownerButton;
    QPushButton* m_delegateButton;
    QWidget* m_ownerSpinner;
};

}  // namespace kiv
