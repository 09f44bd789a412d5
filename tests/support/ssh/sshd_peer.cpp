/*
 * Runs a real sshd as an ordinary child process against a private set of account files. start()
 * checks the installation, makes a host key if there is none, then for each attempt picks a port,
 * writes all files and launches the server. The files are tied together by their paths in one
 * temporary folder, and the wrapper libraries are pointed at them through the child's environment.
 * The log file is both the diagnosis for a failure and the signal that the server is ready. stop()
 * ends the process but keeps the folder, key and port, so a later start() looks like the same
 * server.
 */
#include "sshd_peer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <crypt.h>
#include <unistd.h>

namespace kiv::test {

namespace {

const QString kSshd = QStringLiteral("/usr/sbin/sshd");
const QString kKeygen = QStringLiteral("/usr/bin/ssh-keygen");

// libnss_wrapper.so under the multiarch library folder.
QString nssWrapperLibrary()
{
    // The plain folder is tried first, then its direct subfolders; the first hit wins, and an
    // empty string means not installed.
    QStringList folders{QStringLiteral("/usr/lib")};
    for (const QString& sub : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders << QStringLiteral("/usr/lib/") + sub;
    for (const QString& folder : folders) {
        const QString path = folder + QStringLiteral("/libnss_wrapper.so");
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

// pam_matrix.so of libpam-wrapper beside nss_wrapper; only the keyboard-interactive form uses it.
QString pamMatrixModule()
{
    const QString path = QFileInfo(nssWrapperLibrary()).dir().filePath(QStringLiteral("pam_wrapper/pam_matrix.so"));
    return QFileInfo::exists(path) ? path : QString();
}

// pam_wrapper leaves a folder /tmp/pam.<letter> behind for each sshd process that ends without
// running its library destructors (sshd leaves by _exit), and reclaims one only when its pid is
// below 65536. The peer removes those that hold its own service file.
void removeWrapperFolders(const QString& peerFolder)
{
    const QDir tmp(QStringLiteral("/tmp"));
    // The question mark matches exactly one character, the letter that pam_wrapper picks.
    for (const QString& name : tmp.entryList({QStringLiteral("pam.?")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir folder(tmp.filePath(name));
        QFile service(folder.filePath(QStringLiteral("sshd")));
        // The service file that writeFiles() makes names the passdb by its full path, which
        // includes the peer's folder. Matching on that text leaves the folders of other peers
        // alone.
        if (service.open(QIODevice::ReadOnly) && service.readAll().contains(peerFolder.toUtf8()))
            folder.removeRecursively();
    }
}

// The password as a shadow file holds it: SHA-512 crypt.
QString shadowHash(const QString& password)
{
    // The result of crypt_r points into this buffer, so it is copied into a QString before
    // returning. A failure shows as null or as a string starting with an asterisk, hence the test
    // for the dollar sign.
    struct crypt_data data {};
    const char* hashed = ::crypt_r(password.toUtf8().constData(), "$6$kivtestsalt$", &data);
    return hashed && hashed[0] == '$' ? QString::fromLatin1(hashed) : QString();
}

bool writeText(const QString& path, const QString& text, QFile::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text.toUtf8());
    file.close();
    if (permissions)
        file.setPermissions(permissions);
    return true;
}

// A file that cannot be opened reads as empty text. That is why log() can be called before the
// first launch, and why hostKeyFingerprint() finds too few fields when there is no key yet.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool runKeygen(const QStringList& arguments, QString* error)
{
    QProcess keygen;
    keygen.start(kKeygen, arguments);
    // A program that cannot be started, one that runs past 30 seconds and a nonzero exit code all
    // count as failure. Callers that do not need the reason pass a null error.
    if (!keygen.waitForFinished(30000) || keygen.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("ssh-keygen failed: ") + QString::fromUtf8(keygen.readAllStandardError());
        return false;
    }
    return true;
}

// Port 0 lets the system choose. The probe closes on return, which frees the port for sshd but
// also for any other process; start() retries for that case. A result of 0 means that nothing
// could be bound.
int freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

}  // namespace

SshdPeer::SshdPeer() : SshdPeer(Options{}) {}

SshdPeer::SshdPeer(Options options) : m_options(std::move(options)) {}

SshdPeer::~SshdPeer() { stop(); }

bool SshdPeer::available()
{
    // Only the presence of the files is checked; whether they work shows in launch().
    return QFileInfo::exists(kSshd) && QFileInfo::exists(kKeygen) && !nssWrapperLibrary().isEmpty();
}

bool SshdPeer::keyboardInteractiveAvailable()
{
    return available() && !pamMatrixModule().isEmpty() &&
           QFileInfo::exists(QFileInfo(nssWrapperLibrary()).dir().filePath(QStringLiteral("libpam_wrapper.so")));
}

QString SshdPeer::home() const
{
    return m_options.home.isEmpty() ? m_dir.filePath(QStringLiteral("home")) : m_options.home;
}

QString SshdPeer::log() const { return readText(m_dir.filePath(QStringLiteral("sshd.log"))); }

SshdPeer::KeyPair SshdPeer::makeKeyPair(const QString& type)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("id"));
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-N"), QString(), QStringLiteral("-C"),
                          QStringLiteral("kiv-test"), QStringLiteral("-f"), path, QStringLiteral("-t"), type};
    if (type == QLatin1String("rsa"))
        arguments << QStringLiteral("-b") << QStringLiteral("2048") << QStringLiteral("-m") << QStringLiteral("PEM");
    if (!runKeygen(arguments, nullptr))
        return {};
    // Both files are read before the temporary folder goes out of scope and is deleted, so the
    // pair lives on only in the returned strings. When ssh-keygen fails, both strings are empty.
    return {readText(path), readText(path + QStringLiteral(".pub")).trimmed()};
}

QString SshdPeer::hostKeyFingerprint() const
{
    // A public key line reads "type base64 comment", so field 1 is the encoded blob. The hash
    // covers the decoded bytes, and its 32 bytes become 64 hex digits; OpenSSH's own tools show
    // the same hash in Base64.
    const QStringList fields = readText(m_dir.filePath(QStringLiteral("host_key.pub"))).split(QLatin1Char(' '));
    if (fields.size() < 2)
        return {};
    const QByteArray blob = QByteArray::fromBase64(fields.at(1).toLatin1());
    return QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha256).toHex());
}

bool SshdPeer::makeHostKey()
{
    const QString path = m_dir.filePath(QStringLiteral("host_key"));
    // ssh-keygen asks before it overwrites an existing key, and nobody is there to answer, so the
    // old pair is removed first.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".pub"));
    return runKeygen({QStringLiteral("-q"), QStringLiteral("-N"), QString(), QStringLiteral("-t"),
                      QStringLiteral("ed25519"), QStringLiteral("-f"), path},
                     &m_error);
}

// Writes everything sshd and the wrappers read. It runs again for each attempt of start(), because
// the config contains the port, so m_port must be set before the call. After a failed write the
// flag skips the later ones, and the method reports one common error.
bool SshdPeer::writeFiles()
{
    QDir().mkpath(home());
    const QString uid = QString::number(::getuid());
    const QString gid = QString::number(::getgid());
    const QString hash = shadowHash(m_options.password);
    if (hash.isEmpty()) {
        m_error = QStringLiteral("crypt() gave no SHA-512 hash");
        return false;
    }
    // sshd checks the password against the shadow entry nss_wrapper gives it (no PAM), so no
    // system account is made or used. The change-date field stays empty: no forced change.
    bool ok = writeText(m_dir.filePath(QStringLiteral("shadow")),
                        m_options.user + QLatin1Char(':') + hash + QStringLiteral(":::::::\n"),
                        QFile::ReadOwner | QFile::WriteOwner);
    if (m_options.keyboardInteractive) {
        // sshd on Linux asks keyboard-interactive questions only through PAM: pam_matrix checks
        // the password; the account, password and session stages only pass.
        const QString passdb = m_dir.filePath(QStringLiteral("passdb"));
        // PAM looks up a service by file name, so the rules for sshd go into a file called "sshd"
        // in this folder.
        QDir().mkpath(m_dir.filePath(QStringLiteral("pam")));
        // A passdb line has the form user:password:service, with the password in plain text,
        // unlike the hash in the shadow file.
        ok = ok && writeText(passdb, m_options.user + QLatin1Char(':') + m_options.password + QStringLiteral(":sshd\n"));
        QString pam;
        for (const char* stage : {"auth", "account", "password", "session"})
            pam += QString::fromLatin1(stage) + QStringLiteral(" required ") + pamMatrixModule() +
                   QStringLiteral(" passdb=") + passdb + QLatin1Char('\n');
        ok = ok && writeText(m_dir.filePath(QStringLiteral("pam/sshd")), pam);
    }
    // The users sshd looks up: root, its privilege separation user, and the test user.
    ok = ok && writeText(m_dir.filePath(QStringLiteral("passwd")),
                         QStringLiteral("root:x:0:0:root:/root:/bin/sh\n"
                                        "sshd:x:65534:65534:sshd:/run/sshd:/usr/sbin/nologin\n") +
                             m_options.user + QStringLiteral(":x:") + uid + QLatin1Char(':') + gid +
                             QStringLiteral(":Kiv test:") + home() + QStringLiteral(":/bin/sh\n"));
    // The test user's group gets a line of its own unless its id is 0, which the root line already
    // covers.
    ok = ok && writeText(m_dir.filePath(QStringLiteral("group")),
                         QStringLiteral("root:x:0:\nnogroup:x:65534:\n") +
                             (gid != QLatin1String("0") ? QStringLiteral("kivtest:x:") + gid + QStringLiteral(":\n")
                                                        : QString()));
    ok = ok && writeText(m_dir.filePath(QStringLiteral("authorized_keys")),
                         m_options.authorizedKeys.join(QLatin1Char('\n')) + QLatin1Char('\n'),
                         QFile::ReadOwner | QFile::WriteOwner);
    // sshd keeps the first value of a keyword: the caller's lines come first so that they win.
    QStringList config = m_options.extraConfig;
    // These lines must stand between the caller's and the defaults below: they override "UsePAM
    // no" and the two authentication defaults, yet still give way to extraConfig.
    if (m_options.keyboardInteractive)
        config << QStringLiteral("UsePAM yes") << QStringLiteral("PasswordAuthentication no")
               << QStringLiteral("KbdInteractiveAuthentication yes");
    config << QStringList{
        QStringLiteral("ListenAddress 127.0.0.1"),
        QStringLiteral("Port ") + QString::number(m_port),
        QStringLiteral("HostKey ") + m_dir.filePath(QStringLiteral("host_key")),
        QStringLiteral("PidFile ") + m_dir.filePath(QStringLiteral("sshd.pid")),
        QStringLiteral("StrictModes no"),
        QStringLiteral("UsePAM no"),
        QStringLiteral("PasswordAuthentication yes"),
        QStringLiteral("KbdInteractiveAuthentication no"),
        QStringLiteral("PubkeyAuthentication yes"),
        QStringLiteral("AuthorizedKeysFile ") + m_dir.filePath(QStringLiteral("authorized_keys")),
        QStringLiteral("PermitRootLogin yes"),  // the test user is uid 0 when the tests run as root
        QStringLiteral("UseDNS no"),
        QStringLiteral("PrintMotd no"),
        QStringLiteral("MaxStartups 50"),
        QStringLiteral("Subsystem sftp internal-sftp"),
        QStringLiteral("LogLevel INFO"),
    };
    ok = ok && writeText(m_dir.filePath(QStringLiteral("sshd_config")), config.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    if (!ok && m_error.isEmpty())
        m_error = QStringLiteral("could not write the peer's files in ") + m_dir.path();
    return ok;
}

bool SshdPeer::launch()
{
    const QString logPath = m_dir.filePath(QStringLiteral("sshd.log"));
    // launch() takes a phrase in this log as the sign of success. A log left from an earlier run
    // would contain it already and make a server look ready before it listens.
    QFile::remove(logPath);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), nssWrapperLibrary());
    environment.insert(QStringLiteral("NSS_WRAPPER_PASSWD"), m_dir.filePath(QStringLiteral("passwd")));
    environment.insert(QStringLiteral("NSS_WRAPPER_GROUP"), m_dir.filePath(QStringLiteral("group")));
    environment.insert(QStringLiteral("NSS_WRAPPER_SHADOW"), m_dir.filePath(QStringLiteral("shadow")));
    // This insert replaces the LD_PRELOAD value set above, so nss_wrapper is named again; a space
    // separates the two libraries.
    if (m_options.keyboardInteractive) {
        environment.insert(QStringLiteral("LD_PRELOAD"),
                           QFileInfo(nssWrapperLibrary()).dir().filePath(QStringLiteral("libpam_wrapper.so")) +
                               QLatin1Char(' ') + nssWrapperLibrary());
        environment.insert(QStringLiteral("PAM_WRAPPER"), QStringLiteral("1"));
        environment.insert(QStringLiteral("PAM_WRAPPER_SERVICE_DIR"), m_dir.filePath(QStringLiteral("pam")));
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment);
    // Both streams go to one file, and append mode keeps them from overwriting each other.
    m_process->setStandardOutputFile(logPath, QIODevice::Append);
    m_process->setStandardErrorFile(logPath, QIODevice::Append);
    // With -D sshd stays in the foreground, so this QProcess is the server itself and can stop it;
    // with -e it logs to standard error, which ends up in the file polled below.
    m_process->start(kSshd, {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
                             m_dir.filePath(QStringLiteral("sshd_config"))});
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("sshd did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // The log is read first, then the wait of up to 20 ms serves as the pause between polls and
    // also notices a server that ended early. In that case the log goes into the error text, where
    // start() looks for the busy port message.
    while (waited.elapsed() < 10000) {
        if (log().contains(QLatin1String("Server listening on")))
            return true;
        if (m_process->waitForFinished(20)) {
            m_error = QStringLiteral("sshd ended: ") + log();
            m_process.reset();
            return false;
        }
    }
    m_error = QStringLiteral("sshd did not listen within 10 s: ") + log();
    // The process is still running here, unlike in the branches above, so it has to be ended and
    // not just released.
    stop();
    return false;
}

bool SshdPeer::start()
{
    m_error.clear();
    if (!available() || (m_options.keyboardInteractive && !keyboardInteractiveAvailable())) {
        m_error = QStringLiteral("sshd or the cwrap wrappers are not installed (scripts/setup installs them)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    if (::geteuid() == 0 && !QFileInfo::exists(QStringLiteral("/run/sshd")))
        QDir().mkpath(QStringLiteral("/run/sshd"));  // sshd's privilege separation folder
    // An existing key is kept, so clients that pinned the fingerprint still accept the server
    // after a plain stop() and start().
    if (!QFileInfo::exists(m_dir.filePath(QStringLiteral("host_key"))) && !makeHostKey())
        return false;
    // Read once before the loop: during a first start each attempt may draw a new port, while a
    // later start keeps the known port through all five attempts.
    const bool portChosen = m_port != 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!portChosen)
            m_port = freeLoopbackPort();
        if (!writeFiles())
            return false;
        if (launch())
            return true;
        // Another process may have taken the free port in between: choose again.
        if (!m_error.contains(QLatin1String("Address already in use")))
            return false;
    }
    return false;
}

void SshdPeer::stop()
{
    if (!m_process)
        return;
    m_process->terminate();
    // sshd gets five seconds to end on the polite signal before it is killed; the second wait
    // collects the killed process before its object is destroyed.
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
    // The wrapper folders are removed only after the process has ended, since it uses them while
    // it runs.
    if (m_options.keyboardInteractive)
        removeWrapperFolders(m_dir.path());
}

bool SshdPeer::restartWithNewHostKey()
{
    // The port survives stop(), so start() reuses it and only the key differs. If no new key can
    // be made, the peer stays stopped.
    stop();
    return makeHostKey() && start();
}

}  // namespace kiv::test
