#pragma once
// The router connection screen's state and operations, apart from its widgets: the form, the
// busy and loaded-from-saved flags, the owner's error box, loading the stored set, the owner's
// connect, save, disconnect and certificate re-trust, and a delegate's save (first set-up, or a
// change request for the owner's approval), connect and disconnect.
//
// Owned by the screen; it dies with it. Every operation checks after each wait that the state is
// still there and otherwise stops without touching it, with one exception: an owner connect
// that succeeds after the screen closed still stores the settings it connected with. Short
// messages go out through `message`, so none is shown once the screen is gone. UI thread only.

#include "core/locale/app_strings.h"
#include "features/accounts/data/approval_context.h"
#include "features/router_session/utils/router_connection_rules.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace kiv {

class CredentialVault;
class LocaleProvider;
class RouterConfigProvider;
class TofuCertificateStore;

class RouterConnectionScreenState : public QObject {
    Q_OBJECT
public:
    static inline const QString kTag = QStringLiteral("RouterConnectionScreen");

    // plain: the default bar; neutral: blue-grey.
    enum class Tone { plain, success, error, warning, neutral };

    struct Dependencies {
        RouterConfigProvider* router = nullptr;
        std::shared_ptr<CredentialVault> vault;
        std::shared_ptr<TofuCertificateStore> pins;
        LocaleProvider* locale = nullptr;
        // Where the approval service's own messages go.
        std::shared_ptr<ApprovalMessageSink> approvalMessages;
    };

    explicit RouterConnectionScreenState(Dependencies dependencies, QObject* parent = nullptr);
    ~RouterConnectionScreenState() override;

    // --- the form ---
    const QString& host() const { return m_host; }
    const QString& port() const { return m_port; }
    const QString& username() const { return m_username; }
    const QString& password() const { return m_password; }
    bool useSsl() const { return m_useSsl; }
    bool cloudMode() const { return m_cloudMode; }
    bool passwordHidden() const { return m_passwordHidden; }
    bool busy() const { return m_busy; }
    bool loadedFromSaved() const { return m_loadedFromSaved; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // Set by the last validation (an owner connect) and kept until the next one.
    const std::optional<QString>& hostError() const { return m_hostError; }
    const std::optional<QString>& usernameError() const { return m_usernameError; }

    // Typing changes no flags and notifies nobody: the widgets hold the text already.
    void setHost(const QString& text) { m_host = text; }
    void setPort(const QString& text) { m_port = text; }
    void setUsername(const QString& text) { m_username = text; }
    void setPassword(const QString& text) { m_password = text; }
    void setSsl(bool on);
    void setCloudMode(bool on);
    void togglePasswordHidden();

    // --- what the screen shows ---
    static bool isOwner();
    bool isConnected() const;
    int effectivePort() const { return RouterConnectionRules::effectivePort(m_port, m_useSsl); }
    RouterErrorBoxKind boxKind() const { return RouterConnectionRules::boxKind(m_errorMessage.value_or(QString())); }
    QString cardTitle(const AppStrings& s) const;
    QString title(const AppStrings& s) const;
    QString saveLabel(const AppStrings& s) const;
    // "Connected to <host>" and "RouterOS v<version>" (or "Unknown") for the owner's connected card.
    QString connectedToLine(const AppStrings& s) const;
    QString versionLine(const AppStrings& s) const;
    // The line under the password field, when there is one.
    std::optional<QString> passwordNote(const AppStrings& s) const;

    // --- operations ---
    QCoro::Task<void> loadSavedCredentials();
    // The owner's connect with the typed settings; does nothing for anyone else.
    QCoro::Task<void> connect();
    // The confirmed certificate re-trust: forgets the pin that refused the certificate and
    // connects again.
    QCoro::Task<void> resetCertificate();
    QCoro::Task<void> saveCredentials();
    QCoro::Task<void> saveAsDelegate();
    QCoro::Task<void> delegateConnect();
    void disconnect();

signals:
    void changed();
    // A short floating message; `bookmark` marks a save.
    void message(const QString& text, kiv::RouterConnectionScreenState::Tone tone, bool bookmark, int durationMs);

private:
    AppStrings strings() const;
    void say(const QString& text, Tone tone, bool bookmark = false, int durationMs = 4000);
    bool validate();
    QCoro::Task<void> connectSteps();
    QCoro::Task<void> storeCurrent(QString host, QString password, int port, bool ssl, QString username);

    QPointer<RouterConfigProvider> m_router;
    std::shared_ptr<CredentialVault> m_vault;
    std::shared_ptr<TofuCertificateStore> m_pins;
    QPointer<LocaleProvider> m_locale;
    std::shared_ptr<ApprovalMessageSink> m_approvalMessages;

    QString m_host;
    QString m_port = QStringLiteral("443");
    QString m_username = QStringLiteral("admin");
    QString m_password;
    bool m_useSsl = true;
    bool m_cloudMode = false;
    bool m_passwordHidden = true;
    bool m_busy = false;
    bool m_loadedFromSaved = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_hostError;
    std::optional<QString> m_usernameError;
    // Whose pin refused the certificate of the last owner connect.
    QString m_pinHost;
    int m_pinPort = 0;
};

}  // namespace kiv
