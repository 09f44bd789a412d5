#pragma once
// A real FTP server for tests: Debian's pyftpdlib (ftp_peer.py) on a free loopback port, passive
// mode, one user whose home is a router's flash folder. Options make it answer like odd routers.
// The commands it received are kept (PASS masked), so a test can see what was sent, or that
// nothing was.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kiv::test {

class FtpPeer {
public:
    struct Options {
        QString root;  // the served folder (the router's flash)
        QString user = QStringLiteral("kivtest");
        QString password = QStringLiteral("s3cret-Pass");
        QString masquerade;         // the address PASV names, when set
        bool longLogin = false;     // 230 as a multi-line reply
        bool abortTransfer = false;  // 426 in place of 226 after RETR and STOR
        int stallRetrAfter = -1;    // RETR sends this many bytes, then nothing, connection open
    };

    // Whether Debian's python3 with pyftpdlib is installed.
    static bool available();

    // Throws when the server does not come up.
    explicit FtpPeer(Options options);
    ~FtpPeer();

    quint16 port() const { return m_port; }
    // "CONNECT" for every connection, then each command line as received.
    QStringList commands() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

}  // namespace kiv::test
