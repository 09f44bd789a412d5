#pragma once
// The one way the router backup provider makes, restores and deletes configuration backups on a
// router, whatever its RouterOS version. An adapter keeps nothing between calls: each operation
// opens its own connections with the credentials it is given and closes them before it returns.
// No operation throws for a router, network or protocol failure: each is a failed result, and an
// operation with a sink ends a failure with a BackupProgressFailed of the same code and message.

#include "core/network/gateway_result.h"
#include "core/network/mikrotik_backup/backup_progress.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace kiv {

// The router connection of one operation. `port` is the port of the router connection settings:
// the v7 adapter's HTTPS port, the v6 adapter's API port.
struct RouterBackupTarget {
    QString host;
    int port = 0;
    QString username;
    QString password;  // never logged
};

class MikrotikBackupPort {
public:
    virtual ~MikrotikBackupPort() = default;

    // Makes the router write "<backupName>.backup" or "<backupName>.rsc" to its flash and
    // downloads it. The router's copy stays after a success; after a failed download the
    // adapter deletes it itself.
    virtual QCoro::Task<GatewayResult<RouterBackupResult>> triggerAndDownloadBackup(
        RouterBackupTarget target, QString backupName, BackupFileType type, BackupProgressSink progress) = 0;
    // Stores `bytes` on the router as `fileName` and applies it: a name ending ".backup" (any
    // case) is loaded as a binary backup (the router reboots), anything else imported as a script.
    virtual QCoro::Task<EmptyResult> uploadAndRestore(RouterBackupTarget target, QByteArray bytes, QString fileName,
                                                      BackupProgressSink progress) = 0;
    // Removes `fileName` from the router's flash; a file that is not there is a success.
    virtual QCoro::Task<EmptyResult> deleteBackupFile(RouterBackupTarget target, QString fileName) = 0;
};

}  // namespace kiv
