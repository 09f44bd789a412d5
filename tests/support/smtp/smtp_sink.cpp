/*
 * Runs a Python mail server as a child process and reads back what it stored. The constructor
 * builds the command line, puts the TLS files in place and keeps the port that the start helper
 * returns. Script and object share one temporary folder: the script gets it as its output folder,
 * and messages() and raw() read numbered files from it afresh on each call.
 */
#include "smtp_sink.h"

#include "support/python_peer_process.h"
#include "support/routeros/test_certificates.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <stdexcept>

namespace kiv::test {

namespace {
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}
}  // namespace

SmtpSink::SmtpSink(Mode mode, const QString& user, const QString& password, bool plainOnly)
{
    const QString dir = m_dir.path();
    QStringList args{QStringLiteral(KIV_TEST_SUPPORT_DIR "/smtp/smtp_sink.py"), QStringLiteral("--out"), dir,
                     QStringLiteral("--mode")};
    args << (mode == Mode::ssl ? QStringLiteral("ssl") : mode == Mode::startTls ? QStringLiteral("starttls")
                                                                                 : QStringLiteral("plain"));
    // The files must be on disk before the process starts, because the script receives only their
    // paths.
    if (mode != Mode::plain) {
        writeFile(dir + QStringLiteral("/cert.pem"), TestCertificates::authoritySigned().certificate.toPem());
        writeFile(dir + QStringLiteral("/key.pem"), TestCertificates::authoritySigned().key.toPem());
        args << QStringLiteral("--cert") << dir + QStringLiteral("/cert.pem") << QStringLiteral("--key")
             << dir + QStringLiteral("/key.pem");
    }
    if (!user.isEmpty())
        args << QStringLiteral("--user") << user << QStringLiteral("--password") << password;
    if (plainOnly)
        args << QStringLiteral("--no-login");
    m_port = startPythonPeer(m_process, args, "the SMTP sink");
}

SmtpSink::~SmtpSink() { stopPythonPeer(m_process); }

std::vector<nlohmann::json> SmtpSink::messages() const
{
    std::vector<nlohmann::json> out;
    // The first missing number ends the loop: with 1.json and 2.json present the result has two
    // entries. Text that is not JSON makes parse throw.
    for (int n = 1;; ++n) {
        QFile f(m_dir.path() + QStringLiteral("/%1.json").arg(n));
        if (!f.open(QIODevice::ReadOnly))
            break;
        out.push_back(nlohmann::json::parse(f.readAll().toStdString()));
    }
    return out;
}

QByteArray SmtpSink::raw(int index) const
{
    // The index counts from 0 like the vector of messages(), the files from 1, so raw(0) reads
    // 1.eml.
    QFile f(m_dir.path() + QStringLiteral("/%1.eml").arg(index + 1));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace kiv::test
