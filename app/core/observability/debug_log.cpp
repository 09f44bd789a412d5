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

}  // namespace kiv
