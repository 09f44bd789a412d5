#pragma once
// OpenSSH's sshd from Debian on a free loopback port, for the SSH console and the router
// backups (SFTP). Everything lives in a temporary folder: a fresh host key, the config
// (StrictModes off, internal SFTP, the user's home as given), the authorised public keys. The
// user and its password's hash come from the peer's own passwd and shadow files through
// nss_wrapper, without PAM, so no system account is made or used: the test user maps to the uid
// running the test. (PAM through pam_wrapper took one of 62 folder names shared by the whole
// machine for each sshd process, so peers running side by side could lose their logins.) As
// root, sshd's privilege separation needs /run/sshd, which the peer creates if missing. The
// keyboard-interactive form still goes through PAM (see Options).

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace kiv::test {

class SshdPeer {
public:
    struct Options {
        QString user = QStringLiteral("kivtest");
        QString password = QStringLiteral("s3cret-Pass");
        QStringList authorizedKeys;  // public key lines ("ssh-ed25519 AAAA… comment")
        QString home;                // the user's home (and SFTP's start folder); empty: a folder of the peer's
        QStringList extraConfig;     // more sshd_config lines, ahead of the peer's own (they win)
        // The password asked by keyboard-interactive only, as some routers do. sshd does that
        // only through PAM, so this form loads pam_wrapper (pam_matrix) as well.
        bool keyboardInteractive = false;
    };

    struct KeyPair {
        QString privateKey;  // the private key file's text
        QString publicKey;   // the public key line
    };

    SshdPeer();
    explicit SshdPeer(Options options);
    ~SshdPeer();

    // Whether sshd, ssh-keygen and the wrappers are installed.
    static bool available();
    // Whether pam_wrapper and pam_matrix are installed too, for Options::keyboardInteractive.
    static bool keyboardInteractiveAvailable();

    // Starts sshd (on a free port the first time, on the same port afterwards) and waits until it
    // listens. False with error() set when it could not.
    bool start();
    // Stops sshd; connections already open end with their clients.
    void stop();
    // A new host key, then start() again on the same port: what a replaced router looks like.
    bool restartWithNewHostKey();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    const Options& options() const { return m_options; }
    QString home() const;
    // SHA-256 of the host key's public blob, 64 lowercase hex digits (what clients pin).
    QString hostKeyFingerprint() const;
    QString error() const { return m_error; }
    // sshd's own log (-e), for a failing test's output.
    QString log() const;

    // A key pair made by ssh-keygen: "ed25519" (OpenSSH format) or "rsa" (2048 bits, PEM).
    static KeyPair makeKeyPair(const QString& type);

private:
    bool makeHostKey();
    bool writeFiles();
    bool launch();

    Options m_options;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_error;
};

}  // namespace kiv::test
