#pragma once
// A forced command for SshdPeer that answers like a RouterOS router's console: canned text for
// the commands the SSH console's macros send, "sleep 20" that sleeps, "ok" for anything else.
// Every command it is sent is appended, one per line, to "record.txt" beside the script.

#include <QString>
#include <QStringList>

namespace kiv::test {

// Writes the script into `folder` and answers its path (empty when it could not be written).
QString writeRouterOsShell(const QString& folder);
// The commands recorded so far, in order.
QStringList routerOsShellRecord(const QString& folder);

}  // namespace kiv::test
