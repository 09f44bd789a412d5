/*
 * Runs the curl program and splits its output into status, headers and body. curl() blocks its
 * caller but keeps the event loop turning. Failing to start or to finish in time is a test failure
 * and returns a default reply; other curl errors are left in exitCode and errorText for the caller
 * to judge.
 */
#include "curl_client.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

namespace kiv::test {

std::optional<QByteArray> CurlReply::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return std::nullopt;
}

int CurlReply::headerCount(const QByteArray& name) const
{
    int n = 0;
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            ++n;
    return n;
}

CurlReply curl(const QStringList& args, int timeoutMs)
{
    QProcess process;
    // -i puts the reply head before the body on standard output, where it is parsed below; -sS
    // hides the progress meter but keeps error messages for errorText.
    process.start(QStringLiteral("curl"), QStringList{QStringLiteral("-sS"), QStringLiteral("-i")} + args);
    CurlReply reply;
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "curl did not start";
        return reply;
    }
    // Waits on the event loop, so that a server on this thread answers meanwhile.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "curl did not finish in time";
        return reply;
    }
    reply.exitCode = process.exitCode();
    reply.errorText = QString::fromUtf8(process.readAllStandardError());
    QByteArray out = process.readAllStandardOutput();
    // Skip interim (1xx) replies; the last head is the final reply.
    while (out.startsWith("HTTP/")) {
        qsizetype end = out.indexOf("\r\n\r\n");
        // A head without its blank line runs to the end, and mid() below then leaves an empty
        // body.
        if (end < 0)
            end = out.size();
        const QList<QByteArray> lines = out.left(end).split('\n');
        const int status = lines.value(0).split(' ').value(1).toInt();
        out = out.mid(end + 4);
        // With 100 followed by 200 the first head is dropped and the loop reads the second; the
        // break then keeps a body that begins with HTTP/ from being read as a head.
        if (status >= 100 && status < 200)
            continue;
        reply.status = status;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                reply.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        break;
    }
    reply.body = out;
    return reply;
}

QString loopbackUrl(quint16 port, const QString& path)
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port) + path;
}

}  // namespace kiv::test
