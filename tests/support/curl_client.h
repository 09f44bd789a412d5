#pragma once
// Runs the curl program against our HTTP servers on loopback, waiting on the event loop (the
// server under test keeps serving meanwhile), and splits what it printed into status, headers
// and body.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace kiv::test {

struct CurlReply {
    int exitCode = -1;    // curl's own exit code (0: a reply was read)
    int status = 0;       // of the last, final reply
    QList<QPair<QByteArray, QByteArray>> headers;  // in order, names as sent
    QByteArray body;
    QString errorText;    // curl's stderr

    std::optional<QByteArray> header(const QByteArray& name) const;
    int headerCount(const QByteArray& name) const;
};

// curl -sS -i <args>, at most `timeoutMs`.
CurlReply curl(const QStringList& args, int timeoutMs = 20000);

// "http://127.0.0.1:<port><path>"
QString loopbackUrl(quint16 port, const QString& path);

}  // namespace kiv::test
