#pragma once
// The SSH console's client: one SSH session to the router with a password or a private key, one
// command at a time with a time-out, every failure turned into a text the console can print, and
// the history of typed commands for the up and down keys. libssh blocks, so every step runs on a
// worker thread of this service's own; the UI thread only awaits. Host keys are pinned on first
// use (SshHostKeyStore): a changed key is refused before any secret is sent. Nothing secret is
// ever logged.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <memory>
#include <optional>

namespace kiv {

class SshHostKeyStore;
class SshSession;

class SSHService : public QObject {
    Q_OBJECT
public:
    struct Limits {
        std::chrono::milliseconds connectStep{10'000};  // TCP connect, key exchange, authentication: each
        std::chrono::milliseconds command{30'000};
    };
    static constexpr int kHistoryLimit = 100;

    // Host keys from the locator's store.
    explicit SSHService(QObject* parent = nullptr);
    explicit SSHService(std::shared_ptr<SshHostKeyStore> hostKeys, QObject* parent = nullptr);
    ~SSHService() override;

    QCoro::Task<bool> connectWithPassword(QString host, QString password, int port = 22,
                                          QString username = QStringLiteral("admin"));
    QCoro::Task<bool> connectWithKey(QString host, int port, QString privateKey,
                                     QString username = QStringLiteral("admin"));
    // The command's output (standard output and standard error in the order they arrived), or a
    // text beginning "Error: ".
    QCoro::Task<QString> executeCommand(QString command);
    // The history entry under the moved cursor, "" past the newest, none when the history is empty.
    std::optional<QString> getHistoryCommand(bool older);
    void resetHistoryIndex() { m_historyCursor = -1; }
    QCoro::Task<void> disconnect();

    bool isConnected() const { return m_connected; }
    std::optional<QString> lastError() const { return m_lastError; }
    const QStringList& history() const { return m_history; }

    Limits limits() const { return m_limits; }
    void setLimits(Limits limits) { m_limits = limits; }

    // The texts of a connect failure.
    static QString timeoutDescription(const QString& host, int port, std::chrono::milliseconds limit);
    static QString networkDescription(const QString& host, int port, const QString& systemMessage);
    static QString authenticationDescription();

signals:
    // A piece of a running command's output, as it arrives.
    void commandOutput(const QString& text, bool standardError);

private:
    enum class AuthForm { password, key };
    QCoro::Task<bool> connectWith(AuthForm form, QString host, int port, QString username, QString secret);
    void addToHistory(const QString& command);

    std::shared_ptr<SshHostKeyStore> m_hostKeys;
    std::shared_ptr<SshSession> m_session;
    QThreadPool m_worker;
    Limits m_limits;
    bool m_connected = false;
    bool m_hasClient = false;
    std::optional<QString> m_lastError;
    QStringList m_history;
    int m_historyCursor = -1;
};

}  // namespace kiv
