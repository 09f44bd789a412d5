/*
 * Starts a Python script, learns its port from its first output, and stops it politely before
 * killing it.
 */
#include "python_peer_process.h"

#include <QTest>

#include <stdexcept>
#include <string>

namespace kiv::test {

quint16 startPythonPeer(QProcess& process, const QStringList& arguments, const char* what)
{
    process.start(QStringLiteral("/usr/bin/python3"), arguments);
    QByteArray out;
    const bool up = QTest::qWaitFor(
        [&] {
            // Output may come in pieces, so it is gathered up to a line end; a script that exits
            // early ends the wait at once.
            out += process.readAllStandardOutput();
            return out.contains('\n') || process.state() == QProcess::NotRunning;
        },
        15000);
    if (!up || !out.startsWith("PORT ")) {
        process.kill();
        process.waitForFinished(3000);
        throw std::runtime_error(std::string(what) + " did not start: " + out.toStdString() +
                                 process.readAllStandardError().toStdString());
    }
    // "PORT 40123" becomes 40123.
    return quint16(out.mid(5).trimmed().toUInt());
}

void stopPythonPeer(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

}  // namespace kiv::test
