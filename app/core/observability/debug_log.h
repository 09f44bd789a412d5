#pragma once
// The one debug log: one line per event to stderr ("[Tag] message"). Nothing goes to a file.
// Tests can capture the lines through a sink.

#include <QString>
#include <QStringList>

#include <functional>

namespace kiv {

// Writes one line as it stands (the caller includes its "[Tag] " prefix).
void debugPrint(const QString& line);

// "[Tag] message".
void logLine(const QString& tag, const QString& message);

// Replaces where lines go; an empty function restores stderr. Returns the previous sink.
using DebugSink = std::function<void(const QString& line)>;
DebugSink setDebugSink(DebugSink sink);

// Removes the query of every http(s) URL in a text: queries can carry card PINs.
QString stripUrlQueries(const QString& text);

// What every alert line and alert body passes before it is written or leaves the machine: URL
// queries stripped, a bot token in a URL path ("/bot<token>/") replaced by "/bot<redacted>/",
// and each of the given secrets replaced by "<redacted>".
QString redactSecrets(const QString& text, const QStringList& secrets = {});

}  // namespace kiv
