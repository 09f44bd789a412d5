#pragma once
// "/router_connection": the owner connects with typed settings (and re-trusts a renewed router
// certificate); a delegate with the router right connects with the stored settings, stores a
// first set and asks the owner's approval for later changes. The form, flags and operations live
// in RouterConnectionScreenState; this page draws them and follows the router holder.

#include "features/accounts/data/approval_context.h"
#include "providers/router_connection_screen_state.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace kiv {

class BusySpinner;
class CredentialVault;
class LocaleProvider;
class Navigator;
class PremiumEnterpriseCard;
class RbacProvider;
class RouterConfigProvider;
class TofuCertificateStore;

class RouterConnectionScreen : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // The stored router settings; none: nothing is read or stored.
        std::shared_ptr<CredentialVault> vault;
        // The certificate pins; without them no certificate can be re-trusted.
        std::shared_ptr<TofuCertificateStore> pins;
        // None: the root window's floating messages.
        std::shared_ptr<ApprovalMessageSink> approvalMessages;
    };

    // The page for users who may act with the router right, the access-denied page for others.
    static QWidget* create(RouterConfigProvider& router, const RbacProvider& rbac, LocaleProvider& locale,
                           Navigator& navigator, Services services = {});

    RouterConnectionScreen(RouterConfigProvider& router, LocaleProvider& locale, Navigator* navigator,
                           Services services = {}, QWidget* parent = nullptr);
    ~RouterConnectionScreen() override;

    RouterConnectionScreenState& state() { return *m_state; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void applyTexts();
    void refresh();
    void fitCardHeight();
    void showMessage(const QString& text, RouterConnectionScreenState::Tone tone, bool bookmark, int durationMs);
    QCoro::Task<void> confirmReset();
    void run(QCoro::Task<void> task);

    RouterConfigProvider& m_router;
    LocaleProvider& m_locale;
    Navigator* m_navigator;
    RouterConnectionScreenState* m_state;

    QScrollArea* m_scroll = nullptr;
    QLabel* m_headerTitle = nullptr;
    QLabel* m_statusDot = nullptr;
    QLabel* m_statusWord = nullptr;
    PremiumEnterpriseCard* m_card = nullptr;
    QLabel* m_title = nullptr;
    // The owner's connected view.
    QWidget* m_connectedPanel = nullptr;
    QLabel* m_connectedTo = nullptr;
    QLabel* m_version = nullptr;
    QPushButton* m_ownerDisconnect = nullptr;
    // The form.
    QWidget* m_formPanel = nullptr;
    QCheckBox* m_cloud = nullptr;
    QLabel* m_cloudTitle = nullptr;
    QLabel* m_cloudSub = nullptr;
    QLabel* m_hostLabel = nullptr;
    QLineEdit* m_host = nullptr;
    QLabel* m_savedMark = nullptr;
    QLabel* m_hostError = nullptr;
    QLabel* m_portLabel = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_ssl = nullptr;
    QLabel* m_usernameLabel = nullptr;
    QLineEdit* m_username = nullptr;
    QLabel* m_usernameError = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* m_password = nullptr;
    QToolButton* m_eye = nullptr;
    QLabel* m_passwordNote = nullptr;
    // The error box.
    QFrame* m_errorBox = nullptr;
    QLabel* m_errorIcon = nullptr;
    QLabel* m_errorDetail = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_resetSsl = nullptr;
    QLabel* m_tipsTitle = nullptr;
    QLabel* m_tips = nullptr;
    // The buttons.
    QPushButton* m_save = nullptr;
    QPushButton* m_connect = nullptr;
    BusySpinner* m_connectSpinner = nullptr;
    QPushButton* m_delegateDisconnect = nullptr;
    QPushButton* m_delegateConnect = nullptr;
};

}  // namespace kiv
