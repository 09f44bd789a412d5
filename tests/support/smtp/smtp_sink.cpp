#include "smtp_sink.h"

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
    // Debian's interpreter, where the aiosmtpd package is installed.
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    QByteArray out;
    const bool up = QTest::qWaitFor(
        [&] {
            out += m_process.readAllStandardOutput();
            return out.contains('\n') || m_process.state() == QProcess::NotRunning;
        },
        15000);
    if (!up || !out.startsWith("PORT ")) {
        m_process.kill();
        m_process.waitForFinished(3000);
        throw std::runtime_error("the SMTP sink did not start: " + out.toStdString() +
                                 m_process.readAllStandardError().toStdString());
    }
    m_port = quint16(out.mid(5).trimmed().toUInt());
}

SmtpSink::~SmtpSink()
{
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

std::vector<nlohmann::json> SmtpSink::messages() const
{
    std::vector<nlohmann::json> out;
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
    QFile f(m_dir.path() + QStringLiteral("/%1.eml").arg(index + 1));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace kiv::test
