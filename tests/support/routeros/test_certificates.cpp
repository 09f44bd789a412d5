/*
 * Makes the TLS test certificates by running the openssl tool in a temporary folder and loading
 * the resulting PEM files into Qt objects. The first accessor call builds the whole Bundle through
 * bundle(), and later calls return references into the same one. A failed step throws out of that
 * first call; as the static is then not initialised, the next call starts again.
 */
#include "test_certificates.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>

namespace kiv::test {

namespace {
// Runs one openssl command to its end, with relative file names resolved in workDir. The tool must
// be on the PATH.
void openssl(const QStringList& arguments, const QString& workDir)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(QStringLiteral("openssl"), arguments);
    // A tool that cannot be started also makes waitForFinished return false, so a missing openssl,
    // a run over 30 seconds, a crash and an error exit all throw.
    if (!process.waitForFinished(30'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(QLatin1Char(' ')).toStdString() + " failed: " +
                                 process.readAllStandardError().toStdString());
}

// Throws with the path, so that an absent file is not taken for an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

PeerCertificate load(const QString& dir, const QString& name)
{
    PeerCertificate out;
    out.certificate = QSslCertificate(readFile(dir + QLatin1Char('/') + name + QStringLiteral(".pem")), QSsl::Pem);
    // QSsl::Ec must match the key type asked for in kEcKey; with another type the key would come
    // out null.
    out.key = QSslKey(readFile(dir + QLatin1Char('/') + name + QStringLiteral(".key")), QSsl::Ec, QSsl::Pem);
    // Hashes the DER bytes, not the PEM text, so the value can be compared with a digest of the
    // certificate received in a handshake. toHex gives 64 lowercase digits.
    out.sha256Hex = QString::fromLatin1(
        QCryptographicHash::hash(out.certificate.toDer(), QCryptographicHash::Sha256).toHex());
    // The Qt constructors do not throw on unreadable data but leave a null object, so this is
    // where bad output is noticed.
    if (out.certificate.isNull() || out.key.isNull())
        throw std::runtime_error("test certificate " + name.toStdString() + " did not load");
    return out;
}

// "-nodes" leaves the key unencrypted; otherwise openssl would want a passphrase and load(), which
// gives none, could not read the key. As this list is a namespace-level object, the accessors must
// not be called from static initialisers of other sources.
const QStringList kEcKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
// A client that connects by address is matched against the IP entry, one that uses the host name
// against the DNS entry.
const QString kRouterNames = QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost");

// The steps depend on each other: the authority and the signing request must exist before the
// signing command, and load() needs the finished files. The loaded objects do not need the folder,
// which goes with the Bundle at process exit.
struct Bundle {
    QTemporaryDir dir;
    PeerCertificate first, second, signedByAuthority;
    QSslCertificate authority;

    Bundle()
    {
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder for test certificates");
        const QString d = dir.path();
        // The two differ in key and subject ("/CN=router-first", "/CN=router-second") but cover
        // the same addresses, so their fingerprints differ while host checks give the same result.
        for (const QString& name : {QStringLiteral("first"), QStringLiteral("second")})
            openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kEcKey +
                        QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                                    name + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("3"),
                                    QStringLiteral("-subj"), QStringLiteral("/CN=router-") + name,
                                    QStringLiteral("-addext"), kRouterNames},
                    d);
        // CA:TRUE and keyCertSign are what let chain verification accept this certificate as an
        // issuer.
        openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kEcKey +
                    QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("3"),
                                QStringLiteral("-subj"), QStringLiteral("/CN=Kiv Test Authority"),
                                QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                d);
        openssl(QStringList{QStringLiteral("req")} + kEcKey +
                    QStringList{QStringLiteral("-keyout"), QStringLiteral("signed.key"), QStringLiteral("-out"),
                                QStringLiteral("signed.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
                d);
        // "x509 -req" does not copy extensions from the request by default, so the host names and
        // the server usage are given in a file at signing.
        QFile extensions(d + QStringLiteral("/signed.ext"));
        if (!extensions.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write certificate extensions");
        extensions.write(kRouterNames.toUtf8() + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        // Closing flushes the buffered text, which the separate openssl process must find on disk.
        extensions.close();
        // "-CAcreateserial" makes the authority's serial number file, which does not exist before
        // this first signing.
        openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("signed.csr"),
                 QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                 QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("signed.pem"),
                 QStringLiteral("-days"), QStringLiteral("3"), QStringLiteral("-extfile"),
                 QStringLiteral("signed.ext")},
                d);
        first = load(d, QStringLiteral("first"));
        second = load(d, QStringLiteral("second"));
        signedByAuthority = load(d, QStringLiteral("signed"));
        authority = QSslCertificate(readFile(d + QStringLiteral("/ca.pem")), QSsl::Pem);
    }
};

const Bundle& bundle()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // the references handed out hold until process exit.
    static const Bundle b;
    return b;
}
}  // namespace

const PeerCertificate& TestCertificates::first() { return bundle().first; }
const PeerCertificate& TestCertificates::second() { return bundle().second; }
const PeerCertificate& TestCertificates::authoritySigned() { return bundle().signedByAuthority; }
const QSslCertificate& TestCertificates::authority() { return bundle().authority; }

}  // namespace kiv::test
