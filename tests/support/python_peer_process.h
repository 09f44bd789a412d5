#pragma once
// The test peers that are Python scripts on Debian's interpreter (where Debian's server
// packages are installed): start one, wait for the "PORT <n>" line it prints once it listens,
// and end it.

#include <QProcess>
#include <QStringList>

namespace kiv::test {

// The port the script listens on. Throws std::runtime_error naming `what` when it does not come up.
quint16 startPythonPeer(QProcess& process, const QStringList& arguments, const char* what);
void stopPythonPeer(QProcess& process);

}  // namespace kiv::test
