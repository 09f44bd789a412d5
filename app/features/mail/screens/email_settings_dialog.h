#pragma once
// The owner's form for the outgoing mail server that delivers delegate credentials: it loads the
// stored settings, saves them (a blank password keeps the stored one), saves and sends a test
// message to the owner, or removes them.

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace kiv {

class LocaleProvider;
class NoticeBanner;
class PasswordField;
class RbacProvider;
class SmtpDelegateMailer;

class EmailSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // The form of `rbac`'s mailer; the test message goes to its active user.
    EmailSettingsDialog(RbacProvider& rbac, LocaleProvider& locale, QWidget* parent);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    bool passwordStored() const { return m_passwordStored; }
    // The banner's text and whether it reports a success; empty when none is shown.
    QString bannerText() const { return m_bannerText; }
    bool bannerSuccess() const { return m_bannerSuccess; }

    void save();
    void saveAndTest();
    void removeSettings();

private:
    void applyTexts();
    void updateEnabled();
    void setBanner(const QString& text, bool success);
    void securityChosen(int index);
    QCoro::Task<void> load();
    // Busy meanwhile; an error of the action becomes the error banner.
    QCoro::Task<void> run(std::function<QCoro::Task<void>(QPointer<EmailSettingsDialog>)> action);
    QCoro::Task<bool> saveForm(QPointer<EmailSettingsDialog> self);

    RbacProvider& m_rbac;
    SmtpDelegateMailer& m_mailer;
    LocaleProvider& m_locale;
    bool m_loading = true;
    bool m_busy = false;
    bool m_passwordStored = false;
    int m_security = 1;  // startTls
    QString m_bannerText;
    bool m_bannerSuccess = false;

    QLabel* m_title;
    QWidget* m_loadingView;
    QWidget* m_form;
    QScrollArea* m_scroll;
    QLabel* m_description;
    QLabel* m_hostLabel;
    QLineEdit* m_host;
    QLabel* m_portLabel;
    QLineEdit* m_port;
    QLabel* m_securityLabel;
    QComboBox* m_securityBox;
    QLabel* m_userLabel;
    QLineEdit* m_user;
    QLabel* m_passwordLabel;
    PasswordField* m_password;
    QLabel* m_senderNameLabel;
    QLineEdit* m_senderName;
    QLabel* m_senderEmailLabel;
    QLineEdit* m_senderEmail;
    QLabel* m_blankUser;
    NoticeBanner* m_banner;
    QPushButton* m_remove;
    QPushButton* m_close;
    QPushButton* m_test;
    QPushButton* m_save;
};

QCoro::Task<void> showEmailSettingsDialog(QWidget* parent, RbacProvider& rbac, LocaleProvider& locale);

}  // namespace kiv
