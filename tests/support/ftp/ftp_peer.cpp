/*
 * Runs a Python FTP server as a child process for as long as the object lives, turning Options
 * into its command-line arguments. The script is given a log path in the object's own directory,
 * and commands() reads that log back.
 */
#include "ftp_peer.h"

#include "support/python_peer_process.h"

#include <QFile>
#include <QFileInfo>

namespace kiv::test {

namespace {
const QString kPython = QStringLiteral("/usr/bin/python3");
}

bool FtpPeer::available()
{
    if (!QFileInfo::exists(kPython))
        return false;
    QProcess probe;
    // Tries the import in a fresh interpreter, so a missing module shows up as a non-zero exit
    // code.
    probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import pyftpdlib")});
    return probe.waitForFinished(15000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

FtpPeer::FtpPeer(Options options)
{
    QStringList args{QStringLiteral(KIV_TEST_SUPPORT_DIR "/ftp/ftp_peer.py"),
                     QStringLiteral("--root"), options.root,
                     QStringLiteral("--user"), options.user,
                     QStringLiteral("--password"), options.password,
                     QStringLiteral("--log"), m_dir.filePath(QStringLiteral("commands.log"))};
    if (!options.masquerade.isEmpty())
        args << QStringLiteral("--masquerade") << options.masquerade;
    if (options.longLogin)
        args << QStringLiteral("--long-login");
    if (options.abortTransfer)
        args << QStringLiteral("--abort-transfer");
    // Negative leaves stalling off; 0 is a real value and is passed on.
    if (options.stallRetrAfter >= 0)
        args << QStringLiteral("--stall-retr") << QString::number(options.stallRetrAfter);
    m_port = startPythonPeer(m_process, args, "the FTP peer");
}

FtpPeer::~FtpPeer() { stopPythonPeer(m_process); }

QStringList FtpPeer::commands() const
{
    QFile log(m_dir.filePath(QStringLiteral("commands.log")));
    // No readable log counts as no commands.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace kiv::test
