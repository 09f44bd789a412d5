#pragma once
// What the SSH console holds and does: its one SSH service (the session and the command
// history), the connection fields, the output lines, and the steps: connect, run a command (an
// audit entry for each, with its secrets masked), a macro (the dangerous ones ask first),
// history steps, disconnect, and, after a refused changed host key, the owner's trust of the new
// key. It connects nothing when created; its start-up fills the fields from the stored router
// connection. The fields live only here: nothing is stored.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kiv {

class CredentialVault;
class RbacProvider;
class SSHService;
class SshHostKeyStore;

class SshConsoleState : public QObject {
    Q_OBJECT
public:
    static inline const QString kUsernameRequired = QStringLiteral("Username is required.");
    static inline const QString kRefused =
        QStringLiteral("Connection refused. Verify host, port, username and password.");

    // `audit` none: commands are not audited.
    SshConsoleState(std::shared_ptr<SshHostKeyStore> hostKeys, RbacProvider* audit, QObject* parent = nullptr);
    ~SshConsoleState() override;

    SSHService& service() const { return *m_service; }

    // --- the connection fields ---
    QString host() const { return m_host; }
    int port() const { return m_port; }
    QString username() const { return m_username; }
    bool passwordAuth() const { return m_passwordAuth; }
    bool hasPassword() const { return !m_password.isEmpty(); }
    QString password() const { return m_password; }
    QString privateKey() const { return m_privateKey; }
    void setHost(const QString& text);
    void setPortText(const QString& text);
    void setUsername(const QString& text);
    void setPassword(const QString& text);
    void setPasswordAuth(bool on);
    void setPrivateKey(const QString& text);
    bool formShown() const { return m_formShown; }
    void setFormShown(bool shown);

    bool isConnected() const { return m_connected; }
    bool isConnecting() const { return m_connecting; }
    std::optional<QString> connectionError() const { return m_error; }
    // The last connect was refused because the router showed another host key than the pinned one.
    bool hostKeyChanged() const { return m_hostKeyChanged; }
    const QStringList& output() const { return m_output; }

    // The start-up: the banner.
    void writeBanner();
    // The start-up: host, user name and password of the stored router connection (port 22).
    QCoro::Task<void> loadStoredConnection(std::shared_ptr<CredentialVault> vault);

    QCoro::Task<void> connectToRouter();
    QCoro::Task<void> executeCommand(QString command);
    // Asked before a dangerous command: title and body; true runs it.
    using Confirm = std::function<QCoro::Task<bool>(QString title, QString body)>;
    QCoro::Task<void> executeQuickCommand(QString command, Confirm confirm);
    std::optional<QString> historyCommand(bool older);
    QCoro::Task<void> disconnect();
    // The owner only (the others get false): forgets host:port's pinned key and connects again.
    QCoro::Task<bool> trustNewHostKey();
    bool canTrustNewHostKey() const;

    // Splits at line breaks and appends each piece as one line.
    void addOutput(const QString& text);

Q_SIGNALS:
    void changed();
    void linesAdded(const QStringList& lines);
    void outputCleared();
    // A command was taken from the command line (it empties).
    void commandTaken(const QString& command);
    // A command's output has arrived (the pane scrolls down, the command line takes the focus).
    void commandFinished();

private:
    SSHService* m_service;
    std::shared_ptr<SshHostKeyStore> m_hostKeys;
    RbacProvider* m_audit;
    QStringList m_output;
    bool m_connected = false;
    bool m_connecting = false;
    bool m_formShown = false;
    bool m_hostKeyChanged = false;
    std::optional<QString> m_error;
    QString m_host;
    int m_port = 22;
    QString m_username = QStringLiteral("admin");
    QString m_password;
    bool m_passwordAuth = true;
    QString m_privateKey;
};

}  // namespace kiv
