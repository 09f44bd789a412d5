#pragma once
// One SSH connection over libssh, driven from one worker thread at a time (every call blocks).
// Each step (name look-up and TCP connect, key exchange, authentication, a command) ends at its
// own deadline; `cancel` (from any thread) ends a waiting step at once. The server's host key
// is only reported: the caller checks it against its pin before it authenticates.
//
// libssh runs in non-blocking mode under a small poll loop of our own, so that a stalled server
// can never hold a step past its deadline and a time-out is told apart from other failures.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>

struct ssh_session_struct;

namespace kiv {

class SshError : public std::runtime_error {
public:
    enum class Kind {
        timeout,         // a step passed its deadline
        network,         // name look-up or TCP connect failed (the system's reason)
        authentication,  // the server refused the user name and password or key
        cancelled,       // cancel() was called
        other,           // anything else, with libssh's reason
    };
    SshError(Kind kind, const QString& message) : std::runtime_error(message.toStdString()), m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromStdString(what()); }

private:
    Kind m_kind;
};

class SshSession {
public:
    using Limit = std::chrono::milliseconds;
    // A chunk of a command's output as it arrives; `standardError` tells the stream.
    using OutputSink = std::function<void(const QByteArray& bytes, bool standardError)>;

    SshSession();
    ~SshSession();
    SshSession(const SshSession&) = delete;
    SshSession& operator=(const SshSession&) = delete;

    // Closes any earlier connection, connects to host:port and runs the key exchange, each of
    // the two steps within `stepLimit`. Answers the server's host key fingerprint (SHA-256 of
    // its public key blob, 64 lowercase hex digits). Throws SshError.
    QString open(const QString& host, int port, Limit stepLimit);
    // Throws SshError (authentication when refused).
    void authenticateWithPassword(const QString& username, const QString& password, Limit stepLimit);
    // The password, by the "password" method when the server offers it, else by
    // "keyboard-interactive" with the password as the answer to every prompt (servers that check
    // passwords through PAM often offer only that). Throws SshError (authentication when refused).
    void authenticateWithPasswordOrKeyboard(const QString& username, const QString& password, Limit stepLimit);
    // The private key as PEM (or OpenSSH) text without a passphrase. Throws SshError.
    void authenticateWithKey(const QString& username, const QString& privateKey, Limit stepLimit);

    // Runs one command and hands its output to `sink` as it arrives, until the command's output
    // ends, within `limit`. Throws SshError.
    void run(const QString& command, Limit limit, const OutputSink& sink);

    // Ends the connection (if any) and clears a cancellation.
    void close();
    bool isOpen() const { return m_session != nullptr; }

    // Ends the step that waits now, and every later one until close(). Any thread.
    void cancel() { m_cancelled = true; }

    // The libssh session, for clients that build on an open, authenticated connection (SFTP).
    ssh_session_struct* handle() const { return m_session; }

private:
    using Clock = std::chrono::steady_clock;
    void waitForSocket(Clock::time_point deadline);
    void throwIfCancelled() const;
    [[noreturn]] void failFromLibssh(const QString& step) const;

    ssh_session_struct* m_session = nullptr;
    int m_socket = -1;  // ours: libssh leaves a socket it was given open
    std::atomic<bool> m_cancelled{false};
};

}  // namespace kiv
