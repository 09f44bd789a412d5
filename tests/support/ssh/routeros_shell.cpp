/*
 * Writes a shell script that stands in for a router's console and reads back the commands it was
 * given. The script finds its record file through its own location, so the folder passed to both
 * functions must be the same one.
 */
#include "routeros_shell.h"

#include <QDir>
#include <QFile>

namespace kiv::test {

namespace {

// In a raw string the backslashes reach the shell unchanged; the script's printf turns \n into a
// line break and %% into one percent sign.
const char* kScript = R"(#!/bin/sh
printf '%s\n' "$SSH_ORIGINAL_COMMAND" >> "$(dirname "$0")/record.txt"
case "$SSH_ORIGINAL_COMMAND" in
  "/system resource print")
    printf '                   uptime: 3d4h12m\n                  version: 7.16.2 (stable)\n'
    printf '               build-time: 2024-10-21 11:12:13\n              free-memory: 812.4MiB\n'
    printf '             total-memory: 1024.0MiB\n                      cpu: ARMv7\n'
    printf '                cpu-count: 4\n                 cpu-load: 4%%\n' ;;
  "/ip route print")
    printf 'Flags: D - DYNAMIC; A - ACTIVE; c - CONNECT, s - STATIC\n'
    printf 'Columns: DST-ADDRESS, GATEWAY, DISTANCE\n'
    printf '#     DST-ADDRESS     GATEWAY        DISTANCE\n'
    printf '0  As 0.0.0.0/0       192.168.1.1           1\n'
    printf '  DAc 10.5.50.0/24    bridge-hotspot        0\n'
    printf '  DAc 192.168.1.0/24  ether1                0\n' ;;
  "/system reboot") printf 'Reboot, yes? [y/N]: \n' ;;
  "sleep 20") sleep 20 ;;
  *) printf 'ok\n' ;;
esac
)";

}  // namespace

QString writeRouterOsShell(const QString& folder)
{
    QFile script(QDir(folder).filePath(QStringLiteral("router.sh")));
    if (!script.open(QIODevice::WriteOnly) || script.write(kScript) < 0)
        return {};
    // Closing flushes the text, and Linux refuses to execute a file that is still open for
    // writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return script.fileName();
}

QStringList routerOsShellRecord(const QString& folder)
{
    QFile f(QDir(folder).filePath(QStringLiteral("record.txt")));
    // No record exists before the first command, which reads as an empty list.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace kiv::test
