/*
 * Sends log lines to a replaceable sink or to stderr, one at a time under a mutex that also guards
 * the swapping of the sink. The text helpers remove URL queries and secrets; debugPrint does not
 * apply them, so callers must do so first.
 */
#include "debug_log.h"

#include <QMutex>
#include <QRegularExpression>

#include <cstdio>

namespace kiv {

namespace {
QMutex& sinkMutex()
{
    static QMutex mutex;
    return mutex;
}
DebugSink& currentSink()
{
    static DebugSink sink;
    return sink;
}
}  // namespace

void debugPrint(const QString& line)
{
    // The lock is held while the sink runs. QMutex is not recursive, so a sink that calls
    // debugPrint or setDebugSink would deadlock.
    QMutexLocker lock(&sinkMutex());
    if (const DebugSink& sink = currentSink()) {
        sink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
}

void logLine(const QString& tag, const QString& message)
{
    debugPrint(QLatin1Char('[') + tag + QLatin1String("] ") + message);
}

DebugSink setDebugSink(DebugSink sink)
{
    QMutexLocker lock(&sinkMutex());
    DebugSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

QString stripUrlQueries(const QString& text)
{
    static const QRegularExpression query(QStringLiteral(R"((https?://[^\s?#"']*)\?[^\s#"']*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(query, QStringLiteral("\\1"));
    return out;
}

QString redactSecrets(const QString& text, const QStringList& secrets)
{
    // Qt's network error texts carry the whole URL, and a bot's token is part of its path.
    static const QRegularExpression botPath(QStringLiteral(R"((/bot)[^/\s?#"']+)"));
    QString out = stripUrlQueries(text);
    out.replace(botPath, QStringLiteral("\\1<redacted>"));
    // Empty secrets are skipped because replacing an empty string would insert the marker between
    // all characters.
    for (const QString& secret : secrets)
        if (!secret.isEmpty())
            out.replace(secret, QStringLiteral("<redacted>"));
    return out;
}

}  // namespace kiv
